// Starts a program and reports, on CLOCK_MONOTONIC, when it was exec'd, when
// a top-level window of the given name was mapped and when its contents were
// first painted: the first damage (X Damage) after which a grid of sample
// pixels differs from what the window showed when it was mapped. Usage: observador NAME PROGRAM
// [ARGS...]. Prints "pid P", "exec T", "mapa T", "pintura T" (seconds) and then waits for the
// program to end.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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

// A 16 x 16 grid of the window's pixels.
std::string muestra(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.width <= 0 || a.height <= 0) return {};
  XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!img) return {};
  std::string m;
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j) {
      const unsigned long p =
          XGetPixel(img, (2 * j + 1) * a.width / 32, (2 * i + 1) * a.height / 32);
      m.append(reinterpret_cast<const char*>(&p), sizeof p);
    }
  XDestroyImage(img);
  return m;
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
  Damage danio = 0;
  std::string al_mapear;
  bool pintada = false;
  while (!pintada) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapNotify && !ventana && nombre_de(d, e.xmap.window) == argv[1]) {
      ventana = e.xmap.window;
      std::printf("mapa %.6f\n", ahora());
      std::fflush(stdout);
      al_mapear = muestra(d, ventana);
      danio = XDamageCreate(d, ventana, XDamageReportNonEmpty);
      XSync(d, False);
    } else if (e.type == evento_damage + XDamageNotify) {
      XDamageSubtract(d, danio, 0, 0);
      if (muestra(d, ventana) != al_mapear) {
        std::printf("pintura %.6f\n", ahora());
        std::fflush(stdout);
        pintada = true;
      }
    }
  }
  XCloseDisplay(d);
  int estado = 0;
  waitpid(hijo, &estado, 0);
  return 0;
}
