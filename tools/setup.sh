#!/usr/bin/env bash
# Installs the Debian packages Bolmira needs, by the same names on Debian 12
# and 13: `setup.sh programa` what
# building and running the program need (make run), `setup.sh` everything,
# tests, packaging and screen-reader tools included (make test). Does
# nothing, and asks no network, when every package is already present.
set -euo pipefail

# Building the program and running it.
programa=(
  build-essential cmake make pkgconf
  libwxgtk3.2-dev libwebkit2gtk-4.1-dev libgtk-3-dev
  fonts-comic-neue fonts-liberation2 fonts-dejavu-core
  xdg-utils bubblewrap xdg-dbus-proxy dbus-daemon
)
# Tests, benchmarks and packaging.
pruebas=(
  git googletest libgtest-dev libbenchmark-dev clang libclang-rt-dev
  libwxgtk-webview3.2-dev libx11-dev libxdamage-dev libxtst-dev
  xvfb xdotool imagemagick dbus at-spi2-core python3 python3-pyatspi python3-xlib
  openbox wmctrl x11-utils xclip xsettingsd orca speech-dispatcher
  pulseaudio pulseaudio-utils gstreamer1.0-tools
  mutter pipewire wireplumber gstreamer1.0-pipewire gir1.2-gst-plugins-base-1.0
  desktop-file-utils appstream procps locales
  dpkg-dev debhelper devscripts lintian
)

case "${1:-todo}" in
  programa) paquetes=("${programa[@]}") ;;
  todo) paquetes=("${programa[@]}" "${pruebas[@]}") ;;
  *) echo "usage: setup.sh [programa|todo]" >&2; exit 2 ;;
esac

faltan=()
for p in "${paquetes[@]}"; do
  estado=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$estado" = installed ] || faltan+=("$p")
done
[ ${#faltan[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    # A fresh Debian has no sudo: root installs them, once.
    echo "setup: these Debian packages are missing: ${faltan[*]}" >&2
    echo "setup: installing them needs root, and sudo is not installed here. Either run, with" >&2
    echo "root's password, the line below and then make again:" >&2
    echo "  su -c 'apt-get update && apt-get install -y --no-install-recommends ${faltan[*]}'" >&2
    echo "or, as root, 'apt-get install sudo && adduser $(id -un) sudo', then log in again." >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "setup: installing ${faltan[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${faltan[@]}"
