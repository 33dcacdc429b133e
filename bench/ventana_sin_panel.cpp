// The program's window with the advertising pane left out: the floor the
// program's start is measured against (no WebKit at all, the window's load
// step and controls as in the program).
#include <wx/app.h>

#include "web/anuncios.h"
#include "window/contratar.h"

class sin_panel : public wxApp {
 public:
  bool OnInit() override {
    SetAppName("bolmira");
    auto* ventana = new bolmira::contratar(
        {[](bolmira::operaciones& v) {
           bolmira::cargar_anuncios(v, bolmira::direccion_de_anuncios());
         },
         bolmira::abrir_editor, std::string(bolmira::nombre_del_editor()), nullptr});
    ventana->mostrar();
    return true;
  }
  void OnInitCmdLine(wxCmdLineParser&) override {}
  bool OnCmdLineParsed(wxCmdLineParser&) override { return true; }
};

wxIMPLEMENT_APP(sin_panel);
