// The DOS layer's one way into the system: INT 21h with a set of registers.
#pragma once

#include <cstdint>

// BX, CX and DX go in to INT 21h; AX, BX, CX and DX come back.
struct Registers {
  std::uint16_t ax;  // only an output
  std::uint16_t bx;
  std::uint16_t cx;
  std::uint16_t dx;
};

// Calls INT 21h function `function` (AH) with the carry flag set beforehand, so that a service
// that reports through the carry flag and does nothing reads as a failure.  Returns the carry
// flag: set when the service failed.
bool int21(std::uint8_t function, Registers& regs);
