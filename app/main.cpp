// Bolmira's start: the advertising pane's owner, then the main window with
// its load step, logo link and pane, and the event loop until the window is
// closed or the program is asked to end.
#include <wx/app.h>

#include "web/anuncios.h"
#include "web/fin_pedido.h"
#include "web/limite_carga.h"
#include "web/panel_anuncios.h"
#include "web/reinicio.h"
#include "window/contratar.h"
#include "window/senales_de_fin.h"

namespace {

class aplicacion : public wxApp {
 public:
  aplicacion(bolmira::web::panel_anuncios& panel, bool& terminada)
      : panel_(panel), terminada_(terminada) {}

  // Asked to end before the window shows, it ends at once: the window, if
  // made, is destroyed unseen as the toolkit ends.
  bool OnInit() override {
    SetAppName("bolmira");
    SetAppDisplayName("Bolmira");
    if ((terminada_ = bolmira::web::fin_pedido())) return false;
    panel_.preparar();  // the sandbox trial runs while the controls are made
    auto* ventana = new bolmira::contratar(
        {[](bolmira::operaciones& v) {
           bolmira::cargar_anuncios(v, bolmira::direccion_de_anuncios());
         },
         bolmira::abrir_editor, std::string(bolmira::nombre_del_editor()), &panel_});
    if ((terminada_ = bolmira::web::fin_pedido())) return false;
    ventana->mostrar();  // from here on the window closes when asked to end
    return true;
  }
  // The program takes no command line.
  void OnInitCmdLine(wxCmdLineParser&) override {}
  bool OnCmdLineParsed(wxCmdLineParser&) override { return true; }

 private:
  bolmira::web::panel_anuncios& panel_;
  bool& terminada_;  // ended before the window showed
};

}  // namespace

int main(int argc, char** argv) {
  // Blocked before any thread exists, in every thread and in every process
  // the program starts: they stay pending until the window reads them
  // (window/senales.cpp), and a signal to the whole job (Ctrl+C, a
  // closed terminal) never reaches WebKit's helpers, whose death while they
  // start WebKit takes for fatal. Those the program was started with
  // ignored are blocked too and never read: GLib starts every helper with
  // the three at their default action. The helpers still end with the
  // program (web::fin_procesos); the desktop's opener gets the signal mask
  // and the ignored signals the program was started with.
  static_cast<void>(bolmira::senales_de_fin::ignoradas_al_empezar());  // read before any change
  const sigset_t fin = bolmira::senales_de_fin::todas();
  sigset_t mascara_de_inicio;
  pthread_sigmask(SIG_BLOCK, &fin, &mascara_de_inicio);
  bolmira::web::reinicio::al_empezar(argc, argv, mascara_de_inicio);
  int estado = 0;
  {
    bolmira::web::panel_anuncios panel;  // before the toolkit starts: its environment
    bool terminada = false;
    wxApp::SetInstance(new aplicacion(panel, terminada));
    estado = wxEntry(argc, argv);
    if (terminada) estado = 0;  // asked to end is a normal end
  }
  bolmira::web::limite_carga::terminar_si_abandonada(estado);  // the pane's cleanup done
  return estado;
}
