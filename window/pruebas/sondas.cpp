// GTK probes of the real window for its tests.
#include "window/pruebas/sondas.h"

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <wx/window.h>

#include <algorithm>

#include "window/gtk_de.h"

namespace bolmira::sondas {
using nativo::widget_de;

// The size comes from the allocation but the place from a translation, because a GTK allocation's
// x and y are relative to the enclosing GdkWindow, which need not be the parent widget's.
wxRect rectangulo_real(wxWindow* w) {
  GtkWidget* g = widget_de(w);
  GtkWidget* padre = widget_de(w->GetParent());
  if (!g || !padre) return {};
  GtkAllocation a;
  gtk_widget_get_allocation(g, &a);
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(g, padre, 0, 0, &x, &y);
  return {x, y, a.width, a.height};
}

// In root window coordinates. The rectangle is empty until the window is realized, as there is no
// GdkWindow before that.
wxRect rectangulo_con_marco(wxWindow* ventana) {
  GtkWidget* g = widget_de(ventana);
  GdkWindow* v = g ? gtk_widget_get_window(g) : nullptr;
  if (!v) return {};
  GdkRectangle r;
  gdk_window_get_frame_extents(v, &r);
  return {r.x, r.y, r.width, r.height};
}

// Sends the queued requests and waits until the X server has handled them, so that another client
// then sees their effect.
void sincronizar() { gdk_display_sync(gdk_display_get_default()); }

namespace {
// GTK ties a combo box's popup menu to the combo as an attached widget, and the menu exists even
// while closed, so being mapped is what tells an open list. The GList belongs to GTK and is not
// freed here.
GtkWidget* menu_visible(wxWindow* combo) {
  GtkWidget* g = widget_de(combo);
  if (!g) return nullptr;
  GtkWidget* encontrado = nullptr;
  for (GList* l = gtk_menu_get_for_attach_widget(g); l; l = l->next)
    if (gtk_widget_get_mapped(GTK_WIDGET(l->data))) encontrado = GTK_WIDGET(l->data);
  return encontrado;
}
}  // namespace

namespace {
// Searches depth first and counts `w` itself, so a bare entry or label is found as well as one
// nested in containers.
GtkWidget* primer_hijo(GtkWidget* w, GType tipo) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(w, tipo)) return w;
  if (!GTK_IS_CONTAINER(w)) return nullptr;
  GtkWidget* hallado = nullptr;
  GList* hijos = gtk_container_get_children(GTK_CONTAINER(w));
  for (GList* h = hijos; h && !hallado; h = h->next)
    hallado = primer_hijo(GTK_WIDGET(h->data), tipo);
  // Only the list is the caller's to free; the widgets in it belong to their container.
  g_list_free(hijos);
  return hallado;
}

// `caja` in the layout's coordinates: each character's logical extents
// must fall inside it.
std::string fuera_de(PangoLayout* layout, int x0, int y0, GdkRectangle caja) {
  const char* texto = pango_layout_get_text(layout);
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  std::string fuera;
  do {
    const int i = pango_layout_iter_get_index(it);
    // The index is a byte offset into UTF-8 text. The end of the text and white space are passed
    // over, since a space beyond the edge hides nothing.
    if (!texto[i] || g_unichar_isspace(g_utf8_get_char(texto + i))) continue;
    PangoRectangle r;
    pango_layout_iter_get_char_extents(it, &r);
    // Pango units become pixels rounded outwards, so a partly covered pixel counts. With `x0` at
    // 4, a character from 99.2 to 100.4 spans 103 to 105, which is outside a box of width 100
    // starting at 4.
    const int izq = x0 + PANGO_PIXELS_FLOOR(r.x), arr = y0 + PANGO_PIXELS_FLOOR(r.y);
    const int der = x0 + PANGO_PIXELS_CEIL(r.x + r.width),
              aba = y0 + PANGO_PIXELS_CEIL(r.y + r.height);
    // Touching the edge is allowed. The first character outside fills `fuera`, which ends the
    // loop.
    if (izq < caja.x || arr < caja.y || der > caja.x + caja.width || aba > caja.y + caja.height) {
      const char* fin = g_utf8_next_char(texto + i);
      fuera = "'" + std::string(texto + i, fin) + "' at " + std::to_string(izq) + "," +
              std::to_string(arr) + "-" + std::to_string(der) + "," + std::to_string(aba) +
              " outside " + std::to_string(caja.x) + "," + std::to_string(caja.y) + " " +
              std::to_string(caja.width) + "x" + std::to_string(caja.height);
    }
  } while (fuera.empty() && pango_layout_iter_next_char(it));
  pango_layout_iter_free(it);
  return fuera;
}
}  // namespace

