// A look at the signals pending that ask the program to end.
#include "web/fin_pedido.h"

#include "window/senales_de_fin.h"

namespace bolmira::web {

// Those it was started with ignored are pending too, blocked, and never end
// it.
bool fin_pedido() {
  sigset_t pendientes;
  if (sigpending(&pendientes) != 0) return false;
  const sigset_t fin = senales_de_fin::las_que_terminan();
  sigset_t pedidas;
  sigandset(&pedidas, &pendientes, &fin);
  return !sigisemptyset(&pedidas);
}

}  // namespace bolmira::web
