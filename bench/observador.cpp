// Starts a program and reports, on CLOCK_MONOTONIC, when it was exec'd, when
// a top-level window of the given name was mapped, when its contents were
// first painted (the first damage, X Damage, after which a grid of sample
// pixels differs from what the window showed when it was mapped) and when
// the advertising pane's rectangle first changed after that (the page's
// first paint). Usage: observador NAME X,Y,W,H PROGRAM [ARGS...]. Prints
// "pid P", "exec T", "mapa T", "pintura T", "anuncio T" (seconds) and ends
// with the window.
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

struct zona {
  int x = 0, y = 0, ancho = 0, alto = 0;  // ancho 0: the whole window
};

// A 16 x 16 grid of the pixels of a rectangle of the window.
std::string muestra(Display* d, Window w, zona z = {}) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.width <= 0 || a.height <= 0) return {};
  if (z.ancho == 0) z = {0, 0, a.width, a.height};
  if (z.x + z.ancho > a.width || z.y + z.alto > a.height) return {};
  XImage* img = XGetImage(d, w, z.x, z.y, z.ancho, z.alto, AllPlanes, ZPixmap);
  if (!img) return {};
  std::string m;
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j) {
      const unsigned long p = XGetPixel(img, (2 * j + 1) * z.ancho / 32, (2 * i + 1) * z.alto / 32);
      m.append(reinterpret_cast<const char*>(&p), sizeof p);
    }
  XDestroyImage(img);
  return m;
}

// Ignores the errors of a window that went while it was read.
int sin_errores(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  zona panel;
  if (argc < 4 ||
      std::sscanf(argv[2], "%d,%d,%d,%d", &panel.x, &panel.y, &panel.ancho, &panel.alto) != 4) {
    std::fprintf(stderr, "usage: observador NAME X,Y,W,H PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  XSetErrorHandler(sin_errores);
  int evento_damage = 0, error_damage = 0;
  if (!XDamageQueryExtension(d, &evento_damage, &error_damage)) return 2;
  const Window raiz = DefaultRootWindow(d);
  XSelectInput(d, raiz, SubstructureNotifyMask);
  XSync(d, False);

  const double t_exec = ahora();
  const pid_t hijo = fork();
  if (hijo == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  std::printf("pid %d\nexec %.6f\n", hijo, t_exec);
  std::fflush(stdout);

  Window ventana = 0;
  Damage danio = 0;
  std::string al_mapear, panel_pintado;
  bool pintada = false, anuncio = false;
  while (!anuncio) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapNotify && !ventana && nombre_de(d, e.xmap.window) == argv[1]) {
      ventana = e.xmap.window;
      std::printf("mapa %.6f\n", ahora());
      std::fflush(stdout);
      al_mapear = muestra(d, ventana);
      danio = XDamageCreate(d, ventana, XDamageReportNonEmpty);
      XSync(d, False);
    } else if (e.type == DestroyNotify && ventana && e.xdestroywindow.window == ventana) {
      break;
    } else if (e.type == evento_damage + XDamageNotify) {
      XDamageSubtract(d, danio, 0, 0);
      if (!pintada && muestra(d, ventana) != al_mapear) {
        std::printf("pintura %.6f\n", ahora());
        std::fflush(stdout);
        pintada = true;
        panel_pintado = muestra(d, ventana, panel);
      } else if (pintada && muestra(d, ventana, panel) != panel_pintado) {
        std::printf("anuncio %.6f\n", ahora());
        std::fflush(stdout);
        anuncio = true;
      }
    }
  }
  XCloseDisplay(d);
  int estado = 0;
  waitpid(hijo, &estado, 0);
  return 0;
}
