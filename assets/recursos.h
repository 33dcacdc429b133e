// The pictures built into the program, as the bytes of their files.
#pragma once

#include <cstddef>

namespace bolmira {

struct recurso {
  const unsigned char* datos;
  std::size_t tamano;
};

extern const recurso recurso_logo_gif;        // 169 x 72, the window's background picture
extern const recurso recurso_logo_2x_png;     // the same at twice the size
extern const recurso recurso_retrato_gif;     // 140 x 145, transparent around the figure
extern const recurso recurso_retrato_2x_png;  // the same at twice the size
extern const recurso recurso_icono_png;       // 24 x 24 window icon on green
extern const recurso recurso_icono_48_png;    // the same at 48 x 48
extern const recurso recurso_icono_256_png;   // and at 256 x 256
extern const recurso recurso_cursor_png;      // 32 x 32 pointing hand, fingertip at (12, 1)

}  // namespace bolmira
