#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running Bolmira need.
# Does nothing (and asks no network) when every package is already present.
set -euo pipefail

paquetes=(
  # build
  build-essential cmake make pkg-config git
  libwxgtk3.2-dev libwebkit2gtk-4.0-dev libgtk-3-dev
  # tests and benchmarks
  googletest libgtest-dev libbenchmark-dev clang-14 libclang-rt-14-dev
  libwxgtk-webview3.2-dev libx11-dev libxdamage-dev libxtst-dev
  xvfb xdotool imagemagick dbus at-spi2-core python3 python3-pyatspi
  openbox wmctrl xclip orca speech-dispatcher
  pulseaudio pulseaudio-utils gstreamer1.0-tools
  desktop-file-utils appstream procps libatk-bridge2.0-0 locales
  # packaging
  dpkg-dev lintian
  # the program at run time
  libwxgtk3.2-1 libwebkit2gtk-4.0-37 fonts-comic-neue fonts-liberation2 fonts-dejavu-core
  xdg-utils bubblewrap xdg-dbus-proxy
)

faltan=()
for p in "${paquetes[@]}"; do
  estado=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$estado" = installed ] || faltan+=("$p")
done
[ ${#faltan[@]} -eq 0 ] && exit 0

echo "setup: installing ${faltan[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${faltan[@]}"
