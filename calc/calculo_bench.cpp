// How long an offer takes: typical boxes, and boxes holding a megabyte of text.
#include <benchmark/benchmark.h>

#include <string>

#include "calc/calculo.h"

namespace {

void tipica(benchmark::State& estado) {
  const bolmira::entrada e{"Div. 9ª", "E", "1500", "2750.5", "300", "480", "2"};
  // DoNotOptimize keeps the unused offer from being dropped as dead code.
  for (auto _ : estado) benchmark::DoNotOptimize(bolmira::calcular_oferta(e, '.'));
}
BENCHMARK(tipica);

void megabyte(benchmark::State& estado) {
  // Each text takes another path through leer_numero: the sevens overflow to infinity, the
  // fraction keeps 800 digits and only scans the rest, the spaces are copied away to leave "12",
  // the hex digits pass the 257 limit, and the x's read as 0.
  const std::string digitos(1 << 20, '7'), espacios = "1" + std::string(1 << 20, ' ') + "2",
                                           hex = "&H" + std::string(1 << 20, 'f'),
                                           basura(1 << 20, 'x');
  const bolmira::entrada e{"Div. 9ª", "E", digitos, "0." + digitos, espacios, hex, basura};
  for (auto _ : estado) benchmark::DoNotOptimize(bolmira::calcular_oferta(e, '.'));
  estado.SetBytesProcessed(estado.iterations() * int64_t(5) * (1 << 20));
}
BENCHMARK(megabyte)->Unit(benchmark::kMillisecond);

// Division 9 has no category A, so calcular_oferta returns before reading a box.
void sin_regla(benchmark::State& estado) {
  const bolmira::entrada e{"Div. 9ª", "A", "1", "2", "3", "4", "5"};
  for (auto _ : estado) benchmark::DoNotOptimize(bolmira::calcular_oferta(e, '.'));
}
BENCHMARK(sin_regla);

}  // namespace

BENCHMARK_MAIN();
