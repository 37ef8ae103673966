#!/bin/sh
# The prefix install and its undoing: cmake --install puts the program, its manual page, NEWS and
# the copyright file under the prefix, and the uninstall target takes every one of them away
# again; the same into a DESTDIR, which the uninstall target honours, refusing any other.
# usage: check_install.sh CMAKE BUILD-DIR
set -eu
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
files="bin/ahora share/man/man1/ahora.1 share/doc/ahora/NEWS share/doc/ahora/copyright"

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
  [ "$count" = 4 ] || fail "cmake --install put $count files in $1: $(cd "$1" && find . ! -type d)"
}

# uninstalled ROOT: nothing is left.
uninstalled() {
  left=$(cd "$1" && find . ! -type d)
  [ -z "$left" ] || fail "the uninstall target left $left"
  [ ! -e "$1/share/doc/ahora" ] || fail "the uninstall target left share/doc/ahora"
}

"$cmake" --install "$build" --prefix "$prefix/plain" >/dev/null
installed "$prefix/plain"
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
