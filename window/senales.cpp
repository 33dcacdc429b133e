// The signals that end the program, turned into a close of its window from
// the main loop: a descriptor (signalfd) where the program keeps them
// blocked, GLib's own signal sources where it does not.
#include "window/senales.h"

#include <glib-unix.h>
#include <wx/app.h>
#include <wx/window.h>

#include <sys/signalfd.h>
#include <unistd.h>

#include "window/senales_de_fin.h"

namespace bolmira {
namespace {

// Closes whichever is the top window then; the window is destroyed once the
// loop is idle: wake it.
void cerrar_la_ventana() {
  if (wxWindow* w = wxTheApp ? wxTheApp->GetTopWindow() : nullptr) w->Close(true);
  wxWakeUpIdle();
}

gboolean al_leer_senales(gint fd, GIOCondition, gpointer) {
  signalfd_siginfo leida;
  while (read(fd, &leida, sizeof leida) == ssize_t(sizeof leida))
    g_debug("asked to end by signal %u (%s): the window closes", leida.ssi_signo,
            g_strsignal(int(leida.ssi_signo)));
  cerrar_la_ventana();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void cerrar_con_senales() {
  // Once per process, however many windows show.
  static bool puestas = false;
  if (puestas) return;
  puestas = true;
  // Those the program was started with ignored stay so (nohup's SIGHUP).
  const sigset_t fin = senales_de_fin::las_que_terminan();
  sigset_t bloqueadas;
  pthread_sigmask(SIG_BLOCK, nullptr, &bloqueadas);
  bool todas_bloqueadas = true;
  for (int senal : senales_de_fin::lista)
    todas_bloqueadas = todas_bloqueadas && sigismember(&bloqueadas, senal) == 1;
  // The program blocks them from its start (app/main.cpp): they are read
  // from a descriptor in the main loop, those that came before included.
  if (todas_bloqueadas) {
    const int fd = signalfd(-1, &fin, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd >= 0) {
      g_unix_fd_add(fd, G_IO_IN, al_leer_senales, nullptr);
      return;
    }
  }
  // Not blocked (a test's window): GLib turns each into an event of the
  // main loop, so that the window closes there, not inside a handler.
  for (int senal : senales_de_fin::lista)
    if (sigismember(&fin, senal) == 1)
      g_unix_signal_add(
          senal,
          [](gpointer) -> gboolean {
            cerrar_la_ventana();
            return G_SOURCE_CONTINUE;
          },
          nullptr);
}

}  // namespace bolmira
