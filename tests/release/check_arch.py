#!/usr/bin/env python3
"""The release's PKGBUILD as an Arch user takes it, as shipped: its `source` the source release's
URL on the site, its .SRCINFO what `makepkg --printsrcinfo` prints for it; beside it the tarball
under that URL's file name, as a user downloads it, which makepkg takes without downloading and
checks against the recipe's sum; `makepkg` run by an ordinary user (root's run drops to `nobody`;
makepkg refuses root) where there is no git, once with check() running the tests, which pass,
and once with `--nocheck`; the package holds what `cmake --install` installed, the manual pages
compressed, and the licence; `pacman -U --root` installs it into a scratch root, where the
program runs with the clock pinned and `pacman -Qkk` finds every file as the package recorded
it; `pacman -R --root` removes it, leaving the root as it was.

Debian's makepkg and pacman are not Arch's (their makepkg.conf sets no flags and packs a .tar.gz,
and the scratch root has no glibc package, so the install skips the dependency check): the
package made here tests the recipe, and is not what Arch users install.

usage: check_arch.py TARBALL PKGBUILD SRCINFO SITE VERSION LIBFAKETIME MAKEPKG PACMAN
"""
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

from harness import Checks, build_user, pinned_env, prove_pinned, prove_reached, run
from release_builds import BUILD_ENV

TARBALL, PKGBUILD, SRCINFO, SITE, VERSION, LIBFAKETIME, MAKEPKG, PACMAN = sys.argv[1:9]
# What the package must hold whatever else cmake --install adds.
REQUIRED = ["usr/bin/ahora", "usr/share/doc/ahora/NEWS", "usr/share/doc/ahora/copyright",
            "usr/share/licenses/ahora/LICENSE", "usr/share/man/man1/ahora.1.gz"]
checks = Checks("arch")

user, as_user = build_user()
# pacman installs only as root; a scratch root needs no more than fakeroot.
as_root = [] if os.getuid() == 0 else ["fakeroot"]
print(f"building as {user.pw_name} (uid {user.pw_uid})")


def tree(root):
    """Every path under `root`, with each file's sum."""
    found = []
    for folder, names, files in os.walk(root):
        for name in names + files:
            path = os.path.join(folder, name)
            if os.path.isdir(path):
                found.append((os.path.relpath(path, root), None))
            else:
                with open(path, "rb") as data:
                    found.append((os.path.relpath(path, root),
                                  hashlib.sha256(data.read()).hexdigest()))
    return sorted(found)


def pacman(root, *args):
    return subprocess.run([*as_root, PACMAN, "--config", PACMAN_CONF, "--root", root,
                           "--noconfirm", *args],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          check=False)


work = tempfile.mkdtemp(prefix="ahora-arch-")
# The scratch root's own configuration: the package that makepkg just built is unsigned, which
# pacman 7.1 (Debian 14's) refuses under its packaged defaults for a local file.
PACMAN_CONF = os.path.join(work, "pacman.conf")
with open(PACMAN_CONF, "w", encoding="utf-8") as conf:
    conf.write("[options]\nArchitecture = auto\nSigLevel = Never\nLocalFileSigLevel = Never\n")
