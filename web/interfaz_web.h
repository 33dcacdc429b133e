// The web module's boundary, all that crosses between the pane's owner in
// the program (panel_anuncios.cpp) and the module's view (vista_web.cpp):
// plain C, no class or standard type of either side. The owner hands the
// module the box, the page's address and the pane's name, and what the
// module may ask of it (the host's callbacks); the module hands back a view
// the owner can move, name and destroy. The owner uses the module only where
// the version and the size it was built with are the owner's.
#pragma once

#include <gtk/gtk.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Changed with any change to the two structs below or to their meaning.
#define BOLMIRA_WEB_VERSION 2u

// What the module may ask of the owner, on the main thread. `datos` is the
// owner's, passed back as it is.
typedef struct bolmira_web_anfitrion {
  void* datos;
  // Hands an address the user clicked to the desktop's opener.
  void (*abrir)(void* datos, const char* direccion);
  // Tab (adelante true) or Shift+Tab in the view: the focus leaves the pane.
  void (*tabular)(void* datos, gboolean adelante);
  // The web context exists and no web process has started yet: the process
  // may have EGL again.
  void (*devolver_egl)(void* datos);
  // A page has been committed: the view's processes may have changed (a
  // site's page may get a web process of its own).
  void (*procesos)(void* datos);
} bolmira_web_anfitrion;

typedef struct bolmira_web_vista bolmira_web_vista;  // the module's own

typedef struct bolmira_web_interfaz {
  unsigned version;  // BOLMIRA_WEB_VERSION as the module was built
  size_t tamano;     // sizeof (bolmira_web_interfaz) as the module was built
  // Makes the view in `caja`, loads `direccion` (none: NULL or "") and
  // names the page after `nombre` (not yet named: NULL). `anfitrion` must
  // outlive the view.
  bolmira_web_vista* (*crear)(GtkWidget* caja, const char* direccion, const char* nombre,
                              const bolmira_web_anfitrion* anfitrion);
  void (*navegar)(bolmira_web_vista* v, const char* direccion);
  void (*nombrar)(bolmira_web_vista* v, const char* nombre);
  // Before the box goes: the view lets go of everything it holds.
  void (*destruir)(bolmira_web_vista* v);
} bolmira_web_interfaz;

// The module's one exported symbol, of type bolmira_web_entrada_t.
#define BOLMIRA_WEB_ENTRADA "bolmira_web_entrada"
typedef const bolmira_web_interfaz* (*bolmira_web_entrada_t)(void);

#ifdef __cplusplus
}
#endif
