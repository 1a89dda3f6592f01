#!/usr/bin/env bash
# Builds the Debian package from this build tree into FOLDER, and checks that its dependencies
# were computed: dpkg-shlibdeps found the Qt libraries, among them the two packages whose plugins
# Qt loads at run time (the xcb platform in libqt6gui6, the SVG pictures in libqt6svg6).
#   build-deb.sh CPACK CPACK_CONFIG FOLDER VERSION
set -euo pipefail
source "$(dirname "$0")/common.sh"
cpack=$1 config=$2 folder=$3 version=$4
# Before anything can skip: the other package tests must never find an old package here.
rm -rf "$folder"
need_tools dpkg-deb dpkg-shlibdeps
mkdir -p "$folder"
if ! "$cpack" --config "$config" -G DEB -B "$folder" >"$folder/cpack.log" 2>&1; then
  cat "$folder/cpack.log"
  exit 1
fi
deb=$(deb_file "$folder" "$version")
[[ -f "$deb" ]] || { echo "no $deb; the folder holds:"; ls "$folder"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
failed=0
for package in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqt6svg6 libc6; do
  grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || { echo "Depends lacks $package"; failed=1; }
done
exit $failed