// An empty result means that all the text fits; otherwise it describes the first character
// outside, or says that there was no widget or no text. The entry is looked for first, so a
// control with both an entry and a label is judged by its entry.
std::string texto_fuera(wxWindow* w) {
  GtkWidget* g = widget_de(w);
  if (!g) return "no widget";
  if (GtkWidget* e = primer_hijo(g, GTK_TYPE_ENTRY)) {
    GdkRectangle area;
    gtk_entry_get_text_area(GTK_ENTRY(e), &area);
    int x = 0, y = 0;
    // These offsets follow the entry's scrolling, so text scrolled out of sight is reported as
    // outside.
    gtk_entry_get_layout_offsets(GTK_ENTRY(e), &x, &y);
    return fuera_de(gtk_entry_get_layout(GTK_ENTRY(e)), x, y, area);
  }
  GtkWidget* l = primer_hijo(g, GTK_TYPE_LABEL);
  if (!l) return "no text";
  // The label's layout is placed in the coordinates of its parent's window,
  // as its allocation; the caption must stay inside the control `w`.
  int x = 0, y = 0;
  gtk_label_get_layout_offsets(GTK_LABEL(l), &x, &y);
  GtkAllocation a;
  gtk_widget_get_allocation(g, &a);
  return fuera_de(gtk_label_get_layout(GTK_LABEL(l)), x, y, a);
}

// Counts lines after wrapping, so one long text shown on two lines gives 2; a control that is not
// a label gives 0.
int lineas_de_etiqueta(wxWindow* etiqueta) {
  GtkWidget* g = widget_de(etiqueta);
  if (!g || !GTK_IS_LABEL(g)) return 0;
  return pango_layout_get_line_count(gtk_label_get_layout(GTK_LABEL(g)));
}

// An open GTK menu sits in a popup toplevel of its own, so the program's toplevels are searched
// rather than any one window's children. Entries of several open menus end up in the same list.
std::vector<std::string> entradas_de_menu() {
  std::vector<std::string> entradas;
  GList* ventanas = gtk_window_list_toplevels();
  for (GList* l = ventanas; l; l = l->next) {
    GtkWidget* menu = gtk_bin_get_child(GTK_BIN(l->data));
    if (!menu || !GTK_IS_MENU(menu) || !gtk_widget_get_mapped(menu)) continue;
    GList* hijos = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* h = hijos; h; h = h->next) {
      if (!GTK_IS_MENU_ITEM(h->data) || GTK_IS_SEPARATOR_MENU_ITEM(h->data) ||
          !gtk_widget_get_visible(GTK_WIDGET(h->data)))
        continue;
      const char* etiqueta = gtk_menu_item_get_label(GTK_MENU_ITEM(h->data));
      std::string t = etiqueta ? etiqueta : "";
      // Underscores mark the mnemonic letter: "_Copy" becomes "Copy". Every underscore goes, so
      // one that belongs to the label is lost as well.
      t.erase(std::remove(t.begin(), t.end(), '_'), t.end());
      entradas.push_back(t);
    }
    g_list_free(hijos);
  }
  g_list_free(ventanas);
  return entradas;
}

bool lista_abierta(wxWindow* combo) { return menu_visible(combo) != nullptr; }

