#!/usr/bin/env bash
# quorva --help, --version and --log as run from a terminal with no display: each prints and
# ends, whatever QT_QPA_PLATFORM says, and --log says when the transfer log cannot be read.
# Usage: command-line.sh PATH-TO-QUORVA VERSION
set -uo pipefail
quorva=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() {  # check DESCRIPTION CONDITION...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=1; fi
}

# Runs quorva with no display; its output in $out and $err, its exit status in $status.
run() {
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_DATA_HOME="$work/data" \
    XDG_CONFIG_HOME="$work/config" ${platform:+QT_QPA_PLATFORM=$platform} \
    timeout 60 "$quorva" "$@" >"$work/out" 2>"$work/err" || status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

# QT_QPA_PLATFORM set to xcb, and not set.
for platform in xcb ""; do
  echo "-- QT_QPA_PLATFORM=$platform"
  run --help
  check "--help ends with 0 ($status: $err)" test "$status" -eq 0
  check "--help prints the usage" grep -q '^Usage: quorva' <<<"$out"
  check "the usage names --log" grep -q -- '--log \[N\]' <<<"$out"
  run -h
  check "-h is --help" grep -q '^Usage: quorva' <<<"$out"
  run --log 3 --help
  check "--help goes before --log" grep -q '^Usage: quorva' <<<"$out"
  run --version
  check "--version ends with 0 ($status: $err)" test "$status" -eq 0
  check "--version prints the version ($out)" test "$out" = "quorva $version"
  run --log
  check "--log with no log ends with 0 ($status)" test "$status" -eq 0
  check "and says there is none" grep -q 'no transfers recorded yet' <<<"$err"
done

platform=
mkdir -p "$work/data/Quorva"
log=$work/data/Quorva/transfers.csv
head -c 65536 /dev/urandom | tr -d '\r\n' >"$log"
run --log 5
check "--log on random bytes ends with 1 ($status)" test "$status" -eq 1
check "and says that the log cannot be read ($err)" grep -q 'cannot be read' <<<"$err"
check "and prints nothing" test -z "$out"

printf '\xef\xbb\xbfstart,end,machine number,machine,direction,file,bytes,lines,port,result,reason\r\n' >"$log"
for n in $(seq 10 39); do
  printf '2026-12-15T09:%02d:00+01:00,2026-12-15T09:%02d:30+01:00,1,MILL1,send,/cnc/O%d.nc,%d,5,COM1 9600 7E1 XonXoff,completed,\r\n' \
    "$n" "$n" "$n" "$n" >>"$log"
done
run --log 5
check "--log 5 ends with 0 ($status: $err)" test "$status" -eq 0
check "and prints the header and the last five" test "$(wc -l <<<"$out")" -eq 6
check "oldest first" grep -q 'O35.nc$' <<<"$(sed -n 2p <<<"$out")"
check "the newest last" grep -q 'O39.nc$' <<<"$(tail -n 1 <<<"$out")"
run --log five
check "--log five is a mistake on the command line ($status)" test "$status" -eq 2
exit $failed
