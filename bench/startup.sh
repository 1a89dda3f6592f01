#!/usr/bin/env bash
# Start-up of the whole program with 14 machines configured: from launch until its main window
# is on the screen, then its resident memory and CPU use once idle. Runs under its own Xvfb
# unless DISPLAY is set. Usage: bench/startup.sh [path/to/quorva] [runs]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${1:-$root/build/test/src/shell/quorva}
runs=${2:-10}
[[ -x "$program" ]] || { echo "No program at $program (build first)" >&2; exit 1; }
for tool in xwininfo Xvfb; do
  command -v "$tool" >/dev/null || { echo "Needs $tool (x11-utils, xvfb)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

if [[ -z "${DISPLAY:-}" ]]; then
  number=90
  while [[ -e /tmp/.X$number-lock ]]; do number=$((number + 1)); done
  display=:$number
  # -noreset: an X server resets when its last client leaves, as the probe below does.
  Xvfb "$display" -noreset -screen 0 1280x1024x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
fi

# The program keeps its settings beside itself: a copy of it gets a settings file of its own.
cp "$program" "$work/quorva"
{
  for n in $(seq 14); do
    printf '[MC%d]\r\nMCNAME=MC%d\r\nMCPORT=1\r\nMCMODE=STANDARD\r\nMCCOMPAR=Unused\r\n' "$n" "$n"
    printf 'MCFOLDER=Unused\r\nMCFLOW=1\r\nMCCRLF=ON\r\nMCBLKTIC=5\r\nMCBLKNUL=OFF\r\nMCPREFIX=\r\n'
    printf 'MCEXTENS=\r\nMCDRATE=1200\r\nMCDBITS=7\r\nMCPARITY=Even\r\nMCSBITS=1\r\nMCEOB=CRLF\r\n\r\n'
  done
  printf '[SCREEN]\r\nPAGEHEIGHT=9000\r\nDRAGBARYPOS=3000\r\nFONTSIZE=10\r\n\r\n'
} >"$work/Quorva.ini"

shown() {
  local id
  id=$(xwininfo -root -tree 2>/dev/null | awk '/\("quorva" "Quorva"\)/ {print $1; exit}')
  [[ -n "$id" ]] && xwininfo -id "$id" 2>/dev/null | grep -q IsViewable
}

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

startups=()
rss=()
cpu=()
hz=$(getconf CLK_TCK)
for run in $(seq "$runs"); do
  start=$(date +%s.%N)
  "$work/quorva" >/dev/null 2>"$work/stderr" &
  pid=$!
  until shown; do
    kill -0 "$pid" 2>/dev/null || {
      echo "The program ended during start-up:" >&2
      cat "$work/stderr" >&2
      exit 1
    }
  done
  end=$(date +%s.%N)
  startups+=("$(awk -v a="$start" -v b="$end" 'BEGIN {print (b - a) * 1000}')")
  sleep 2
  rss+=("$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")")
  before=$(ticks "$pid")
  sleep 5
  after=$(ticks "$pid")
  cpu+=("$(awk -v a="$before" -v b="$after" -v hz="$hz" 'BEGIN {print (b - a) * 100 / (hz * 5)}')")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  printf 'run %2d: shown after %6.1f ms, %6d KiB resident, %5.2f %% CPU idle\n' \
    "$run" "${startups[-1]}" "${rss[-1]}" "${cpu[-1]}"
done

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
printf 'median: shown after %.1f ms (min %.1f, max %.1f), %d KiB resident, %.2f %% CPU idle\n' \
  "$(median "${startups[@]}")" "$(printf '%s\n' "${startups[@]}" | sort -g | head -1)" \
  "$(printf '%s\n' "${startups[@]}" | sort -g | tail -1)" "$(median "${rss[@]}")" \
  "$(median "${cpu[@]}")"
