// The pane's own session bus: dbus-daemon in a bubblewrap of its own, and the
// stand-in Settings portal served on it from a thread of this process's.
#include "web/bus_propio.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>
#include <cerrno>
#include <cstring>

namespace bolmira::web {

// The web processes are kept from the user's session bus (bus_sesion.cpp),
// yet WebKit's sandbox marks each as a flatpak's (/.flatpak-info), and GTK
// in a flatpak reads its settings from the desktop's Settings portal on the
// session bus: under Wayland each web process then said on the program's
// standard error that no bus could be reached. So the web processes get a
// session bus of the program's own, which WebKit reaches through its
// filtering D-Bus proxy like the user's: a dbus-daemon whose configuration
// says where it listens (an abstract socket, which leaves no file behind)
// and little else (no service it starts, the same user only, small
// limits), where nothing but this process's stand-in portal answers; its
// ReadAll gives no setting, on which GTK reads its own defaults as outside a
// sandbox. The desktop's media controls never see the ad's players, whose
// names go to this bus. The daemon runs in a bubblewrap that ends with the
// main thread that starts it (--die-with-parent), so that it cannot outlive
// the program however the program ends; it is confined as the sandbox
// trial's proxy is, in the network namespace where its socket is.
namespace {

constexpr const char* nombre_del_portal = "org.freedesktop.portal.Desktop";
constexpr const char* ruta_del_portal = "/org/freedesktop/portal/desktop";
constexpr const char* xml_del_portal =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='ReadAll'><arg type='as' direction='in'/>"
    "<arg type='a{sa{sv}}' direction='out'/></method>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

// How long the daemon may take to listen: a few milliseconds, a few hundred
// on a loaded machine; past this it is not coming.
constexpr int segundos_de_limite = 10;

std::string configuracion(const std::string& direccion) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <listen>" +
         direccion +
         "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\"/>\n"
         "    <allow receive_sender=\"*\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "  <limit name=\"max_incoming_bytes\">1000000</limit>\n"
         "  <limit name=\"max_outgoing_bytes\">1000000</limit>\n"
         "  <limit name=\"max_message_size\">100000</limit>\n"
         "  <limit name=\"max_incoming_unix_fds\">16</limit>\n"
         "  <limit name=\"max_outgoing_unix_fds\">16</limit>\n"
         "  <limit name=\"max_message_unix_fds\">4</limit>\n"
         "  <limit name=\"max_completed_connections\">64</limit>\n"
         "  <limit name=\"max_incomplete_connections\">16</limit>\n"
         "  <limit name=\"max_connections_per_user\">64</limit>\n"
         "  <limit name=\"max_names_per_connection\">16</limit>\n"
         "  <limit name=\"max_match_rules_per_connection\">128</limit>\n"
         "  <limit name=\"max_replies_per_connection\">128</limit>\n"
         "</busconfig>\n";
}

// An abstract socket's address no one can guess: another user cannot take
// its name first.
std::string direccion_nueva() {
  unsigned char azar[16] = {};
  if (getrandom(azar, sizeof azar, 0) != ssize_t(sizeof azar)) return {};
  std::string d = "unix:abstract=/bolmira/bus-" + std::to_string(getpid()) + "-";
  for (unsigned char b : azar) {
    static constexpr char cifras[] = "0123456789abcdef";
    d += cifras[b >> 4];
    d += cifras[b & 15];
  }
  return d;
}

void al_llamar(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* metodo,
               GVariant*, GDBusMethodInvocation* llamada, gpointer) {
  if (std::strcmp(metodo, "ReadAll") == 0) {
    g_dbus_method_invocation_return_value(llamada, g_variant_new_parsed("(@a{sa{sv}} {},)"));
    return;
  }
  g_dbus_method_invocation_return_dbus_error(llamada, "org.freedesktop.portal.Error.NotFound",
                                             "Requested setting not found");
}

GVariant* al_leer_propiedad(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar*, GError**, gpointer) {
  return g_variant_new_uint32(2);
}

// The daemon's address once it listens (it prints it then), or empty: it
// ended first, or did not come within the limit.
std::string leer_direccion(int fd) {
  std::string leido;
  const gint64 fin = g_get_monotonic_time() + gint64(segundos_de_limite) * G_USEC_PER_SEC;
  while (leido.find('\n') == std::string::npos) {
    const gint64 queda = fin - g_get_monotonic_time();
    pollfd p{fd, POLLIN, 0};
    const int r = queda > 0 ? poll(&p, 1, int(queda / 1000) + 1) : 0;
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return {};
    char trozo[256];
    const ssize_t n = read(fd, trozo, sizeof trozo);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || leido.size() > 4096) return {};
    leido.append(trozo, size_t(n));
  }
  return leido.substr(0, leido.find('\n'));
}

}  // namespace

