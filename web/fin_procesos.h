// The pane's processes ended as the program closes: its sandboxes as the
// window goes, before WebKit lets go of them, and at the program's end every
// process of the pane still there, whatever moment the close came at.
#pragma once

namespace bolmira::web::fin_procesos {

// Kills the web processes' and then the D-Bus proxies' sandboxes (each web
// process before its bubblewrap) as the window's box goes, once the window
// is closing (fin_procesos.cpp says why). From here on a process left without
// its parent comes back to the program, for terminar_restantes to find.
void terminar_sandbox();

// Kills those of this run's sandboxes whose bubblewrap has gone (killed):
// they run on without it, left to init. How many there were.
int terminar_huerfanos();

// At the program's end, once its views are gone: kills every process of the
// pane still there (sandboxes, and what runs in them; the network process;
// a child not yet running what it was started for) and waits, briefly, for
// them to go. The desktop's opener and what it started are left alone, and
// the web processes' own bus to its owner, which ends it after these.
void terminar_restantes();

}  // namespace bolmira::web::fin_procesos
