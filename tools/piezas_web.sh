#!/usr/bin/env bash
# Writes the list of libraries the pane's web module brings in, leaves
# first, for the thread that loads the module to open them one at a time
# (those the program already has are passed over then): a first line
# "modulo BUILD-ID", the module's build ID, by which the program tells the
# list is this module's, then one line per library, "local PATH" or
# "propio PATH".
# Usage: piezas_web.sh MODULE OUTPUT
set -euo pipefail
modulo=$1 salida=$2

id=$(LC_ALL=C readelf -n "$modulo" | sed -n 's/^ *Build ID: *\([0-9a-f]*\)$/\1/p' | head -n1)
if [ -z "$id" ]; then
  echo "piezas_web.sh: $modulo has no build ID: the program could never trust its list" >&2
  exit 1
fi

# ldd lists them breadth first from the module: reversed, each comes after
# most of what it needs.
{
  echo "modulo $id"
  ldd "$modulo" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' | tac | awk '
    {
      # flite voices resolve tens of thousands of relocations against their
      # own symbols: looked up in their own scope first ("propio", deep
      # binding) instead of past every library already loaded, ~20 ms less.
      n = split($1, partes, "/")
      print (partes[n] ~ /^libflite/ ? "propio " : "local ") $1
    }'
} >"$salida.nuevo"
mv "$salida.nuevo" "$salida"
