#!/usr/bin/env python3
"""Writes the release's PKGBUILD from the template packaging/arch/PKGBUILD, with the contact, the
site, the source release's URL there and its SHA-256 sum in place of @AHORA_CONTACT@,
@AHORA_PRIMARY_SITE@, @AHORA_SOURCE_URL@ and @AHORA_SOURCE_SHA256@, and without the template's
first paragraph (up to a line "#"), which says that it is the template; and its .SRCINFO, the bytes
that `makepkg --printsrcinfo` prints for it (release.arch compares them), so that the release needs
no makepkg.  The template's variables are literals in single quotes, one assignment a line: the
.SRCINFO is read from them, and anything else stops the script.

usage: make_pkgbuild.py TEMPLATE TARBALL SITE CONTACT OUT-DIR
"""
import hashlib
import os
import re
import sys

# makepkg's order of the fields of pkgbase and of a package (libmakepkg/srcinfo.sh), for a PKGBUILD
# that has no architecture's own fields.
SUMS = [f"{name}sums" for name in
        ("ck", "md5", "sha1", "sha224", "sha256", "sha384", "sha512", "b2")]
BASE_SINGLE = ["pkgdesc", "pkgver", "pkgrel", "epoch", "url", "install", "changelog"]
BASE_MULTI = ["arch", "groups", "license", "checkdepends", "makedepends", "depends", "optdepends",
              "provides", "conflicts", "replaces", "noextract", "options", "backup", "source",
              "validpgpkeys", *SUMS]
WORD = r"'[^'\n]*'"


def fields(text):
    """The top-level assignments of `text`: name -> a string or a list of strings."""
    found = {}
    for line in text.splitlines():
        match = re.fullmatch(rf"(\w+)=(?:\(((?:{WORD} ?)*)\)|({WORD})|([\w.+-]+))", line)
        if match:
            name, array, quoted, bare = match.groups()
            if array is not None:
                found[name] = [word[1:-1] for word in re.findall(WORD, array)]
            else:
                found[name] = quoted[1:-1] if quoted else bare
        elif re.match(r"\w+=", line) or re.search(r"@\w+@", line):
            sys.exit(f"make_pkgbuild.py: a line that it cannot read: {line}")
    return found


def srcinfo(values):
    """The .SRCINFO of a PKGBUILD of one package with these fields, as makepkg writes it."""
    lines = [f"pkgbase = {values['pkgname']}"]
    for name in BASE_SINGLE + BASE_MULTI:
        value = values.get(name)
        for item in [value] if isinstance(value, str) else value or []:
            lines.append(f"\t{name} = {' '.join(item.split())}")
    return "\n".join(lines) + f"\n\npkgname = {values['pkgname']}\n"


def main():
    template, tarball, site, contact, out_dir = sys.argv[1:6]
    with open(tarball, "rb") as data:
        digest = hashlib.sha256(data.read()).hexdigest()
    with open(template, encoding="utf-8") as text:
        recipe = text.read()
    if not recipe.startswith("# The template") or "\n#\n" not in recipe:
        sys.exit(f"make_pkgbuild.py: {template} does not open with the paragraph of a template")
    recipe = recipe.split("\n#\n", 1)[1]
    url = site.rstrip("/") + "/" + os.path.basename(tarball)
    for name, value in (("AHORA_CONTACT", contact), ("AHORA_PRIMARY_SITE", site),
                        ("AHORA_SOURCE_URL", url), ("AHORA_SOURCE_SHA256", digest)):
        if f"@{name}@" not in recipe:
            sys.exit(f"make_pkgbuild.py: {template} has no @{name}@")
        recipe = recipe.replace(f"@{name}@", value)
    values = fields(recipe)
    if values.get("source") != [url] or values.get("sha256sums") != [digest]:
        sys.exit(f"make_pkgbuild.py: {template}: source and sha256sums are not one each")
    for name, text in (("PKGBUILD", recipe), (".SRCINFO", srcinfo(values))):
        with open(os.path.join(out_dir, name), "w", encoding="utf-8", newline="\n") as out:
            out.write(text)


main()
