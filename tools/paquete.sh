#!/usr/bin/env bash
# Builds Bolmira's Debian packages with dpkg-buildpackage (unsigned) from a
# copy of the working tree: the source package (.dsc, its _source.changes)
# and the binary packages, bolmira and bolmira-dbgsym (their .changes), and
# leaves them in the given folder (build/paquetes by default), with the
# builds' logs.
# Usage: paquete.sh [FOLDER]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
destino=$(realpath -m "${1:-$raiz/build/paquetes}")
version=$(dpkg-parsechangelog -l "$raiz/debian/changelog" -S Version)
fuente="$destino/bolmira-$version"
rm -rf "$destino"
mkdir -p "$fuente"
# The files git tracks or would track, as they are now: a package of what is
# being worked on, never of the build trees.
cd "$raiz"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -xf - -C "$fuente"
cd "$fuente"
if ! dpkg-buildpackage -S -us -uc >"$destino/fuente.log" 2>&1; then
  tail -n 40 "$destino/fuente.log"
  echo "paquete: the source package's build failed; its log is $destino/fuente.log"
  exit 1
fi
if ! dpkg-buildpackage -b -us -uc -j"$(nproc)" >"$destino/build.log" 2>&1; then
  tail -n 40 "$destino/build.log"
  echo "paquete: the package build failed; its log is $destino/build.log"
  exit 1
fi
cd "$destino"
rm -rf "$fuente"
ls -1 "$destino"/*.deb
