#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Quick when everything is present: asks apt only for what is missing.
set -euo pipefail

packages=(
  # build
  cmake g++ pkg-config make
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libbrotli-dev libpng-dev zlib1g-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  # engine at run time: TLS for libsoup, sandbox helpers
  glib-networking bubblewrap xdg-dbus-proxy ca-certificates
  # tests: virtual display, window manager, input, screenshots, session bus, portal
  xvfb xauth openbox xdotool x11-utils x11-xserver-utils imagemagick
  dbus dbus-x11 xdg-desktop-portal xdg-desktop-portal-gtk openssl
  # resource script check, fuzzing
  binutils-mingw-w64-x86-64 clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  [[ "$p" == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
