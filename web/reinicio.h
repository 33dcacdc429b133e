// The program's start again, where the web module's load holds the main
// thread up past its time limit (limite_carga.h): what the program was
// started with, kept from its first instant, handed on to the same program
// run again with its pane empty, and that run told apart by a mark no user
// sets by chance.
#pragma once

#include <csignal>

namespace bolmira::web::reinicio {

// At the start of main(), before any thread: keeps the command line, the
// environment, the open descriptors and the signal mask the program was
// started with (`mascara`, as it was before main() blocked its signals; the
// signals ignored are window/senales_de_fin.h's), and reads whether this run
// is a start again. The mark is
// taken away whatever it holds: no process the program starts sees it.
void al_empezar(int argc, char** argv, const sigset_t& mascara);

// Whether this run is a start again after a load that did not end: the
// module is not loaded, the pane stays empty.
bool reiniciada();

// The signal mask the program was started with, for the programs of the
// user's that it starts.
const sigset_t& mascara_de_inicio();

// The same program again, as it was started, marked as a start again. On the
// watch's thread while the main thread is held up: waits for nothing the
// loader holds (no dlopen, no exit()). Where it cannot start again, the
// process ends with a warning.
[[noreturn]] void empezar_de_nuevo();

}  // namespace bolmira::web::reinicio
