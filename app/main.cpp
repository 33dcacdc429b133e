// Bolmira's start: the main window with its load step and logo link, then
// the event loop until the window is closed.
#include <wx/app.h>

#include "web/anuncios.h"
#include "web/vista.h"
#include "window/contratar.h"

namespace {

class aplicacion : public wxApp {
 public:
  bool OnInit() override {
    SetAppName("bolmira");
    SetAppDisplayName("Bolmira");
    auto* ventana =
        new bolmira::contratar({[](bolmira::operaciones& v) {
                                  bolmira::cargar_anuncios(v, bolmira::direccion_de_anuncios());
                                },
                                bolmira::abrir_editor, std::string(bolmira::nombre_del_editor())});
    ventana->mostrar();
    return true;
  }
  // The program takes no command line.
  void OnInitCmdLine(wxCmdLineParser&) override {}
  bool OnCmdLineParsed(wxCmdLineParser&) override { return true; }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(aplicacion);

int main(int argc, char** argv) {
  bolmira::web::preparar_entorno();
  return wxEntry(argc, argv);
}
