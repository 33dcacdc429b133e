// Whether the program has been asked to end from outside and has not yet
// taken it: what the start and the web module's load look at between steps.
#pragma once

namespace bolmira::web {

// One of the signals that end it pending (window/senales_de_fin.h): the
// program blocks them from its start (app/main.cpp) and the window reads
// them (window/senales.cpp).
bool fin_pedido();

}  // namespace bolmira::web
