// The window's size and place: the desktop's text resolution, and the
// framed window centred on the work area under a window manager, sized for
// the room the frame leaves.
#pragma once

#include <functional>

class wxWindow;

namespace bolmira::nativo {

// The resolution, in dots per inch, GTK draws the window's fonts at: the
// desktop's text size (its Xft/DPI setting, GDK_DPI_SCALE); 96 by default.
double resolucion_de_texto();

// A width and a height in pixels.
struct medida {
  int ancho, alto;
};

// Centres a top-level window as a whole, its window manager's frame
// included, on the work area of its screen (the frame's size is only known
// to the window manager: the window asks it to keep its centre in place).
// `ajustar` gets the room the work area leaves inside the frame and gives
// the window's size there.
void centrar_con_marco(wxWindow* ventana, std::function<medida(medida libre)> ajustar);

}  // namespace bolmira::nativo
