// The window's client size for the room a screen leaves it inside its
// frame, in pixels: the form's own where it fits, else that room, with a
// scroll bar's width or height added along the side that does not scroll.
#pragma once

namespace bolmira {

struct dimensiones {
  int ancho, alto;
  bool operator==(const dimensiones& o) const { return ancho == o.ancho && alto == o.alto; }
};

// `barra_v`: a vertical scroll bar's width; `barra_h`: a horizontal one's
// height.
inline dimensiones tamano_ventana(dimensiones formulario, dimensiones libre, int barra_v,
                                  int barra_h) {
  // A side that fits only without the other side's scroll bar beside it
  // scrolls too.
  const bool en_x = formulario.ancho > libre.ancho ||
                    (formulario.alto > libre.alto && formulario.ancho + barra_v > libre.ancho);
  const bool en_y =
      formulario.alto > libre.alto || (en_x && formulario.alto + barra_h > libre.alto);
  return {en_x ? libre.ancho : formulario.ancho + (en_y ? barra_v : 0),
          en_y ? libre.alto : formulario.alto + (en_x ? barra_h : 0)};
}

}  // namespace bolmira
