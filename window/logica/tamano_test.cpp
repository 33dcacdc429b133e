// The window's size for the room a screen leaves: the form at 940x699, a
// vertical scroll bar 10 px wide and a horizontal one 12 px high.
#include <gtest/gtest.h>

#include "window/logica/tamano.h"

namespace bolmira {
namespace {

TEST(TamanoVentana, ElFormularioOLoQueQuedaConSusBarras) {
  constexpr dimensiones formulario{940, 699};
  const struct {
    dimensiones libre, esperado;
    const char* caso;
  } casos[] = {
      {{1366, 768}, {940, 699}, "fits"},
      {{940, 699}, {940, 699}, "fits exactly"},
      {{1280, 600}, {950, 600}, "too low: scrolls up and down, its bar beside the form"},
      {{950, 600}, {950, 600}, "too low, room for the bar exactly"},
      {{945, 600}, {945, 600}, "too low, and the form and the bar too wide: scrolls both ways"},
      {{800, 768}, {800, 711}, "too narrow: scrolls sideways, its bar below the form"},
      {{800, 711}, {800, 711}, "too narrow, room for the bar exactly"},
      {{800, 705}, {800, 705}, "too narrow, and the form and the bar too high: scrolls both ways"},
      {{800, 600}, {800, 600}, "too small both ways"},
  };
  for (const auto& c : casos) {
    const dimensiones t = tamano_ventana(formulario, c.libre, 10, 12);
    EXPECT_TRUE(t == c.esperado) << c.caso << ": " << c.libre.ancho << "x" << c.libre.alto
                                 << " gives " << t.ancho << "x" << t.alto << ", not "
                                 << c.esperado.ancho << "x" << c.esperado.alto;
  }
}

}  // namespace
}  // namespace bolmira
