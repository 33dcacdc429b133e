// The harness's main(), the debug lines it keeps, and input helpers.
#include "window/pruebas/prueba_ventana.h"

#include <unistd.h>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/init.h>
#include <wx/nativewin.h>
#include <wx/utils.h>

#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>

#include "web/panel_anuncios.h"
#include "window/pruebas/sondas.h"

namespace bolmira::prueba {

// Each turn handles pending events first, then tests the condition, then sleeps 5 ms so that
// waiting does not take up the processor. Passing true to Yield makes a call from inside another
// Yield return quietly instead of asserting.
bool esperar(const std::function<bool()>& cumplido, int ms) {
  const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < fin) {
    wxTheApp->Yield(true);
    if (cumplido()) return true;
    wxMilliSleep(5);
  }
  // One last turn for what arrived during the final sleep; with `ms` at 0 the loop is skipped and
  // this is the only test.
  wxTheApp->Yield(true);
  return cumplido();
}

// A condition that never holds makes `esperar` use up its whole time, so every call costs at least
// `ms`.
void asentar(int ms) {
  esperar([] { return false; }, ms);
}

namespace {
// Points at main()'s own local object, not owned here, and stays null until main() sets it.
web::panel_anuncios* el_panel = nullptr;

// Written on any thread (the module's load logs from its own).
std::mutex cerrojo_del_registro;
std::string registro_de_depuracion;

// Runs on whichever thread logs. It keeps the messages of the bolmira domain, whatever their
// level, and passes every message on to GLib's usual writer.
GLogWriterOutput anotar(GLogLevelFlags nivel, const GLogField* campos, gsize n, gpointer) {
  std::string dominio, mensaje;
  for (gsize i = 0; i < n; ++i) {
    const std::string clave = campos[i].key;
    const auto* valor = static_cast<const char*>(campos[i].value);
    // GLib gives a length of -1 for null-terminated text; any other length means raw bytes, which
    // may have no terminator to stop at.
    if (campos[i].length >= 0 || !valor) continue;  // text fields only
    if (clave == "GLIB_DOMAIN") dominio = valor;
    if (clave == "MESSAGE") mensaje = valor;
  }
  if (dominio == "bolmira") {
    std::lock_guard<std::mutex> l(cerrojo_del_registro);
    registro_de_depuracion += mensaje + "\n";
  }
  // The default writer drops debug messages that G_MESSAGES_DEBUG does not enable; the copy above
  // is kept either way.
  return g_log_writer_default(nivel, campos, n, nullptr);
}
}  // namespace
panel* panel_de_pruebas() { return el_panel; }

// Returns a copy made under the lock, so the caller can search it while other threads go on
// logging.
std::string depuracion() {
  std::lock_guard<std::mutex> l(cerrojo_del_registro);
  return registro_de_depuracion;
}

// `preparar` runs before the window is shown, so a fixture's bindings are there for the first
// events. A failed ASSERT here skips the test's body, but TearDown still runs, with `v` already
// set.
void VentanaReal::SetUp() {
  v = new contratar(ganchos_de_prueba());
  preparar(*v);
  v->mostrar();
  ASSERT_TRUE(esperar([this] { return v->IsShownOnScreen() && foco() == "categoria"; }))
      << "the window did not show with the focus on categoria (focus: " << foco() << ")";
  // Where the pane has its box (the sandbox runs here), its view comes once
  // the web module is loaded and the window has drawn.
  if (dynamic_cast<wxNativeWindow*>(w(control::WebBrowser1))) {
    ASSERT_TRUE(esperar([this] { return sondas::tiene_vista_web(w(control::WebBrowser1)); },
                        hasta_la_vista))
        << "the pane's view never came";
  }
  asentar(100);
}

// wx puts off deleting a top-level window until the event loop runs, hence the wait after Destroy.
void VentanaReal::TearDown() {
  v->Destroy();
  asentar(50);
}

// The cast is unchecked: `c` must name a combo box.
std::vector<std::string> VentanaReal::lista(control c) const {
  std::vector<std::string> entradas;
  auto* combo = static_cast<wxComboBox*>(w(c));
  for (unsigned i = 0; i < combo->GetCount(); ++i)
    entradas.push_back(combo->GetString(i).utf8_string());
  return entradas;
}

