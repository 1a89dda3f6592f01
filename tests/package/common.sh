# Shared by the package tests: the package's file name and a skip for a missing tool.

# quorva_<version>_<arch>.deb in FOLDER, as CPack names it.
deb_file() {
  local folder=$1 version=$2
  echo "$folder/quorva_${version}_$(dpkg --print-architecture).deb"
}

# Ends the test as skipped (ctest's SKIP_RETURN_CODE 77) when a tool is not installed.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || {
      echo "SKIP: $tool is not installed (scripts/setup-deps brings it)"
      exit 77
    }
  done
}

# Prints the package's path; ends the test as skipped when package.build made none (it skips
# when dpkg-dev is missing; when it fails, ctest runs no test that needs the package).
need_deb() {
  local deb
  deb=$(deb_file "$1" "$2")
  [[ -f "$deb" ]] || { echo "SKIP: package.build made no package $deb" >&2; exit 77; }
  echo "$deb"
}

# Unpacks the package into a fresh folder and prints that folder's path.
unpack_deb() {
  local deb=$1 root
  root=$(mktemp -d "${TMPDIR:-/tmp}/quorva-deb.XXXXXX")
  dpkg-deb -x "$deb" "$root"
  echo "$root"
}
