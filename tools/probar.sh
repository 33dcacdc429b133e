#!/usr/bin/env bash
# make test: the suite as the PRESET preset builds it, then built and run
# with the sanitizers (asan). Both always run, each to its end; the last lines
# repeat each one's closing summary, and the status fails if either did.
# Usage: probar.sh PRESET JOBS
set -uo pipefail
preset=$1 trabajos=$2
resumen=build/resumen-pruebas
rm -rf "$resumen" && mkdir -p "$resumen"

# Runs one suite, its output as ctest prints it and kept for the summary.
suite() {
  local nombre=$1
  shift
  "$@" 2>&1 | tee "$resumen/$nombre.log"
}

estado=0
suite "$preset" ctest --preset "$preset" -j "$trabajos" || estado=1
if cmake --preset asan >/dev/null && cmake --build --preset asan -j "$trabajos"; then
  suite asan ctest --preset asan -j "$trabajos" || estado=1
else
  echo "the asan build failed" >"$resumen/asan.log"
  estado=1
fi

echo
for nombre in "$preset" asan; do
  echo "== $nombre =="
  # ctest's closing lines: from its count of passed tests to the end, less
  # the time per label.
  sed -n '/tests passed, /,$p' "$resumen/$nombre.log" | sed '/^Label Time Summary:/,/^$/d'
  grep -q 'tests passed, ' "$resumen/$nombre.log" || cat "$resumen/$nombre.log"
done
exit $estado
