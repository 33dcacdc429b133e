// The web sandbox's leftovers on disk: its folders, its D-Bus proxies'
// sockets and the runs' marks, each read, made and removed through a
// descriptor of its folder.
#include "web/restos_sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <glib.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "web/procesos.h"

namespace bolmira::web {

// The sandbox leaves a folder per sandboxed process (web process, D-Bus
// proxy) in .flatpak under the runtime folder (for the desktop portal;
// ~/.cache without one), webkit-<pid>-<n>, and WebKit's D-Bus proxies listen
// on sockets in webkitgtk/ beside it. A run that does not reach its end
// (killed, crashed) leaves both behind. A folder's name says only which
// process made it, not which program (any WebKit program makes the same),
// and a socket's name nothing at all. So each run of this program keeps a
// mark while it lasts, bolmira/<pid> beside them: a file it holds locked for
// the whole run, that says its PID namespace and, once its proxies run,
// their sockets. At the next start a mark nobody holds is an ended run's:
// its folders and sockets go, and the mark with them; but not while its
// PID, in this namespace, is a live process's (reused, or a run that holds no
// lock), and never a folder whose sandbox still runs.
// A folder without a mark, another user's, or a live run's is left alone.
// Nothing here follows a link, blocks on a special file, or writes into a
// file it did not make.
namespace {

constexpr const char* carpeta_sandbox = ".flatpak";
constexpr const char* carpeta_marcas = "bolmira";
constexpr const char* carpeta_proxies = "webkitgtk";
constexpr size_t tope_lectura = 4096;  // a mark, bubblewrap's info: a few lines

// A descriptor, closed with the object.
class descriptor {
 public:
  explicit descriptor(int fd = -1) : fd_(fd) {}
  ~descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  descriptor(descriptor&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  descriptor& operator=(descriptor&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  int fd() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The runtime folder itself is the environment's to say, a link or not.
descriptor carpeta_de_ejecucion() {
  return descriptor(open(g_get_user_runtime_dir(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The folder `nombre` in `dentro`, never through a link, where it is this
// user's.
descriptor subcarpeta(int dentro, const char* nombre) {
  descriptor c(openat(dentro, nombre, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (c && (fstat(c.fd(), &st) != 0 || st.st_uid != geteuid())) {
    errno = EPERM;
    return descriptor();
  }
  return c;
}

// The regular file `nombre` in `carpeta`, opened without following a link
// nor waiting on a special file; `st` says what it is.
descriptor abrir_regular(int carpeta, const char* nombre, int banderas, struct stat* st) {
  descriptor f(openat(carpeta, nombre, banderas | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!f || fstat(f.fd(), st) != 0 || !S_ISREG(st->st_mode)) return descriptor();
  return f;
}

std::string leer(int fd) {
  std::string texto(tope_lectura, '\0');
  const ssize_t n = pread(fd, texto.data(), texto.size(), 0);
  texto.resize(n > 0 ? size_t(n) : 0);
  return texto;
}

std::vector<std::string> lineas(const std::string& texto) {
  std::vector<std::string> r;
  for (size_t i = 0; i < texto.size();) {
    const size_t fin = texto.find('\n', i);
    if (fin == std::string::npos) break;  // a line not ended was never written whole
    r.push_back(texto.substr(i, fin - i));
    i = fin + 1;
  }
  return r;
}

std::vector<std::string> nombres_en(int carpeta) {
  std::vector<std::string> r;
  const int copia = fcntl(carpeta, F_DUPFD_CLOEXEC, 0);
  DIR* d = copia >= 0 ? fdopendir(copia) : nullptr;
  if (!d) {
    if (copia >= 0) close(copia);
    return r;
  }
  while (const dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      r.push_back(e->d_name);
  closedir(d);
  return r;
}

bool solo_cifras(const char* texto) {
  return *texto && std::strspn(texto, "0123456789") == std::strlen(texto);
}

// A mark's name is a PID only as the kernel writes one: digits without a
// leading zero, within pid_t.
bool es_pid(const char* nombre, pid_t* pid) {
  if (!solo_cifras(nombre) || nombre[0] == '0') return false;
  long long valor = 0;
  for (const char* c = nombre; *c; ++c) {
    valor = valor * 10 + (*c - '0');
    if (valor > std::numeric_limits<pid_t>::max()) return false;
  }
  *pid = pid_t(valor);
  return true;
}

// The names WebKit gives its D-Bus proxies' sockets: a template's six
// random letters and digits.
bool es_socket_de_proxy(const std::string& nombre) {
  for (const char* prefijo : {"a11y-proxy-", "bus-proxy-", "dbus-proxy-"}) {
    const size_t largo = std::strlen(prefijo);
    if (nombre.size() != largo + 6 || nombre.compare(0, largo, prefijo) != 0) continue;
    for (size_t i = largo; i < nombre.size(); ++i)
      if (!g_ascii_isalnum(nombre[i])) return false;
    return true;
  }
  return false;
}

std::string espacio_de_pids() {
  char* e = g_file_read_link("/proc/self/ns/pid", nullptr);
  std::string r = e ? e : "";
  g_free(e);
  return r;
}

bool proceso_vivo(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// What bubblewrap writes into a sandbox's folder (bwrapinfo.json): the PID
// of the sandbox's first process, as this namespace sees it, and the PID
// namespace it makes, as /proc names it ("pid:[N]"); 0 and "" if unsaid.
struct info_de_sandbox {
  pid_t primero = 0;
  std::string espacio;
};

std::string valor_de(const std::string& texto, const char* clave) {
  const size_t en = texto.find(std::string("\"") + clave + "\"");
  const size_t dos_puntos = en == std::string::npos ? en : texto.find(':', en);
  if (dos_puntos == std::string::npos) return {};
  const size_t desde = texto.find_first_not_of(" \t", dos_puntos + 1);
  const size_t hasta =
      desde == std::string::npos ? desde : texto.find_first_not_of("0123456789", desde);
  return desde == std::string::npos ? std::string() : texto.substr(desde, hasta - desde);
}

info_de_sandbox leer_info(int carpeta) {
  struct stat st;
  const descriptor f = abrir_regular(carpeta, "bwrapinfo.json", O_RDONLY, &st);
  info_de_sandbox info;
  if (!f) return info;
  const std::string texto = leer(f.fd());
  const std::string primero = valor_de(texto, "child-pid"),
                    espacio = valor_de(texto, "pid-namespace");
  pid_t pid = 0;
  if (es_pid(primero.c_str(), &pid)) info.primero = pid;
  if (!espacio.empty()) info.espacio = "pid:[" + espacio + "]";
  return info;
}

bool en_espacio(pid_t pid, const std::string& espacio) {
  char enlace[64] = {};
  const std::string ruta = "/proc/" + std::to_string(pid) + "/ns/pid";
  const ssize_t n = readlink(ruta.c_str(), enlace, sizeof enlace - 1);
  // A zombie (an orphan the program took in and never reaps) runs no more.
  return n > 0 && espacio == std::string(enlace, size_t(n)) && procesos::vivo(pid);
}

// Whether the sandbox a folder belongs to still runs. Made in this PID
// namespace, its first process says (the whole sandbox goes with it); made
// in another, while one of its processes runs it shows here (where its
// namespace lies under this one).
bool sandbox_vivo(int carpeta, bool de_este_espacio) {
  const info_de_sandbox info = leer_info(carpeta);
  if (info.espacio.empty()) return false;
  if (info.primero && en_espacio(info.primero, info.espacio)) return true;
  if (de_este_espacio) return false;
  DIR* d = opendir("/proc");
  if (!d) return false;
  bool vivo = false;
  while (const dirent* e = readdir(d)) {
    pid_t pid = 0;
    if (es_pid(e->d_name, &pid) && (vivo = en_espacio(pid, info.espacio))) break;
  }
  closedir(d);
  return vivo;
}

// Removes the folders webkit-<pid>-<n> whose sandbox no longer runs, each of
// files only, made by a run in this PID namespace or not. False where one is
// left.
bool quitar_carpetas_de(int ejecucion, pid_t pid, bool de_este_espacio) {
  const descriptor base = subcarpeta(ejecucion, carpeta_sandbox);
  if (!base) return true;
  const std::string prefijo = "webkit-" + std::to_string(pid) + "-";
  bool todas = true;
  for (const std::string& n : nombres_en(base.fd())) {
    if (n.compare(0, prefijo.size(), prefijo) != 0 || !solo_cifras(n.c_str() + prefijo.size()))
      continue;
    const descriptor c = subcarpeta(base.fd(), n.c_str());
    if (!c) continue;
    if (sandbox_vivo(c.fd(), de_este_espacio)) {
      todas = false;
      continue;
    }
    struct stat st;
    for (const std::string& a : nombres_en(c.fd()))
      if (fstatat(c.fd(), a.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
        unlinkat(c.fd(), a.c_str(), 0);
    unlinkat(base.fd(), n.c_str(), AT_REMOVEDIR);
  }
  return todas;
}

// Whether a process listens on the socket `nombre` in `carpeta`, reached
// through the folder's descriptor.
bool escuchado(int carpeta, const std::string& nombre) {
  sockaddr_un direccion{};
  direccion.sun_family = AF_UNIX;
  const std::string ruta = "/proc/self/fd/" + std::to_string(carpeta) + "/" + nombre;
  if (ruta.size() >= sizeof direccion.sun_path) return false;
  std::memcpy(direccion.sun_path, ruta.c_str(), ruta.size() + 1);
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return false;
  const bool si = connect(s, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion) == 0 ||
                  errno == EAGAIN || errno == EINPROGRESS;
  close(s);
  return si;
}

// Removes a D-Bus proxy's socket of this user (or the empty file WebKit
// made for it, should its proxy never have started) where nobody listens.
void quitar_socket(int ejecucion, const std::string& nombre) {
  const descriptor c = subcarpeta(ejecucion, carpeta_proxies);
  struct stat st;
  if (c && fstatat(c.fd(), nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      st.st_uid == geteuid() && (S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode)) &&
      !(S_ISSOCK(st.st_mode) && escuchado(c.fd(), nombre)))
    unlinkat(c.fd(), nombre.c_str(), 0);
}

bool mismo_archivo(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

enum class hallada { no_es_marca, viva, quitada, quedan_restos };

// Takes away what the run of the mark `nombre` (PID `pid`) left, and the
// mark, if it is a mark (a regular file of this user with no other name) and
// no run holds it. `de_este_pid`: the name is this run's PID, an earlier
// run's mark with it.
hallada quitar_restos_de(int ejecucion, int marcas, const char* nombre, pid_t pid,
                         const std::string& espacio, bool de_este_pid) {
  struct stat antes, st;
  if (fstatat(marcas, nombre, &antes, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(antes.st_mode) ||
      antes.st_uid != geteuid() || antes.st_nlink != 1)
    return hallada::no_es_marca;
  const descriptor m = abrir_regular(marcas, nombre, O_RDONLY, &st);
  if (!m || !mismo_archivo(antes, st)) return hallada::no_es_marca;
  if (flock(m.fd(), LOCK_EX | LOCK_NB) != 0) return hallada::viva;
  const std::vector<std::string> dicho = lineas(leer(m.fd()));
  if (!de_este_pid && !dicho.empty() && dicho[0] == espacio && proceso_vivo(pid))
    return hallada::quedan_restos;
  const bool todas = quitar_carpetas_de(ejecucion, pid, !dicho.empty() && dicho[0] == espacio);
  for (size_t i = 1; i < dicho.size(); ++i)
    if (es_socket_de_proxy(dicho[i])) quitar_socket(ejecucion, dicho[i]);
  if (!todas) return hallada::quedan_restos;  // the mark stays for a later start
  if (fstatat(marcas, nombre, &st, AT_SYMLINK_NOFOLLOW) == 0 && mismo_archivo(antes, st))
    unlinkat(marcas, nombre, 0);
  g_debug("removed the web sandbox's folders and sockets of an earlier run that did not end (%s)",
          nombre);
  return hallada::quitada;
}

bool escribir(int fd, const std::string& texto) {
  return write(fd, texto.data(), texto.size()) == ssize_t(texto.size());
}

// A new mark, locked before it has its name, so that no other start sees it
// unheld; where the file system makes no unnamed files, made by its name and
// locked at once.
descriptor crear_marca(int marcas, const std::string& nombre, const std::string& texto) {
  descriptor f(openat(marcas, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (f) {
    const std::string ruta = "/proc/self/fd/" + std::to_string(f.fd());
    if (flock(f.fd(), LOCK_EX) == 0 && escribir(f.fd(), texto) &&
        linkat(AT_FDCWD, ruta.c_str(), marcas, nombre.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return f;
    if (errno == EEXIST) return descriptor();
  }
  f = descriptor(
      openat(marcas, nombre.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (f && (flock(f.fd(), LOCK_EX) != 0 || !escribir(f.fd(), texto))) {
    unlinkat(marcas, nombre.c_str(), 0);
    return descriptor();
  }
  return f;
}

// This run's mark, held from its start to its end.
struct marca_propia {
  std::mutex m;
  bool anotada = false;
  descriptor marcas;  // the marks' folder
  descriptor marca;
  std::vector<std::string> sockets;  // written into the mark
};

marca_propia& esta_ejecucion() {
  static auto* p = new marca_propia;  // never destroyed: used until the run's last moment
  return *p;
}

void sin_marca(const char* razon) {
  g_debug(
      "no mark of this run can be kept in %s/%s (%s): should it not reach its end, what its "
      "web sandbox leaves stays",
      g_get_user_runtime_dir(), carpeta_marcas, razon);
}

}  // namespace

void restos_sandbox::anotar_ejecucion() {
  marca_propia& p = esta_ejecucion();
  const std::lock_guard<std::mutex> cerrojo(p.m);
  if (p.anotada) return;
  p.anotada = true;
  const std::string espacio = espacio_de_pids();
  const descriptor ejecucion = carpeta_de_ejecucion();
  if (espacio.empty() || !ejecucion) {
    sin_marca(espacio.empty() ? "its PID namespace cannot be read" : g_strerror(errno));
    return;
  }
  mkdirat(ejecucion.fd(), carpeta_marcas, 0700);
  p.marcas = subcarpeta(ejecucion.fd(), carpeta_marcas);
  if (!p.marcas) {
    sin_marca(errno == ELOOP     ? "it is a link"
              : errno == EPERM   ? "it is not this user's"
              : errno == ENOTDIR ? "it is not a folder"
                                 : g_strerror(errno));
    return;
  }
  const int marcas = p.marcas.fd();
  // A name taken by no live run is an earlier run's (its leftovers go with
  // it), or was never a mark (a link, a special file): it goes.
  const std::string nombre = std::to_string(getpid());
  struct stat st;
  if (fstatat(marcas, nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    const auto quedo =
        quitar_restos_de(ejecucion.fd(), marcas, nombre.c_str(), getpid(), espacio, true);
    if (quedo == hallada::viva || S_ISDIR(st.st_mode)) {
      sin_marca(quedo == hallada::viva ? "a run in another PID namespace has its PID"
                                       : "a folder has its name");
      p.marcas = descriptor();
      return;
    }
    unlinkat(marcas, nombre.c_str(), 0);
  }
  p.marca = crear_marca(marcas, nombre, espacio + "\n");
  if (!p.marca) sin_marca(g_strerror(errno));
  for (const std::string& n : nombres_en(marcas)) {
    pid_t pid = 0;
    if (n != nombre && es_pid(n.c_str(), &pid))
      quitar_restos_de(ejecucion.fd(), marcas, n.c_str(), pid, espacio, false);
  }
}

void restos_sandbox::anotar_sockets() {
  marca_propia& p = esta_ejecucion();
  const std::lock_guard<std::mutex> cerrojo(p.m);
  // The sockets this run's proxies hold, by inode, and where the kernel says
  // each inode is bound.
  std::vector<std::string> inodos;
  for (const procesos::proceso hijo : procesos::hijos(getpid())) {
    if (procesos::de(hijo.pid) != procesos::clase::sandbox_proxy) continue;
    for (const procesos::proceso proxy : procesos::llamados_bajo(hijo.pid, "xdg-dbus-proxy")) {
      const std::string fds = "/proc/" + std::to_string(proxy.pid) + "/fd";
      DIR* d = opendir(fds.c_str());
      if (!d) continue;
      while (const dirent* e = readdir(d)) {
        char enlace[64] = {};
        const ssize_t n = readlink((fds + "/" + e->d_name).c_str(), enlace, sizeof enlace - 1);
        if (n > 9 && std::strncmp(enlace, "socket:[", 8) == 0 && enlace[n - 1] == ']')
          inodos.emplace_back(enlace + 8, size_t(n) - 9);
      }
      closedir(d);
    }
  }
  if (inodos.empty()) return;
  gchar* tabla = nullptr;
  if (!g_file_get_contents("/proc/self/net/unix", &tabla, nullptr, nullptr)) return;
  gchar** filas = g_strsplit(tabla, "\n", -1);
  g_free(tabla);
  // Num RefCount Protocol Flags Type St Inode Path: the path, which may hold
  // spaces, is the rest of the line.
  for (gchar** f = filas; *f; ++f) {
    char inodo[32] = {};
    int resto = 0;
    if (std::sscanf(*f, "%*s %*s %*s %*s %*s %*s %31s %n", inodo, &resto) != 1 || resto <= 0)
      continue;
    const std::string ruta = *f + resto;
    const size_t barra = ruta.rfind('/');
    if (barra == std::string::npos) continue;
    const std::string socket = ruta.substr(barra + 1);
    const std::string carpeta = ruta.substr(0, barra);
    const bool de_los_proxies =
        carpeta.size() > std::strlen(carpeta_proxies) &&
        carpeta.compare(carpeta.size() - std::strlen(carpeta_proxies) - 1, std::string::npos,
                        std::string("/") + carpeta_proxies) == 0;
    bool propio = false, anotado = false;
    for (const std::string& i : inodos) propio = propio || i == inodo;
    for (const std::string& a : p.sockets) anotado = anotado || a == socket;
    if (!propio || anotado || !de_los_proxies || !es_socket_de_proxy(socket)) continue;
    p.sockets.push_back(socket);
    if (p.marca) escribir(p.marca.fd(), socket + "\n");
  }
  g_strfreev(filas);
}

std::vector<procesos::proceso> restos_sandbox::sandboxes_propios() {
  std::vector<procesos::proceso> primeros;
  const descriptor ejecucion = carpeta_de_ejecucion();
  const descriptor base = ejecucion ? subcarpeta(ejecucion.fd(), carpeta_sandbox) : descriptor();
  if (!base) return primeros;
  const std::string prefijo = "webkit-" + std::to_string(getpid()) + "-";
  for (const std::string& n : nombres_en(base.fd())) {
    if (n.compare(0, prefijo.size(), prefijo) != 0) continue;
    const descriptor c = subcarpeta(base.fd(), n.c_str());
    const info_de_sandbox info = c ? leer_info(c.fd()) : info_de_sandbox();
    if (info.primero && en_espacio(info.primero, info.espacio)) primeros.push_back({info.primero});
  }
  return primeros;
}

restos_sandbox::~restos_sandbox() {
  marca_propia& p = esta_ejecucion();
  const std::lock_guard<std::mutex> cerrojo(p.m);
  const descriptor ejecucion = carpeta_de_ejecucion();
  if (!ejecucion) return;
  quitar_carpetas_de(ejecucion.fd(), getpid(), true);
  for (const std::string& s : p.sockets) quitar_socket(ejecucion.fd(), s);
  const std::string nombre = std::to_string(getpid());
  struct stat suya, st;
  if (p.marca) {
    if (fstat(p.marca.fd(), &suya) == 0 &&
        fstatat(p.marcas.fd(), nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        mismo_archivo(suya, st))
      unlinkat(p.marcas.fd(), nombre.c_str(), 0);
  } else if (const descriptor marcas = subcarpeta(ejecucion.fd(), carpeta_marcas)) {
    // A run started again keeps its PID and made no mark of its own: the
    // one the run made before it started again goes with what it names.
    quitar_restos_de(ejecucion.fd(), marcas.fd(), nombre.c_str(), getpid(), espacio_de_pids(),
                     true);
  }
  p.marca = descriptor();
  p.marcas = descriptor();
  p.sockets.clear();
  p.anotada = false;
  // Gone too where they hold nothing else (fails quietly otherwise).
  unlinkat(ejecucion.fd(), carpeta_marcas, AT_REMOVEDIR);
  unlinkat(ejecucion.fd(), carpeta_sandbox, AT_REMOVEDIR);
}

}  // namespace bolmira::web
