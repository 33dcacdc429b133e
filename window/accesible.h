// What a screen reader hears of the window beyond wx's own: the controls'
// spoken names, pictures it passes by, announcements said once, and the
// publisher's logo as a link.
#pragma once

#include <functional>
#include <string>

class wxWindow;

namespace bolmira::nativo {

// The name a screen reader speaks for a control (a label's text stays its
// text, read after the name).
void poner_nombre_accesible(wxWindow* w, const std::string& nombre);
// A box takes the keyboard's focus without selecting its text.
void sin_seleccion_al_enfocar(wxWindow* caja);
// A picture that only decorates: a screen reader passes it by.
void hacer_decorativa(wxWindow* w);
// Has a screen reader say a message once, through the control that has the
// focus in the window, without moving the focus.
void anunciar(wxWindow* ventana, const std::string& texto);
// Makes a picture area speak as a link with the given name, whose click
// action calls `activar` once per action; it stays out of the Tab order.
void hacer_enlace(wxWindow* w, const std::string& nombre, std::function<void()> activar);

}  // namespace bolmira::nativo
