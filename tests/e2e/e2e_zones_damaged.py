#!/usr/bin/env python3
"""Damaged zone files made from a real one: cut at every offset, each header count set to 0, to
its largest value and to one past the file, and seeded byte flips.  No program dies of a signal
or hangs (each run has a time limit), each exits 0, and for every cut and every bad count
static/ahora writes the same bytes as ahora at the same second.

usage: e2e_zones_damaged.py [--others-only [--batch K/N]] ZONE-FILE HOST STATIC [NAME=COMMAND...]

Each NAME=COMMAND is one more program to run on every damaged file: a command line with ','
between its words (an ARM program under QEMU, say).  With --others-only, those alone run, on
every damaged file or on the Kth of N batches of them (every Nth file from the Kth, counted from
1), so that each program, or each batch, can be a test of its own, run beside the others.
"""
import os
import random
import struct
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

from harness import Checks
from zone_runs import REPORT, attempt, second_header, within_one_second, zone_env

ARGS = sys.argv[1:]
OTHERS_ONLY = ARGS[:1] == ["--others-only"]
ARGS = ARGS[1:] if OTHERS_ONLY else ARGS
BATCH, BATCHES = 1, 1
if OTHERS_ONLY and ARGS[:1] == ["--batch"]:
    BATCH, BATCHES = (int(n) for n in ARGS[1].split("/"))
    ARGS = ARGS[2:]
ZONE, HOST, STATIC = ARGS[:3]
OTHERS = [(name, command.split(",")) for name, command in
          (arg.split("=", 1) for arg in ARGS[3:])]
checks = Checks("e2e.zones.damaged" + "".join(f" {name}" for name, _ in OTHERS if OTHERS_ONLY) +
                 (f" {BATCH}/{BATCHES}" if BATCHES > 1 else ""))
whole = open(ZONE, "rb").read()


# (label, bytes, whether both programs must agree)
damaged = [(f"cut at {size}", whole[:size], True) for size in range(len(whole))]
for header in [0, second_header(whole)]:
    for field, name in enumerate(["isut", "isstd", "leap", "time", "type", "char"]):
        at = header + 20 + 4 * field
        for value in [0, 2**32 - 1, len(whole) + 1]:
            damaged.append((f"{name}cnt of the header at {header} = {value}",
                            whole[:at] + struct.pack(">I", value) + whole[at + 4:], True))
flips = random.Random(8536)
for number in range(300):
    data = bytearray(whole)
    for _ in range(flips.randint(1, 4)):
        data[flips.randrange(len(data))] ^= 1 << flips.randrange(8)
    damaged.append((f"flip {number}", bytes(data), False))

with tempfile.TemporaryDirectory() as scratch:
    def check_one(case):
        index, (label, data, agree) = case
        path = os.path.join(scratch, f"zone{index}")
        with open(path, "wb") as file:
            file.write(data)
        env = zone_env(path)
        results = [(label, name, attempt(command, env, timeout=60)) for name, command in OTHERS]
        if OTHERS_ONLY:
            return results, (False, None, None)
        host, static = within_one_second([lambda: attempt([HOST], env),
                                          lambda: attempt([STATIC], env)])
        results = [(label, "ahora", host), (label, "static/ahora", static)] + results
        return results, (agree, host, static)

    with ThreadPoolExecutor(4) as pool:
        batch = [case for case in enumerate(damaged) if case[0] % BATCHES == BATCH - 1]
        for results, (agree, host, static) in pool.map(check_one, batch):
            for label, program, (status, stdout, stderr) in results:
                checks.expect(f"{label}: {program} reports and exits 0",
                              status == 0 and REPORT.fullmatch(stdout) and stderr == b"",
                              repr((status, stdout, stderr)))
            if agree:
                checks.check(f"{results[0][0]}: static against host", static, host)

checks.finish()