wxImage VentanaReal::captura(wxRect r) const {
  char nombre[] = "/tmp/bolmira-captura-XXXXXX.png";
  // The 4 is the length of ".png", which mkstemps leaves alone while it replaces the six X's
  // before it.
  const int fd = mkstemps(nombre, 4);
  if (fd < 0) return {};
  close(fd);
  // The import command is another X client: what this program has drawn must have reached the
  // server before it looks. A rectangle at 10,20 of 300 by 40 is asked for as 300x40+10+20.
  sondas::sincronizar();
  const std::string orden = "import -window root -crop " + std::to_string(r.width) + "x" +
                            std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
                            std::to_string(r.y) + " '" + nombre + "'";
  wxImage i;
  // The file is only read if the command succeeded; either failure leaves an empty image.
  if (std::system(orden.c_str()) != 0 || !i.LoadFile(nombre, wxBITMAP_TYPE_PNG)) i = wxImage();
  unlink(nombre);
  return i;
}

std::string VentanaReal::foco() const {
  // The focus may be on an inner window of a control, so the search climbs through the parents to
  // the first one listed in `disposicion`.
  for (wxWindow* f = wxWindow::FindFocus(); f; f = f->GetParent())
    for (const elemento& e : disposicion)
      if (v->ventana(e.nombre) == f) return std::string(e.id);
  return "";
}

void VentanaReal::tecla(int codigo, int modificadores) {
  sim.Char(codigo, modificadores);
  asentar(60);
}

void VentanaReal::escribir(control c, const std::string& ascii) {
  w(c)->SetFocus();
  // Keys go to whatever has the focus, so typing waits for it to arrive.
  esperar([&] { return foco() == elemento_de(c).id; });
  sim.Text(ascii.c_str());
  // Only the length is compared: for "abc", any content of three bytes or more ends the wait.
  esperar([&] { return texto(c).size() >= ascii.size(); });
  asentar(30);
}

void VentanaReal::clic_en_pantalla(wxPoint p) {
  sim.MouseMove(p);
  asentar(30);
  sim.MouseClick();
  asentar(80);
}

void VentanaReal::clic(control c, wxPoint dentro) {
  clic_en_pantalla(w(c)->ClientToScreen(dentro));
}

void VentanaReal::clic(control c) {
  const wxSize t = w(c)->GetClientSize();
  clic(c, wxPoint(t.x / 2, t.y / 2));
}

void VentanaReal::elegir_con_raton(control c, int indice) {
  const wxSize t = w(c)->GetClientSize();
  // Six pixels in from the right edge, halfway down: a client area of 200 by 24 gives 194,12.
  clic(c, wxPoint(t.x - 6, t.y / 2));  // the arrow button
  // The point is -1,-1 while no list is mapped and also when the list has no such entry, so a bad
  // index fails here too.
  ASSERT_TRUE(esperar([&] { return sondas::punto_de_entrada(w(c), indice).x >= 0; }))
      << "the list of " << elemento_de(c).id << " did not open";
  asentar(espera_del_menu);
  // Asked for again after the pause, so the click uses where the entry is now, not where it was
  // while the list opened.
  clic_en_pantalla(sondas::punto_de_entrada(w(c), indice));
  ASSERT_TRUE(esperar([&] { return !sondas::lista_abierta(w(c)); })) << "the list stayed open";
  asentar(50);
}

void VentanaReal::elegir_con_flechas(control c, int pasos) {
  w(c)->SetFocus();
  esperar([&] { return foco() == elemento_de(c).id; });
  for (int i = 0; i < pasos; ++i) tecla(WXK_DOWN);
}

}  // namespace bolmira::prueba

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Set before wx and the pane start, so their first messages are caught too.
  g_log_set_writer_func(bolmira::prueba::anotar, nullptr, nullptr);
  // The pane's start as the program's: its owner before the toolkit starts,
  // prepared once the toolkit is up (the web module's load on its thread),
  // the view after each window's first paint.
  bolmira::web::panel_anuncios panel;
  bolmira::prueba::el_panel = &panel;
  wxApp::SetInstance(new wxApp());
  // wx is told of the program name alone, not of arguments left over from the test run.
  int wx_argc = 1;
  if (!wxEntryStart(wx_argc, argv) || !wxTheApp->CallOnInit()) {
    fprintf(stderr, "no display for the window tests\n");
    return 1;
  }
  panel.preparar();
  // The result is held until wx has shut down; `panel`, a local of main(), outlives that cleanup.
  const int resultado = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return resultado;
}
