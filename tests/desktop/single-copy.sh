#!/usr/bin/env bash
# One copy of Quorva per settings file, as the operator meets it on a desktop. A second copy
# started on the same Quorva.ini shows its message box titled "Quorva" and no main window, and
# ends once the box is answered, leaving every file in the folder as it was; a copy killed
# outright does not stop the next start; a copy that ends gives the settings up.
# Usage: single-copy.sh PATH-TO-QUORVA
# Exits 77 (skipped) when the X tools are not installed.
set -euo pipefail
quorva=$1
source "$(dirname "$0")/x-session.sh"

# The program in a folder of its own, with one machine set up in its settings file.
folder=$work/program
mkdir "$folder"
cp "$quorva" "$folder/quorva"
machine=(MCNAME=LATHE MCPORT=2 MCMODE=FANUC MCCOMPAR=Unused MCFOLDER=Unused MCFLOW=1 MCCRLF=ON
  MCBLKTIC=5 MCBLKNUL=OFF MCPREFIX= MCEXTENS= MCDRATE=9600 MCDBITS=7 MCPARITY=Even MCSBITS=1
  MCEOB=CRLF)
{
  printf '[MC1]\r\n'
  printf '%s\r\n' "${machine[@]}"
  printf '\r\n[SCREEN]\r\nPAGEHEIGHT=7200\r\nDRAGBARYPOS=3000\r\nFONTSIZE=10\r\n\r\n'
} >"$folder/Quorva.ini"

# Starts a copy of the program in the background; its process number is in $started.
copies=0
start_copy() {
  copies=$((copies + 1))
  (cd "$folder" && XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    QT_QPA_PLATFORM=xcb exec ./quorva >"$work/quorva-$copies.log" 2>&1) &
  started=$!
  pids+=($started)
}

# The windows of process PID titled TITLE whose first type is TYPE (NORMAL: a main window,
# DIALOG: a message box), once openbox manages them (listed on the root, their actions set).
windows_of() {  # windows_of PID TITLE TYPE
  local id found=1
  for id in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
    if xprop -id "$id" _NET_WM_PID | grep -q "= $1\$" &&
      xprop -id "$id" WM_NAME | grep -q "\"$2\"" &&
      xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q "= _NET_WM_WINDOW_TYPE_$3\b" &&
      xprop -id "$id" _NET_WM_ALLOWED_ACTIONS | grep -q ACTION; then
      echo "$id"
      found=0
    fi
  done
  return $found
}
ended() { ! kill -0 "$1" 2>/dev/null; }
lock_owner() { head -n 1 "$folder/Quorva.ini.lock" 2>/dev/null; }
# Every name in the folder, and a digest of every file's bytes.
snapshot() {
  (cd "$folder" && find . | sort && find . -type f -print0 | sort -z | xargs -0 md5sum)
}

start_copy
first=$started
wait_for windows_of "$first" Quorva NORMAL || { cat "$work/quorva-1.log"; exit 1; }
check "the first copy holds the settings" test "$(lock_owner)" = "$first"
before=$(snapshot)
# The command-line mode only reads, so it runs beside a copy with a window.
check "quorva --log runs beside it" sh -c "cd '$folder' && XDG_DATA_HOME='$work/data' \
  ./quorva --log >/dev/null 2>&1"

start_copy
second=$started
wait_for windows_of "$second" Quorva DIALOG || { cat "$work/quorva-2.log"; exit 1; }
box=$(windows_of "$second" Quorva DIALOG)
check "the second copy shows no main window" test -z "$(windows_of "$second" Quorva NORMAL)"
# The operator presses Return on the box (again, should the first press come before its focus).
answer() {
  xdotool windowactivate --sync "$box" key --clearmodifiers Return
  for _ in $(seq 20); do ended "$second" && return 0; sleep 0.1; done
  return 1
}
answered=1
for _ in $(seq 30); do answer >/dev/null 2>&1 && { answered=0; break; }; done
check "the second copy ends once its message is answered" test "$answered" -eq 0
ended "$second" || kill -9 "$second"
status=0
wait "$second" || status=$?
check "and ends with status 1 ($status)" test "$status" -eq 1
check "every file in the folder is as it was, and no new one" test "$(snapshot)" = "$before"

kill -9 "$first"
check "the first copy is killed" wait_for ended "$first"
check "leaving its lock behind" test "$(lock_owner)" = "$first"

start_copy
third=$started
check "the next start opens its main window" wait_for windows_of "$third" Quorva NORMAL
check "and holds the settings" test "$(lock_owner)" = "$third"
wmctrl -i -c "$(windows_of "$third" Quorva NORMAL)"
check "closing its window ends it" wait_for ended "$third"
check "after saving the settings" grep -q 'MCNAME=LATHE' "$folder/Quorva.ini"
check "and giving them up" test ! -e "$folder/Quorva.ini.lock"
exit $failed
