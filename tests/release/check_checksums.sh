#!/bin/sh
# SHA256SUMS names each release artefact, and every sum in it is that of the file beside it.
# usage: check_checksums.sh SHA256SUMS ARTEFACT...
set -eu
sums=$1
shift
cd "$(dirname "$sums")"
status=0
sha256sum --check --strict "$(basename "$sums")" || status=1
for artefact in "$@"; do
  name=$(basename "$artefact")
  if ! awk -v name="$name" '$2 == name { found = 1 } END { exit !found }' "$(basename "$sums")"; then
    echo "FAIL: SHA256SUMS does not name $name"
    status=1
  fi
done
exit $status
