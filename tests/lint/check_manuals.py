#!/usr/bin/env python3
"""The built manual pages, English and Spanish, keep to one another: the same sections in the same
order (by the names below), and in each section the same numbers, the same tags of the entries
(.TP) and the same examples (.nf to .fi), word for word.  Each footer carries the version and the
date of the newest entry of NEWS.  man --warnings renders each page without a word from groff,
and the Spanish page's letters as UTF-8.  The examples run as the page shows them, with the
clock pinned at their instant, and print what the page says they print.  REPORTING BUGS, in
plain configures of the tree, gives the contact and the site where they are set, and sends the
reader to the distributor where the contact is the placeholder, whose address reaches no one.

usage: check_manuals.py NEWS ENGLISH-PAGE SPANISH-PAGE MAN PROGRAM LIBFAKETIME CMAKE SOURCE-DIR
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

from harness import Checks, pinned_env, prove_pinned, prove_reached, run

NEWS, ENGLISH, SPANISH, MAN, PROGRAM, LIBFAKETIME, CMAKE, SOURCE = sys.argv[1:9]
EXAMPLES_EPOCH = 951865200  # 2000-02-29 23:00:00 UTC, 1 March at midnight in Madrid
# The sections, in man-pages(7)'s order, and the Spanish page's name for each, as Debian's Spanish
# manual pages name them; the rules of the zone reader have a section of their own.
SECTIONS = {
    "NAME": "NOMBRE",
    "SYNOPSIS": "SINOPSIS",
    "DESCRIPTION": "DESCRIPCIÓN",
    "OPTIONS": "OPCIONES",
    "EXIT STATUS": "ESTADO DE SALIDA",
    "ENVIRONMENT": "ENTORNO",
    "FILES": "ARCHIVOS",
    "EXAMPLES": "EJEMPLOS",
    "ZONE FILES AND RULES": "ARCHIVOS Y REGLAS DE ZONA",
    "REPORTING BUGS": "INFORMAR DE ERRORES",
    "SEE ALSO": "VÉASE TAMBIÉN",
}
# A number as a page writes it: a sign (\- is groff's minus), digits, and groups of three after a
# thousands separator, which is a comma in English and a fixed space (\ ) in Spanish.
NUMBER = re.compile(r"(?:\\-|[-+])?\d+(?:(?:,|\\ )\d{3}(?!\d))*")
checks = Checks("manuals")
# What REPORTING BUGS holds, by what the configure sets: (-D options, the lines of the English
# section and of the Spanish one).
MAIL = ["Report bugs by mail to", ".MT a@b.example", ".ME ."]
CORREO = ["Comunique los errores por correo a", ".MT a@b.example", ".ME ."]
SITE = [".PP", "The releases are published at", ".UR https://b.example/", ".UE ."]
SITIO = [".PP", "Las versiones se publican en", ".UR https://b.example/", ".UE ."]
DISTRIBUTOR = ["This build names no contact of its own.",
               "Report bugs where you got it: to the distribution or the maintainer that its",
               "package names, through their own channel."]
DISTRIBUIDOR = ["Esta compilación no indica ningún contacto propio.",
                "Comunique los errores a quien se la proporcionó: a la distribución o al",
                "responsable que figure en su paquete, por su propio canal."]
CONTACT = "-DAHORA_CONTACT=A B <a@b.example>"
SITE_SET = "-DAHORA_PRIMARY_SITE=https://b.example/"
REPORTING = [
    ([], DISTRIBUTOR, DISTRIBUIDOR),
    ([CONTACT], MAIL, CORREO),
    ([SITE_SET], DISTRIBUTOR + SITE, DISTRIBUIDOR + SITIO),
    ([CONTACT, SITE_SET], MAIL + SITE, CORREO + SITIO),
]


def read(path):
    with open(path, encoding="utf-8") as text:
        return text.read()


def numbers(line):
    return [re.sub(r",|\\ ", "", number.replace("\\-", "-")) for number in NUMBER.findall(line)]


def section(page, name):
    """The lines of the page's section `name`, up to the next one."""
    lines = page.splitlines()
    start = lines.index(f".SH {name}") + 1
    return lines[start:next((at for at in range(start, len(lines))
                             if lines[at].startswith(".SH ")), len(lines))]


def sections(page):
    """The page's sections in order: (name, numbers, entry tags, examples); and its .TH line."""
    found, title = [], None
    lines = [line for line in page.splitlines() if not line.startswith((".\\\"", "'\\\""))]
    for at, line in enumerate(lines):
        if line.startswith(".TH "):
            title = line
        elif line.startswith(".SH "):
            found.append((line[4:].strip('"'), collections.Counter(), [], []))
        elif found:
            _, counted, tags, examples = found[-1]
            if lines[at - 1] == ".TP":
                tags.append(line)
            if line == ".nf":
                examples.append(lines[at + 1:lines.index(".fi", at)])
            if line not in (".nf", ".fi"):
                counted.update(numbers(line))
    return found, title


