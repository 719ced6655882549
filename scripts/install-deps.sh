#!/usr/bin/env bash
# Installs every Debian package that building and testing the shell needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config ninja-build
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libsecret-1-dev
  libcurl4-openssl-dev nlohmann-json3-dev libicu-dev
  libbrotli-dev brotli zlib1g-dev libgtest-dev libgmock-dev
  # fuzzing
  clang libclang-rt-14-dev
  # tests: display, bus, keyring, window manager, platform double, sandbox
  xvfb xauth x11-utils x11-xkb-utils xdotool openbox imagemagick
  dbus dbus-x11 gnome-keyring libsecret-tools
  python3 openssl ca-certificates iproute2 util-linux procps psmisc
  # tests: driving a page that has no script of its own (the placeholder) through WebKit's inspector
  python3-websocket
  fonts-dejavu-core fonts-noto-core
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo=(sudo -n)
else
  echo "install-deps: these packages are missing; installing them needs root or password-less sudo: ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
