#!/usr/bin/env bash
# Fuzzes the number conversions and the offer for a bounded time:
# tools/fuzz.sh SECONDS. Builds its own clang build (preset "fuzz"), works on a
# copy of the seed corpus in the build tree, and prints executions and failures.
set -uo pipefail
segundos=${1:-60}
cd "$(dirname "$0")/.."
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$(nproc)" >/dev/null || exit 1
corpus=build/fuzz/corpus
mkdir -p "$corpus" build/fuzz/fallos
salida=$(build/fuzz/calc/calculo_fuzz -max_total_time="$segundos" -timeout=5 -rss_limit_mb=2048 \
  -max_len=4096 -print_final_stats=1 -artifact_prefix=build/fuzz/fallos/ "$corpus" calc/fuzz/semillas 2>&1)
rc=$?
ejecuciones=$(sed -n 's/^stat::number_of_executed_units: *//p' <<<"$salida")
if [ $rc -ne 0 ]; then
  grep -E "property broken|ERROR|SUMMARY|Test unit written" <<<"$salida" | head -20
  echo "fuzz: ${ejecuciones:-?} executions in ${segundos} s"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "fuzz: ${ejecuciones} executions in ${segundos} s, no property broken"
echo "1 passed, 0 failed"