// Gives the middle of the entry in root window coordinates, ready for a mouse move, or -1,-1 when
// the list is closed or has no such entry.
wxPoint punto_de_entrada(wxWindow* combo, int indice) {
  GtkWidget* menu = menu_visible(combo);
  if (!menu) return {-1, -1};
  GList* hijos = gtk_container_get_children(GTK_CONTAINER(menu));
  GtkWidget* item = static_cast<GtkWidget*>(g_list_nth_data(hijos, indice));
  g_list_free(hijos);
  if (!item) return {-1, -1};
  GtkWidget* arriba = gtk_widget_get_toplevel(item);
  int ox = 0, oy = 0, x = 0, y = 0;
  // With the popup's origin at 100,200 and the entry's middle at 60,30 inside it, the result is
  // 160,230.
  gdk_window_get_origin(gtk_widget_get_window(arriba), &ox, &oy);
  gtk_widget_translate_coordinates(item, arriba, gtk_widget_get_allocated_width(item) / 2,
                                   gtk_widget_get_allocated_height(item) / 2, &x, &y);
  return {ox + x, oy + y};
}

namespace {
// The type is compared by name, so this code needs no WebKit header or link.
GtkWidget* vista_web(GtkWidget* g) {
  if (g_strcmp0(G_OBJECT_TYPE_NAME(g), "WebKitWebView") == 0) return g;
  if (!GTK_IS_CONTAINER(g)) return nullptr;
  GList* hijos = gtk_container_get_children(GTK_CONTAINER(g));
  GtkWidget* vista = nullptr;
  for (GList* l = hijos; l && !vista; l = l->next) vista = vista_web(GTK_WIDGET(l->data));
  g_list_free(hijos);
  return vista;
}

gboolean dibujo(GtkWidget* g, cairo_t*, gpointer p) {
  // Disconnected before the call, so a draw set off by the function itself cannot run it again.
  // Matching on `p` too leaves other registrations on the same widget in place.
  g_signal_handlers_disconnect_by_func(g, reinterpret_cast<gpointer>(dibujo), p);
  auto* f = static_cast<std::function<void()>*>(p);
  (*f)();
  delete f;
  // FALSE lets the widget's normal drawing go on.
  return FALSE;
}
}  // namespace

bool tiene_vista_web(wxWindow* w) {
  GtkWidget* g = widget_de(w);
  return g && vista_web(g);
}

bool navegacion_con_cursor(wxWindow* w) {
  GtkWidget* g = widget_de(w);
  GtkWidget* vista = g ? vista_web(g) : nullptr;
  if (!vista) return false;
  // The view's settings through the library the web module has loaded (the
  // settings are no readable property of the view), their flag by name.
  void* biblioteca = dlopen("libwebkit2gtk-4.1.so.0", RTLD_LAZY | RTLD_NOLOAD);
  // RTLD_NOLOAD gives null unless the library is already in the process, so this probe never loads
  // WebKit itself.
  if (!biblioteca) return false;
  using ajustes_de_t = GObject* (*)(GtkWidget*);
  auto ajustes_de =
      reinterpret_cast<ajustes_de_t>(dlsym(biblioteca, "webkit_web_view_get_settings"));
  // Stays FALSE if the function is not found or the view gives no settings.
  gboolean cursor = FALSE;
  if (GObject* ajustes = ajustes_de ? ajustes_de(vista) : nullptr)
    g_object_get(ajustes, "enable-caret-browsing", &cursor, nullptr);
  // The successful dlopen added a reference even without loading anything; this gives it back.
  dlclose(biblioteca);
  return cursor;
}

// The function is moved to the heap because it must outlive this call; `dibujo` deletes it after
// running it. It runs at the next draw after registration, ahead of the widget's own drawing.
void al_primer_dibujo(wxWindow* ventana, std::function<void()> f) {
  g_signal_connect(widget_de(ventana), "draw", G_CALLBACK(dibujo),
                   new std::function<void()>(std::move(f)));
}

}  // namespace bolmira::sondas
