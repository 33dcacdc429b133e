// An entry of the process's environment, found and replaced where it lies:
// how a setting changes once threads that read the environment run.
#pragma once

#include <cstring>

extern char** environ;

namespace bolmira::web {

// The entry "NOMBRE=..." of `nombre`, null where there is none.
inline char* entrada_de(const char* nombre) {
  const size_t largo = std::strlen(nombre);
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, nombre, largo) == 0 && (*e)[largo] == '=') return *e;
  return nullptr;
}

// Puts `nueva` in the place of the entry `antigua`: a pointer written whole,
// where setenv and unsetenv may move and free the array under a thread that
// reads it. Neither string may be freed while a thread may still read it.
// False where `antigua` is no entry.
inline bool cambiar_entrada(const char* antigua, char* nueva) {
  for (char** e = environ; e && *e; ++e)
    if (*e == antigua) {
      __atomic_store_n(e, nueva, __ATOMIC_RELEASE);
      return true;
    }
  return false;
}

}  // namespace bolmira::web
