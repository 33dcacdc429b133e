// The main window, built from the layout table; it gives the handlers the
// window-system operations over its controls.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/frame.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "window/logica/controles.h"
#include "window/logica/operaciones.h"
#include "window/panel.h"

class wxPanel;
class wxScrolledWindow;

namespace bolmira {
namespace nativo {
class tema_escritorio;
}

// What the program wires to the window when it is made: its load step, the
// click on the publisher's logo, the name the logo's link speaks, and the
// pane with the opener (owned by the program for the whole run; without one
// the pane is empty and no address is opened).
struct ganchos {
  std::function<void(operaciones&)> al_cargar;
  std::function<void(operaciones&)> al_pulsar_logo;
  std::string nombre_enlace_logo;
  panel* web = nullptr;
};

// The window's ground as painted: its colour, and the ring drawn around the
// pane while it has the focus (empty otherwise).
struct suelo_ventana {
  wxColour color;
  wxRect anillo;
};

class contratar : public wxFrame, private operaciones {
 public:
  explicit contratar(ganchos g = {});
  ~contratar() override;

  // Runs the load step once, then shows the window centred with the focus on
  // the first control of the Tab order. A form larger than the screen's work
  // area scrolls inside a window of the work area's size.
  void mostrar();

  // The resolution the layout was turned into pixels at (dots per inch),
  // read once at start: the desktop's text size.
  double resolucion() const { return ppp_; }

  wxWindow* ventana(control c) const { return controles_[static_cast<size_t>(c)]; }

  // The operations the handlers work the window through.
  operaciones& operaciones_de_ventana() { return *this; }

 private:
  std::string leer_texto(control c) const override;
  void poner_titulo(control c, std::string_view texto) override;
  void vaciar_lista(control c) override;
  void agregar_entrada(control c, std::string_view texto) override;
  void navegar(control c, std::string_view direccion) override;
  void abrir_direccion(std::string_view direccion) override;
  void anunciar(std::string_view mensaje) override;

  // How much larger than at 96 dpi the layout and its pictures are drawn.
  double factor_de_texto() const { return ppp_ / 96.0; }
  wxWindow* crear(const elemento& e);
  // The client size for the room a screen leaves the window inside its
  // frame (tamano_ventana), with the theme's scroll bars.
  wxSize tamano_para(wxSize libre) const;
  // Scrolls the least that brings a rectangle of the form wholly into view.
  void mostrar_entero(const wxRect& r);
  // A focused control's rectangle with its row's caption, where the two fit
  // in the view together: a box is read by its caption.
  wxRect con_su_rotulo(const wxRect& r) const;
  // The focused control back in view once the view has a new size.
  void foco_a_la_vista();
  void elegir_con_flechas(wxKeyEvent& ev, control c);
  // Colours as a start in the desktop's current theme gives them: the
  // greens, or the theme's own where the desktop asks for more contrast.
  void aplicar_tema();
  // Spoken names follow the captions they are made of: all of them, or those
  // made from one changed caption.
  void actualizar_nombres(std::optional<control> cambiado = std::nullopt);

  ganchos ganchos_;
  double ppp_ = 96.0;
  wxScrolledWindow* desplazable_ = nullptr;  // fills the client area, scrolls the form
  wxPanel* fondo_ = nullptr;                 // the form, at its fixed size
  wxSize formulario_;
  wxBitmap logo_;  // the background picture, also shown through the logo's click area
  suelo_ventana suelo_;
  std::unique_ptr<nativo::tema_escritorio> tema_;  // the desktop's theme, watched
  bool con_panel_ = false;                         // the pane's widget was made: it takes the page
  std::array<wxWindow*, disposicion.size()> controles_{};
};

}  // namespace bolmira
