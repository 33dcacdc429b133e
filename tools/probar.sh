#!/usr/bin/env bash
# make test: the suite as the PRESET preset builds it and, beside it, the same
# suite built and run with the sanitizers (asan): most tests wait on the
# program and its display more than they compute, and the longest (the soak)
# runs on one core. Both run to their end whatever the other finds. The first
# one's output shows as it runs, the sanitizer one's once it has ended; the
# last lines repeat each one's closing summary, and the status fails if
# either failed. Usage: probar.sh PRESET JOBS
set -uo pipefail
preset=$1 trabajos=$2
resumen=build/resumen-pruebas
rm -rf "$resumen" && mkdir -p "$resumen"

{
  cmake --preset asan >/dev/null && cmake --build --preset asan -j "$trabajos" &&
    ctest --preset asan -j "$trabajos"
} >"$resumen/asan.log" 2>&1 &
sanitizadores=$!

estado=0
ctest --preset "$preset" -j "$trabajos" 2>&1 | tee "$resumen/$preset.log" || estado=1
echo
echo "== the asan build and suite, run beside it =="
wait "$sanitizadores" || estado=1
cat "$resumen/asan.log"

echo
for nombre in "$preset" asan; do
  echo "== $nombre =="
  if grep -q 'tests passed, ' "$resumen/$nombre.log"; then
    # ctest's closing lines, less the time per label.
    sed -n '/tests passed, /,$p' "$resumen/$nombre.log" | sed '/^Label Time Summary:/,/^$/d'
  else
    tail -n 20 "$resumen/$nombre.log"
  fi
done
exit $estado
