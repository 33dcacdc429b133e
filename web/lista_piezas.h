// The web module's library list (bolmira-web.piezas, written by the build
// beside the module, tools/piezas_web.sh): read without blocking and told
// true to the module beside it by the module's build ID. Used by the
// module's load (carga_modulo.cpp); no GLib, no WebKit.
#pragma once

#include <string>
#include <vector>

namespace bolmira::web {

// One library of the list: its path, and whether it is bound to its own
// symbols first (deep binding).
struct pieza {
  std::string ruta;
  bool propia = false;
};

struct lista_piezas {
  std::string ruta;           // where it is looked for
  std::vector<pieza> piezas;  // in the order to open them, leaves first
  std::string error;          // why it cannot be trusted; empty if it can

  bool fiable() const { return error.empty(); }
};

// The list beside the module at `modulo` (its name with .piezas for .so).
// Trusted only where it is a regular file, reads as a list and names the
// module's own build ID: a missing list, a special file in its place, one of
// another module or of an earlier build of this one are not.
lista_piezas leer_lista_piezas(const std::string& modulo);

// The GNU build ID of the ELF file at `ruta`, in lower-case hexadecimal;
// empty where it is not an ELF file of this program's kind or has none.
std::string id_de_construccion(const std::string& ruta);

}  // namespace bolmira::web
