// A look at the signals pending that ask the program to end.
#include "web/fin_pedido.h"

#include <csignal>
#include <initializer_list>

namespace bolmira::web {

bool fin_pedido() {
  sigset_t pendientes;
  if (sigpending(&pendientes) != 0) return false;
  for (int senal : {SIGTERM, SIGINT, SIGHUP})
    if (sigismember(&pendientes, senal) == 1) return true;
  return false;
}

}  // namespace bolmira::web
