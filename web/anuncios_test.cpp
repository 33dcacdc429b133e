// The load step and the logo click over a plain-data window.
#include <gtest/gtest.h>

#include "anuncios.h"
#include "ventana_falsa.h"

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
  cargar_anuncios(v);
  ASSERT_EQ(v.registro.size(), 1u);
  EXPECT_EQ(v.registro[0].rfind("navegar WebBrowser1 http", 0), 0u) << v.registro[0];
  EXPECT_EQ(v.registro[0].find(' ', 20), std::string::npos) << "spaces left round the address";
  abrir_editor(v);
  abrir_editor(v);
  ASSERT_EQ(v.registro.size(), 3u);
  EXPECT_EQ(v.registro[1], v.registro[2]);
  EXPECT_EQ(v.registro[1].rfind("abrir http", 0), 0u);
}

}  // namespace
}  // namespace bolmira
