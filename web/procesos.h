// The pane's processes as /proc shows them: the program's children, what
// each one is, and what runs under it. A PID may have ended (or, once
// reaped, been reused) by the time it is used: what is read is taken as it
// comes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bolmira::web::procesos {

// A process, as a type of the program's own: a std::vector<int> in the
// program would be exported, as libraries it links use one too.
struct proceso {
  pid_t pid;
};

// What a child of the program is to the pane.
enum class clase {
  otro,            // not the pane's (the desktop's opener, ...)
  red,             // WebKit's network process
  sandbox_web,     // a bubblewrap running a web process
  sandbox_proxy,   // a bubblewrap running a D-Bus proxy
  sandbox_prueba,  // the sandbox trial's bubblewrap
  bus_propio,      // the bubblewrap of the web processes' own bus (bus_propio.h)
  sin_ejecutar,    // a copy of the program not yet replaced by what it starts
};

// The children of `pid`, those of each of its threads.
std::vector<proceso> hijos(pid_t pid);
// Its name as the kernel keeps it (the first 15 bytes), "" once gone.
std::string nombre(pid_t pid);
// Neither gone nor a zombie.
bool vivo(pid_t pid);
// Its parent, 0 once gone.
pid_t padre(pid_t pid);
// What the program's child `pid` is.
clase de(pid_t pid);
// The processes named `llamado` (as nombre() reads) anywhere under `pid`,
// deepest first.
std::vector<proceso> llamados_bajo(pid_t pid, const char* llamado);

}  // namespace bolmira::web::procesos
