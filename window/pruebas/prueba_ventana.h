// A harness for tests that drive the real main window under an X server:
// wx started once for the test program, a fresh window per test, and real
// mouse and keyboard input through the X test extension.
#pragma once

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "window/contratar.h"

namespace bolmira::prueba {

// Lets the event loop run until `cumplido` holds or `ms` pass; true if it held.
// The default bound is a hang's: met at once on an idle machine, it must hold
// under the sanitizers on a loaded one.
bool esperar(const std::function<bool()>& cumplido, int ms = 30000);
// Lets the event loop run for a while with nothing expected.
void asentar(int ms = 150);
// The advertising pane's owner, one for the test program as for the program.
panel* panel_de_pruebas();
// The program's debug lines (its own log domain, as G_MESSAGES_DEBUG=bolmira
// prints them), one a line, since the test program started.
std::string depuracion();
// How long the pane's view may take to come (the web module's load): long,
// so that only a fault, never a loaded machine, reaches it.
constexpr int hasta_la_vista = 60000;

class VentanaReal : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // What the window is made with (the program wires the pane and the logo),
  // and what a fixture binds to it once made.
  virtual ganchos ganchos_de_prueba() { return {nullptr, nullptr, "", panel_de_pruebas()}; }
  virtual void preparar(contratar&) {}

  wxWindow* w(control c) const { return v->ventana(c); }
  operaciones& ops() const { return v->operaciones_de_ventana(); }
  std::string texto(control c) const { return ops().leer_texto(c); }
  std::vector<std::string> lista(control c) const;
  // The control that has the keyboard focus, by name ("" when none).
  std::string foco() const;

  void tecla(int codigo, int modificadores = 0);
  void escribir(control c, const std::string& ascii);
  void clic(control c, wxPoint dentro);
  void clic(control c);  // in the middle
  // A click of the left button at a point of the screen; a fixture may send
  // it by other means.
  virtual void clic_en_pantalla(wxPoint p);
  // Opens a combo box's list with the mouse and clicks entry `indice`.
  void elegir_con_raton(control c, int indice);
  // Focuses a combo box and steps with the Down key `pasos` times.
  void elegir_con_flechas(control c, int pasos);
  void pulsar_calcular() { clic(control::calcular); }
  // The pixels of the screen in `r` (screen coordinates) as the X server
  // shows them: the web view and GTK's own drawing included, which a wx
  // screen DC does not see. Empty when the capture fails.
  wxImage captura(wxRect r) const;

  contratar* v = nullptr;
  wxUIActionSimulator sim;
  // How long an opened list is left before its entry is clicked: GTK's menu
  // takes its grab after an opening animation.
  int espera_del_menu = 150;
};

}  // namespace bolmira::prueba
