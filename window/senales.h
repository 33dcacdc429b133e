// The signals that ask the program to end from outside (kill, Ctrl+C in its
// terminal, the terminal closed), read in the window's main loop.
#pragma once

namespace bolmira {

// Asked to end from outside (window/senales_de_fin.h), the program closes
// its window as the user would, so that everything it started ends and its
// leftovers go. Set up once per process; where the program keeps them
// blocked, those that came before are taken too.
void cerrar_con_senales();

}  // namespace bolmira
