#!/usr/bin/env bash
# systemd finds nothing wrong in quorva-serve's unit: the unit as installed, with ExecStart
# pointing at the quorva-serve this build made (the installed path does not exist here).
#   serve-unit.sh UNIT QUORVA_SERVE
set -euo pipefail
unit=$1 program=$2
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is missing"; exit 77; }
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
sed "s|^ExecStart=/usr/bin/quorva-serve|ExecStart=$program|" "$unit" >"$folder/$(basename "$unit")"
grep -q "^ExecStart=$program" "$folder/$(basename "$unit")" ||
  { echo "FAIL: the unit does not start /usr/bin/quorva-serve"; exit 1; }
systemd-analyze verify --man=no "$folder/$(basename "$unit")"
