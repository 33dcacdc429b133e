// The desktop's opener: an address handed to the user's own program for it
// (xdg-open), not waited for.
#pragma once

namespace bolmira::web {

class entorno;

// Starts xdg-open with `direccion` as its only argument (no shell), with the
// user's own environment (env's entorno_del_usuario) and the signals the
// program blocks unblocked; nothing it prints or returns reaches the
// program but a debug line when it fails. The address is not checked here:
// the pane's rules (navegacion.cpp) and the build's check of the publisher's
// address say what reaches it.
void abrir_con_el_escritorio(const entorno& env, const char* direccion);

}  // namespace bolmira::web
