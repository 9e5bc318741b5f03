#!/usr/bin/env bash
# Installs the Debian packages Trailwright needs to build, run, test and package.
# Installs only what is missing; works as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-image-formats-plugins
  libgl-dev libcurl4-openssl-dev libssl-dev openssl zlib1g-dev
  postgresql postgresql-contrib libpq-dev libcpp-httplib-dev nlohmann-json3-dev
  libbenchmark-dev time
  xvfb xauth dbus dbus-x11 libnotify-bin poppler-utils
  dpkg-dev file desktop-file-utils appstream
  # Fonts for every interface language (Latin, Cyrillic, Greek, Arabic, Hebrew, Indic,
  # Ethiopic, Tibetan, South-East Asian: noto-core; Chinese, Japanese, Korean: noto-cjk),
  # which the all-languages layout test measures with.
  fonts-dejavu-core fonts-noto-core fonts-noto-cjk
)

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "setup: missing packages and neither root nor sudo: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
