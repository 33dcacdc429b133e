// The main window, built from the layout table; it gives the handlers the
// window-system operations over its controls.
#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "controles.h"
#include "operaciones.h"

class wxPanel;

namespace bolmira {
namespace web {
class vista;
}

class contratar : public wxFrame, public operaciones {
 public:
  contratar();
  ~contratar() override;

  // Set by the program before mostrar(): the window's load step and the
  // click on the publisher's logo.
  std::function<void()> al_cargar;
  std::function<void()> al_pulsar_logo;

  // Runs the load step once, then shows the window centred with the focus on
  // the first control of the Tab order.
  void mostrar();

  // The resolution the layout was turned into pixels at (dots per inch),
  // read once at start: the desktop's text size.
  double resolucion() const { return ppp_; }

  // The name the logo's link speaks: the publisher's site.
  void nombrar_enlace_logo(const std::string& nombre);

  wxWindow* ventana(control c) const { return controles_[static_cast<size_t>(c)]; }

  std::string leer_texto(control c) const override;
  void poner_titulo(control c, std::string_view texto) override;
  void vaciar_lista(control c) override;
  void agregar_entrada(control c, std::string_view texto) override;
  void navegar(control c, std::string_view direccion) override;
  void abrir_direccion(std::string_view direccion) override;

 private:
  wxWindow* crear(const elemento& e);
  void elegir_con_flechas(wxKeyEvent& ev, control c);
  // Spoken names follow the captions they are made of: all of them, or those
  // made from one changed caption.
  void actualizar_nombres(std::optional<control> cambiado = std::nullopt);

  double ppp_ = 96.0;
  wxPanel* fondo_ = nullptr;
  wxBitmap logo_;  // the background picture, also shown through the logo's click area
  std::unique_ptr<web::vista> vista_web_;
  std::array<wxWindow*, disposicion.size()> controles_{};
};

}  // namespace bolmira
