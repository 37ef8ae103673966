// dos_call: every INT 21h of the DOS image, through the glove box int21 in start.S.
#include "dos.hpp"

bool dos_call(std::uint8_t function, Registers& regs) {
  bool carry = false;
  // int21 takes the function in AL and gives back AX, BX, CX and DX as DOS left them, with the
  // upper halves undefined, and the carry flag; it keeps the other registers.  Function 40h
  // reads memory.
  asm volatile("callw int21"
               : "=a"(regs.ax), "+b"(regs.bx), "+c"(regs.cx), "+d"(regs.dx), "=@ccc"(carry)
               : "a"(function)
               : "cc", "memory");
  return carry;
}
