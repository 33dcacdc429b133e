// The pane's view, the web module's one object: the WebKitWebView in the
// owner's box and its state (the focus the page is waiting for, the last
// address a click opened, whether the page is named), with its signals
// connected to its own methods. What the owner sees of it is the handle of
// interfaz_web.h.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>

#include "web/interfaz_web.h"
#include "web/navegacion.h"

namespace bolmira::web {

class vista_web {
 public:
  vista_web(GtkWidget* caja, const bolmira_web_anfitrion& anfitrion);
  ~vista_web();
  vista_web(const vista_web&) = delete;
  vista_web& operator=(const vista_web&) = delete;

  void navegar(const char* direccion);
  void nombrar(const char* nombre);

 private:
  GtkWidget* caja_;
  WebKitWebView* vista_;
  const bolmira_web_anfitrion& anfitrion_;
  bool nombrada_ = false;             // the page takes the focus only once it has the pane's name
  bool sin_proceso_ = false;          // the web process has ended: the pane shows empty
  guint enfoque_pendiente_ = 0;       // the idle that puts the focus on the page
  std::int64_t ultima_apertura_ = 0;  // when a click last had an address opened (monotonic, µs)

  static gboolean al_pintar(GtkWidget*, cairo_t* cr, gpointer yo);
  static void al_terminar_proceso(WebKitWebView*, WebKitWebProcessTerminationReason razon,
                                  gpointer yo);
  static void al_cambiar_carga(WebKitWebView*, WebKitLoadEvent evento, gpointer yo);
  static gboolean al_tecla(GtkWidget*, GdkEventKey* ev, gpointer yo);
  static gboolean al_cambiar_foco(GtkWidget* v, GdkEventFocus* ev, gpointer yo);
  static gboolean enfocar_pagina(gpointer yo);
  static gboolean al_decidir(WebKitWebView*, WebKitPolicyDecision* decision,
                             WebKitPolicyDecisionType tipo, gpointer yo);
  static GtkWidget* al_pedir_ventana(WebKitWebView*, WebKitNavigationAction* accion, gpointer yo);

  peticion como_peticion(WebKitNavigationAction* accion, peticion::clase que) const;
  // Carries out the rules' answer; true when WebKit must go no further.
  bool cumplir(const peticion& p);
};

}  // namespace bolmira::web
