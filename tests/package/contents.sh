#!/usr/bin/env bash
# The package holds the two programs, the desktop entry, the icon, the metainfo, both man pages
# and Debian's documents; its changelog and the metainfo name the package's version; and
# quorva-vcnc, installed into a temporary root, runs and prints its usage.
#   contents.sh FOLDER VERSION
set -euo pipefail
source "$(dirname "$0")/common.sh"
need_tools dpkg-deb
folder=$1 version=$2
deb=$(need_deb "$folder" "$version")
root=$(unpack_deb "$deb")
trap 'rm -rf "$root"' EXIT

failed=0
fail() { echo "FAIL: $*"; failed=1; }

files=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for file in /usr/bin/quorva /usr/bin/quorva-vcnc /usr/bin/quorva-serve \
    /lib/systemd/system/quorva-serve@.service /usr/share/man/man1/quorva-serve.1.gz \
    /usr/share/applications/com.quorva.Quorva.desktop \
    /usr/share/icons/hicolor/scalable/apps/quorva.svg \
    /usr/share/metainfo/com.quorva.Quorva.metainfo.xml \
    /usr/share/man/man1/quorva.1.gz /usr/share/man/man1/quorva-vcnc.1.gz \
    /usr/share/doc/quorva/copyright /usr/share/doc/quorva/changelog.gz; do
  grep -qxF "$file" <<<"$files" || fail "the package lacks $file"
done

changelog_version=$(zcat "$root/usr/share/doc/quorva/changelog.gz" | sed -n '1s/^quorva (\([^)]*\)).*/\1/p')
[[ "$changelog_version" == "$version" ]] ||
  fail "packaging/changelog's newest entry is '$changelog_version', the package is $version"
metainfo="$root/usr/share/metainfo/com.quorva.Quorva.metainfo.xml"
metainfo_version=$(grep -m1 -o '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)
[[ "$metainfo_version" == "$version" ]] ||
  fail "the metainfo's newest release is '$metainfo_version', the package is $version"

help_status=0
help=$(cd "$root" && "$root/usr/bin/quorva-vcnc" --help 2>&1) || help_status=$?
[[ $help_status -eq 0 ]] || fail "installed quorva-vcnc --help exited $help_status: $help"
[[ "$help" == "Usage: quorva-vcnc "* ]] || fail "installed quorva-vcnc --help printed: $help"

exit $failed