newest = re.search(r"^ahora (\S+) \((\d{4}-\d{2}-\d{2})\)$", read(NEWS), re.MULTILINE)
english, english_title = sections(read(ENGLISH))
spanish, spanish_title = sections(read(SPANISH))
for name, title, manual in [("English", english_title, "User Commands"),
                            ("Spanish", spanish_title, "Órdenes de usuario")]:
    checks.check(f"the {name} page's footer: the newest release in NEWS", title,
                 f'.TH AHORA 1 {newest[2]} "ahora {newest[1]}" "{manual}"')
checks.check("the English page's sections", [section[0] for section in english], list(SECTIONS))
checks.check("the Spanish page's sections", [section[0] for section in spanish],
             list(SECTIONS.values()))
for ours, theirs in zip(english, spanish):
    name = f"{ours[0]} and {theirs[0]}"
    checks.check(f"{name}: the same numbers", sorted(theirs[1].elements()),
                 sorted(ours[1].elements()))
    checks.check(f"{name}: the same entries", theirs[2], ours[2])
    checks.check(f"{name}: the same examples", theirs[3], ours[3])

# man-db as a user runs it, with groff's warnings on: nothing on standard error, and the page in
# the terminal's UTF-8, which it gets right only where it reads the page as UTF-8.
env = {name: value for name, value in os.environ.items()
       if name not in ("MANOPT", "MANPAGER", "PAGER", "MAN_KEEP_FORMATTING")}
env.update(LC_ALL="C.UTF-8", MANWIDTH="80")
for name, page, words in [("English", ENGLISH, ["DESCRIPTION", "miércoles", "sábado"]),
                          ("Spanish", SPANISH, ["DESCRIPCIÓN", "miércoles", "sábado", "VÉASE"])]:
    shown = subprocess.run([MAN, "--warnings", "-E", "UTF-8", "-l", page], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    checks.check(f"man --warnings on the {name} page", (shown.returncode, shown.stderr), (0, b""))
    text = shown.stdout.decode("utf-8", "replace")
    checks.check(f"the {name} page as man shows it: its words",
                 [word for word in words if word not in text], [])

# REPORTING BUGS as a plain configure of the tree writes it, with and without a contact and a
# site, and each page so configured as man shows it.
with tempfile.TemporaryDirectory() as folder:
    for case, (options, english_lines, spanish_lines) in enumerate(REPORTING):
        build = os.path.join(folder, str(case))
        configured = subprocess.run([CMAKE, "-S", SOURCE, "-B", build, "-DAHORA_TESTS=OFF",
                                     *options], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, text=True, check=False)
        checks.check(f"configure {options}", (configured.returncode, configured.stderr), (0, ""))
        if configured.returncode != 0:
            continue
        for page, name, expected in [("ahora.1", "REPORTING BUGS", english_lines),
                                     ("es/ahora.1", '"INFORMAR DE ERRORES"', spanish_lines)]:
            path = os.path.join(build, "man", page)
            checks.check(f"{page} configured with {options}: {name}", section(read(path), name),
                         expected)
            shown = subprocess.run([MAN, "--warnings", "-E", "UTF-8", "-l", path], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
            checks.check(f"man --warnings on {page} configured with {options}",
                         (shown.returncode, shown.stderr), (0, b""))

# The examples, each block one shell script, with the program as `ahora` on the PATH; the lines
# without a prompt are what the block prints, with the report's CR LF shown as a line end.
with tempfile.TemporaryDirectory() as folder:
    os.symlink(os.path.abspath(PROGRAM), os.path.join(folder, "ahora"))
    env = pinned_env(LIBFAKETIME, EXAMPLES_EPOCH, PATH=f"{folder}:{os.environ['PATH']}")
    prove_pinned(env, "2000-03-01 00:00:00")
    blocks = dict((section[0], section[3]) for section in english).get("EXAMPLES", [])
    checks.check("the examples' blocks", len(blocks), 2)
    for block in blocks:
        lines = [line.replace("\\(aq", "'").replace("\\-", "-").replace("\\e", "\\")
                 for line in block]
        script = "\n".join(line[2:] for line in lines if line.startswith("$ "))
        result = run(["sh", "-c", script], env)
        prove_reached("the examples", result.stdout, b"Ahora es: X.1.3.2000, 00:00:00")
        checks.check(f"the example {script.splitlines()[0]!r}",
                     (result.returncode, result.stdout.replace(b"\r\n", b"\n").decode(),
                      result.stderr),
                     (0, "".join(f"{line}\n" for line in lines if not line.startswith("$ ")), b""))

checks.finish()
