// The window's accessibility on GTK's ATK objects (accesible.h): names,
// combo boxes that speak through their edit field, announcements and the
// logo's link with its click action.
#include "window/accesible.h"

#include <gtk/gtk.h>
#include <wx/window.h>

#include "window/gtk_de.h"

namespace bolmira::nativo {
namespace {
// GTK selects an entry's whole text when the keyboard brings the focus to it.
// A screen reader then reads that selection instead of the box (when the
// caret jumps to the end, the jump is taken for the focus and the box's name
// is never said) and, when the focus leaves, says "Text unselected." as GTK
// drops it. The focus comes with the caret where it was, nothing selected.
gboolean enfocar_sin_seleccion(GtkWidget* w, gpointer) {
  g_signal_stop_emission_by_name(w, "grab-focus");
  gtk_entry_grab_focus_without_selecting(GTK_ENTRY(w));
  return TRUE;
}

// A combo box's value is its text, given as the "valuetext" attribute of
// the field that speaks for it: Orca 48 reads a combo box with no children
// by that attribute, or else by its name, and never says its text.
AtkAttributeSet* (*atributos_de_gtk)(AtkObject*) = nullptr;
AtkAttributeSet* atributos_con_valor(AtkObject* a) {
  AtkAttributeSet* s = atributos_de_gtk(a);
  GtkWidget* w = gtk_accessible_get_widget(GTK_ACCESSIBLE(a));
  if (atk_object_get_role(a) != ATK_ROLE_COMBO_BOX || !w || !GTK_IS_ENTRY(w)) return s;
  auto* valor = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
  valor->name = g_strdup("valuetext");
  valor->value = g_strdup(gtk_entry_get_text(GTK_ENTRY(w)));
  return g_slist_prepend(s, valor);
}
}  // namespace

void conectar_sin_seleccion(GtkWidget* g) {
  if (GTK_IS_ENTRY(g))
    g_signal_connect(g, "grab-focus", G_CALLBACK(enfocar_sin_seleccion), nullptr);
}

void hablar_por_el_campo(GtkWidget* combo, GtkWidget* campo) {
  // One object speaks for the combo box: its edit field, which takes the
  // focus, with the combo's role, name and text. The combo itself (its
  // list, its selection) is a plain container to a screen reader, which
  // would otherwise say the name and role twice.
  AtkObject* accesible = gtk_widget_get_accessible(campo);
  atk_object_set_role(accesible, ATK_ROLE_COMBO_BOX);
  atk_object_set_role(gtk_widget_get_accessible(combo), ATK_ROLE_FILLER);
  AtkObjectClass* clase = ATK_OBJECT_GET_CLASS(accesible);
  if (clase->get_attributes != atributos_con_valor) {
    atributos_de_gtk = clase->get_attributes;
    clase->get_attributes = atributos_con_valor;
  }
}

void poner_nombre_accesible(wxWindow* w, const std::string& nombre) {
  if (GtkWidget* g = campo_de(widget_de(w)))
    atk_object_set_name(gtk_widget_get_accessible(g), nombre.c_str());
}

void sin_seleccion_al_enfocar(wxWindow* caja) {
  if (GtkWidget* g = widget_de(caja)) conectar_sin_seleccion(g);
}

void hacer_decorativa(wxWindow* w) {
  if (GtkWidget* g = widget_de(w))
    atk_object_set_role(gtk_widget_get_accessible(g), ATK_ROLE_FILLER);
}

namespace {
// Clears an announcement when the focus leaves its control: it is said once
// and does not stay behind as the control's description.
gboolean borrar_anuncio(GtkWidget* w, GdkEvent*, gpointer) {
  g_signal_handlers_disconnect_by_func(w, reinterpret_cast<gpointer>(borrar_anuncio), nullptr);
  atk_object_set_description(gtk_widget_get_accessible(w), "");
  return FALSE;
}
}  // namespace

void anunciar(wxWindow* ventana, const std::string& texto) {
  GtkWidget* g = widget_de(ventana);
  if (!g) return;
  GtkWidget* foco = GTK_IS_WINDOW(g) ? gtk_window_get_focus(GTK_WINDOW(g)) : nullptr;
  if (!foco) foco = g;
  // A screen reader speaks a change of the focused control's description at
  // once, without moving anything; emptied first, the same offer twice is
  // said twice.
  AtkObject* a = gtk_widget_get_accessible(foco);
  g_signal_handlers_disconnect_by_func(foco, reinterpret_cast<gpointer>(borrar_anuncio), nullptr);
  atk_object_set_description(a, "");
  atk_object_set_description(a, texto.c_str());
  g_signal_connect(foco, "focus-out-event", G_CALLBACK(borrar_anuncio), nullptr);
}

namespace {
// The logo's accessible object is its widget's usual one with a click action
// added: a type derived at run time from the widget's accessible type, whose
// object the widget's class hands out for that widget alone.
GQuark clave_enlace() { return g_quark_from_static_string("bolmira-enlace"); }
GQuark clave_activar() { return g_quark_from_static_string("bolmira-activar"); }

AtkObject* (*accesible_original)(GtkWidget*) = nullptr;

AtkObject* accesible_de(GtkWidget* w) {
  if (auto* a = static_cast<AtkObject*>(g_object_get_qdata(G_OBJECT(w), clave_enlace()))) return a;
  return accesible_original(w);
}

// The action runs from the main loop, not inside the accessibility call that
// asks for it, as a click would.
gboolean hacer_accion(AtkAction* accion, gint i) {
  GtkWidget* w = gtk_accessible_get_widget(GTK_ACCESSIBLE(accion));
  if (i != 0 || !w) return FALSE;
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer p) -> gboolean {
        auto* activar =
            static_cast<std::function<void()>*>(g_object_get_qdata(G_OBJECT(p), clave_activar()));
        if (activar) (*activar)();
        return G_SOURCE_REMOVE;
      },
      g_object_ref(w), g_object_unref);
  return TRUE;
}
gint cuantas_acciones(AtkAction*) { return 1; }
const gchar* nombre_accion(AtkAction*, gint i) { return i == 0 ? "click" : nullptr; }

