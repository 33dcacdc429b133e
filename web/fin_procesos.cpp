// The pane's processes ended at the close (fin_procesos.h).
#include "web/fin_procesos.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <glib.h>
#include <algorithm>
#include <csignal>

#include "web/procesos.h"
#include "web/restos_sandbox.h"

namespace bolmira::web::fin_procesos {

namespace {

using procesos::clase;
using procesos::proceso;

bool de_sandbox(clase c) {
  return c == clase::sandbox_web || c == clase::sandbox_proxy || c == clase::sandbox_prueba;
}

// Kills a sandbox, the web processes in it first.
void matar_sandbox(pid_t sandbox) {
  // The kernel keeps a process's first 15 bytes of its name.
  for (const proceso web : procesos::llamados_bajo(sandbox, "WebKitWebProces"))
    kill(web.pid, SIGKILL);
  kill(sandbox, SIGKILL);
}

// Waits for `pids` to have ended, at most a short while: a process killed
// goes within milliseconds, and the close must not wait on one that does not.
void esperar_fin(const std::vector<proceso>& matados, int ms = 500) {
  const gint64 limite = g_get_monotonic_time() + ms * G_TIME_SPAN_MILLISECOND;
  for (const proceso p : matados)
    while (procesos::vivo(p.pid) && g_get_monotonic_time() < limite) g_usleep(1000);
}

}  // namespace

// Left to end as WebKit lets go of them, a web process or D-Bus proxy still
// starting as the program closes prints an error on its standard error; so
// their sandboxes are killed first, whole: in each the web process before
// its bubblewrap, which would leave it a moment to see the network process
// go, and the web processes' sandboxes waited for before the D-Bus proxies'
// go, whose end a web process still starting would report. A bubblewrap
// killed leaves its sandbox running without a parent: the program takes such
// processes in from here on (a subreaper), for terminar_restantes. The web
// processes' own bus is its owner's to end, last (bus_propio.h).
void terminar_sandbox() {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::vector<proceso> primeros;
  for (const proceso hijo : procesos::hijos(getpid()))
    if (procesos::de(hijo.pid) == clase::sandbox_web) {
      for (const proceso primero : procesos::hijos(hijo.pid)) {
        kill(primero.pid, SIGKILL);
        primeros.push_back(primero);
      }
      matar_sandbox(hijo.pid);
    }
  esperar_fin(primeros);
  for (const proceso hijo : procesos::hijos(getpid()))
    if (procesos::de(hijo.pid) == clase::sandbox_proxy) matar_sandbox(hijo.pid);
}

// A sandbox's bubblewrap killed, its --die-with-parent does not take the
// sandbox with it: the sandbox's first process (which bubblewrap made in a
// PID namespace of its own) goes on, a child of init's (or of the program's,
// which takes orphans in once it is closing), and with it whatever runs in
// it. Killed, the whole namespace goes.
int terminar_huerfanos() {
  int matados = 0;
  const std::vector<proceso> hijos = procesos::hijos(getpid());
  for (const proceso primero : restos_sandbox::sandboxes_propios()) {
    const pid_t padre = procesos::padre(primero.pid);
    if (std::any_of(hijos.begin(), hijos.end(), [padre](proceso h) { return h.pid == padre; }))
      continue;
    kill(primero.pid, SIGKILL);
    ++matados;
  }
  return matados;
}

// A sandbox killed as it starts, or one started after the window's box went,
// would otherwise outlive the program: bubblewrap binds itself to the
// program only once its sandbox is made. Each round kills what is there and
// waits for it, so that what it leaves without a parent is found by the
// next; the network process goes last, once no web process can see it go.
void terminar_restantes() {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  terminar_huerfanos();
  for (int ronda = 0; ronda < 8; ++ronda) {
    std::vector<proceso> matados;
    for (const proceso hijo : procesos::hijos(getpid())) {
      if (!procesos::vivo(hijo.pid)) continue;
      const clase c = procesos::de(hijo.pid);
      if (de_sandbox(c)) {
        matar_sandbox(hijo.pid);
        matados.push_back(hijo);
      } else if (c == clase::sin_ejecutar) {
        kill(hijo.pid, SIGKILL);
        matados.push_back(hijo);
      }
    }
    if (matados.empty()) break;
    esperar_fin(matados);
  }
  std::vector<proceso> redes;
  for (const proceso hijo : procesos::hijos(getpid()))
    if (procesos::vivo(hijo.pid) && procesos::de(hijo.pid) == clase::red) {
      kill(hijo.pid, SIGKILL);
      redes.push_back(hijo);
    }
  esperar_fin(redes);
  // A sandbox's folder goes only once the sandbox has ended: on a loaded
  // machine one killed above may still be going, so the run's own are waited
  // for longer here, as only a process stuck in the kernel would take.
  const std::vector<proceso> quedan = restos_sandbox::sandboxes_propios();
  for (const proceso p : quedan) kill(p.pid, SIGKILL);
  esperar_fin(quedan, 5000);
}

}  // namespace bolmira::web::fin_procesos
