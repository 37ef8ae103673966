/* The .COM start-up, and the INT 21h call that keeps what the compiled code relies on.  DOS loads
   the image at offset 100h of one segment, with CS = DS = ES = SS.  The start-up uses 8086 instructions alone until it knows that the CPU is
   a 386 or later: everything after that is 386 code. */
	.code16
	.section .text.start, "ax"
	.globl _start
_start:
	/* FLAGS bits 12 to 15: an 8086 (and 80186) keeps them all set, a 286 in real mode all
	   clear; a 386 lets IOPL and NT (12 to 14) be set and keeps bit 15 clear.  The flags as DOS
	   gave them are put back, so that NT stays as it was. */
	pushf
	pushf
	popw	%ax
	orb	$0xf0, %ah
	pushw	%ax
	popf
	pushf
	popw	%ax
	popf
	testb	$0xf0, %ah	/* ZF: a 286; SF (bit 15): an 8086 */
	jle	refuse
	cld
	movzwl	%sp, %esp	/* the compiled code addresses the stack through all of ESP */
	/* The PSP's command tail at 80h holds the arguments; they are ignored. */
	calll	main
exit:
	movb	$0x4c, %ah	/* Terminate with return code: the status is in AL */
	int	$0x21

	/* An 8086 or a 286: one line on standard error, and errorlevel 1. */
refuse:
	movb	$0x40, %ah	/* Write to handle: standard error */
	movw	$2, %bx
	movw	$refusal_end - refusal, %cx
	movw	$refusal, %dx
	int	$0x21
	movb	$1, %al
	jmp	exit
refusal:
	.ascii	"ahora: needs a 386 or later\r\n"
refusal_end:

/* INT 21h for int21(): the function number in AL (two bytes to load at each call, where GCC would
   set AH with a six-byte move to EAX), BX, CX and DX as the function wants them; the carry flag
   set beforehand.
   DOS, and whatever hooks INT 21h, promises only the 16-bit outputs of each function; so this
   keeps ESI, EDI and EBP whole and puts back what the compiled code assumes: DS = ES = CS, a clear
   direction flag, a zero upper half of ESP.  The carry flag passes through untouched.  EAX to EDX
   come back as DOS left them. */
	.text
	.globl	int21_saving_registers
int21_saving_registers:
	pushl	%esi
	pushl	%edi
	pushl	%ebp
	movb	%al, %ah
	stc
	int	$0x21
	cld
	pushw	%cs
	popw	%ds
	pushw	%cs
	popw	%es
	movzwl	%sp, %esp
	popl	%ebp
	popl	%edi
	popl	%esi
	ret
