#!/usr/bin/python3
"""AHORA.COM as it ships, run by Unicorn in 16-bit mode under a scripted INT 21h.

The image is loaded at 100h of one segment after a PSP stub, with CS = DS = ES = SS and SP = FFFEh,
as DOS loads a .COM program; the rest of the segment holds noise, as DOS leaves it.  Functions 2Ah
and 2Ch answer from a table, 40h and 3Eh succeed or fail as the table says, and 4Ch ends the run.
Every case runs twice: once with a polite DOS, and once with a DOS that, on every INT 21h, puts
noise in each register and flag that the function does not give back, in the upper half of every
32-bit register, and in DS, ES, FS and GS.  Both must give the same calls, bytes and errorlevel.

The start-up must refuse an 8086 and a 286 before its first 386 instruction.  The emulator plays
them through the FLAGS image that PUSHF stores: an 8086 always sets bits 12 to 15, a 286 in real
mode always clears them.  Until the run ends, every instruction must be one that an 8086 knows.
Unicorn's own CPU plays the 386; on it, no instruction may be one that came after the 386.

usage: e2e_dos_emulated.py AHORA.COM
"""
import random
import sys

from harness import Checks
from report_cases import DOS_CLOCKS
from unicorn import UC_ARCH_X86, UC_HOOK_CODE, UC_HOOK_INTR, UC_MODE_16, Uc, UcError
from unicorn import x86_const as x86

COM = sys.argv[1]
SEGMENT = 0x1000
BASE = SEGMENT * 16
MAX_INSTRUCTIONS = 200_000
CARRY, DIRECTION = 0x0001, 0x0400
ARITHMETIC_FLAGS = 0x08D5  # OF SF ZF AF PF CF
UPPER_FLAGS = 0xF000

# The first bytes of instructions that an 8086 does not have: 0Fh (two-byte opcodes), the 186 and
# 286 opcodes (push immediate, pusha, bound, ins/outs, shifts by an immediate, enter, leave), and
# the 386 prefixes: FS, GS, operand size (66h), address size (67h).
NOT_8086 = {0x0F, *range(0x60, 0x70), 0xC0, 0xC1, 0xC8, 0xC9}
PREFIXES = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}
# The second bytes, after 0Fh, of instructions that came after the 386: CMOVcc, BSWAP, CMPXCHG,
# XADD, CPUID, RDTSC.
NOT_386 = {*range(0x40, 0x50), *range(0xC8, 0xD0), 0xB0, 0xB1, 0xC0, 0xC1, 0xA2, 0x31}
PREFIXES_386 = PREFIXES | {0x64, 0x65, 0x66, 0x67}

REFUSAL = b"ahora: needs a 386 or later\r\n"

checks = Checks("e2e.dos.emulated")


def date(year, month, day):
    return (0x2A, year, month, day)


def time(hour, minute, second, hundredths=0):
    return (0x2C, hour, minute, second, hundredths)


def report(line):
    return (0x40, 1, b"\r\n" + line.encode() + b"\r\n")


def diagnostic(message):
    return (0x40, 2, b"ahora: " + message.encode() + b"\r\n")


CLOSE = (0x3E, 1)
OUT_OF_RANGE = [diagnostic("clock out of range (years 1 to 32767)"), (0x4C, 1)]


def reported(line):
    return [report(line), CLOSE, (0x4C, 0)]


def steady(day, clock):
    return [day, clock, day]


# What functions 40h and 3Eh answer, call after call; past the list, they succeed.
WRITTEN = ("written",)
NOTHING_DONE = ("nothing done",)


def written(count):
    return ("written", count)


def failed(error):
    return ("failed", error)


def clock_of(local):
    """The answers of a steady clock at `local` (YYYY-MM-DD HH:MM:SS), with 99 hundredths."""
    year, month, day = (int(field) for field in local[:10].split("-"))
    hour, minute, second = (int(field) for field in local[11:].split(":"))
    return steady(date(year, month, day), time(hour, minute, second, 99))


NEW_YEAR = steady(date(2024, 1, 1), time(9, 5, 7))
NEW_YEAR_REPORT = report("Ahora es: L.1.1.2024, 09:05:07")


def write_error(reason):
    return [NEW_YEAR_REPORT, diagnostic("write error: " + reason), (0x4C, 1)]


