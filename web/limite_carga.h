// A time limit on the web module's load. A library whose constructor never
// returns would hold the dynamic loader's lock for the rest of the run: the
// load then never ends, the thread that runs it can never be joined, and the
// program's end (exit() takes that lock) would hang. Past the limit the pane
// stays empty and the program's end skips what would wait for the lock;
// where the main thread itself is held up behind the load (GTK opens the
// program as a module for some of the window's controls, or the module is
// opened on the main thread), the program starts again with the pane empty
// for that run (reinicio.h).
#pragma once

#include <functional>

namespace bolmira::web::limite_carga {

// How long the load may take: far longer than it ever takes, on a loaded
// machine and under the sanitizers too.
inline constexpr int segundos_de_limite = 10;

// Starts the watch over a part of the load starting now (the loading
// thread's, then the main thread's open where there is one), each with a
// limit of its own. Past the limit, on the main thread, `al_abandonar` runs
// (the pane stays empty); if the main thread does not answer, the program
// starts again. Nothing once the load is given up.
void vigilar(std::function<void()> al_abandonar);

// Said as the part watched ends, whatever its end.
void terminada();

// On the main thread as the program closes: waits a short while for the load
// to end (it stops after its current library). True if it ended and its
// thread may be joined; otherwise the load is given up.
bool esperar_al_cerrar();

// The program's end, once its own cleanup is done: a load given up still
// holds the loader's lock, which exit() would wait for, so then the process
// ends at once with `estado`. Otherwise it returns.
void terminar_si_abandonada(int estado);

}  // namespace bolmira::web::limite_carga
