#!/usr/bin/env bash
# Installs what Trailwright needs to build, run, test and package: the Debian packages
# (only those missing), then the npm packages the tests use, from package-lock.json.
# Works as root or through sudo; a machine that has everything is left as it is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-image-formats-plugins
  libgl-dev libcurl4-openssl-dev libssl-dev openssl zlib1g-dev
  postgresql postgresql-contrib libpq-dev libcpp-httplib-dev nlohmann-json3-dev
  libsqlite3-dev
  # The X protocol library, to ask whether a compositing manager draws see-through windows.
  libxcb1-dev
  # GitHub's Markdown parser with its extensions (task lists, tables) for checklist imports;
  # Qt's WebSockets for live updates between devices.
  libcmark-gfm-dev libcmark-gfm-extensions-dev qt6-websockets-dev
  libbenchmark-dev time
  # Programs the scripts and tests run: curl (the local backend's health check),
  # python3 (the catalogue check), the X server, bus and notification tools, PDF
  # readers, the packaging checks; stunnel4 for the latency benchmark's TLS rows.
  curl python3 stunnel4
  xvfb xauth dbus dbus-x11 libnotify-bin poppler-utils
  dpkg-dev file desktop-file-utils appstream
  # Fonts for every interface language (Latin, Cyrillic, Greek, Arabic, Hebrew, Indic,
  # Ethiopic, Tibetan, South-East Asian: noto-core; Chinese, Japanese, Korean: noto-cjk),
  # which the all-languages layout test measures with.
  fonts-dejavu-core fonts-noto-core fonts-noto-cjk
)
# Node.js and npm are looked for as programs: a machine may carry a newer Node.js of its
# own (with npm inside), which Debian's npm package would try to replace.
programs=(node:nodejs npm:npm)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for pkg in "${packages[@]}"; do
  installed "$pkg" || missing+=("$pkg")
done
for entry in "${programs[@]}"; do
  command -v "${entry%%:*}" >/dev/null 2>&1 || missing+=("${entry#*:}")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    SUDO=()
  elif command -v sudo >/dev/null 2>&1; then
    SUDO=(sudo)
  else
    echo "setup: these packages are missing and this is neither root nor a user with sudo: ${missing[*]}" >&2
    exit 1
  fi
  # sudo resets the environment: the setting is passed through env so that it arrives.
  apt=("${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
  "${apt[@]}" update -qq
  "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# The npm packages, as the lock file pins them, when they are not installed as pinned yet.
lock="$root/package-lock.json"
stamp="$root/node_modules/.package-lock.json"
if [ -f "$lock" ] && { [ ! -f "$stamp" ] || [ "$lock" -nt "$stamp" ]; }; then
  echo "setup: installing the npm packages of package-lock.json"
  (cd "$root" && npm ci --no-audit --no-fund --loglevel=error)
fi
