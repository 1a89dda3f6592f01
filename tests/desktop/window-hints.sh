#!/usr/bin/env bash
# The main window as a real X server and openbox see it: the hints it sets for its buttons
# (no maximise), its fixed width and its type; and its close box, which ends the program even
# while a modal window (the receive editor) is open. Usage: window-hints.sh PATH-TO-QUORVA
# Exits 77 (skipped) when the X tools are not installed.
set -euo pipefail
quorva=$1
for tool in Xvfb openbox xprop xdpyinfo xdotool wmctrl; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until a command succeeds, for at most 60 s.
wait_for() {
  for _ in $(seq 600); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "gave up waiting for: $*"
  return 1
}

display=
for n in $(seq 90 140); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || { display=:$n; break; }
done
[[ -n "$display" ]] || { echo "no free display number"; exit 1; }
export DISPLAY=$display

# The X server and the window manager are the bench, not what is tested: when either does not
# come up (a machine too busy, a display in use), the test is skipped with their logs.
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
if ! wait_for xdpyinfo; then
  cat "$work/xvfb.log"
  echo "skipped: Xvfb did not start"
  exit 77
fi
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
if ! wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'; then
  cat "$work/openbox.log"
  echo "skipped: openbox did not start"
  exit 77
fi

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

failed=0
check() {  # check DESCRIPTION CONDITION...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=1; fi
}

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
