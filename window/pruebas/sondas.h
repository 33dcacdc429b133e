// GTK probes of the real window for its tests: what GTK really allocated,
// laid out and opened, where wx does not tell. Not part of the program.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/gdicmn.h>

class wxWindow;

namespace bolmira::sondas {

// For checks of the real window: a control's rectangle as GTK allocated it,
// relative to its parent's client area; the screen point at the middle of
// entry `indice` of a combo box's open list (-1,-1 when it is not open); and
// whether a combo box's list is open.
wxRect rectangulo_real(wxWindow* w);
// A top-level window's rectangle on the screen with its frame, as the
// window manager placed it (without one: the window's own).
wxRect rectangulo_con_marco(wxWindow* ventana);
// A round trip to the X server: input sent before it has reached the program.
void sincronizar();
wxPoint punto_de_entrada(wxWindow* combo, int indice);
bool lista_abierta(wxWindow* combo);
// The entries of the pop-up menu open on the screen, as shown (no mnemonic
// marks, no separators); empty when none is open.
std::vector<std::string> entradas_de_menu();
// The first character of a control's caption that lies (even partly)
// outside it, with where, or "" when all are inside: a label's text in the
// label, a button's caption in the button, an entry's or combo box's text in
// its text area. Spaces are not counted: a line wraps at them.
std::string texto_fuera(wxWindow* w);
// How many lines a label's text is laid out in.
int lineas_de_etiqueta(wxWindow* etiqueta);
// Whether a web view (a WebKitWebView, told by its type's name) is in the
// widget tree under `w`.
bool tiene_vista_web(wxWindow* w);
// Whether that web view moves a caret through the page's text (caret
// browsing), as the keyboard's focus brings it; false without a view.
bool navegacion_con_cursor(wxWindow* w);
// Calls `f` once, when the top-level window `ventana` first draws, before
// whatever handlers of that draw are connected after this call.
void al_primer_dibujo(wxWindow* ventana, std::function<void()> f);

}  // namespace bolmira::sondas
