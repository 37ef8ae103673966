#!/usr/bin/env python3
"""The two recipes of packaging/, as distributions run them, on the source release: as an
ordinary user (root's run drops to `nobody`; any other user's runs as that user), where there is
no git, `dpkg-buildpackage -us -uc -b` (with fakeroot) over packaging/debian/ as debian/, and
`rpmbuild -bb` with packaging/ahora.spec (Debian's rpm, given what Fedora's cmake macros give by
packaging/rpm-macros).  Each build runs the tests (dh_auto_test, %check) and exits 0; blhc finds
nothing in the Debian build's log; lintian and rpmlint pass what each makes, but for the tags
below, each explained; the debug source package lists the sources (debugedit found them); each
program runs from its package.  The recipes' copies of what the tree says elsewhere agree with it:
debian/changelog is NEWS's, debian/copyright is packaging/copyright, the spec's version and newest
changelog entry are NEWS's.

usage: check_recipes.py TARBALL VERSION EPOCH LIBFAKETIME LINTIAN RPMLINT BLHC
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

from check_rpm import check_rpm
from harness import Checks, build_user, pinned_env, prove_pinned, prove_reached, run
from release_builds import package_env

TARBALL, VERSION, EPOCH, LIBFAKETIME, LINTIAN, RPMLINT, BLHC = sys.argv[1:8]
TOP = os.path.basename(TARBALL).removesuffix(".tar.gz")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "packaging"))
import make_deb  # noqa: E402  (NEWS read as the release's Debian changelog reads it)

# Where the placeholder contact (an address under .invalid) stands, lintian says so; nothing else.
LINTIAN_PLACEHOLDER = {
    "bogus-mail-host": "the placeholder maintainer ahora@invalid, until a release sets its own",
    "bogus-mail-host-in-debian-changelog": "the same placeholder, signing the changelog",
}
# rpmlint's tags that a build outside Fedora's build system gives, by package (main, debuginfo,
# debugsource) and tag, each with its reason.
RPMLINT_EXPLAINED = {
    ("*", "no-signature"): "not signed: a distribution signs its packages with its own key",
    ("*", "no-packager-tag"): "Packager is the build system's to set (Koji's), not the spec's",
    ("*", "invalid-license"): "MIT is SPDX's name, which Fedora lists; Debian's rpmlint lists none",
    ("", "no-group-tag"): "Fedora's guidelines dropped Group; Debian's rpmlint still asks for it",
    ("", "manpage-not-compressed"):
        "Debian's rpmlint expects bz2; rpm's brp-compress gzips, as Fedora's does",
    ("", "no-manual-page-for-binary"): "the page is there, gzipped: rpmlint looks for a bz2 one",
    ("debuginfo", "unstripped-binary-or-object"): "a debug file is the debug information itself",
    ("debuginfo", "shared-library-without-dependency-information"):
        "a debug file is no library: it has no dependencies to record",
    ("debuginfo", "dangling-relative-symlink"):
        "the build ID link points into the main package, installed beside it",
    ("debuginfo", "no-documentation"): "debug packages carry no documents",
    ("debugsource", "no-documentation"): "debug packages carry no documents",
    ("debugsource", "no-binary"): "a debug source package holds the sources alone",
}
checks = Checks("recipes")

# The recipes' copies agree with the tree.
with tarfile.open(TARBALL, "r:gz") as archive:
    def text(name):
        return archive.extractfile(f"{TOP}/{name}").read().decode("utf-8")
    news, control, changelog = text("NEWS"), text("packaging/debian/control"), text(
        "packaging/debian/changelog")
    maintainer = re.search(r"^Maintainer: (.*)$", control, re.MULTILINE)[1]
    checks.check("packaging/debian/changelog: made from NEWS", changelog,
                 make_deb.debian_changelog(make_deb.news_entries(news), maintainer))
    checks.check("packaging/debian/copyright: packaging/copyright",
                 text("packaging/debian/copyright"), text("packaging/copyright"))
    spec = text("packaging/ahora.spec")
    newest_version, newest_date, _ = make_deb.news_entries(news)[0]
    checks.check("the spec's version", re.search(r"^Version: +(\S+)$", spec, re.MULTILINE)[1],
                 newest_version)
    checks.check("the spec's newest changelog entry",
                 re.search(r"^%changelog\n\* (.*)$", spec, re.MULTILINE)[1],
                 f"{newest_date:%a %b %d %Y} {maintainer} - {newest_version}-1")

user, as_user = build_user()
print(f"building as {user.pw_name} (uid {user.pw_uid})")


def build(argv, cwd, log, env):
    """One step as the user, its output in `log`; its exit status."""
    with open(log, "a", encoding="utf-8") as out:
        out.write(f"$ {' '.join(argv)}\n")
        out.flush()
        return subprocess.run(argv, cwd=cwd, env=env, stdout=out, stderr=subprocess.STDOUT,
                              preexec_fn=as_user, timeout=1200, check=False).returncode


def tail(log, lines=60):
    with open(log, encoding="utf-8", errors="replace") as text:
        return "".join(text.readlines()[-lines:])


def tags(output, pattern):
    """(package, tag, line) of each tag line of lintian's or rpmlint's output."""
    return [(m[1], m[2], line) for line in output.splitlines() if (m := re.match(pattern, line))]


work = tempfile.mkdtemp(prefix="ahora-recipes-")
try:
    os.chmod(work, 0o755)
    shutil.copy(TARBALL, work)
    os.chown(work, user.pw_uid, user.pw_gid)
    os.chown(os.path.join(work, os.path.basename(TARBALL)), user.pw_uid, user.pw_gid)
    # A packager's build's environment, four jobs.
    env = package_env(work, DEB_BUILD_OPTIONS="parallel=4")
    log = os.path.join(work, "build.log")

    # Debian: the tarball unpacked, packaging/debian/ as debian/.
    deb_dir = os.path.join(work, "deb")
    os.mkdir(deb_dir)
    os.chown(deb_dir, user.pw_uid, user.pw_gid)
    tree = os.path.join(deb_dir, TOP)
    if build(["tar", "-xzf", os.path.join(work, os.path.basename(TARBALL))], deb_dir, log, env) \
            or build(["cp", "-r", "packaging/debian", "debian"], tree, log, env):
        sys.exit(f"FAIL the source release did not unpack:\n{tail(log)}")
    deb_log = os.path.join(deb_dir, "dpkg-buildpackage.log")
    status = build(["dpkg-buildpackage", "-us", "-uc", "-b", "-rfakeroot"], tree, deb_log, env)
    if status != 0:
        sys.exit(f"FAIL dpkg-buildpackage exited {status}:\n{tail(deb_log)}")
    with open(deb_log, encoding="utf-8", errors="replace") as text:
        deb_output = text.read()
    checks.expect("dh_auto_test ran the tests, and they passed",
                  re.search(r"^100% tests passed, 0 tests failed out of [1-9]", deb_output,
                            re.MULTILINE) is not None)
    # Each tool runs as the user in the work folder: the build tree's may be closed to it (/root).
    blhc = subprocess.run([BLHC, "--all", deb_log], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, preexec_fn=as_user, env=env,
                          cwd=work, check=False)
    checks.check("blhc on the Debian build", (blhc.returncode, blhc.stdout), (0, ""))
    changes = glob.glob(os.path.join(deb_dir, "*.changes"))
    lintian = subprocess.run([LINTIAN, "--pedantic", "-E", "-I", "--fail-on", "none", *changes],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                             preexec_fn=as_user, env=env, cwd=work, check=False)
    allowed = LINTIAN_PLACEHOLDER if maintainer.endswith(".invalid>") or maintainer.endswith(
        "@invalid>") else {}
    found = tags(lintian.stdout, r"[EWIPX]: (ahora\S*)(?: changes)?: (\S+)")
    for tag in sorted({tag for _, tag, _ in found if tag in allowed}):
        print(f"lintian: {tag}: {allowed[tag]}")
    checks.check("lintian's tags on the Debian build", [line for _, tag, line in found
                                                        if tag not in allowed], [])
    debs = {os.path.basename(path): path for path in glob.glob(os.path.join(deb_dir, "*.deb"))}
    checks.check("the packages of the Debian build", sorted(debs),
                 [f"ahora-dbgsym_{VERSION}_amd64.deb", f"ahora_{VERSION}_amd64.deb"])
    deb = debs.get(f"ahora_{VERSION}_amd64.deb")
    if deb:
        with tempfile.TemporaryDirectory() as root:
            subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
            files = sorted(os.path.relpath(os.path.join(folder, name), root)
                           for folder, _, names in os.walk(root) for name in names)
            checks.check("the files of the Debian build's package", files, [
                "usr/bin/ahora", "usr/share/doc/ahora/NEWS.gz", "usr/share/doc/ahora/changelog.gz",
                "usr/share/doc/ahora/copyright", "usr/share/man/es/man1/ahora.1.gz",
                "usr/share/man/man1/ahora.1.gz"])
            env_pinned = pinned_env(LIBFAKETIME, 951865200)
            prove_pinned(env_pinned, "2000-03-01 00:00:00")
            program = run([os.path.join(root, "usr/bin/ahora")], env_pinned)
            prove_reached("the Debian build's program", program.stdout, b"X.1.3.2000, 00:00:00")
            checks.check("the Debian build's program", (program.returncode, program.stdout),
                         (0, b"\r\nAhora es: X.1.3.2000, 00:00:00\r\n"))

    # RPM: the spec and macros from the unpacked tarball, the tarball as the source.
    rpm_dir = os.path.join(work, "rpm")
    os.mkdir(rpm_dir)
    os.chown(rpm_dir, user.pw_uid, user.pw_gid)
    if build(["tar", "-xzf", os.path.join(work, os.path.basename(TARBALL)),
              f"{TOP}/packaging/ahora.spec", f"{TOP}/packaging/rpm-macros"], rpm_dir, log, env):
        sys.exit(f"FAIL the spec did not unpack:\n{tail(log)}")
    packaging = os.path.join(rpm_dir, TOP, "packaging")
    rpm_log = os.path.join(rpm_dir, "rpmbuild.log")
    # --nodeps: the rpm database of a Debian machine holds no package to satisfy BuildRequires.
    status = build(["rpmbuild", "-bb", "--nodeps", "--load", os.path.join(packaging, "rpm-macros"),
                    "--define", f"_topdir {rpm_dir}/top", "--define", f"_sourcedir {work}",
                    "--define", "_smp_mflags -j4", os.path.join(packaging, "ahora.spec")],
                   rpm_dir, rpm_log, env)
    if status != 0:
        sys.exit(f"FAIL rpmbuild exited {status}:\n{tail(rpm_log)}")
    with open(rpm_log, encoding="utf-8", errors="replace") as text:
        checks.expect("%check ran the tests, and they passed",
                      re.search(r"^100% tests passed, 0 tests failed out of [1-9]", text.read(),
                                re.MULTILINE) is not None)
    rpms = {os.path.basename(path): path
            for path in glob.glob(os.path.join(rpm_dir, "top", "RPMS", "*", "*.rpm"))}
    suffix = f"-{VERSION}-1.x86_64.rpm"
    checks.check("the packages of the RPM build", sorted(rpms), sorted(
        f"ahora{part}{suffix}" for part in ["", "-debuginfo", "-debugsource"]))
    rpmlint = subprocess.run([RPMLINT, *sorted(rpms.values())], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, preexec_fn=as_user, env=env,
                             cwd=work, check=False)
    found = tags(rpmlint.stdout, r"(ahora\S*)\.x86_64: [EW]: (\S+)")
    explained = set()
    unexplained = []
    for package, tag, line in found:
        part = package.removeprefix("ahora").removeprefix("-")
        reason = RPMLINT_EXPLAINED.get((part, tag)) or RPMLINT_EXPLAINED.get(("*", tag))
        if reason:
            explained.add((tag, reason))
        else:
            unexplained.append(line)
    for tag, reason in sorted(explained):
        print(f"rpmlint: {tag}: {reason}")
    checks.check("rpmlint's tags on the RPM build, unexplained", unexplained, [])
    checks.expect("rpmlint read every package", "3 packages" in rpmlint.stdout, rpmlint.stdout)
    source_package = rpms.get(f"ahora-debugsource{suffix}")
    if source_package:
        listed = subprocess.run(["rpm", "-qpl", source_package], stdout=subprocess.PIPE, text=True,
                                check=True).stdout.split()
        checks.check("the debug source package lists the sources", sorted(
            os.path.basename(path) for path in listed if path.endswith(".cpp")),
            ["clock.cpp", "main.cpp", "platform.cpp", "rule.cpp", "tzif.cpp", "zone.cpp",
             "zone_buffer.cpp"])
    if rpms.get(f"ahora{suffix}"):
        check_rpm(checks, rpms[f"ahora{suffix}"], VERSION, EPOCH, LIBFAKETIME)
finally:
    shutil.rmtree(work, ignore_errors=True)

checks.finish()
