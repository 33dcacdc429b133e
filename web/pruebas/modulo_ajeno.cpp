// A web module built against another interface than the program's, for the
// tests of the owner's check: its entry answers with the version and size
// it is built with (MODULO_AJENO_VERSION, MODULO_AJENO_TAMANO), and any of
// its calls ends the process at once.
#include <cstdlib>

#include "web/interfaz_web.h"

namespace {

bolmira_web_vista* crear(GtkWidget*, const char*, const char*, const bolmira_web_anfitrion*) {
  std::abort();
}
void navegar(bolmira_web_vista*, const char*) { std::abort(); }
void nombrar(bolmira_web_vista*, const char*) { std::abort(); }
void destruir(bolmira_web_vista*) { std::abort(); }

// One more call at the end, as a later interface would have.
struct interfaz_ajena {
  bolmira_web_interfaz comun;
  void (*otra)(bolmira_web_vista*);
};

constexpr interfaz_ajena interfaz = {
    {MODULO_AJENO_VERSION, MODULO_AJENO_TAMANO, crear, navegar, nombrar, destruir}, destruir};

}  // namespace

extern "C" __attribute__((visibility("default"))) const bolmira_web_interfaz*
bolmira_web_entrada() {
  return &interfaz.comun;
}