# (name, the clock's answers in order, the answers of 40h and 3Eh, the calls after the clock's)
CASES = [(local, clock_of(local), [], reported(line)) for local, line in DOS_CLOCKS] + [
    # The image's own read again when the day changes, and its refusal of a clock that keeps
    # changing; the other orders of midnight are read_clock's, and tested with it.
    ("midnight between the date and the time",
     [date(2000, 2, 29), time(0, 0, 0, 5), date(2000, 3, 1), time(0, 0, 0, 6),
      date(2000, 3, 1)], [], reported("Ahora es: X.1.3.2000, 00:00:00")),
    ("a date that never settles",
     [date(1980, 1, 1), time(0, 0, 0), date(1980, 1, 2), time(0, 0, 0), date(1980, 1, 3),
      time(0, 0, 0), date(1980, 1, 4)], [],
     [diagnostic("the date kept changing"), (0x4C, 1)]),
    # Services that do nothing: whatever the registers held before the call comes back.
    ("clock services that change nothing", [(0x2A, None), (0x2C, None), (0x2A, None)], [],
     OUT_OF_RANGE),
    ("a write service that changes nothing", NEW_YEAR, [NOTHING_DONE], write_error("DOS error")),
    # Readings that the report cannot show.
    ("year 0", steady(date(0, 1, 1), time(12, 0, 0)), [], OUT_OF_RANGE),
    ("year 32768", steady(date(32768, 1, 1), time(12, 0, 0)), [], OUT_OF_RANGE),
    ("month 13", steady(date(2024, 13, 1), time(12, 0, 0)), [], OUT_OF_RANGE),
    ("hour 24", steady(date(2024, 1, 1), time(24, 0, 0)), [], OUT_OF_RANGE),
    # The report counts only when DOS took every byte and closed the handle.
    ("a write that fails with carry", NEW_YEAR, [failed(5)], write_error("DOS error")),
    ("a short write", NEW_YEAR, [written(20)], write_error("disk full")),
    ("a write that takes nothing", NEW_YEAR, [written(0)], write_error("disk full")),
    ("a failed close", NEW_YEAR, [WRITTEN, failed(6)],
     [NEW_YEAR_REPORT, CLOSE, diagnostic("write error: DOS error"), (0x4C, 1)]),
    ("a diagnostic that cannot be written either", NEW_YEAR, [failed(5), failed(5)],
     write_error("DOS error")),
]

GENERAL = [x86.UC_X86_REG_EAX, x86.UC_X86_REG_EBX, x86.UC_X86_REG_ECX, x86.UC_X86_REG_EDX,
           x86.UC_X86_REG_ESI, x86.UC_X86_REG_EDI, x86.UC_X86_REG_EBP, x86.UC_X86_REG_ESP]
TRASHED_SEGMENTS = [x86.UC_X86_REG_DS, x86.UC_X86_REG_ES, x86.UC_X86_REG_FS, x86.UC_X86_REG_GS]

# What each function gives back, as masks over EAX, EBX, ECX, EDX, ESI, EDI, EBP, ESP; the rest of
# those registers is fair game for a hostile DOS.  SP must survive, as IRET needs it.
KEPT = {
    0x2A: [0x00FF, 0, 0xFFFF, 0xFFFF, 0, 0, 0, 0xFFFF],  # AL weekday, CX year, DH month, DL day
    0x2C: [0, 0, 0xFFFF, 0xFFFF, 0, 0, 0, 0xFFFF],  # CH:CL hour, minute; DH:DL second, 1/100
    0x40: [0xFFFF, 0, 0, 0, 0, 0, 0, 0xFFFF],  # AX bytes written, or the error code
    0x3E: [0xFFFF, 0, 0, 0, 0, 0, 0, 0xFFFF],  # AX the error code
}
CARRY_KEPT = {0x40, 0x3E}


