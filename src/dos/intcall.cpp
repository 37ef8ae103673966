// dos_call: the single INT 21h call of the DOS image.
#include "dos.hpp"

void dos_call(Registers& regs) {
  bool carry = false;
  asm volatile("stc\n\tint $0x21"
               : "+a"(regs.ax), "+b"(regs.bx), "+c"(regs.cx), "+d"(regs.dx), "=@ccc"(carry)
               :
               : "memory");
  regs.carry = carry;
}
