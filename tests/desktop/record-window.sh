#!/usr/bin/env bash
# The Transfer Record window as openbox sees it: Ctrl+L in the main window opens it beside the
# main window (on a screen with room for both, neither covers the other), as a window of its own
# with no WM_TRANSIENT_FOR, so that once the main window is activated it is above the record.
# Usage: record-window.sh PATH-TO-QUORVA [SCREENSHOT.png]
# Exits 77 (skipped) when the X tools are not installed.
set -euo pipefail
quorva=$1
screenshot=${2:-}
screen_size=1920x1080x24
source "$(dirname "$0")/x-session.sh"

# A transfer log of a few transfers, one with a long reason.
mkdir -p "$work/data/Quorva"
{
  printf '\xef\xbb\xbfstart,end,machine number,machine,direction,file,bytes,lines,port,result,reason\r\n'
  for n in 1 2 3; do
    printf '2026-12-15T09:0%d:00+01:00,2026-12-15T09:0%d:42+01:00,1,MILL1,send,/cnc/O100%d.nc,2876,115,COM1 9600 7E1 XonXoff,completed,\r\n' \
      "$n" "$n" "$n"
  done
  printf '2026-12-15T10:00:00+01:00,2026-12-15T10:00:09+01:00,1,MILL1,send,/cnc/O1004.nc,310,12,COM1 9600 7E1 XonXoff,lost port,"the connection to the port was lost: the device was removed, or its cable or adapter pulled out"\r\n'
} >"$work/data/Quorva/transfers.csv"

cp "$quorva" "$work/quorva"
(cd "$work" && XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=xcb exec ./quorva >"$work/quorva.log" 2>&1) &
program=$!
pids+=($program)

# The window of the program titled TITLE, once openbox manages it.
window_titled() {
  local id
  for id in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
    if xprop -id "$id" _NET_WM_PID | grep -q "= $program\$" &&
      xprop -id "$id" WM_NAME | grep -q "\"$1\"" &&
      xprop -id "$id" _NET_WM_ALLOWED_ACTIONS | grep -q ACTION; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
wait_for window_titled Quorva || { cat "$work/quorva.log"; exit 1; }
main=$(window_titled Quorva)

open_record() {
  xdotool windowactivate --sync "$main" key --clearmodifiers ctrl+l
  for _ in $(seq 20); do window_titled "Transfer Record" && return 0; sleep 0.1; done
  return 1
}
wait_for open_record || { cat "$work/quorva.log"; exit 1; }
record=$(window_titled "Transfer Record")

# A window's frame on the screen: left top right bottom (right and bottom not included).
frame() {
  local x y w h extents
  x=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p')
  w=$(xwininfo -id "$1" | sed -n 's/.*Width: *//p')
  h=$(xwininfo -id "$1" | sed -n 's/.*Height: *//p')
  read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')
  echo "$((x - left)) $((y - top)) $((x + w + right)) $((y + h + bottom))"
}
# Until openbox has placed the record window: its frame the same twice running.
settled() {
  local before
  before=$(frame "$record")
  for _ in $(seq 20); do
    sleep 0.1
    local now
    now=$(frame "$record")
    [[ "$now" == "$before" ]] && return 0
    before=$now
  done
  return 1
}
settled || true

read -r main_left main_top main_right main_bottom < <(frame "$main")
read -r record_left record_top record_right record_bottom < <(frame "$record")
echo "main window: $main_left,$main_top to $main_right,$main_bottom"
echo "record window: $record_left,$record_top to $record_right,$record_bottom"
check "no WM_TRANSIENT_FOR on the record window" \
  sh -c "xprop -id $record WM_TRANSIENT_FOR | grep -q 'not found'"
check "the record is a normal window" \
  sh -c "xprop -id $record _NET_WM_WINDOW_TYPE | grep -q '= _NET_WM_WINDOW_TYPE_NORMAL'"
check "it opens beside the main window, covering none of it" \
  test "$record_left" -ge "$main_right" -o "$record_right" -le "$main_left"
check "on the screen" test "$record_left" -ge 0 -a "$record_right" -le 1920

# The operator clicks into the main window: it comes to the front, above the record.
main_above() {
  local stacking
  stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
  local position=0 main_at=-1 record_at=-1 id
  for id in $stacking; do
    [[ $((id)) -eq $((main)) ]] && main_at=$position
    [[ $((id)) -eq $((record)) ]] && record_at=$position
    position=$((position + 1))
  done
  [[ $main_at -gt $record_at && $record_at -ge 0 ]]
}
record_above() { ! main_above; }
check "the record window came to the front when it opened" record_above
xdotool windowactivate --sync "$main"
check "once the main window is activated it is above the record window" wait_for main_above
still_open() { window_titled "Transfer Record" >/dev/null; }
check "and the record window is still open" still_open
if [[ -n "$screenshot" ]]; then import -window root "$screenshot"; fi
exit $failed