class Dos:
    """One run of the image: the scripted services, and the calls that the program made."""

    def __init__(self, image, clock, output, cpu="386", hostile=False, seed=0):
        self.clock = list(clock)
        self.output = list(output)
        self.cpu = cpu
        self.hostile = hostile
        self.noise = random.Random(seed)
        self.calls = []
        self.errors = []
        self.done = False
        self.pushed_flags = False
        self.instructions = 0
        self.first_386_instruction = None
        self.first_486_instruction = None

        self.uc = uc = Uc(UC_ARCH_X86, UC_MODE_16)
        uc.mem_map(BASE, 0x10000)
        memory = bytearray(self.noise.randbytes(0x10000))
        psp = bytearray(0x100)
        psp[0:2] = b"\xCD\x20"  # INT 20h, where a RET from the program would go
        psp[2:4] = (0xA000).to_bytes(2, "little")  # the first segment past the program's memory
        tail = b" one two /x --"
        psp[0x80] = len(tail)
        psp[0x81:0x81 + len(tail) + 1] = tail + b"\r"
        memory[0:0x100] = psp
        memory[0x100:0x100 + len(image)] = image
        memory[0xFFFE:0x10000] = b"\0\0"  # DOS pushes a zero word, the way back to INT 20h
        uc.mem_write(BASE, bytes(memory))
        self.end = 0x100 + len(image)
        for register in [x86.UC_X86_REG_CS, x86.UC_X86_REG_DS, x86.UC_X86_REG_ES,
                         x86.UC_X86_REG_SS]:
            uc.reg_write(register, SEGMENT)
        uc.reg_write(x86.UC_X86_REG_ESP, 0xFFFE)
        uc.hook_add(UC_HOOK_INTR, self.interrupt)
        uc.hook_add(UC_HOOK_CODE, self.instruction)

    def fail(self, message):
        self.errors.append(message)
        self.uc.emu_stop()

    def run(self):
        try:
            self.uc.emu_start(BASE + 0x100, BASE + 0x10000)
        except UcError as error:
            ip = self.uc.reg_read(x86.UC_X86_REG_IP)
            self.errors.append(f"the CPU stopped at {ip:04X}h: {error}")
        if not self.done and not self.errors:
            self.errors.append("the program ran off without INT 21h function 4Ch")
        return self

    def instruction(self, uc, address, size, _):
        self.instructions += 1
        if self.instructions > MAX_INSTRUCTIONS:
            self.fail(f"more than {MAX_INSTRUCTIONS} instructions")
            return
        offset = address - BASE
        if not 0x100 <= offset < self.end:
            self.fail(f"code runs at {offset:04X}h, outside the image")
            return
        if self.pushed_flags:
            self.pushed_flags = False
            self.play_flags()
        code = uc.mem_read(address, size)
        first = next((byte for byte in code if byte not in PREFIXES), None)
        if first in NOT_8086 and self.first_386_instruction is None:
            self.first_386_instruction = (offset, bytes(code))
        opcode = bytes(code).lstrip(bytes(PREFIXES_386))
        if opcode[:1] == b"\x0f" and opcode[1:2] and opcode[1] in NOT_386 and \
                self.first_486_instruction is None:
            self.first_486_instruction = (offset, bytes(code))
        self.pushed_flags = first == 0x9C

    def play_flags(self):
        """Rewrites the FLAGS image that PUSHF just stored as this CPU stores it."""
        if self.cpu == "386":
            return
        top = BASE + self.uc.reg_read(x86.UC_X86_REG_SP)
        image = int.from_bytes(self.uc.mem_read(top, 2), "little")
        image = image | UPPER_FLAGS if self.cpu == "8086" else image & ~UPPER_FLAGS
        self.uc.mem_write(top, image.to_bytes(2, "little"))

    def reg(self, register):
        return self.uc.reg_read(register)

    def interrupt(self, uc, number, _):
        if number != 0x21:
            self.fail(f"interrupt {number:02X}h")
            return
        function = self.reg(x86.UC_X86_REG_AH)
        flags = self.reg(x86.UC_X86_REG_EFLAGS)
        if function == 0x4C:
            self.calls.append((0x4C, self.reg(x86.UC_X86_REG_AL)))
            self.done = True
            uc.emu_stop()
            return
        if function in (0x2A, 0x2C):
            flags = self.clock_service(function, flags)
        elif function in (0x40, 0x3E):
            flags = self.file_service(function, flags)
        else:
            self.fail(f"INT 21h function {function:02X}h")
            return
        if self.hostile:
            flags = self.trash(function, flags)
        uc.reg_write(x86.UC_X86_REG_EFLAGS, flags)

    def clock_service(self, function, flags):
        self.calls.append((function,))
        if not self.clock or self.clock[0][0] != function:
            self.fail(f"function {function:02X}h asked for, the clock's next answer is "
                      f"{self.clock[0] if self.clock else 'none'}")
            return flags
        answer = self.clock.pop(0)
        if answer[1:] == (None,):
            return flags
        uc = self.uc
        if function == 0x2A:
            _, year, month, day = answer
            uc.reg_write(x86.UC_X86_REG_AL, 0x5A)  # a weekday that the program must not use
            uc.reg_write(x86.UC_X86_REG_CX, year)
            uc.reg_write(x86.UC_X86_REG_DX, month << 8 | day)
        else:
            _, hour, minute, second, hundredths = answer
            uc.reg_write(x86.UC_X86_REG_CX, hour << 8 | minute)
            uc.reg_write(x86.UC_X86_REG_DX, second << 8 | hundredths)
        return flags

    def file_service(self, function, flags):
        handle = self.reg(x86.UC_X86_REG_BX)
        answer = self.output.pop(0) if self.output else WRITTEN
        if function == 0x40:
            count = self.reg(x86.UC_X86_REG_CX)
            start = self.reg(x86.UC_X86_REG_DS) * 16 + self.reg(x86.UC_X86_REG_DX)
            self.calls.append((0x40, handle, bytes(self.uc.mem_read(start, count))))
        else:
            self.calls.append((0x3E, handle))
        if answer == NOTHING_DONE:
            return flags
        if answer[0] == "failed":
            self.uc.reg_write(x86.UC_X86_REG_AX, answer[1])
            return flags | CARRY
        if function == 0x40:
            taken = answer[1] if len(answer) > 1 else self.reg(x86.UC_X86_REG_CX)
            self.uc.reg_write(x86.UC_X86_REG_AX, taken)
        return flags & ~CARRY

    def trash(self, function, flags):
        after = [self.reg(register) for register in GENERAL]
        for register, value, kept in zip(GENERAL, after, KEPT[function]):
            noise = self.noise.getrandbits(32)
            self.uc.reg_write(register, (value & kept) | (noise & ~kept & 0xFFFFFFFF))
        for register in TRASHED_SEGMENTS:
            self.uc.reg_write(register, self.noise.getrandbits(16))
        noisy = ARITHMETIC_FLAGS | DIRECTION
        if function in CARRY_KEPT:
            noisy &= ~CARRY
        return (flags & ~noisy) | (self.noise.getrandbits(16) & noisy)