try:
    os.chmod(work, 0o755)
    with open(PKGBUILD, encoding="utf-8") as text:
        recipe = text.read()
    checks.check("the recipe's version", re.search(r"^pkgver=(\S+)$", recipe, re.MULTILINE)[1],
                 VERSION)
    url = SITE.rstrip("/") + "/" + os.path.basename(TARBALL)
    checks.check("the recipe's source: the source release on the site",
                 re.findall(r"^source=\('([^']*)'\)$", recipe, re.MULTILINE), [url])
    # Each build in a folder of its own, holding the recipe and the tarball as shipped.
    builds = {}
    for name in ("check", "nocheck"):
        builds[name] = os.path.join(work, name)
        os.mkdir(builds[name])
        shutil.copyfile(PKGBUILD, os.path.join(builds[name], "PKGBUILD"))
        shutil.copyfile(TARBALL, os.path.join(builds[name], url.rsplit("/", 1)[1]))
    build = builds["check"]
    for folder, _, names in os.walk(work):
        for name in [folder, *(os.path.join(folder, name) for name in names)]:
            os.chown(name, user.pw_uid, user.pw_gid)

    # A package build's environment: none of the test run's pins or flags, no git, the user's
    # own home, four jobs.  --nodeps: no pacman database here holds the build's dependencies.
    env = {name: value for name, value in BUILD_ENV.items()
           if not name.startswith(("DEB_", "DH_", "MAKE", "CTEST", "GIT_"))
           and name not in ("CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS", "DESTDIR", "TZ")}
    env.update(HOME=work, LC_ALL="C.UTF-8", MAKEFLAGS="-j4")
    srcinfo = subprocess.run([MAKEPKG, "--printsrcinfo"], cwd=build, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             preexec_fn=as_user, check=False)
    with open(SRCINFO, "rb") as data:
        checks.check("the release's .SRCINFO: makepkg --printsrcinfo of its PKGBUILD",
                     (srcinfo.returncode, data.read().decode("utf-8")),
                     (0, srcinfo.stdout.decode("utf-8", "replace")))

    def makepkg(name, *options):
        """makepkg in the build `name`: its output."""
        log_path = os.path.join(work, f"makepkg-{name}.log")
        with open(log_path, "w", encoding="utf-8") as log:
            status = subprocess.run([MAKEPKG, "--nodeps", *options], cwd=builds[name], env=env,
                                    stdout=log, stderr=subprocess.STDOUT, preexec_fn=as_user,
                                    timeout=1200, check=False).returncode
        with open(log_path, encoding="utf-8", errors="replace") as text:
            output = text.read()
        if status != 0:
            sys.exit(f"FAIL makepkg {' '.join(options)} exited {status}:\n{output[-4000:]}")
        return output

    tests_passed = r"^100% tests passed, 0 tests failed out of [1-9]"
    output = makepkg("nocheck", "--nocheck")
    checks.expect("makepkg --nocheck: no test run", re.search(r"tests passed", output) is None)
    checks.check("makepkg --nocheck: the packages it made", len(glob.glob(
        os.path.join(builds["nocheck"], f"ahora-{VERSION}-1-x86_64.pkg.tar*"))), 1)
    output = makepkg("check")
    checks.expect("check() ran the tests, and they passed",
                  re.search(tests_passed, output, re.MULTILINE) is not None)
    # The compression is makepkg.conf's (PKGEXT): Debian 12's packs a .tar.gz.
    packages = glob.glob(os.path.join(build, f"ahora-{VERSION}-1-x86_64.pkg.tar*"))
    if len(packages) != 1:
        sys.exit(f"FAIL makepkg made no one ahora-{VERSION}-1-x86_64.pkg.tar*: "
                 f"{sorted(os.listdir(build))}")
    package = packages[0]

    # What cmake --install installed, as makepkg packs it (manual pages gzipped), and the licence.
    manifest = os.path.join(build, "src", "build", "install_manifest.txt")
    with open(manifest, encoding="utf-8") as text:
        stage = os.path.join(build, "pkg", "ahora")
        installed = [path.removeprefix(stage).lstrip("/") for path in text.read().split()]
    expected = sorted([path + ".gz" if path.startswith("usr/share/man/") else path
                       for path in installed] + ["usr/share/licenses/ahora/LICENSE"])

    root = os.path.join(work, "root")
    os.makedirs(os.path.join(root, "var", "lib", "pacman"))
    pacman(root, "-Q")  # the empty local database, which stays
    empty = tree(root)
    # -dd: the scratch root has no glibc package to satisfy the dependency.
    result = pacman(root, "-U", "--nodeps", "--nodeps", package)
    if result.returncode != 0:
        sys.exit(f"FAIL pacman -U --root exited {result.returncode}:\n{result.stdout}")
    files = sorted(path for path, digest_of in tree(root) if digest_of is not None
                   and not path.startswith("var/lib/pacman/"))
    checks.check("the installed files: what cmake --install installed, and the licence", files,
                 expected)
    checks.check("the files that the package must hold", [path for path in REQUIRED
                                                           if path not in files], [])
    result = pacman(root, "-Qkk", "ahora")
    checks.expect("pacman -Qkk: every file as the package recorded it",
                  result.returncode == 0 and re.fullmatch(
                      r"ahora: [1-9]\d* total files, 0 altered files", result.stdout.strip())
                  is not None, result.stdout)

    env_pinned = pinned_env(LIBFAKETIME, 951865200)
    prove_pinned(env_pinned, "2000-03-01 00:00:00")
    program = run([os.path.join(root, "usr/bin/ahora")], env_pinned)
    prove_reached("the installed program", program.stdout, b"X.1.3.2000, 00:00:00")
    checks.check("the installed program", (program.returncode, program.stdout, program.stderr),
                 (0, b"\r\nAhora es: X.1.3.2000, 00:00:00\r\n", b""))

    result = pacman(root, "-R", "ahora")
    checks.check("pacman -R --root: exit status", result.returncode, 0)
    checks.check("the root after pacman -R: as it was", tree(root), empty)
finally:
    shutil.rmtree(work, ignore_errors=True)

checks.finish()
