// The controls of the main window, by name, and the fixed layout they are
// built from: place and size in twips (1/1440 inch, 15 to a pixel at 96 dpi).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <string_view>

namespace bolmira {

enum class control {
  titulo,
  Image2,
  Image1,
  Label2,
  div,
  Label3,
  categoria,
  Label16,
  Cidioma,
  Label6,
  Label11,
  Label12,
  Label1,
  minpf,
  maxpf,
  resultadopag,
  Label7,
  Label10,
  Label14,
  Label4,
  minsal,
  maxsal,
  resultadosal,
  Label8,
  Label9,
  Label13,
  Label5,
  mindur,
  maxdur,
  resultadodur,
  calcular,
  Label15,
  WebBrowser1,
};

enum class tipo { etiqueta, zona, imagen, combo, caja, boton, navegador };

// How a control looks; each names one font and one pair of colours.
enum class aspecto {
  titular,    // "Comic Sans MS" 15.75 bold underlined, dark green on green
  rotulo,     // "Comic Sans MS" 9.75 bold, dark green on green, left
  cabecera,   // as rotulo, centred
  caja,       // "MS Sans Serif" 8.25, window text on window colour
  resultado,  // "MS Sans Serif" 8.25, button text on button face, bordered
  leyenda,    // "MS Sans Serif" 8.25 bold, button text on green
  creditos,   // as leyenda, centred
  idioma,     // "MS Sans Serif" 8.25 bold, system colours
  boton,      // "MS Sans Serif" 8.25
  ninguno,
};

struct elemento {
  control nombre;
  std::string_view id;  // the control's name, for tests and accessibility
  tipo clase;
  int izquierda, arriba, ancho, alto;  // twips
  aspecto look;
  std::string_view texto;  // caption or text at start
};

// Twips to pixels at the resolution the window's fonts are drawn at, in
// dots per inch (96: 15 twips a pixel). Edges are rounded, not sizes, so
// that controls side by side stay side by side.
struct rectangulo {
  int x, y, ancho, alto;
};
inline int a_pixeles(int twips, double ppp) {
  return static_cast<int>(std::lround(twips * ppp / 1440.0));
}
inline rectangulo en_pixeles(int izquierda, int arriba, int ancho, int alto, double ppp) {
  const int x = a_pixeles(izquierda, ppp), y = a_pixeles(arriba, ppp);
  return {x, y, a_pixeles(izquierda + ancho, ppp) - x, a_pixeles(arriba + alto, ppp) - y};
}

// In creation order: a later control is drawn over an earlier one where they
// overlap (Cidioma over Label16, categoria over Label3).
// clang-format off
inline constexpr std::array<elemento, 33> disposicion{{
    {control::titulo, "titulo", tipo::etiqueta, 3360, 240, 4575, 615, aspecto::titular, "Bolmira"},
    {control::Image2, "Image2", tipo::zona, 0, 0, 2535, 1095, aspecto::ninguno, ""},
    {control::Image1, "Image1", tipo::imagen, 8160, 0, 2100, 2175, aspecto::ninguno, ""},
    {control::Label2, "Label2", tipo::etiqueta, 120, 1920, 2775, 255, aspecto::rotulo, "División de tu equipo >>>"},
    {control::div, "div", tipo::combo, 5040, 1800, 1575, 315, aspecto::caja, ""},
    {control::Label3, "Label3", tipo::etiqueta, 120, 2640, 4935, 375, aspecto::rotulo, "Categoría del entrenador a contratar >>>"},
    {control::categoria, "categoria", tipo::combo, 5040, 2640, 1575, 315, aspecto::caja, ""},
    {control::Label16, "Label16", tipo::etiqueta, 8400, 2280, 1935, 375, aspecto::leyenda, "Language"},
    {control::Cidioma, "Cidioma", tipo::combo, 8400, 2520, 1935, 315, aspecto::idioma, "Cambiar el Idioma"},
    {control::Label6, "Label6", tipo::etiqueta, 4320, 4440, 1095, 255, aspecto::cabecera, "Mínimo"},
    {control::Label11, "Label11", tipo::etiqueta, 6480, 4440, 1095, 255, aspecto::cabecera, "Máximo"},
    {control::Label12, "Label12", tipo::etiqueta, 8640, 4440, 1095, 255, aspecto::cabecera, "Ofrecer"},
    {control::Label1, "Label1", tipo::etiqueta, 120, 4800, 2175, 255, aspecto::rotulo, "Pago al Firmar >>>"},
    {control::minpf, "minpf", tipo::caja, 4200, 4800, 1335, 375, aspecto::caja, ""},
    {control::maxpf, "maxpf", tipo::caja, 6360, 4800, 1335, 375, aspecto::caja, ""},
    {control::resultadopag, "resultadopag", tipo::etiqueta, 8520, 4800, 1455, 375, aspecto::resultado, ""},
    {control::Label7, "Label7", tipo::etiqueta, 4320, 5400, 1095, 255, aspecto::cabecera, "Mínimo"},
    {control::Label10, "Label10", tipo::etiqueta, 6480, 5400, 1095, 255, aspecto::cabecera, "Máximo"},
    {control::Label14, "Label14", tipo::etiqueta, 8640, 5400, 1095, 255, aspecto::cabecera, "Ofrecer"},
    {control::Label4, "Label4", tipo::etiqueta, 120, 5760, 2175, 255, aspecto::rotulo, "Salario >>>"},
    {control::minsal, "minsal", tipo::caja, 4200, 5760, 1335, 375, aspecto::caja, ""},
    {control::maxsal, "maxsal", tipo::caja, 6360, 5760, 1335, 375, aspecto::caja, ""},
    {control::resultadosal, "resultadosal", tipo::etiqueta, 8520, 5760, 1455, 375, aspecto::resultado, ""},
    {control::Label8, "Label8", tipo::etiqueta, 4320, 6360, 1095, 255, aspecto::cabecera, "Mínimo"},
    {control::Label9, "Label9", tipo::etiqueta, 6480, 6480, 1095, 255, aspecto::cabecera, "Máximo"},
    {control::Label13, "Label13", tipo::etiqueta, 8640, 6480, 1095, 255, aspecto::cabecera, "Ofrecer"},
    {control::Label5, "Label5", tipo::etiqueta, 120, 6720, 2535, 375, aspecto::rotulo, "Duración del Contrato >>>"},
    {control::mindur, "mindur", tipo::caja, 4200, 6840, 1335, 375, aspecto::caja, ""},
    {control::maxdur, "maxdur", tipo::caja, 6360, 6840, 1335, 375, aspecto::caja, ""},
    {control::resultadodur, "resultadodur", tipo::etiqueta, 8520, 6840, 1455, 375, aspecto::resultado, ""},
    {control::calcular, "calcular", tipo::boton, 5520, 7800, 3495, 735, aspecto::boton, "Calcular"},
    {control::Label15, "Label15", tipo::etiqueta, 2280, 9840, 5895, 255, aspecto::creditos, "Bolmira 1.0 · tabla de ofertas para contratar entrenadores"},
    {control::WebBrowser1, "WebBrowser1", tipo::navegador, 11400, 360, 2655, 9615, aspecto::ninguno, ""},
}};
// clang-format on

// The table lists every control once, in the enum's order (WebBrowser1
// last): a control's number is its place in the table.
constexpr bool en_orden_del_enum() {
  for (std::size_t i = 0; i < disposicion.size(); ++i)
    if (disposicion[i].nombre != static_cast<control>(i)) return false;
  return disposicion.size() == static_cast<std::size_t>(control::WebBrowser1) + 1;
}
static_assert(en_orden_del_enum(), "the layout table must list every control once, in enum order");

// The entry of a control in the layout.
constexpr const elemento& elemento_de(control c) {
  return disposicion[static_cast<std::size_t>(c)];
}

// The window: caption and client area in twips.
inline constexpr std::string_view titulo_ventana = ">>>Bolmira<<<";
inline constexpr int ancho_ventana = 14100, alto_ventana = 10485;

// Tab order, first to last; labels and pictures take no focus.
inline constexpr std::array<control, 11> orden_foco{
    control::categoria, control::div,     control::minpf,      control::maxpf,
    control::minsal,    control::maxsal,  control::mindur,     control::maxdur,
    control::calcular,  control::Cidioma, control::WebBrowser1};

// What a screen reader says for a box, a list or a result: the caption of its
// row and, for the boxes of a column, the caption of the column's header.
struct rotulado {
  control caja;
  control fila;
  control columna;  // the row label itself when there is no column
};
// clang-format off
inline constexpr std::array<rotulado, 12> rotulos_accesibles{{
    {control::div, control::Label2, control::Label2},
    {control::categoria, control::Label3, control::Label3},
    {control::Cidioma, control::Label16, control::Label16},
    {control::minpf, control::Label1, control::Label6},
    {control::maxpf, control::Label1, control::Label11},
    {control::resultadopag, control::Label1, control::Label12},
    {control::minsal, control::Label4, control::Label7},
    {control::maxsal, control::Label4, control::Label10},
    {control::resultadosal, control::Label4, control::Label14},
    {control::mindur, control::Label5, control::Label8},
    {control::maxdur, control::Label5, control::Label9},
    {control::resultadodur, control::Label5, control::Label13},
}};
// clang-format on

// The fixed lists of the two combo boxes that have one at start.
inline constexpr std::array<std::string_view, 3> lista_idiomas{"Español", "English", "Português"};

}  // namespace bolmira
