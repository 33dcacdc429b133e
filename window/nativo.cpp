// GTK calls for what wx does not offer, in sections: the controls' sizes,
// labels, combo boxes and clicks; what a screen reader hears of them (names,
// announcements, the logo's link); the framed window's size and place under
// a window manager; the keyboard's focus followed in the form and into the
// pane; the desktop's theme and contrast.
#include "window/nativo.h"

#include <gtk/gtk.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace bolmira::nativo {
namespace {
GtkWidget* widget_de(wxWindow* w) { return w ? static_cast<GtkWidget*>(w->GetHandle()) : nullptr; }
}  // namespace

// ---------------------------------------------------------------------------
// Controls: exact sizes, wrapping labels, combo boxes, scroll bars, clicks
// ---------------------------------------------------------------------------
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

// The widget that takes the focus and speaks for a control: a combo box's
// edit field, or the control itself.
GtkWidget* campo_de(GtkWidget* g) {
  if (!g || !GTK_IS_COMBO_BOX(g)) return g;
  GtkWidget* hijo = gtk_bin_get_child(GTK_BIN(g));
  return hijo && GTK_IS_ENTRY(hijo) ? hijo : g;
}

void conectar_sin_seleccion(GtkWidget* g) {
  if (GTK_IS_ENTRY(g))
    g_signal_connect(g, "grab-focus", G_CALLBACK(enfocar_sin_seleccion), nullptr);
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
  // One object speaks for the combo box: its edit field, which takes the
  // focus, with the combo's role, name and text. The combo itself (its
  // list, its selection) is a plain container to a screen reader, which
  // would otherwise say the name and role twice.
  AtkObject* accesible = gtk_widget_get_accessible(campo);
  atk_object_set_role(accesible, ATK_ROLE_COMBO_BOX);
  atk_object_set_role(gtk_widget_get_accessible(g), ATK_ROLE_FILLER);
  AtkObjectClass* clase = ATK_OBJECT_GET_CLASS(accesible);
  if (clase->get_attributes != atributos_con_valor) {
    atributos_de_gtk = clase->get_attributes;
    clase->get_attributes = atributos_con_valor;
  }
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

// ---------------------------------------------------------------------------
// Accessibility: names, announcements, the logo as a link
// ---------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------
// The framed window's size and place under a window manager
// ---------------------------------------------------------------------------
double resolucion_de_texto() {
  const double r = gdk_screen_get_resolution(gdk_screen_get_default());
  return r > 0 ? r : 96.0;
}

namespace {
constexpr const char* clave_ajuste = "bolmira-ajuste";

bool area_de_trabajo(GdkRectangle& area) {
  GdkDisplay* pantalla = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(pantalla);
  if (!monitor) monitor = gdk_display_get_monitor(pantalla, 0);
  if (!monitor) return false;
  gdk_monitor_get_workarea(monitor, &area);
  return true;
}

// Sizes a top-level window for the room the work area leaves inside a frame
// of the given width and height, and moves it so that the window and its
// frame are centred on the work area.
void ajustar_y_centrar(GtkWindow* w, int ancho, int alto, int marco_x, int marco_y) {
  GdkRectangle area;
  if (!area_de_trabajo(area)) return;
  auto* ajustar =
      static_cast<std::function<medida(medida)>*>(g_object_get_data(G_OBJECT(w), clave_ajuste));
  if (ajustar) {
    const medida m = (*ajustar)({area.width - marco_x, area.height - marco_y});
    if (m.ancho != ancho || m.alto != alto) gtk_window_resize(w, m.ancho, m.alto);
    ancho = m.ancho;
    alto = m.alto;
  }
  gtk_window_move(w, area.x + (area.width - ancho - marco_x) / 2,
                  area.y + (area.height - alto - marco_y) / 2);
}

// The window manager frames the window some time after it maps it, and says
// so with the frame's extents (_NET_FRAME_EXTENTS), which may come before or
// after the map: the frame as a whole is moved to the centre as soon as both
// are there (a window manager places the frame's corner where the window
// asked to be), once. The extents are read as the window manager gave them:
// GDK's frame rectangle is a 1x1 one while the frame is being made.
void centrar_si_enmarcada(GtkWidget* w);

gboolean al_mapear(GtkWidget* w, GdkEvent*, gpointer) {
  centrar_si_enmarcada(w);
  return FALSE;
}

gboolean al_cambiar_propiedad(GtkWidget* w, GdkEventProperty* e, gpointer) {
  if (e->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS")) centrar_si_enmarcada(w);
  return FALSE;
}

// Left, right, top and bottom, when the window manager has said them.
bool extensiones_del_marco(GdkWindow* v, long (&ext)[4]) {
  GdkAtom tipo;
  gint formato = 0, largo = 0;
  guchar* datos = nullptr;
  if (!gdk_property_get(v, gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"),
                        gdk_atom_intern_static_string("CARDINAL"), 0, 4 * 4, FALSE, &tipo, &formato,
                        &largo, &datos))
    return false;
  // Format 32 comes as C longs.
  const bool bien = formato == 32 && largo >= gint(4 * sizeof(long));
  if (bien)
    for (int i = 0; i < 4; ++i) ext[i] = reinterpret_cast<const long*>(datos)[i];
  g_free(datos);
  return bien;
}

void centrar_si_enmarcada(GtkWidget* w) {
  GdkWindow* v = gtk_widget_get_window(w);
  if (!v || !gtk_widget_get_mapped(w)) return;
  long ext[4] = {0, 0, 0, 0};
  const bool enmarcada = extensiones_del_marco(v, ext);
  // Mapped, the window has its real size: without a frame yet (or without a
  // window manager) it is centred as it is.
  ajustar_y_centrar(GTK_WINDOW(w), gdk_window_get_width(v), gdk_window_get_height(v),
                    int(ext[0] + ext[1]), int(ext[2] + ext[3]));
  if (!enmarcada) return;
  g_signal_handlers_disconnect_by_func(w, reinterpret_cast<gpointer>(al_mapear), nullptr);
  g_signal_handlers_disconnect_by_func(w, reinterpret_cast<gpointer>(al_cambiar_propiedad),
                                       nullptr);
}
}  // namespace

void centrar_con_marco(wxWindow* ventana, std::function<medida(medida libre)> ajustar) {
  GtkWidget* g = widget_de(ventana);
  if (!g || !GTK_IS_WINDOW(g)) return;
  g_object_set_data_full(G_OBJECT(g), clave_ajuste,
                         new std::function<medida(medida)>(std::move(ajustar)),
                         [](gpointer p) { delete static_cast<std::function<medida(medida)>*>(p); });
  int ancho = 0, alto = 0;
  gtk_window_get_size(GTK_WINDOW(g), &ancho, &alto);
  // Without a window manager this is exact; with one, the frame is moved
  // once it is known, however late that is.
  ajustar_y_centrar(GTK_WINDOW(g), ancho, alto, 0, 0);
  gtk_widget_add_events(g, GDK_PROPERTY_CHANGE_MASK);
  g_signal_connect(g, "map-event", G_CALLBACK(al_mapear), nullptr);
  g_signal_connect(g, "property-notify-event", G_CALLBACK(al_cambiar_propiedad), nullptr);
}

// ---------------------------------------------------------------------------
// The keyboard's focus followed: in the form, into the pane
// ---------------------------------------------------------------------------
namespace {
struct seguimiento {
  GtkWidget* formulario;
  std::function<void(int, int, int, int)> mostrar;
};

// The focus has moved: to the form's control that holds it (a combo box
// as a whole, arrow included; the pane's box for its page).
void al_mover_foco(GtkWindow*, GtkWidget* foco, gpointer p) {
  auto* s = static_cast<seguimiento*>(p);
  GtkWidget* control = foco;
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
  if (dentro == v->dentro) return;
  v->dentro = dentro;
  v->cambio(dentro);
}
}  // namespace

void al_enfocar(wxWindow* zona, std::function<void(bool)> cambio) {
  GtkWidget* g = widget_de(zona);
  GtkWidget* arriba = g ? gtk_widget_get_toplevel(g) : nullptr;
  if (!arriba || !GTK_IS_WINDOW(arriba)) return;
  g_signal_handlers_disconnect_matched(arriba, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                       reinterpret_cast<gpointer>(al_fijar_foco), nullptr);
  if (!cambio) return;
  auto* v = new vigia_foco{g, std::move(cambio)};
  g_signal_connect_data(
      arriba, "set-focus", G_CALLBACK(al_fijar_foco), v,
      [](gpointer p, GClosure*) { delete static_cast<vigia_foco*>(p); }, G_CONNECT_AFTER);
}

// ---------------------------------------------------------------------------
// The desktop's theme and contrast
// ---------------------------------------------------------------------------
namespace {
// A theme is asked for by name: GTK_THEME overrides the desktop's setting.
bool tema_de_contraste() {
  std::string nombre;
  if (const char* t = std::getenv("GTK_THEME"); t && *t) {
    nombre = t;
  } else {
    gchar* n = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &n, nullptr);
    if (n) nombre = n;
    g_free(n);
  }
  nombre = nombre.substr(0, nombre.find(':'));  // "HighContrast:dark"
  return nombre == "HighContrast" || nombre == "HighContrastInverse";
}

guint32 contraste_del_portal = 0;  // org.freedesktop.appearance contrast: 1 asks for more

// Who hears of theme changes: each window for as long as it lives. The
// desktop's settings and the portal are watched once for the process.
struct oyente_tema {
  GtkWidget* ventana;
  std::function<void()> cambio;
  guint pendiente = 0;
};
std::vector<oyente_tema*> oyentes;

// Once for a burst of changes, from the main loop: by then wx has dropped
// the system colours it keeps.
void avisar() {
  for (oyente_tema* o : oyentes) {
    if (o->pendiente) continue;
    o->pendiente = g_idle_add(
        [](gpointer p) -> gboolean {
          auto* yo = static_cast<oyente_tema*>(p);
          yo->pendiente = 0;
          yo->cambio();
          return G_SOURCE_REMOVE;
        },
        o);
  }
}

void leer_contraste(GVariant* valor) {
  while (valor && g_variant_is_of_type(valor, G_VARIANT_TYPE_VARIANT)) {
    GVariant* dentro = g_variant_get_variant(valor);
    g_variant_unref(valor);
    valor = dentro;
  }
  if (valor && g_variant_is_of_type(valor, G_VARIANT_TYPE_UINT32))
    contraste_del_portal = g_variant_get_uint32(valor);
  if (valor) g_variant_unref(valor);
}

constexpr const char* portal = "org.freedesktop.portal.Desktop";
constexpr const char* ruta_portal = "/org/freedesktop/portal/desktop";
constexpr const char* ajustes = "org.freedesktop.portal.Settings";
constexpr const char* apariencia = "org.freedesktop.appearance";

void al_cambiar_ajuste(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parametros, gpointer) {
  const gchar *espacio = nullptr, *clave = nullptr;
  GVariant* valor = nullptr;
  g_variant_get(parametros, "(&s&sv)", &espacio, &clave, &valor);
  if (std::string_view(espacio) == apariencia && std::string_view(clave) == "contrast") {
    leer_contraste(valor);
    avisar();
  } else {
    g_variant_unref(valor);
  }
}

void leer_ajuste(GDBusConnection* bus, const char* metodo);

// A portal older than ReadOne (before version 2) answers Read, with the
// value wrapped once more.
void al_leer_ajuste(GObject* bus, GAsyncResult* r, gpointer metodo) {
  GError* error = nullptr;
  GVariant* respuesta = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), r, &error);
  if (!respuesta) {
    const bool sin_readone = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) &&
                             std::string_view(static_cast<const char*>(metodo)) == "ReadOne";
    g_error_free(error);
    if (sin_readone) leer_ajuste(G_DBUS_CONNECTION(bus), "Read");
    return;  // no portal, or one without the setting
  }
  GVariant* valor = nullptr;
  g_variant_get(respuesta, "(v)", &valor);
  g_variant_unref(respuesta);
  leer_contraste(valor);
  avisar();
}