void bus_propio::arrancar(std::function<void(const char*)> listo) {
  if (listo_ || decidido_) return;
  listo_ = std::move(listo);
  direccion_ = direccion_nueva();
  const std::string texto = configuracion(direccion_);
  const int config = memfd_create("bolmira-bus", MFD_CLOEXEC);
  int tubo[2] = {-1, -1};
  // The pipe's write end numbered above 4, the numbers the daemon takes both at.
  int escritura = -1;
  const char* fallo = nullptr;
  if (direccion_.empty()) {
    fallo = "no random name for its socket";
  } else if (config < 0 || write(config, texto.data(), texto.size()) != ssize_t(texto.size()) ||
             lseek(config, 0, SEEK_SET) != 0) {
    fallo = "its configuration cannot be written";
  } else if (pipe2(tubo, O_CLOEXEC) != 0 || (escritura = fcntl(tubo[1], F_DUPFD_CLOEXEC, 5)) < 0) {
    fallo = "no pipe";
  }
  if (!fallo) {
    // clang-format off
    const char* argv[] = {
        "/usr/bin/bwrap", "--die-with-parent", "--unshare-pid", "--unshare-ipc", "--unshare-uts",
        "--ro-bind", "/usr", "/usr", "--ro-bind-try", "/lib", "/lib",
        "--ro-bind-try", "/lib64", "/lib64", "--ro-bind", "/etc", "/etc",
        "--dev", "/dev", "--proc", "/proc", "--ro-bind-data", "3", "/bus.conf",
        "--", "/usr/bin/dbus-daemon", "--config-file=/bus.conf", "--nofork", "--nopidfile",
        "--print-address=4", nullptr};
    // clang-format on
    // Its messages (as root, that it cannot raise its descriptor limit) are
    // nobody's: whether it listens is read from the address it prints.
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acciones, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&acciones, config, 3);
    posix_spawn_file_actions_adddup2(&acciones, escritura, 4);
    posix_spawn_file_actions_addclosefrom_np(&acciones, 5);
    // A process group of its own, ended whole: bubblewrap's processes
    // inside, still being made, are not yet bound to end with it.
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&atributos, 0);
    char* sin_entorno[] = {nullptr};
    if (const int e = posix_spawn(&pid_, argv[0], &acciones, &atributos, const_cast<char**>(argv),
                                  sin_entorno)) {
      fallo = g_strerror(e);
      pid_ = 0;
    }
    posix_spawnattr_destroy(&atributos);
    posix_spawn_file_actions_destroy(&acciones);
  }
  if (config >= 0) close(config);
  if (tubo[1] >= 0) close(tubo[1]);
  if (escritura >= 0) close(escritura);
  if (fallo) {
    if (tubo[0] >= 0) close(tubo[0]);
    g_debug("the pane's own session bus cannot start (%s): its web processes get none", fallo);
    decidido_ = true;
    listo_(nullptr);
    return;
  }
  contexto_ = g_main_context_new();
  bucle_ = g_main_loop_new(contexto_, FALSE);
  hilo_ = std::thread([this, fd = tubo[0]] { servir(fd); });
}

