#!/usr/bin/env bash
# Fuzzes the number conversions and the offer for a bounded time:
# tools/fuzz.sh SECONDS [BUILD_DIR]. Builds its own clang build (preset "fuzz",
# in BUILD_DIR, build/fuzz by default), keeps its corpus and failures there,
# and prints executions and failures.
set -uo pipefail
segundos=${1:-60}
cd "$(dirname "$0")/.."
dir=${2:-build/fuzz}
cmake --preset fuzz -B "$dir" >/dev/null && cmake --build "$dir" -j "$(nproc)" >/dev/null || exit 1
corpus=$dir/corpus
mkdir -p "$corpus" "$dir/fallos"
salida=$("$dir/calc/calculo_fuzz" -max_total_time="$segundos" -timeout=5 -rss_limit_mb=2048 \
  -max_len=4096 -print_final_stats=1 -artifact_prefix="$dir/fallos/" "$corpus" calc/fuzz/semillas 2>&1)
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
