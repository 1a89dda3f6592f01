#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo, as the package installs them, pass their
# validators; appstreamcli checks the metainfo against the installed tree, so its launchable must
# name the desktop entry the package holds. No network: CI has none.
#   desktop-metainfo.sh FOLDER VERSION
set -euo pipefail
source "$(dirname "$0")/common.sh"
need_tools dpkg-deb desktop-file-validate appstreamcli
deb=$(need_deb "$1" "$2")
root=$(unpack_deb "$deb")
trap 'rm -rf "$root"' EXIT

desktop-file-validate "$root/usr/share/applications/com.quorva.Quorva.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.quorva.Quorva.metainfo.xml"
appstreamcli validate-tree --no-net "$root"
