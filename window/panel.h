// What the window needs of the advertising pane it hosts in WebBrowser1's
// place and of the desktop's opener. The program's web side implements it;
// the window only places the widget, names it and routes Tab through it.
#pragma once

#include <functional>
#include <string_view>

namespace bolmira {

class panel {
 public:
  virtual ~panel() = default;
  // Makes the pane for a new window: the native GtkWidget to host, or null
  // where no pane can run here (the window then shows an empty one).
  virtual void* crear_widget() = 0;
  // Loads a page into the pane made last.
  virtual void navegar(std::string_view direccion) = 0;
  // The name a screen reader gives the pane's page.
  virtual void nombrar(std::string_view nombre) = 0;
  // Tab and Shift+Tab in the pane call `salir` (true for forward) instead of
  // walking the page.
  virtual void al_tabular(std::function<void(bool adelante)> salir) = 0;
  // Hands a web address to the desktop's opener, not waited for.
  virtual void abrir(std::string_view direccion) = 0;
  // The window is being closed (by the user, the window manager or a request
  // to end): the program ends with it.
  virtual void al_cerrar() = 0;
};

}  // namespace bolmira
