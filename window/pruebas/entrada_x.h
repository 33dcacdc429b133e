// Real keyboard and mouse input for tests, through the X test extension on a
// connection of its own and without pauses: each call returns once the X
// server has taken the input.
#pragma once

#include <wx/gdicmn.h>

#include <string>

namespace bolmira::prueba {

class entrada_x {
 public:
  // Keys by X keysym; printable ASCII characters are their own keysyms.
  static constexpr unsigned long tab = 0xff09, intro = 0xff0d, escape = 0xff1b, arriba = 0xff52,
                                 abajo = 0xff54, suprimir = 0xffff;

  entrada_x();
  ~entrada_x();
  entrada_x(const entrada_x&) = delete;
  entrada_x& operator=(const entrada_x&) = delete;
  bool listo() const { return pantalla_ != nullptr; }

  void tecla(unsigned long keysym, bool mayusculas = false, bool control = false);
  // Printable ASCII, with Shift where the character needs it.
  void texto(const std::string& ascii);
  void clic(wxPoint en_pantalla);

 private:
  void* pantalla_;
};

}  // namespace bolmira::prueba
