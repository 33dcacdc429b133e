// The few things wx does not reach, done on the native GTK widgets: the
// controls, what a screen reader hears of them, the framed window's place,
// the keyboard's focus and the desktop's theme. Only nativo.cpp includes GTK
// headers.
#pragma once

#include <wx/colour.h>

#include <functional>
#include <string>

class wxWindow;

namespace bolmira::nativo {

// ---------------------------------------------------------------------------
// Controls: exact sizes, wrapping labels, combo boxes, scroll bars, clicks
// ---------------------------------------------------------------------------
// Installs the program's style sheet (exact control sizes) for the screen.
void instalar_estilo();

// Marks a control with a style class of the sheet and its name.
void marcar(wxWindow* w, const char* clase, const std::string& nombre);

// A fixed-size label: wraps at spaces inside its box, text from the top,
// cut off at its edges.
void ajustar_etiqueta(wxWindow* etiqueta, bool centrada);

// A combo box as the window wants it: its arrow button out of the Tab order,
// its edit field the one object a screen reader speaks of (with the combo's
// role; the combo itself a plain container) and the keyboard's focus coming
// to it without selecting its text.
void preparar_combo(wxWindow* combo);

// Lets a pick of the entry already shown count as a pick again: GTK only
// reports a pick when the chosen entry changes. The text stays.
void olvidar_eleccion(wxWindow* combo);

// Scroll bars that stay in view beside what they scroll, not over it only
// while the pointer moves: the keyboard's user sees them too.
void barras_fijas(wxWindow* desplazable);

// Calls `clic` for every press and release of the left button inside the
// control, however quickly they follow each other (wx reports no press for
// the third of three quick clicks).
void al_hacer_clic(wxWindow* w, std::function<void()> clic);

// ---------------------------------------------------------------------------
// Accessibility: names, announcements, the logo as a link
// ---------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------
// The framed window's size and place under a window manager
// ---------------------------------------------------------------------------
// The resolution, in dots per inch, GTK draws the window's fonts at: the
// desktop's text size (its Xft/DPI setting, GDK_DPI_SCALE); 96 by default.
double resolucion_de_texto();

// A width and a height in pixels.
struct medida {
  int ancho, alto;
};

// Centres a top-level window as a whole, its window manager's frame
// included, on the work area of its screen (the frame's size is only known
// to the window manager: the window asks it to keep its centre in place).
// `ajustar` gets the room the work area leaves inside the frame and gives
// the window's size there.
void centrar_con_marco(wxWindow* ventana, std::function<medida(medida libre)> ajustar);

// ---------------------------------------------------------------------------
// The keyboard's focus followed: in the form, into the pane
// ---------------------------------------------------------------------------
// Calls `mostrar` with the place and size, in the form's coordinates, of
// the form's control that holds the keyboard's focus, each time the focus
// moves in the window (into the pane's page too, which wx does not see).
void seguir_foco(wxWindow* ventana, wxWindow* formulario,
                 std::function<void(int x, int y, int ancho, int alto)> mostrar);

// Calls `cambio` with true when the keyboard focus moves into `zona` (the
// widget or one inside it) and false when it leaves, in place of what was
// called before for its window; an empty `cambio` calls nothing more.
void al_enfocar(wxWindow* zona, std::function<void(bool)> cambio);

// ---------------------------------------------------------------------------
// The desktop's theme and contrast
// ---------------------------------------------------------------------------
// Whether the desktop asks for more contrast: a high-contrast GTK theme, or
// the Settings portal's contrast setting.
bool pide_contraste();
// The theme's own text and ground colours.
struct colores_tema {
  wxColour texto, fondo;
};
colores_tema colores_del_tema(wxWindow* ventana);
// Calls `cambio` on the main loop, once for a burst of changes, whenever the
// GTK theme (its name, its dark variant) or the portal's contrast changes,
// for as long as `ventana` lives.
// The portal's setting is asked for once here, not waited for, and a portal
// that is not running is not started.
void al_cambiar_tema(wxWindow* ventana, std::function<void()> cambio);
// The style sheet's high-contrast part, on or off: result borders in the
// theme's text colour `texto`, not black.
void estilo_de_contraste(bool contraste, const wxColour& texto);

}  // namespace bolmira::nativo
