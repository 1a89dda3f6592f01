#!/usr/bin/env bash
# Every option quorva-vcnc --help lists is described in its man page, and the man page describes
# no option the program does not have.
#   vcnc-man-options.sh QUORVA_VCNC MAN_PAGE
set -euo pipefail
vcnc=$1 page=$2

# A long option as the two texts write it; roff writes a dash as \-.
options() { grep -oE -- '--[a-z][a-z0-9-]*[a-z0-9]' | sort -u; }
listed=$("$vcnc" --help | options)
described=$(sed 's/\\-/-/g' "$page" | options)
[[ -n "$listed" ]] || { echo "quorva-vcnc --help lists no option"; exit 1; }

missing=$(comm -23 <(echo "$listed") <(echo "$described"))
extra=$(comm -13 <(echo "$listed") <(echo "$described"))
[[ -z "$missing" ]] || echo "--help lists, the man page lacks:" $missing
[[ -z "$extra" ]] || echo "the man page describes, --help does not list:" $extra
[[ -z "$missing" && -z "$extra" ]]
