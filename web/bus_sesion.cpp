// The session bus, kept from the pane's web processes.
#include "web/bus_sesion.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gio/gio.h>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "web/entrada_entorno.h"

namespace bolmira::web {

// WebKit gives each web process a D-Bus proxy to the session bus on which
// the process may own an MPRIS name: any audio or video element, a muted ad
// included, then shows in the desktop's media controls as a player, and
// the keyboard's media keys go to the ad. There is no setting for it; WebKit
// makes the proxy to whatever bus DBUS_SESSION_BUS_ADDRESS names in this
// process when it launches a web process, which it may do at any time (a
// page that moves to another site gets a new one). So once this process
// holds its own connection to the user's bus (GLib's, which every later user
// in the process shares), the variable is hidden for the rest of the run by
// changing one byte of its name in place, and later, once the pane's own bus
// answers (bus_propio.cpp), pointed at that bus by putting another entry in
// its place: unlike unsetting and setting it again, which move and
// reallocate the environment under threads that read it, a byte or a
// pointer written in place leaves every reader a whole string. Without a
// bus address, a hidden empty entry is made for the same place before any
// thread exists. The opener gets the user's variable back (con_el_bus).
namespace {

constexpr char variable_del_bus[] = "DBUS_SESSION_BUS_ADDRESS=";
constexpr char nombre_oculto[] = "dBUS_SESSION_BUS_ADDRESS";

// The socket of a unix:path= or unix:abstract= bus address, as sockaddr_un;
// false for any other kind of address.
bool direccion_de_bus(const char* direccion, sockaddr_un& destino, socklen_t& largo) {
  std::string d(direccion);
  d = d.substr(0, d.find(';'));  // the first address is the one connected to
  if (d.rfind("unix:", 0) != 0) return false;
  std::string ruta;
  bool abstracta = false;
  for (size_t i = 5; i < d.size();) {
    const size_t fin = std::min(d.find(',', i), d.size());
    const std::string par = d.substr(i, fin - i);
    if (par.rfind("path=", 0) == 0) ruta = par.substr(5);
    if (par.rfind("abstract=", 0) == 0) ruta = par.substr(9), abstracta = true;
    i = fin + 1;
  }
  if (ruta.empty()) return false;
  char* claro = g_uri_unescape_string(ruta.c_str(), nullptr);
  if (!claro) return false;
  ruta = claro;
  g_free(claro);
  const size_t inicio = abstracta ? 1 : 0;
  if (ruta.size() + inicio >= sizeof destino.sun_path) return false;
  destino = {};
  destino.sun_family = AF_UNIX;
  std::memcpy(destino.sun_path + inicio, ruta.data(), ruta.size());
  largo = socklen_t(offsetof(sockaddr_un, sun_path) + inicio + ruta.size() + (abstracta ? 0 : 1));
  return true;
}

}  // namespace

bus_de_sesion::bus_de_sesion() {
  if ((entrada_ = entrada_de("DBUS_SESSION_BUS_ADDRESS"))) {
    direccion_ = entrada_ + sizeof variable_del_bus - 1;
    return;
  }
  g_setenv(nombre_oculto, "", TRUE);
  entrada_ = entrada_de(nombre_oculto);
}

void bus_de_sesion::ocultar() {
  if (mirado_) return;
  mirado_ = true;
  if (!direccion_) {
    g_debug(
        "no session bus address (DBUS_SESSION_BUS_ADDRESS): the desktop's opener is started "
        "without one");
    return;
  }
  // GLib's shared connection, made now if nothing in the process made it.
  GError* error = nullptr;
  if (GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)) {
    conexion_ = c;  // held for the run: the process keeps its bus
  } else {
    g_debug("the session bus %s cannot be reached: %s", direccion_,
            error ? error->message : "no reason given");
    g_clear_error(&error);
  }
  entrada_[0] = 'd';  // "dBUS_SESSION_BUS_ADDRESS": found by no one
  g_debug("the session bus is kept from the pane's web processes");
}

void bus_de_sesion::dar_a_la_web(const char* direccion) {
  if (!entrada_ || propia_) return;
  propia_ = g_strconcat(variable_del_bus, direccion, nullptr);
  cambiar_entrada(entrada_, propia_);
}

const char* bus_de_sesion::direccion() const { return direccion_; }

// The web process's D-Bus proxy needs the session bus it was given: a bus
// address left over from an ended session would abort the program. A local
// connect answers at once; other kinds of address are left to the proxy.
bool bus_de_sesion::responde() const {
  const char* d = direccion();
  sockaddr_un destino;
  socklen_t largo = 0;
  if (!d || !direccion_de_bus(d, destino, largo)) return true;
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  const bool bien = connect(s, reinterpret_cast<sockaddr*>(&destino), largo) == 0;
  close(s);
  return bien;
}

gchar** bus_de_sesion::con_el_bus(gchar** e) const {
  e = g_environ_unsetenv(e, nombre_oculto);
  e = g_environ_unsetenv(e, "DBUS_SESSION_BUS_ADDRESS");
  return direccion_ ? g_environ_setenv(e, "DBUS_SESSION_BUS_ADDRESS", direccion_, TRUE) : e;
}

bus_de_sesion::~bus_de_sesion() {
  if (propia_) cambiar_entrada(propia_, entrada_);
  if (entrada_ && direccion_) entrada_[0] = 'D';
  g_free(propia_);
  if (conexion_) g_object_unref(conexion_);
}

}  // namespace bolmira::web
