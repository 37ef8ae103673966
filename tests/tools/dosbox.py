"""What the DOSBox tests share: DOSBox run headless, silent and at a fixed speed over the DOS
commands of a test, the files that the run leaves, and the instant of a local time."""
import os
import subprocess

from harness import run

CONFIG = """[sdl]
output=surface
[dosbox]
memsize=4
[cpu]
core=normal
cycles=fixed 20000
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dos]
keyboardlayout=none
"""

# What DOSBox needs in its environment to run with no display and no sound card.
HEADLESS = {"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"}


def epoch_of(local, zone):
    """The epoch seconds of the local time `local` (YYYY-MM-DD HH:MM:SS) in `zone`."""
    out = subprocess.run(["date", "-d", local, "+%s"], env={"TZ": zone}, check=True,
                         stdout=subprocess.PIPE, text=True)
    return int(out.stdout)


def run_dosbox(dosbox, work, env, commands):
    """Runs DOSBox with the shared settings (written into the folder `work`), each of the DOS
    `commands` in turn and then EXIT."""
    config = os.path.join(work, "dosbox.conf")
    with open(config, "w") as conf:
        conf.write(CONFIG)
    argv = [dosbox, "-conf", config]
    for command in [*commands, "exit"]:
        argv += ["-c", command]
    return run(argv, env, timeout=120)


def left_files(drive, names):
    """The bytes of each file `names` in the folder `drive`, None for one that the run did not
    write."""
    files = {}
    for name in names:
        path = os.path.join(drive, name)
        if os.path.exists(path):
            with open(path, "rb") as data:
                files[name] = data.read()
        else:
            files[name] = None
    return files
