// The desktop's theme on GTK (tema.h): the theme's name and colours, its
// changes heard from GTK's settings and the Settings portal, and the style
// sheet's high-contrast part on the screen.
#include "window/tema.h"

#include <gtk/gtk.h>
#include <wx/window.h>

#include <cstdlib>
#include <string>

#include "window/gtk_de.h"
#include "window/portal_ajustes.h"

namespace bolmira::nativo {

namespace {
// A theme's name without its variant ("HighContrast:dark", as GTK_THEME
// gives one).
bool es_tema_de_contraste(const std::string& nombre) {
  const std::string tema = nombre.substr(0, nombre.find(':'));
  return tema == "HighContrast" || tema == "HighContrastInverse";
}

// A theme is asked for by name: GTK_THEME overrides the desktop's setting.
std::string nombre_del_tema() {
  if (const char* t = std::getenv("GTK_THEME"); t && *t) return t;
  std::string nombre;
  gchar* n = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-theme-name", &n, nullptr);
  if (n) nombre = n;
  g_free(n);
  return nombre;
}
}  // namespace

struct tema_escritorio::estado {
  explicit estado(std::function<void()> c) : cambio(std::move(c)), portal([this] { avisar(); }) {}

  // Once for a burst of changes, from the main loop: by then wx has dropped
  // the system colours it keeps.
  void avisar() {
    if (pendiente) return;
    pendiente = g_idle_add(
        [](gpointer p) -> gboolean {
          auto* yo = static_cast<estado*>(p);
          yo->pendiente = 0;
          yo->cambio();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  static void al_notificar(GObject*, GParamSpec*, gpointer p) { static_cast<estado*>(p)->avisar(); }

  std::function<void()> cambio;
  guint pendiente = 0;
  GtkSettings* ajustes = gtk_settings_get_default();
  gulong nombre =
      g_signal_connect(ajustes, "notify::gtk-theme-name", G_CALLBACK(al_notificar), this);
  gulong oscuro = g_signal_connect(ajustes, "notify::gtk-application-prefer-dark-theme",
                                   G_CALLBACK(al_notificar), this);
  portal_ajustes portal;
  GtkCssProvider* css = nullptr;  // the high-contrast part, while on the screen
};

tema_escritorio::tema_escritorio(std::function<void()> cambio)
    : e_(std::make_unique<estado>(std::move(cambio))) {}

tema_escritorio::~tema_escritorio() {
  if (e_->pendiente) g_source_remove(e_->pendiente);
  g_signal_handler_disconnect(e_->ajustes, e_->nombre);
  g_signal_handler_disconnect(e_->ajustes, e_->oscuro);
  estilo_de_contraste(false, wxColour());
  g_clear_object(&e_->css);
}

bool tema_escritorio::pide_contraste() const {
  return es_tema_de_contraste(nombre_del_tema()) || e_->portal.pide_contraste();
}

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

void tema_escritorio::estilo_de_contraste(bool contraste, const wxColour& texto) {
  GdkScreen* pantalla = gdk_screen_get_default();
  if (e_->css) gtk_style_context_remove_provider_for_screen(pantalla, GTK_STYLE_PROVIDER(e_->css));
  if (!contraste) return;
  if (!e_->css) e_->css = gtk_css_provider_new();
  // The colour as read from the theme: a reference to the theme's named
  // colour is not resolved again when the theme changes under the sheet.
  const std::string c = texto.GetAsString(wxC2S_CSS_SYNTAX).utf8_string();
  const std::string hoja = ".bolmira-resultado { border-color: " + c + "; }";
  gtk_css_provider_load_from_data(e_->css, hoja.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(pantalla, GTK_STYLE_PROVIDER(e_->css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
}

}  // namespace bolmira::nativo