def expected_calls(clock, rest):
    return [(answer[0],) for answer in clock] + rest


# The emulator must play each CPU as it claims: a probe sets bits 12 to 15 of FLAGS, reads them
# back with PUSHF, and ends with them in the errorlevel.
PROBE = bytes.fromhex("9C58 80CCF0 50 9D 9C58 88E0 B44C CD21")
for cpu, upper in [("8086", 0xF0), ("286", 0x00), ("386", 0x70)]:
    probe = Dos(PROBE, [], [], cpu=cpu).run()
    if probe.errors or len(probe.calls) != 1 or probe.calls[0][1] & 0xF0 != upper:
        sys.exit(f"FAIL the emulator does not play the {cpu}: {probe.errors} {probe.calls}")

with open(COM, "rb") as file:
    IMAGE = file.read()

for cpu, hostile in [("8086", False), ("286", False), ("8086", True), ("286", True)]:
    name = f"{cpu}{' under a hostile DOS' if hostile else ''}"
    run = Dos(IMAGE, NEW_YEAR, [], cpu=cpu, hostile=hostile).run()
    checks.check(f"{name}: problems", run.errors, [])
    checks.check(f"{name}: calls", run.calls, [(0x40, 2, REFUSAL), (0x4C, 1)])
    checks.check(f"{name}: the first instruction that it does not have",
                 run.first_386_instruction, None)

for hostile in [False, True]:
    dos = "a hostile DOS" if hostile else "a polite DOS"
    for seed, (name, clock, output, rest) in enumerate(CASES):
        run = Dos(IMAGE, clock, output, hostile=hostile, seed=seed).run()
        checks.check(f"{name}, under {dos}: problems", run.errors, [])
        checks.check(f"{name}, under {dos}: calls", run.calls, expected_calls(clock, rest))
        checks.check(f"{name}, under {dos}: the clock's unused answers", run.clock, [])
        checks.check(f"{name}, under {dos}: the first instruction that a 386 does not have",
                     run.first_486_instruction, None)

checks.finish()
