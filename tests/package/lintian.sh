#!/usr/bin/env bash
# lintian finds no error in the package. Warnings are shown, not failed on.
#   lintian.sh FOLDER VERSION
set -euo pipefail
source "$(dirname "$0")/common.sh"
need_tools lintian
deb=$(need_deb "$1" "$2")
start=$SECONDS
status=0
output=$(lintian --allow-root --tag-display-limit 0 "$deb" 2>&1) || status=$?
echo "$output"
echo "lintian took $((SECONDS - start)) s"
if grep -q '^E: ' <<<"$output"; then
  exit 1
fi
# lintian exits 2 when it could not check the package at all.
[[ $status -ne 2 ]]
