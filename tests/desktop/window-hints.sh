#!/usr/bin/env bash
# The main window as a real X server and openbox see it: the hints it sets for its buttons
# (no maximise), its fixed width and its type; and its close box, which ends the program even
# while a modal window (the receive editor) is open. Usage: window-hints.sh PATH-TO-QUORVA
# Exits 77 (skipped) when the X tools are not installed.
set -euo pipefail
quorva=$1
source "$(dirname "$0")/x-session.sh"

# In a folder of its own, so that its settings file (and its transfer record) go there.
cp "$quorva" "$work/quorva"
(cd "$work" && XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=xcb exec ./quorva >"$work/quorva.log" 2>&1) &
program=$!
pids+=($program)

# The main window once openbox manages it: listed on the root and its actions set.
main_window() {
  local id
  for id in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
    if xprop -id "$id" _NET_WM_PID | grep -q "= $program\$" &&
      xprop -id "$id" WM_NAME | grep -q '"Quorva"' &&
      xprop -id "$id" _NET_WM_ALLOWED_ACTIONS | grep -q ACTION; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
wait_for main_window || { cat "$work/quorva.log"; exit 1; }
window=$(main_window)

# _MOTIF_WM_HINTS: flags, functions, decorations, ... (Motif's bit numbers).
read -r flags functions decorations _ < <(xprop -id "$window" _MOTIF_WM_HINTS |
  sed 's/.*= //; s/,/ /g')
echo "motif hints: flags $flags functions $functions decorations $decorations"
check "asks for its functions and decorations" test $((flags & 0x3)) -eq 3
check "no maximise function" test $((functions & 0x10)) -eq 0
check "no maximise button" test $((decorations & 0x40)) -eq 0
check "a minimise button" test $((decorations & 0x20)) -ne 0
check "may be closed" test $((functions & 0x20)) -ne 0

hints=$(xprop -id "$window" WM_NORMAL_HINTS)
min_width=$(sed -n 's/.*minimum size: \([0-9]*\) by.*/\1/p' <<<"$hints")
max_width=$(sed -n 's/.*maximum size: \([0-9]*\) by.*/\1/p' <<<"$hints")
check "a fixed width ($min_width = $max_width)" test -n "$min_width" -a "$min_width" = "$max_width"
check "a normal window" sh -c "xprop -id $window _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_NORMAL"

# The toolbar's editor picture opens the receive editor, a modal window.
editor_window() {
  local id
  for id in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
    xprop -id "$id" _NET_WM_PID | grep -q "= $program\$" &&
      xprop -id "$id" WM_NAME | grep -q '"Editor"' && return 0
  done
  return 1
}
open_editor() {
  xdotool mousemove --window "$window" 68 14 click 1
  for _ in $(seq 20); do editor_window && return 0; sleep 0.1; done
  return 1
}
wait_for open_editor
# The main window's close box, as the window manager passes it on.
wmctrl -i -c "$window"
program_ended() { ! kill -0 "$program" 2>/dev/null; }
check "the close box ends the program while the editor is open" wait_for program_ended
check "and the settings were saved" test -s "$work/Quorva.ini"
exit $failed
