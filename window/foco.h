// The keyboard's focus followed in the window: the form's control that holds
// it (into the pane's page too, which wx does not see), and a zone's entering
// and leaving.
#pragma once

#include <functional>

class wxWindow;

namespace bolmira::nativo {

// Calls `mostrar` with the place and size, in the form's coordinates, of
// the form's control that holds the keyboard's focus, each time the focus
// moves in the window (into the pane's page too, which wx does not see).
void seguir_foco(wxWindow* ventana, wxWindow* formulario,
                 std::function<void(int x, int y, int ancho, int alto)> mostrar);

// Calls `cambio` with true when the keyboard focus moves into `zona` (the
// widget or one inside it) and false when it leaves, in place of what was
// called before for its window; an empty `cambio` calls nothing more.
void al_enfocar(wxWindow* zona, std::function<void(bool)> cambio);

}  // namespace bolmira::nativo
