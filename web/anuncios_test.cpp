// The load step and the logo click over a plain-data window.
#include <gtest/gtest.h>

#include "web/anuncios.h"
#include "window/pruebas/ventana_falsa.h"

namespace bolmira {
namespace {

TEST(Anuncios, RecortaSoloEspacios) {
  const std::pair<const char*, const char*> casos[] = {
      {"  http://a/b  ", "http://a/b"},
      {"http://a/b", "http://a/b"},
      {"\thttp://a/b", "\thttp://a/b"},
      {"   ", ""},
      {"", ""},
      {" a b ", "a b"},
  };
  for (auto [entrada, salida] : casos) EXPECT_EQ(sin_espacios_extremos(entrada), salida) << entrada;
}

TEST(Anuncios, CargaUnaVezLaPaginaYElLogoAbreElEditor) {
  ventana_falsa v;
  cargar_anuncios(v, "  http://127.0.0.1:8080/anuncios.html  ");
  ASSERT_EQ(v.registro.size(), 1u);
  EXPECT_EQ(v.registro[0], "navegar WebBrowser1 http://127.0.0.1:8080/anuncios.html");
  abrir_editor(v);
  abrir_editor(v);
  ASSERT_EQ(v.registro.size(), 3u);
  EXPECT_EQ(v.registro[1], v.registro[2]);
  EXPECT_EQ(v.registro[1].rfind("abrir http", 0), 0u);
}

// The program's own address: as configured, an absolute http address.
TEST(Anuncios, LaDireccionDelProgramaEsLaConstruida) {
  EXPECT_EQ(sin_espacios_extremos(direccion_de_anuncios()).rfind("http", 0), 0u);
}

}  // namespace
}  // namespace bolmira
