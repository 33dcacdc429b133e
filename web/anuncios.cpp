// The two pieces of web content; neither touches the calculation.
#include "web/anuncios.h"

#include "web/direcciones.h"

namespace bolmira {

std::string_view sin_espacios_extremos(std::string_view texto) {
  const size_t inicio = texto.find_first_not_of(' ');
  if (inicio == std::string_view::npos) return {};
  return texto.substr(inicio, texto.find_last_not_of(' ') - inicio + 1);
}

void cargar_anuncios(operaciones& v, std::string_view direccion) {
  v.navegar(control::WebBrowser1, sin_espacios_extremos(direccion));
}

std::string_view direccion_de_anuncios() { return anuncios_url; }

void abrir_editor(operaciones& v) { v.abrir_direccion(editor_url); }

std::string_view nombre_del_editor() {
  std::string_view nombre = editor_url;
  const size_t esquema = nombre.find("://");
  if (esquema != std::string_view::npos) nombre.remove_prefix(esquema + 3);
  return nombre;
}

}  // namespace bolmira