void leer_ajuste(GDBusConnection* bus, const char* metodo) {
  g_dbus_connection_call(bus, portal, ruta_portal, ajustes, metodo,
                         g_variant_new("(ss)", apariencia, "contrast"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, al_leer_ajuste,
                         const_cast<char*>(metodo));
}

void al_tener_bus(GObject*, GAsyncResult* r, gpointer) {
  GDBusConnection* bus = g_bus_get_finish(r, nullptr);
  if (!bus) return;
  g_dbus_connection_signal_subscribe(bus, portal, ajustes, "SettingChanged", ruta_portal,
                                     apariencia, G_DBUS_SIGNAL_FLAGS_NONE, al_cambiar_ajuste,
                                     nullptr, nullptr);
  leer_ajuste(bus, "ReadOne");
  g_object_unref(bus);  // GLib's shared connection stays
}

void al_notificar(GObject*, GParamSpec*, gpointer) { avisar(); }

void al_destruir_ventana(GtkWidget*, gpointer p) {
  auto* o = static_cast<oyente_tema*>(p);
  if (o->pendiente) g_source_remove(o->pendiente);
  oyentes.erase(std::find(oyentes.begin(), oyentes.end(), o));
  delete o;
}
}  // namespace

bool pide_contraste() { return tema_de_contraste() || contraste_del_portal == 1; }

