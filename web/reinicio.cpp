// The program's start again (reinicio.h): what the start held, the mark that
// tells a start again from a user's environment, and the exec.
#include "web/reinicio.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "web/limite_carga.h"
#include "web/procesos.h"
#include "window/senales_de_fin.h"

extern char** environ;

namespace bolmira::web::reinicio {

namespace {

// The mark a start again leaves for the new image: "DESCRIPTOR:TOKEN", the
// descriptor a sealed memory file of this name holding the token, a secret
// of the run that started again, made for the exec and inherited by it
// alone. A user's variable of the same name (or of any other) names no such
// file: it is taken away, and the pane loads.
constexpr const char* variable_de_reinicio = "BOLMIRA_REINICIO";
constexpr const char* nombre_del_testigo = "bolmira-reinicio";
constexpr int sellos = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
constexpr size_t largo_del_testigo = 32;  // 16 random bytes in hexadecimal

// A descriptor's number, as a type of the program's own: a std::vector<int>
// would be exported, as a library loaded with the program defines it too.
struct descriptor {
  int n;
  bool operator<(descriptor o) const { return n < o.n; }
};

struct inicio {
  std::vector<std::string> argumentos;
  std::vector<std::string> variables;
  std::vector<descriptor> descriptores;  // open at the start: the launcher's, handed on
  sigset_t mascara;
  bool reiniciada = false;
};

// Never destroyed: the watch may start again after main() has returned.
inicio& datos_de_inicio() {
  static auto* d = new inicio;
  return *d;
}

std::vector<descriptor> descriptores_abiertos() {
  std::vector<descriptor> abiertos;
  DIR* carpeta = opendir("/proc/self/fd");
  if (!carpeta) return abiertos;
  const int propio = dirfd(carpeta);
  while (dirent* d = readdir(carpeta)) {
    char* fin = nullptr;
    const long fd = std::strtol(d->d_name, &fin, 10);
    if (fin != d->d_name && *fin == '\0' && fd != propio) abiertos.push_back({int(fd)});
  }
  closedir(carpeta);
  std::sort(abiertos.begin(), abiertos.end());
  return abiertos;
}

// Whether `valor` is the mark of a start again: its descriptor a memory file
// sealed as empezar_de_nuevo() leaves it, holding the token the value
// carries. That descriptor is then closed: it is the last run's.
bool es_reinicio(const std::string& valor) {
  const size_t dos_puntos = valor.find(':');
  if (dos_puntos == std::string::npos || valor.size() - dos_puntos - 1 != largo_del_testigo)
    return false;
  char* fin = nullptr;
  const long fd = std::strtol(valor.c_str(), &fin, 10);
  if (fin != valor.c_str() + dos_puntos || fd <= 2 || fd > INT_MAX) return false;
  struct stat st;
  if (fcntl(int(fd), F_GET_SEALS) != sellos || fstat(int(fd), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size != off_t(largo_del_testigo))
    return false;
  char leido[largo_del_testigo];
  if (pread(int(fd), leido, sizeof leido, 0) != ssize_t(sizeof leido) ||
      std::memcmp(leido, valor.data() + dos_puntos + 1, sizeof leido) != 0)
    return false;
  close(int(fd));
  return true;
}

std::string testigo_nuevo() {
  unsigned char azar[largo_del_testigo / 2];
  if (getrandom(azar, sizeof azar, GRND_NONBLOCK) != ssize_t(sizeof azar)) {
    // Only the sealed file is left to tell it then: still no user's value.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    const unsigned long long v = (unsigned long long)t.tv_sec << 30 ^ t.tv_nsec ^ getpid();
    std::memcpy(azar, &v, sizeof v);
    std::memset(azar + sizeof v, 0, sizeof azar - sizeof v);
  }
  static const char cifras[] = "0123456789abcdef";
  std::string t;
  for (unsigned char b : azar) {
    t += cifras[b >> 4];
    t += cifras[b & 0xf];
  }
  return t;
}

// The mark for the new image, its descriptor left open across the exec: a
// memory file holding `testigo`, sealed. -1 if it cannot be made.
int hacer_testigo(const std::string& testigo) {
  const int fd = memfd_create(nombre_del_testigo, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  if (write(fd, testigo.data(), testigo.size()) != ssize_t(testigo.size()) ||
      fcntl(fd, F_ADD_SEALS, sellos) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Every descriptor the run opened is closed by the exec; those the program
// was started with are handed on as they came.
void cerrar_al_ejecutar(const std::vector<descriptor>& heredados) {
  for (const descriptor d : descriptores_abiertos()) {
    const int fd = d.n;
    if (fd <= 2 || std::binary_search(heredados.begin(), heredados.end(), d)) continue;
    const int banderas = fcntl(fd, F_GETFD);
    if (banderas >= 0 && !(banderas & FD_CLOEXEC)) fcntl(fd, F_SETFD, banderas | FD_CLOEXEC);
  }
}

// A child outlives an exec as the new image's child, which knows nothing of
// it: each one still there (the sandbox trial, should it be running) is
// ended and reaped first.
void terminar_hijos() {
  for (const procesos::proceso hijo : procesos::hijos(getpid())) kill(hijo.pid, SIGKILL);
  while (waitpid(-1, nullptr, __WALL) > 0) {
  }
}

}  // namespace

void al_empezar(int argc, char** argv, const sigset_t& mascara) {
  inicio& d = datos_de_inicio();
  d.argumentos.assign(argv, argv + argc);
  if (const char* marca = g_getenv(variable_de_reinicio)) {
    const std::string valor = marca;
    g_unsetenv(variable_de_reinicio);
    d.reiniciada = es_reinicio(valor);
    if (!d.reiniciada)
      g_debug("%s in the environment is no start again of this program's: left out",
              variable_de_reinicio);
  }
  for (char** v = environ; v && *v; ++v) d.variables.emplace_back(*v);
  d.descriptores = descriptores_abiertos();
  d.mascara = mascara;
  if (d.reiniciada)
    g_debug(
        "started again after the web module's load did not end within %d s: "
        "the pane stays empty for this run",
        limite_carga::segundos_de_limite);
}

bool reiniciada() { return datos_de_inicio().reiniciada; }

const sigset_t& mascara_de_inicio() { return datos_de_inicio().mascara; }

[[noreturn]] void empezar_de_nuevo() {
  const inicio& d = datos_de_inicio();
  const std::string testigo = testigo_nuevo();
  const int marca_fd = hacer_testigo(testigo);
  if (marca_fd < 0) {
    // Unmarked, the new run would load the module again, and hang again.
    g_warning("the program cannot start again: no mark for it: %s", std::strerror(errno));
    std::fflush(nullptr);
    _exit(EXIT_FAILURE);
  }
  std::vector<char*> argv;
  for (const auto& a : d.argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string marca =
      std::string(variable_de_reinicio) + "=" + std::to_string(marca_fd) + ":" + testigo;
  std::vector<char*> envp;
  for (const auto& v : d.variables) envp.push_back(const_cast<char*>(v.c_str()));
  envp.push_back(const_cast<char*>(marca.c_str()));
  envp.push_back(nullptr);

  cerrar_al_ejecutar(d.descriptores);
  terminar_hijos();
  // What exec keeps of the signals: this thread's mask and which are
  // ignored (a handler becomes the default), as they were at the start.
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction accion {};
    if (sigaction(s, nullptr, &accion) != 0) continue;
    const bool ignorada = accion.sa_handler == SIG_IGN;
    if (ignorada != senales_de_fin::ignorada_al_empezar(s)) signal(s, ignorada ? SIG_DFL : SIG_IGN);
  }
  pthread_sigmask(SIG_SETMASK, &d.mascara, nullptr);
  // The one descriptor of this run's that the new image gets: the mark's.
  fcntl(marca_fd, F_SETFD, 0);
  std::fflush(nullptr);
  // By its path, which names the process as before (by /proc/self/exe it
  // would be named "exe"); that path gone, by the running image.
  char ruta[4096] = {};
  const ssize_t largo = readlink("/proc/self/exe", ruta, sizeof ruta - 1);
  if (largo > 0 && access(ruta, X_OK) == 0) execve(ruta, argv.data(), envp.data());
  execve("/proc/self/exe", argv.data(), envp.data());
  g_warning("the program cannot start again: %s", std::strerror(errno));
  _exit(EXIT_FAILURE);
}

}  // namespace bolmira::web::reinicio
