/* The .COM start-up: DOS loads the image at offset 100h of one segment, with CS = DS = ES = SS. */
	.code16
	.section .text.start, "ax"
	.globl _start
_start:
	cld
	movzwl	%sp, %esp	/* the compiled code addresses the stack through all of ESP */
	movw	$__bss_start, %di
	movw	$__bss_end, %cx
	subw	%di, %cx
	xorb	%al, %al
	rep stosb
	/* The PSP's command tail at 80h holds the arguments; they are ignored. */
	calll	main
	movb	$0x4c, %ah	/* Terminate with return code: the status is in AL */
	int	$0x21
