#!/usr/bin/env python3
"""The tools that the tests ask for, the recipes that declare them, and a configure that lacks
them.  A plain configure of the tree (the one that every recipe runs) writes down each tool that
its tests asked for; tests/test-tools.txt names the package of each in each recipe's
distribution, and holds no row for a tool that nothing asks for.  Each recipe declares exactly
those packages for its tests (Debian's Build-Depends with <!nocheck>, the spec's BuildRequires
under %if %{with check}, the PKGBUILD's checkdepends), and the table's build packages for its
build; a tool that its distribution lacks ("-") is in the recipe's AHORA_TESTS_WITHOUT.  Then the
same configure where no program can be found (CMAKE_IGNORE_PATH over the folders of programs),
with this machine's GoogleTest and Python and then without them (CMAKE_DISABLE_FIND_PACKAGE_*):
each goes on, names each missing tool in one line, registers no
test with a -NOTFOUND program, and the program builds; with AHORA_REQUIRE_ALL_TESTS, it stops,
naming a missing tool.

usage: check_test_tools.py CMAKE CXX SOURCE-DIR
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

from harness import Checks

CMAKE, CXX, SOURCE = sys.argv[1:4]
RECIPES = ["Debian", "Fedora", "Arch"]
checks = Checks("test_tools")


def read(name):
    with open(os.path.join(SOURCE, name), encoding="utf-8") as text:
        return text.read()


# tool -> {recipe: [packages], none where every root holds it, or None where the distribution
# has none}
TABLE = {}
for line in read("tests/test-tools.txt").splitlines():
    if line.strip() and not line.startswith("#"):
        tool, *cells = [cell.strip() for cell in line.split("|")]
        if len(cells) != len(RECIPES):
            sys.exit(f"FAIL tests/test-tools.txt: not a row of {len(RECIPES) + 1} cells: {line}")
        TABLE[tool] = {recipe: None if cell == "-" else [] if cell == "(essential)" else
                       cell.split() for recipe, cell in zip(RECIPES, cells)}
BUILD = TABLE.pop("(build)")


def debian(control):
    """(the build's packages, the tests' packages, AHORA_TESTS_WITHOUT) of Build-Depends."""
    field = re.search(r"^Build-Depends:(.*(?:\n[ \t].*)*)", control, re.MULTILINE)[1]
    build, tests = set(), set()
    for entry in filter(None, (entry.strip() for entry in field.split(","))):
        names = {re.match(r"[a-z0-9][a-z0-9+.-]*", alternative.strip())[0]
                 for alternative in entry.split("|")}
        (tests if "<!nocheck>" in entry else build).update(names)
    return build, tests, without(read("packaging/debian/rules"))


def fedora(spec):
    build, tests = set(), set()
    conditions = []
    for line in spec.splitlines():
        if line.startswith("%if"):
            conditions.append(line)
        elif line.startswith("%endif"):
            conditions.pop()
        elif match := re.match(r"BuildRequires:\s*(\S+)", line):
            (tests if any("with check" in c for c in conditions) else build).add(match[1])
    return build, tests, without(spec)


def arch(pkgbuild):
    def array(name):
        match = re.search(rf"^{name}=\(([^)]*)\)", pkgbuild, re.MULTILINE)
        return set(re.findall(r"'([^']*)'", match[1])) if match else set()
    return array("makedepends"), array("checkdepends"), without(pkgbuild)


def without(recipe):
    """The tools of the recipe's -DAHORA_TESTS_WITHOUT=..."""
    return {tool for value in re.findall(r"-DAHORA_TESTS_WITHOUT=([^\s\"']+)", recipe)
            for tool in value.split(";")}


def configure(build, *options, env=None):
    """A configure of the tree in `build`: (exit status, output, the tools asked for)."""
    result = subprocess.run([CMAKE, "-S", SOURCE, "-B", build, f"-DCMAKE_CXX_COMPILER={CXX}",
                             *options], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, env=env, check=False)
    asked = {}
    path = os.path.join(build, "tests", "tools-asked.txt")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as text:
            for line in filter(None, text.read().splitlines()):
                state, tool = line.split(" ", 1)
                asked[tool] = state
    return result.returncode, result.stdout, asked


