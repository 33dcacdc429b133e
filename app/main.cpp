// Bolmira's start: the advertising pane's owner, then the main window with
// its load step, logo link and pane, and the event loop until the window is
// closed.
#include <wx/app.h>

#include "web/anuncios.h"
#include "web/panel_anuncios.h"
#include "window/contratar.h"

namespace {

class aplicacion : public wxApp {
 public:
  explicit aplicacion(bolmira::web::panel_anuncios& panel) : panel_(panel) {}

  bool OnInit() override {
    SetAppName("bolmira");
    SetAppDisplayName("Bolmira");
    panel_.preparar();  // the sandbox trial runs while the controls are made
    auto* ventana = new bolmira::contratar(
        {[](bolmira::operaciones& v) {
           bolmira::cargar_anuncios(v, bolmira::direccion_de_anuncios());
         },
         bolmira::abrir_editor, std::string(bolmira::nombre_del_editor()), &panel_});
    ventana->mostrar();
    return true;
  }
  // The program takes no command line.
  void OnInitCmdLine(wxCmdLineParser&) override {}
  bool OnCmdLineParsed(wxCmdLineParser&) override { return true; }

 private:
  bolmira::web::panel_anuncios& panel_;
};

}  // namespace

int main(int argc, char** argv) {
  bolmira::web::panel_anuncios panel;  // before the toolkit starts: its environment
  wxApp::SetInstance(new aplicacion(panel));
  return wxEntry(argc, argv);
}
