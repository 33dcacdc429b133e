// GTK calls for what wx does not offer: exact control sizes, wrapping
// labels, the Tab stop of a combo box's arrow, accessible names, the
// centring of the framed window, the desktop's text resolution and the
// signals that end the program.
#include "window/nativo.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/window.h>

#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>

namespace bolmira::nativo {
namespace {

GtkWidget* widget_de(wxWindow* w) { return w ? static_cast<GtkWidget*>(w->GetHandle()) : nullptr; }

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

double resolucion_de_texto() {
  const double r = gdk_screen_get_resolution(gdk_screen_get_default());
  return r > 0 ? r : 96.0;
}

namespace {
// Moves a top-level window so that a rectangle of the given size placed at
// its requested position is centred on the work area.
void mover_al_centro(GtkWindow* w, int ancho, int alto) {
  GdkDisplay* pantalla = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(pantalla);
  if (!monitor) monitor = gdk_display_get_monitor(pantalla, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  gtk_window_move(w, area.x + (area.width - ancho) / 2, area.y + (area.height - alto) / 2);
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
  mover_al_centro(GTK_WINDOW(w), gdk_window_get_width(v) + int(ext[0] + ext[1]),
                  gdk_window_get_height(v) + int(ext[2] + ext[3]));
  if (!enmarcada) return;
  g_signal_handlers_disconnect_by_func(w, reinterpret_cast<gpointer>(al_mapear), nullptr);
  g_signal_handlers_disconnect_by_func(w, reinterpret_cast<gpointer>(al_cambiar_propiedad),
                                       nullptr);
}
}  // namespace

void centrar_con_marco(wxWindow* ventana) {
  GtkWidget* g = widget_de(ventana);
  if (!g || !GTK_IS_WINDOW(g)) return;
  int ancho = 0, alto = 0;
  gtk_window_get_size(GTK_WINDOW(g), &ancho, &alto);
  // Without a window manager this is exact; with one, the frame is moved
  // once it is known, however late that is.
  mover_al_centro(GTK_WINDOW(g), ancho, alto);
  gtk_widget_add_events(g, GDK_PROPERTY_CHANGE_MASK);
  g_signal_connect(g, "map-event", G_CALLBACK(al_mapear), nullptr);
  g_signal_connect(g, "property-notify-event", G_CALLBACK(al_cambiar_propiedad), nullptr);
}

namespace {
// Closes whichever is the top window then; the window is destroyed once the
// loop is idle: wake it.
void cerrar_la_ventana() {
  if (wxWindow* w = wxTheApp ? wxTheApp->GetTopWindow() : nullptr) w->Close(true);
  wxWakeUpIdle();
}

gboolean al_leer_senales(gint fd, GIOCondition, gpointer) {
  signalfd_siginfo leida;
  while (read(fd, &leida, sizeof leida) == ssize_t(sizeof leida)) {
  }
  cerrar_la_ventana();
  return G_SOURCE_CONTINUE;
}
}  // namespace

void cerrar_con_senales() {
  // Once per process, however many windows show.
  static bool puestas = false;
  if (puestas) return;
  puestas = true;
  sigset_t fin, bloqueadas;
  sigemptyset(&fin);
  pthread_sigmask(SIG_BLOCK, nullptr, &bloqueadas);
  bool todas_bloqueadas = true;
  for (int senal : {SIGTERM, SIGINT, SIGHUP}) {
    sigaddset(&fin, senal);
    todas_bloqueadas = todas_bloqueadas && sigismember(&bloqueadas, senal) == 1;
  }
  // The program blocks them from its start (app/main.cpp): they are read
  // from a descriptor in the main loop, those that came before included.
  if (todas_bloqueadas) {
    const int fd = signalfd(-1, &fin, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd >= 0) {
      g_unix_fd_add(fd, G_IO_IN, al_leer_senales, nullptr);
      return;
    }
  }
  // Not blocked (a test's window): GLib turns each into an event of the
  // main loop, so that the window closes there, not inside a handler.
  for (int senal : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(
        senal,
        [](gpointer) -> gboolean {
          cerrar_la_ventana();
          return G_SOURCE_CONTINUE;
        },
        nullptr);
}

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
  atk_object_set_role(gtk_widget_get_accessible(campo), ATK_ROLE_COMBO_BOX);
  atk_object_set_role(gtk_widget_get_accessible(g), ATK_ROLE_FILLER);
  conectar_sin_seleccion(campo);
}

void olvidar_eleccion(wxWindow* combo) {
  GtkWidget* g = widget_de(combo);
  if (g && GTK_IS_COMBO_BOX(g)) gtk_combo_box_set_active(GTK_COMBO_BOX(g), -1);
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

void hacer_enlace(wxWindow* w, const std::string& nombre) {
  GtkWidget* g = widget_de(w);
  if (!g) return;
  AtkObject* a = gtk_widget_get_accessible(g);
  atk_object_set_role(a, ATK_ROLE_LINK);
  atk_object_set_name(a, nombre.c_str());
}

}  // namespace bolmira::nativo
