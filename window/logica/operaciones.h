// What the handlers need of the window system: read and write the controls by
// name. The wx window implements it; tests may use a plain one.
#pragma once

#include <string>
#include <string_view>

#include "window/logica/controles.h"

namespace bolmira {

class operaciones {
 public:
  virtual ~operaciones() = default;
  // The text of a box or of a combo box's edit field, as UTF-8.
  virtual std::string leer_texto(control c) const = 0;
  // The caption of a label or of the push button.
  virtual void poner_titulo(control c, std::string_view texto) = 0;
  // Removes every entry of a combo box's list and empties its text.
  virtual void vaciar_lista(control c) = 0;
  // Adds an entry at the end of a combo box's list.
  virtual void agregar_entrada(control c, std::string_view texto) = 0;
  // Tells the browser view to load a web address.
  virtual void navegar(control c, std::string_view direccion) = 0;
  // Hands a web address to the desktop's opener; the outcome is not looked at.
  virtual void abrir_direccion(std::string_view direccion) = 0;
  // Has a screen reader say a message once, without moving the focus.
  virtual void anunciar(std::string_view mensaje) = 0;
};

}  // namespace bolmira
