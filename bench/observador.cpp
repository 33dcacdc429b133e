// Starts a program and reports, on CLOCK_MONOTONIC, when it was exec'd, when
// a top-level window of the given name was mapped and when that window was
// first drawn into (X Damage). Usage: observador NAME PROGRAM [ARGS...].
// Prints "pid P", "exec T", "mapa T", "pintura T" (seconds) and then waits
// for the program to end.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

double ahora() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

std::string nombre_de(Display* d, Window w) {
  char* n = nullptr;
  std::string r;
  if (XFetchName(d, w, &n) && n) {
    r = n;
    XFree(n);
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: observador NAME PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  int evento_damage = 0, error_damage = 0;
  if (!XDamageQueryExtension(d, &evento_damage, &error_damage)) return 2;
  const Window raiz = DefaultRootWindow(d);
  XSelectInput(d, raiz, SubstructureNotifyMask);
  XSync(d, False);

  const double t_exec = ahora();
  const pid_t hijo = fork();
  if (hijo == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  std::printf("pid %d\nexec %.6f\n", hijo, t_exec);
  std::fflush(stdout);

  Window ventana = 0;
  bool pintada = false;
  while (!pintada) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapNotify && !ventana && nombre_de(d, e.xmap.window) == argv[1]) {
      ventana = e.xmap.window;
      std::printf("mapa %.6f\n", ahora());
      std::fflush(stdout);
      XDamageCreate(d, ventana, XDamageReportNonEmpty);
      XSync(d, False);
    } else if (e.type == evento_damage + XDamageNotify) {
      std::printf("pintura %.6f\n", ahora());
      std::fflush(stdout);
      pintada = true;
    }
  }
  XCloseDisplay(d);
  int estado = 0;
  waitpid(hijo, &estado, 0);
  return 0;
}
