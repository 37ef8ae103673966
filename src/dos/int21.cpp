// int21: every INT 21h of the DOS image, through int21_saving_registers in start.S.
#include "int21.hpp"

bool int21(std::uint8_t function, Registers& regs) {
  bool carry = false;
  // int21_saving_registers takes the function in AL and gives back AX, BX, CX and DX as DOS left
  // them, with the upper halves undefined, and the carry flag; it keeps the other registers.
  // Function 40h reads memory.
  asm volatile("callw int21_saving_registers"
               : "=a"(regs.ax), "+b"(regs.bx), "+c"(regs.cx), "+d"(regs.dx), "=@ccc"(carry)
               : "a"(function)
               : "cc", "memory");
  return carry;
}
