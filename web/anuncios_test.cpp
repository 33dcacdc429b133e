// The load step and the logo click over a plain-data window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The program's own step and link: the pane loads the ad address the
// program was built with (spaces round it dropped, as the manual page shows
// it), the logo opens the publisher's, and the link is named by the
// publisher's address without its scheme.
TEST(Anuncios, ElProgramaUsaLasDireccionesConstruidas) {
  ventana_falsa v;
  cargar_anuncios(v, direccion_de_anuncios());
  abrir_editor(v);
  EXPECT_EQ(v.registro, (std::vector<std::string>{"navegar WebBrowser1 " DIRECCION_ANUNCIOS,
                                                  "abrir " DIRECCION_EDITOR}));
  const std::string editor = DIRECCION_EDITOR, nombre(nombre_del_editor());
  EXPECT_EQ(nombre.find("://"), std::string::npos) << nombre;
  EXPECT_TRUE(editor == "http://" + nombre || editor == "https://" + nombre) << nombre;
}

}  // namespace
}  // namespace bolmira
