// What the window's GTK files share, inside window/ only: a wx control's
// GTK widget, the widget that takes the focus and speaks for a control, and
// the two things a combo box's edit field is given for a screen reader.
#pragma once

#include <gtk/gtk.h>
#include <wx/window.h>

namespace bolmira::nativo {

inline GtkWidget* widget_de(wxWindow* w) {
  return w ? static_cast<GtkWidget*>(w->GetHandle()) : nullptr;
}

// A combo box's edit field, or the control itself.
inline GtkWidget* campo_de(GtkWidget* g) {
  if (!g || !GTK_IS_COMBO_BOX(g)) return g;
  GtkWidget* hijo = gtk_bin_get_child(GTK_BIN(g));
  return hijo && GTK_IS_ENTRY(hijo) ? hijo : g;
}

// An entry takes the keyboard's focus without selecting its text
// (accesible.cpp).
void conectar_sin_seleccion(GtkWidget* g);
// The combo box `combo` speaks through its edit field `campo` alone, with
// the combo's role and its text as its value (accesible.cpp).
void hablar_por_el_campo(GtkWidget* combo, GtkWidget* campo);

}  // namespace bolmira::nativo