colores_tema colores_del_tema(wxWindow* ventana) {
  colores_tema c{*wxBLACK, *wxWHITE};
  GtkWidget* g = widget_de(ventana);
  if (!g) return c;
  GtkStyleContext* estilo = gtk_widget_get_style_context(g);
  GdkRGBA rgba;
  if (gtk_style_context_lookup_color(estilo, "theme_fg_color", &rgba))
    c.texto = wxColour(rgba.red * 255 + 0.5, rgba.green * 255 + 0.5, rgba.blue * 255 + 0.5);
  if (gtk_style_context_lookup_color(estilo, "theme_bg_color", &rgba))
    c.fondo = wxColour(rgba.red * 255 + 0.5, rgba.green * 255 + 0.5, rgba.blue * 255 + 0.5);
  return c;
}

void al_cambiar_tema(wxWindow* ventana, std::function<void()> cambio) {
  GtkWidget* g = widget_de(ventana);
  if (!g) return;
  static bool vigilado = false;
  if (!vigilado) {
    vigilado = true;
    GtkSettings* s = gtk_settings_get_default();
    g_signal_connect(s, "notify::gtk-theme-name", G_CALLBACK(al_notificar), nullptr);
    g_signal_connect(s, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(al_notificar),
                     nullptr);
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, al_tener_bus, nullptr);
  }
  auto* o = new oyente_tema{g, std::move(cambio)};
  oyentes.push_back(o);
  g_signal_connect(g, "destroy", G_CALLBACK(al_destruir_ventana), o);
}

void estilo_de_contraste(bool contraste, const wxColour& texto) {
  static GtkCssProvider* css = nullptr;
  GdkScreen* pantalla = gdk_screen_get_default();
  if (css) gtk_style_context_remove_provider_for_screen(pantalla, GTK_STYLE_PROVIDER(css));
  if (!contraste) return;
  if (!css) css = gtk_css_provider_new();
  // The colour as read from the theme: a reference to the theme's named
  // colour is not resolved again when the theme changes under the sheet.
  const std::string c = texto.GetAsString(wxC2S_CSS_SYNTAX).utf8_string();
  const std::string hoja = ".bolmira-resultado { border-color: " + c + "; }";
  gtk_css_provider_load_from_data(css, hoja.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(pantalla, GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
}

}  // namespace bolmira::nativo
