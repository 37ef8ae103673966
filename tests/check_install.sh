#!/bin/sh
# The prefix install and its undoing: cmake --install puts the program, its manual page and the
# copyright file under the prefix, and the uninstall target takes every one of them away again.
# usage: check_install.sh CMAKE BUILD-DIR
set -eu
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for file in bin/ahora share/man/man1/ahora.1 share/doc/ahora/copyright; do
  [ -f "$prefix/$file" ] || fail "cmake --install put no $file in the prefix"
done
[ -x "$prefix/bin/ahora" ] || fail "the installed program cannot be run"
"$cmake" --build "$build" --target uninstall >/dev/null
left=$(cd "$prefix" && find . ! -type d)
[ -z "$left" ] || fail "the uninstall target left $left"
[ ! -e "$prefix/share/doc/ahora" ] || fail "the uninstall target left share/doc/ahora"
