#!/bin/sh
# The prefix install and its undoing: cmake --install puts the program, its manual pages (English,
# and Spanish, which man -L es finds), NEWS and the copyright file under the prefix, and the
# uninstall target takes every one of them away again; the same into a DESTDIR, which the
# uninstall target honours, refusing any other.
# usage: check_install.sh CMAKE BUILD-DIR MAN
set -eu
cmake=$1
build=$2
man=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
files="bin/ahora share/man/man1/ahora.1 share/man/es/man1/ahora.1 share/doc/ahora/NEWS
share/doc/ahora/copyright"

fail() {
  echo "FAIL: $*"
  exit 1
}

# installed ROOT: every file is there, and nothing else.
installed() {
  for file in $files; do
    [ -f "$1/$file" ] || fail "cmake --install put no $file in $1"
  done
  [ -x "$1/bin/ahora" ] || fail "the installed program cannot be run"
  count=$(find "$1" ! -type d | wc -l)
  [ "$count" = 5 ] || fail "cmake --install put $count files in $1: $(cd "$1" && find . ! -type d)"
}

# uninstalled ROOT: nothing is left.
uninstalled() {
  left=$(cd "$1" && find . ! -type d)
  [ -z "$left" ] || fail "the uninstall target left $left"
  [ ! -e "$1/share/doc/ahora" ] || fail "the uninstall target left share/doc/ahora"
}

"$cmake" --install "$build" --prefix "$prefix/plain" >/dev/null
installed "$prefix/plain"
# man as a user runs it, in each language, from the prefix's folder of manual pages.
for language in en es; do
  page=$(env -u MANOPT LC_ALL=C.UTF-8 MANPATH="$prefix/plain/share/man" "$man" -L $language \
    -w ahora)
  want=$prefix/plain/share/man/man1/ahora.1
  [ $language = en ] || want=$prefix/plain/share/man/$language/man1/ahora.1
  [ "$page" = "$want" ] || fail "man -L $language ahora finds '$page', not $want"
done
shown=$(env -u MANOPT LC_ALL=C.UTF-8 MANPATH="$prefix/plain/share/man" "$man" -L es ahora)
case $shown in
  *DESCRIPCIÓN*) ;;
  *) fail "man -L es ahora shows no DESCRIPCIÓN" ;;
esac
"$cmake" --build "$build" --target uninstall >/dev/null
uninstalled "$prefix/plain"

DESTDIR="$prefix/stage" "$cmake" --install "$build" --prefix /usr >/dev/null
installed "$prefix/stage/usr"
mkdir "$prefix/other"
if DESTDIR="$prefix/other" "$cmake" --build "$build" --target uninstall >/dev/null 2>&1; then
  fail "the uninstall target took a DESTDIR that the install did not use"
fi
installed "$prefix/stage/usr"
DESTDIR="$prefix/stage" "$cmake" --build "$build" --target uninstall >/dev/null
uninstalled "$prefix/stage"
echo "install: the prefix and the DESTDIR install undone"
