// The window's size and place on GTK (marco.h): the screen's text
// resolution, the work area, the frame's extents as the window manager says
// them and the move that centres the whole.
#include "window/marco.h"

#include <gtk/gtk.h>
#include <wx/window.h>

#include "window/gtk_de.h"

namespace bolmira::nativo {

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

}  // namespace bolmira::nativo
