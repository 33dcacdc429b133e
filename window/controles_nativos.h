// The controls as wx does not make them: exact sizes from the program's
// style sheet, wrapping labels, combo boxes, fixed scroll bars and clicks
// however quick.
#pragma once

#include <functional>
#include <string>

class wxWindow;

namespace bolmira::nativo {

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

}  // namespace bolmira::nativo
