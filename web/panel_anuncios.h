// The advertising pane's one owner for the whole run, linked into the
// program: the environment step, the sandbox trial, the web module's load
// (carga_modulo.h), the box the window hosts and the view's life in it
// (made through the module's interface, interfaz_web.h, once the module is
// there and the window has drawn), and the desktop's opener (abridor.h)
// for the window's links and the ad's clicks. No WebKit or GTK type leaves
// web/.
#pragma once

#include <memory>
#include <string_view>

#include "window/panel.h"

namespace bolmira::web {

class panel_anuncios : public panel {
 public:
  // Made before the toolkit starts and any thread exists (the environment
  // step); destroyed after the window, when the program ends.
  panel_anuncios();
  ~panel_anuncios() override;
  panel_anuncios(const panel_anuncios&) = delete;
  panel_anuncios& operator=(const panel_anuncios&) = delete;

  // Once the toolkit is up: starts the sandbox trial in the background, and
  // the web module's load on a thread of its own, to run while the window's
  // controls are made. The view follows the window's first paint: WebKit's
  // libraries stay off the path to the first frame.
  void preparar();

  void* crear_widget() override;
  void navegar(std::string_view direccion) override;
  void nombrar(std::string_view nombre) override;
  void al_tabular(std::function<void(bool adelante)> salir) override;
  // The opener runs with the user's own environment, and nothing it prints
  // or returns reaches the program.
  void abrir(std::string_view direccion) override;
  // Stops the module's load; the pane's sandboxed processes are ended as the
  // window's box goes, before WebKit lets go of them (fin_procesos.cpp says
  // why).
  void al_cerrar() override;

 private:
  struct estado;
  std::unique_ptr<estado> e_;
};

}  // namespace bolmira::web
