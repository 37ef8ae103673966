#!/usr/bin/env python3
"""README.md's one-line install of a static archive, as written there, run by sh for every
`uname -m` of README's table of the static archives: in a folder that holds an archive for each
row of the table (its program prints the row's archive name) and a SHA256SUMS of them all, with a
`uname` that prints the name, in a mount namespace of its own whose /usr/local is empty (the line
installs there), the line exits 0 and installs the program of the table's archive for that name,
mode 755; and with that archive altered after SHA256SUMS was written, the line fails and installs
nothing.  Where the machine cannot make a mount namespace (no root), the test is skipped, saying
so (harness.cannot_run), or fails under CI=true.

usage: check_readme_install.py README UNSHARE
"""
import hashlib
import io
import os
import re
import subprocess
import sys
import tarfile
import tempfile

from harness import Checks, cannot_run

README, UNSHARE = sys.argv[1:3]
checks = Checks("readme_install")

with open(README, encoding="utf-8") as text:
    readme = text.read()
install = readme.split("\n## Install\n", 1)[1].split("\n## ", 1)[0]
lines = [block.strip() for block in re.findall(r"```sh\n(.*?)```", install, re.DOTALL)
         if "uname -m" in block]
if len(lines) != 1 or "\n" in lines[0]:
    sys.exit(f"FAIL README's Install section holds no one line that runs uname -m: {lines}")
LINE = lines[0]

# uname -m -> the archive that the table gives for it.
table = readme.split("\n### The static archives\n", 1)[1].split("\n#", 1)[0]
ARCHIVES = {}
for row in table.splitlines():
    cells = [cell.strip() for cell in row.strip().strip("|").split("|")]
    if len(cells) == 3 and (archive := re.fullmatch(r"`(ahora-\S+-linux-\S+\.tar\.gz)`",
                                                      cells[2])):
        for name in re.findall(r"`([^`]+)`", cells[1]):
            ARCHIVES[name] = archive[1]
checks.expect("the table names the archives of ten machines",
              len(set(ARCHIVES.values())) == 10, repr(ARCHIVES))

if subprocess.run([UNSHARE, "--mount", "true"], stderr=subprocess.DEVNULL,
                  check=False).returncode != 0:
    cannot_run("release.readme_install", f"{UNSHARE} --mount cannot make a mount namespace")


def archive_bytes(name):
    """A .tar.gz as the release packs it, its program a script that prints the archive's name."""
    top = name.removesuffix(".tar.gz")
    program = f"#!/bin/sh\necho {name}\n".encode()
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w:gz") as archive:
        entry = tarfile.TarInfo(f"{top}/ahora")
        entry.size, entry.mode = len(program), 0o755
        archive.addfile(entry, io.BytesIO(program))
    return data.getvalue()


# In the namespace: an empty /usr/local, the line run by sh in the folder, then what it installed.
DRIVER = r"""
mount -t tmpfs none /usr/local
cd "$1"
PATH=$2:$PATH sh -c "$3" >line.log 2>&1 && echo "exit 0" || echo "exit $?"
if [ -e /usr/local/bin/ahora ]; then stat -c %a /usr/local/bin/ahora; /usr/local/bin/ahora; fi
"""

with tempfile.TemporaryDirectory() as work:
    def case(label, machine, tamper=False):
        folder = os.path.join(work, label)
        os.makedirs(folder)
        sums = []
        for name in sorted(set(ARCHIVES.values())):
            data = archive_bytes(name)
            sums.append(f"{hashlib.sha256(data).hexdigest()}  {name}\n")
            if tamper and name == ARCHIVES[machine]:
                data = data[:-1] + bytes([data[-1] ^ 1])
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)
        with open(os.path.join(folder, "SHA256SUMS"), "w", encoding="utf-8") as out:
            out.writelines(sums)
        fake = os.path.join(folder, "fake-bin")
        os.mkdir(fake)
        with open(os.path.join(fake, "uname"), "w", encoding="utf-8") as out:
            out.write(f'#!/bin/sh\n[ "$*" = -m ] && echo {machine} && exit 0\n'
                      f'exec /bin/uname "$@"\n')
        os.chmod(os.path.join(fake, "uname"), 0o755)
        result = subprocess.run([UNSHARE, "--mount", "--", "sh", "-c", DRIVER, "driver", folder,
                                 fake, LINE], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, check=False)
        with open(os.path.join(folder, "line.log"), encoding="utf-8", errors="replace") as log:
            return result.stdout.splitlines(), log.read()

    for machine, archive in sorted(ARCHIVES.items()):
        got, log = case(machine, machine)
        checks.check(f"uname -m {machine}: exit, mode, the installed program ({log.strip()})",
                     got, ["exit 0", "755", archive])
    machine = "x86_64"
    got, log = case("altered", machine, tamper=True)
    checks.expect(f"uname -m {machine}, its archive altered: the line fails and installs nothing",
                  len(got) == 1 and got[0] != "exit 0", f"{got} ({log.strip()})")

checks.finish()
