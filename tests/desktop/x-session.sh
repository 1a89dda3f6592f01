# The bench of the desktop tests, sourced by each: a work folder, Xvfb on a free display with
# openbox managing it, wait_for and check, and everything started ended when the test ends.
# Exits 77 (skipped) when the X tools are not installed or the bench does not come up.
# screen_size, when set before, is the screen's (default 1280x1024x24).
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

failed=0
check() {  # check DESCRIPTION CONDITION...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=1; fi
}

display=
for n in $(seq 90 140); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || { display=:$n; break; }
done
[[ -n "$display" ]] || { echo "no free display number"; exit 1; }
export DISPLAY=$display

# The X server and the window manager are the bench, not what is tested: when either does not
# come up (a machine too busy, a display in use), the test is skipped with their logs.
Xvfb "$display" -screen 0 "${screen_size:-1280x1024x24}" -nolisten tcp >"$work/xvfb.log" 2>&1 &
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
