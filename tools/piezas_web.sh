#!/usr/bin/env bash
# Writes the list of libraries the pane's web module brings in beyond the
# program's own, leaves first, one per line as "local PATH" or "propio PATH",
# for the thread that loads the module to open them one at a time.
# Usage: piezas_web.sh PROGRAM MODULE OUTPUT
set -euo pipefail
programa=$1 modulo=$2 salida=$3

rutas() { ldd "$1" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }'; }

# ldd lists them breadth first from the module: reversed, each comes after
# most of what it needs.
{
  rutas "$programa" | sed 's/^/programa /'
  rutas "$modulo" | tac | sed 's/^/modulo /'
} | awk '
  $1 == "programa" { ya[$2] = 1; next }
  !($2 in ya) {
    # flite voices resolve tens of thousands of relocations against their
    # own symbols: looked up in their own scope first ("propio", deep
    # binding) instead of past every library already loaded, ~20 ms less.
    n = split($2, partes, "/")
    print (partes[n] ~ /^libflite/ ? "propio " : "local ") $2
  }' >"$salida.nuevo"
mv "$salida.nuevo" "$salida"
