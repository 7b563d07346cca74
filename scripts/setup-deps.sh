#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and
# the web client's npm packages. Safe to run again: apt only acts when
# something is missing (or always under CI, which starts from a fresh image).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git clang-format clang libclang-rt-14-dev
  libwebkit2gtk-4.1-dev libgtk-3-dev libxtst-dev
  libbrotli-dev nlohmann-json3-dev libcpp-httplib-dev libmicrohttpd-dev libssl-dev libsqlite3-dev libpng-dev libicu-dev
  googletest libgtest-dev libgmock-dev
  chromium webkit2gtk-driver xvfb xauth dbus-x11 xdg-utils fonts-noto-color-emoji
  wrk imagemagick poppler-utils
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ! command -v node >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ "${#missing[@]}" -gt 0 ] || [ "${CI:-}" = "true" ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "Installing Debian packages: ${missing[*]:-(refreshing)}"
  "${sudo_cmd[@]}" apt-get update -qq
  if [ "${#missing[@]}" -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
  fi
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ] || [ "${CI:-}" = "true" ]; then
  npm ci --no-audit --no-fund
fi
