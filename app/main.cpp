// Bolmira's start: the main window with its load step and logo link, then
// the event loop until the window is closed.
#include <wx/app.h>

#include "anuncios.h"
#include "contratar.h"
#include "vista.h"

namespace {

class aplicacion : public wxApp {
 public:
  bool OnInit() override {
    SetAppName("bolmira");
    SetAppDisplayName("Bolmira");
    auto* ventana = new bolmira::contratar();
    ventana->al_cargar = [ventana] { bolmira::cargar_anuncios(*ventana); };
    ventana->al_pulsar_logo = [ventana] { bolmira::abrir_editor(*ventana); };
    ventana->nombrar_enlace_logo(std::string(bolmira::nombre_del_editor()));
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