with tempfile.TemporaryDirectory() as work:
    status, output, asked = configure(os.path.join(work, "plain"))
    if status != 0:
        sys.exit(f"FAIL the plain configure exited {status}:\n{output[-3000:]}")
    checks.check("the tools that the tests ask for, each in tests/test-tools.txt",
                 sorted(tool for tool in asked if tool not in TABLE), [])
    checks.check("the rows of tests/test-tools.txt, each a tool that the tests ask for",
                 sorted(tool for tool in TABLE if tool not in asked), [])

    for recipe, (build, tests, left_out) in zip(RECIPES, [
            debian(read("packaging/debian/control")), fedora(read("packaging/ahora.spec")),
            arch(read("packaging/arch/PKGBUILD"))]):
        wanted = {package for tool in asked if tool in TABLE and tool not in left_out
                  for package in TABLE[tool][recipe] or []}
        checks.check(f"{recipe}: the packages of the tests, declared for them", sorted(tests),
                     sorted(wanted))
        checks.check(f"{recipe}: the packages of the build", sorted(build), sorted(BUILD[recipe]))
        checks.check(f"{recipe}: AHORA_TESTS_WITHOUT, the tools that the distribution lacks",
                     sorted(left_out), sorted(tool for tool in asked
                                              if TABLE.get(tool, {}).get(recipe, []) is None))

    # No program in the usual folders: with the GoogleTest and the Python of this machine, then
    # without them too; and this machine's programs without GoogleTest and Python, as a build
    # whose checkdepends are not installed (makepkg --nocheck) configures.
    bare_env = dict(os.environ, PATH="/usr/bin:/bin")
    bare = ["-DCMAKE_MAKE_PROGRAM=" + subprocess.run(
                ["sh", "-c", "command -v make"], stdout=subprocess.PIPE, text=True,
                env=bare_env, check=True).stdout.strip(),
            "-DCMAKE_IGNORE_PATH=/usr/local/bin;/usr/local/sbin;/usr/bin;/bin;/usr/sbin;/sbin",
            f"-DAHORA_LACKING_PACKAGES_FILE={work}/none"]
    no_tests = ["-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON"]
    for name, options, lacking in [
            ("no program", [*bare, f"-DPython3_EXECUTABLE={sys.executable}"], {"man"}),
            ("no program, no GoogleTest, no Python", [*bare, *no_tests],
             {"GoogleTest (libgtest-dev)", "python3", "man"}),
            ("no GoogleTest, no Python", [f"-DAHORA_LACKING_PACKAGES_FILE={work}/none", *no_tests],
             {"GoogleTest (libgtest-dev)", "python3"})]:
        folder = os.path.join(work, name.replace(" ", "-").replace(",", ""))
        status, output, asked = configure(folder, *options, env=bare_env)
        checks.check(f"{name}: the configure's exit status", status, 0)
        missing = sorted(tool for tool, state in asked.items() if state == "missing")
        checks.expect(f"{name}: missing {sorted(lacking)}", lacking <= set(missing), missing)
        checks.check(f"{name}: each missing tool in one line", [
            tool for tool in missing if not re.search(
                rf"^-- {re.escape(tool)} not found: .* left out$", output, re.MULTILINE)], [])
        checks.expect(f"{name}: no CMake warning", "CMake Warning" not in output, output[-3000:])
        registered = []
        for path in glob.glob(os.path.join(folder, "**", "CTestTestfile.cmake"), recursive=True):
            with open(path, encoding="utf-8") as text:
                registered += [line.strip() for line in text if line.startswith("add_test")]
        checks.check(f"{name}: the tests registered with a -NOTFOUND program",
                     [line for line in registered if "-NOTFOUND" in line], [])
        built = subprocess.run([CMAKE, "--build", folder, "--target", "ahora"],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                               env=bare_env, check=False)
        checks.check(f"{name}: the program builds",
                     (built.returncode, built.stdout[-2000:] if built.returncode else ""), (0, ""))

    status, output, _ = configure(os.path.join(work, "all"), *bare, "-DAHORA_REQUIRE_ALL_TESTS=ON",
                                  env={**bare_env, "CI": ""})
    checks.expect("AHORA_REQUIRE_ALL_TESTS where a tool is missing: the configure stops, naming it",
                  status != 0 and re.search(r"CMake Error.*\n +\S.* not found, and ", output)
                  is not None, output[-3000:])

checks.finish()