// On the thread: the portal on the bus once it listens, served until the
// bus or the program ends.
void bus_propio::servir(int direcciones) {
  const std::string dicha = leer_direccion(direcciones);
  close(direcciones);
  g_main_context_push_thread_default(contexto_);
  GError* error = nullptr;
  GDBusConnection* conexion = nullptr;
  guint objeto = 0;
  std::string fallo;
  if (dicha.empty()) {
    fallo = "it never listened";
  } else if (!(conexion = g_dbus_connection_new_for_address_sync(
                   dicha.c_str(),
                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                   nullptr, nullptr, &error))) {
    fallo = std::string("no connection: ") + error->message;
  } else {
    static GDBusNodeInfo* nodo = g_dbus_node_info_new_for_xml(xml_del_portal, nullptr);
    static const GDBusInterfaceVTable tabla{al_llamar, al_leer_propiedad, nullptr, {}};
    objeto = g_dbus_connection_register_object(conexion, ruta_del_portal, nodo->interfaces[0],
                                               &tabla, nullptr, nullptr, &error);
    GVariant* r = objeto ? g_dbus_connection_call_sync(
                               conexion, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "RequestName",
                               g_variant_new("(su)", nombre_del_portal, 4u /* do not queue */),
                               G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error)
                         : nullptr;
    guint32 respuesta = 0;
    if (r) {
      g_variant_get(r, "(u)", &respuesta);
      g_variant_unref(r);
    }
    if (respuesta != 1)  // the primary owner
      fallo = std::string("the portal's name not owned: ") +
              (error ? error->message : "another owns it");
  }
  g_clear_error(&error);
  if (!fallo.empty())
    g_debug("the pane's own session bus cannot start (%s): its web processes get none",
            fallo.c_str());
  {
    const std::lock_guard<std::mutex> cerrojo(m_);
    bien_ = fallo.empty();
    aviso_ = g_idle_add(avisar, this);
  }
  if (fallo.empty()) g_main_loop_run(bucle_);
  if (objeto) g_dbus_connection_unregister_object(conexion, objeto);
  if (conexion) {
    g_dbus_connection_close_sync(conexion, nullptr, nullptr);
    g_object_unref(conexion);
  }
  g_main_context_pop_thread_default(contexto_);
}

gboolean bus_propio::avisar(gpointer p) {
  auto* yo = static_cast<bus_propio*>(p);
  bool bien = false;
  {
    const std::lock_guard<std::mutex> cerrojo(yo->m_);
    yo->aviso_ = 0;
    bien = yo->bien_;
  }
  if (bien)
    g_debug("the pane's web processes get a session bus of their own, %s", yo->direccion_.c_str());
  yo->decidido_ = true;
  yo->listo_(bien ? yo->direccion_.c_str() : nullptr);
  return G_SOURCE_REMOVE;
}

gboolean bus_propio::parar(gpointer bucle) {
  g_main_loop_quit(static_cast<GMainLoop*>(bucle));
  return G_SOURCE_REMOVE;
}

// The web processes, which use it, have gone by now. The daemon goes first:
// a thread still waiting for its address stops waiting, and the portal's
// loop is stopped where it runs (or as soon as it would).
bus_propio::~bus_propio() {
  if (pid_ > 0) kill(-pid_, SIGKILL);
  if (hilo_.joinable()) {
    GSource* fin = g_idle_source_new();
    g_source_set_callback(fin, parar, bucle_, nullptr);
    g_source_attach(fin, contexto_);
    g_source_unref(fin);
    hilo_.join();
  }
  if (pid_ > 0) {
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (aviso_) g_source_remove(aviso_);
  if (bucle_) g_main_loop_unref(bucle_);
  if (contexto_) g_main_context_unref(contexto_);
}

}  // namespace bolmira::web
