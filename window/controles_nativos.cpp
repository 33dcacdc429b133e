// The controls' GTK side (controles_nativos.h): the style sheet that holds
// their exact sizes, labels that wrap, combo boxes, scroll bars and clicks.
#include "window/controles_nativos.h"

#include <gtk/gtk.h>
#include <wx/window.h>

#include "window/gtk_de.h"

namespace bolmira::nativo {
namespace {

// GTK's theme gives entries and combo boxes minimum heights above the
// window's fixed sizes (34 px for a combo box where the layout has 21 px):
// drop the minimums and the vertical padding so the fixed sizes hold.
constexpr const char* hoja_estilo = R"css(
.bolmira-caja { min-height: 0; padding-top: 0; padding-bottom: 0; }
.bolmira-combo, .bolmira-combo box { min-height: 0; }
.bolmira-combo entry { min-height: 0; min-width: 0; padding: 0 2px; }
.bolmira-combo button { min-height: 0; min-width: 0; padding: 0 3px; }
.bolmira-etiqueta { min-height: 0; min-width: 0; padding: 0; }
.bolmira-resultado { border: 1px solid #000000; padding: 0 2px; }
.bolmira-boton { min-height: 0; padding: 0; }
.bolmira-caja:focus { box-shadow: inset 0 0 0 2px currentColor; }
.bolmira-boton:focus {
  outline-style: solid; outline-width: 2px; outline-offset: -4px; outline-color: currentColor;
}
.bolmira-combo entry:focus, .bolmira-combo entry:focus + button {
  box-shadow: inset 0 0 0 2px currentColor;
}
)css";

void sin_foco_en_botones(GtkWidget* w, gpointer) {
  if (GTK_IS_BUTTON(w)) gtk_widget_set_can_focus(w, FALSE);
  if (GTK_IS_CONTAINER(w)) gtk_container_forall(GTK_CONTAINER(w), sin_foco_en_botones, nullptr);
}

// A label names no control here: wx makes each label the mnemonic label of
// the control after it in the Tab order, and a screen reader then reads the
// caption, arrows and all, in place of the control's own name. Captions carry
// no access key, so nothing is lost when the link is undone as soon as made.
void sin_control_mnemonico(GObject* o, GParamSpec*, gpointer) {
  GtkLabel* l = GTK_LABEL(o);
  GtkWidget* control = gtk_label_get_mnemonic_widget(l);
  if (!control) return;
  AtkObject* al = gtk_widget_get_accessible(GTK_WIDGET(l));
  AtkObject* ac = gtk_widget_get_accessible(control);
  atk_object_remove_relationship(al, ATK_RELATION_LABEL_FOR, ac);
  atk_object_remove_relationship(ac, ATK_RELATION_LABELLED_BY, al);
  gtk_label_set_mnemonic_widget(l, nullptr);
}

}  // namespace

void instalar_estilo() {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, hoja_estilo, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  g_object_unref(css);
}

void marcar(wxWindow* w, const char* clase, const std::string& nombre) {
  GtkWidget* g = widget_de(w);
  if (!g) return;
  gtk_style_context_add_class(gtk_widget_get_style_context(g), clase);
  gtk_widget_set_name(g, nombre.c_str());
}

void ajustar_etiqueta(wxWindow* etiqueta, bool centrada) {
  GtkWidget* g = widget_de(etiqueta);
  if (!g || !GTK_IS_LABEL(g)) return;
  GtkLabel* l = GTK_LABEL(g);
  gtk_label_set_line_wrap(l, TRUE);
  gtk_label_set_line_wrap_mode(l, PANGO_WRAP_WORD);
  gtk_label_set_xalign(l, centrada ? 0.5f : 0.0f);
  gtk_label_set_yalign(l, 0.0f);
  gtk_label_set_justify(l, centrada ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
  g_signal_connect(l, "notify::mnemonic-widget", G_CALLBACK(sin_control_mnemonico), nullptr);
  // Text beyond the box is cut off at its edges: GTK clips a label's drawing
  // to its allocation (Disposicion.TituloLargoSeCortaEnElBorde).
}

void preparar_combo(wxWindow* combo) {
  GtkWidget* g = widget_de(combo);
  if (!g || !GTK_IS_COMBO_BOX(g)) return;
  gtk_container_forall(GTK_CONTAINER(g), sin_foco_en_botones, nullptr);
  GtkWidget* campo = campo_de(g);
  if (campo == g) return;
  hablar_por_el_campo(g, campo);
  conectar_sin_seleccion(campo);
}

void olvidar_eleccion(wxWindow* combo) {
  GtkWidget* g = widget_de(combo);
  if (g && GTK_IS_COMBO_BOX(g)) gtk_combo_box_set_active(GTK_COMBO_BOX(g), -1);
}

void barras_fijas(wxWindow* desplazable) {
  GtkWidget* g = widget_de(desplazable);
  if (g && GTK_IS_SCROLLED_WINDOW(g))
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(g), FALSE);
}

namespace {
struct clic_pendiente {
  std::function<void()> clic;
  bool pulsado = false;
};

// Seen through the generic "event" signal, which comes before wx's own
// handlers can stop a press. Each physical press is a GDK_BUTTON_PRESS; the
// 2BUTTON and 3BUTTON events that follow it are extra and not counted.
gboolean evento_boton(GtkWidget* w, GdkEvent* evento, gpointer p) {
  auto* c = static_cast<clic_pendiente*>(p);
  if (evento->type == GDK_BUTTON_PRESS && evento->button.button == 1) c->pulsado = true;
  if (evento->type != GDK_BUTTON_RELEASE) return FALSE;
  const GdkEventButton* ev = &evento->button;
  if (ev->button != 1 || !c->pulsado) return FALSE;
  c->pulsado = false;
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  if (ev->x >= 0 && ev->y >= 0 && ev->x < a.width && ev->y < a.height) c->clic();
  return FALSE;
}
}  // namespace

void al_hacer_clic(wxWindow* w, std::function<void()> clic) {
  GtkWidget* g = widget_de(w);
  if (!g) return;
  auto* c = new clic_pendiente{std::move(clic)};
  gtk_widget_add_events(g, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect_data(
      g, "event", G_CALLBACK(evento_boton), c,
      [](gpointer p, GClosure*) { delete static_cast<clic_pendiente*>(p); }, GConnectFlags(0));
}

}  // namespace bolmira::nativo