GType tipo_enlace(GType padre) {
  static GType tipo = 0;
  if (tipo) return tipo;
  GTypeQuery q;
  g_type_query(padre, &q);
  GTypeInfo info{};
  info.class_size = static_cast<guint16>(q.class_size);
  info.instance_size = static_cast<guint16>(q.instance_size);
  tipo = g_type_register_static(padre, "BolmiraEnlaceAccesible", &info, GTypeFlags(0));
  const GInterfaceInfo accion{[](gpointer i, gpointer) {
                                auto* a = static_cast<AtkActionIface*>(i);
                                a->do_action = hacer_accion;
                                a->get_n_actions = cuantas_acciones;
                                a->get_name = nombre_accion;
                                a->get_localized_name = nombre_accion;
                              },
                              nullptr, nullptr};
  g_type_add_interface_static(tipo, ATK_TYPE_ACTION, &accion);
  return tipo;
}
}  // namespace

void hacer_enlace(wxWindow* w, const std::string& nombre, std::function<void()> activar) {
  GtkWidget* g = widget_de(w);
  if (!g) return;
  GtkWidgetClass* clase = GTK_WIDGET_GET_CLASS(g);
  if (clase->get_accessible != accesible_de) {
    accesible_original = clase->get_accessible;
    clase->get_accessible = accesible_de;
  }
  AtkObject* a = ATK_OBJECT(
      g_object_new(tipo_enlace(G_OBJECT_TYPE(accesible_original(g))), "widget", g, nullptr));
  atk_object_initialize(a, g);
  g_object_set_qdata_full(G_OBJECT(g), clave_enlace(), a, g_object_unref);
  g_object_set_qdata_full(G_OBJECT(g), clave_activar(),
                          new std::function<void()>(std::move(activar)),
                          [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  atk_object_set_role(a, ATK_ROLE_LINK);
  atk_object_set_name(a, nombre.c_str());
  // Nor does GTK offer it the focus: a screen reader sees no focusable link.
  gtk_widget_set_can_focus(g, FALSE);
}

}  // namespace bolmira::nativo
