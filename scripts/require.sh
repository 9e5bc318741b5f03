# Sourced by the scripts: require_program PROGRAM PACKAGE stops with a line that names the
# Debian package to install when PROGRAM is not on the PATH.
require_program() {
  command -v "$1" >/dev/null 2>&1 && return 0
  echo "${0##*/}: needs the program '$1' (Debian package $2); scripts/setup.sh installs it" >&2
  exit 127
}
