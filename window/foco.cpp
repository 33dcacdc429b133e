// The keyboard's focus followed on GTK's set-focus signal (foco.h).
#include "window/foco.h"

#include <gtk/gtk.h>
#include <wx/window.h>

#include "window/gtk_de.h"

namespace bolmira::nativo {

namespace {
// Data of one `seguir_foco` connection, freed by the signal's destroy callback. The form is a bare
// pointer with no reference held, so it must outlive the connection.
struct seguimiento {
  GtkWidget* formulario;
  std::function<void(int, int, int, int)> mostrar;
};

// The focus has moved: to the form's control that holds it (a combo box
// as a whole, arrow included; the pane's box for its page).
void al_mover_foco(GtkWindow*, GtkWidget* foco, gpointer p) {
  auto* s = static_cast<seguimiento*>(p);
  GtkWidget* control = foco;
  // Stops at the form's direct child: focus in a combo box's entry gives the combo box. Null
  // focus, the form itself or a widget outside it ends in null, and nothing is reported.
  while (control && gtk_widget_get_parent(control) != s->formulario)
    control = gtk_widget_get_parent(control);
  int x = 0, y = 0;
  if (!control || !gtk_widget_translate_coordinates(control, s->formulario, 0, 0, &x, &y)) return;
  GtkAllocation a;
  gtk_widget_get_allocation(control, &a);
  s->mostrar(x, y, a.width, a.height);
}
}  // namespace

void seguir_foco(wxWindow* ventana, wxWindow* formulario,
                 std::function<void(int x, int y, int ancho, int alto)> mostrar) {
  GtkWidget* g = widget_de(ventana);
  GtkWidget* f = widget_de(formulario);
  if (!g || !f || !GTK_IS_WINDOW(g)) return;
  // Connected after, so GTK's own handler has already moved the focus. Each further call adds
  // another follower.
  g_signal_connect_data(
      g, "set-focus", G_CALLBACK(al_mover_foco), new seguimiento{f, std::move(mostrar)},
      [](gpointer p, GClosure*) { delete static_cast<seguimiento*>(p); }, G_CONNECT_AFTER);
}

namespace {
struct vigia_foco {
  GtkWidget* zona;
  std::function<void(bool)> cambio;
  bool dentro = false;
};

void al_fijar_foco(GtkWindow*, GtkWidget* foco, gpointer p) {
  auto* v = static_cast<vigia_foco*>(p);
  const bool dentro = foco && (foco == v->zona || gtk_widget_is_ancestor(foco, v->zona));
  // Moves between widgets inside the zone stop here; only crossings of its edge are reported.
  if (dentro == v->dentro) return;
  v->dentro = dentro;
  v->cambio(dentro);
}
}  // namespace

void al_enfocar(wxWindow* zona, std::function<void(bool)> cambio) {
  GtkWidget* g = widget_de(zona);
  // For a zone not yet placed in a window this is no GtkWindow, and the call does nothing.
  GtkWidget* arriba = g ? gtk_widget_get_toplevel(g) : nullptr;
  if (!arriba || !GTK_IS_WINDOW(arriba)) return;
  // Matched by function alone, so a watcher on another zone of the same window goes too.
  g_signal_handlers_disconnect_matched(arriba, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                       reinterpret_cast<gpointer>(al_fijar_foco), nullptr);
  if (!cambio) return;
  auto* v = new vigia_foco{g, std::move(cambio)};
  g_signal_connect_data(
      arriba, "set-focus", G_CALLBACK(al_fijar_foco), v,
      [](gpointer p, GClosure*) { delete static_cast<vigia_foco*>(p); }, G_CONNECT_AFTER);
}

}  // namespace bolmira::nativo
