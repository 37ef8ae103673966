#!/bin/sh
# Every C++ source is as clang-format lays it out.  usage: check_format.sh CLANG-FORMAT
set -eu
find src tests -name '*.cpp' -o -name '*.hpp' | sort | xargs "$1" --dry-run -Werror
