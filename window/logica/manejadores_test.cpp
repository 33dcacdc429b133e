// The window's handlers over a plain-data window: what they read, what they
// write and in which order.
#include <gtest/gtest.h>

#include <map>

#include "window/logica/idiomas.h"
#include "window/logica/manejadores.h"
#include "window/pruebas/ventana_falsa.h"

namespace bolmira {
namespace {

using lista_t = std::vector<std::string>;

TEST(ElegirDivision, LlenaLasCategoriasDelGrupo) {
  const struct {
    const char* division;
    lista_t categorias;
  } casos[] = {
      {"Div. 1ª", {"A", "B", "C"}}, {"Div. 4ª", {"A", "B", "C"}}, {"Div. 5ª", {"B", "C", "D"}},
      {"Div. 6ª", {"B", "C", "D"}}, {"Div. 7ª", {"C", "D", "E"}}, {"Div. 9ª", {"C", "D", "E"}},
  };
  for (const auto& c : casos) {
    ventana_falsa v;
    v.texto[control::div] = c.division;
    v.texto[control::categoria] = "B";
    v.lista[control::categoria] = {"X"};
    al_elegir_division(v);
    EXPECT_EQ(v.lista[control::categoria], c.categorias) << c.division;
    EXPECT_EQ(v.texto[control::categoria], "") << c.division;
  }
}

TEST(ElegirDivision, OrdenDeLasOperaciones) {
  ventana_falsa v;
  v.texto[control::div] = "Div. 6ª";
  al_elegir_division(v);
  EXPECT_EQ(v.registro, (lista_t{"vaciar categoria ", "agregar categoria B", "agregar categoria C",
                                 "agregar categoria D"}));
}

TEST(ElegirDivision, TextoSinGrupoNoCambiaNada) {
  for (const char* texto : {"", "Div. 1", "div. 1ª", "Div. 10ª", "Div. 1ª ", "Cambiar"}) {
    ventana_falsa v;
    v.texto[control::div] = texto;
    v.texto[control::categoria] = "A";
    v.lista[control::categoria] = {"A", "B", "C"};
    al_elegir_division(v);
    EXPECT_TRUE(v.registro.empty()) << texto;
    EXPECT_EQ(v.texto[control::categoria], "A");
  }
}

ventana_falsa con_cajas(const char* division, const char* categoria) {
  ventana_falsa v;
  v.texto = {{control::div, division}, {control::categoria, categoria}, {control::minpf, "100"},
             {control::maxpf, "200"},  {control::minsal, "50"},         {control::maxsal, "80"},
             {control::mindur, "2"},   {control::maxdur, "99"}};
  return v;
}

TEST(Calcular, EscribeLosTresResultadosEnOrdenYLosAnuncia) {
  ventana_falsa v = con_cajas("Div. 2ª", "B");
  al_calcular(v);
  EXPECT_EQ(v.registro, (lista_t{"titulo resultadopag 110", "titulo resultadosal 53",
                                 "titulo resultadodur 3", "anunciar 110, 53, 3"}));
}

// The announcement reads the captions on screen, whichever language they are in.
TEST(Calcular, ElAnuncioSigueAlIdioma) {
  const struct {
    const char* idioma;
    const char* anuncio;
  } casos[] = {
      {"", "Ofrecer: Pago al Firmar 110, Salario 53, Duración del Contrato 3"},
      {"English", "Offer: Contract Bonus 110, Salary 53, Contract Length 3"},
      {"Português", "Oferecer: Bônus de contrato 110, Salário 53, Duração do contrato 3"},
  };
  for (const auto& c : casos) {
    ventana_falsa v = con_cajas("Div. 2ª", "B");
    for (const elemento& e : disposicion)
      if (e.clase == tipo::etiqueta) v.texto[e.nombre] = std::string(e.texto);
    v.texto[control::Cidioma] = c.idioma;
    al_elegir_idioma(v);
    v.registro.clear();
    al_calcular(v);
    ASSERT_FALSE(v.registro.empty()) << c.idioma;
    EXPECT_EQ(v.registro.back(), std::string("anunciar ") + c.anuncio);
  }
}

TEST(Calcular, SinReglaDejaLoQueHabia) {
  for (auto [division, categoria] :
       {std::pair{"", ""}, {"Div. 1ª", ""}, {"Div. 1ª", "D"}, {"Div. 1ª", "a"}, {"", "A"}}) {
    ventana_falsa v = con_cajas(division, categoria);
    v.texto[control::resultadopag] = "107";
    al_calcular(v);
    EXPECT_TRUE(v.registro.empty()) << division << "/" << categoria;
    EXPECT_EQ(v.texto[control::resultadopag], "107");
  }
}

TEST(Calcular, LaDuracionMaximaNoCuenta) {
  ventana_falsa a = con_cajas("Div. 3ª", "C"), b = con_cajas("Div. 3ª", "C");
  b.texto[control::maxdur] = "1";
  al_calcular(a);
  al_calcular(b);
  EXPECT_EQ(a.registro, b.registro);
  EXPECT_EQ(a.texto[control::resultadodur], "3");
}

TEST(Idioma, CadaIdiomaEscribeSusQuinceTitulos) {
  const struct {
    const char* idioma;
    const char* label3;
    const char* label6;
    const char* label12;
    const char* boton;
  } casos[] = {
      {"English", "         Class    ----->", "Min", "Offer", "Calculate"},
      {"Español", "Categoría del entrenador a contratar >>>", "Mínimo", "Ofrecer", "Calcular"},
      {"Português", "Classe de treinador que você deseja procurar >>>", "Mínimo", "Oferecer",
       "Calcular"},
  };
  for (const auto& c : casos) {
    ventana_falsa v;
    v.texto[control::Cidioma] = c.idioma;
    v.texto[control::resultadopag] = "110";
    al_elegir_idioma(v);
    EXPECT_EQ(v.registro.size(), 15u) << c.idioma;
    EXPECT_EQ(v.texto[control::Label3], c.label3);
    EXPECT_EQ(v.texto[control::Label6], c.label6);
    EXPECT_EQ(v.texto[control::Label8], c.label6);
    EXPECT_EQ(v.texto[control::Label12], c.label12);
    EXPECT_EQ(v.texto[control::calcular], c.boton);
    EXPECT_EQ(v.texto[control::resultadopag], "110");
    EXPECT_EQ(v.texto.count(control::Label16), 0u);
  }
}

// What each caption reads in English, whatever order they are written in.
TEST(Idioma, CadaTituloEnIngles) {
  ventana_falsa v;
  v.texto[control::Cidioma] = "English";
  al_elegir_idioma(v);
  const std::map<control, std::string> esperado{
      {control::Cidioma, "English"},
      {control::Label1, "Contract Bonus>>>"},
      {control::Label4, "Salary>>>"},
      {control::Label5, "Contract Length>>>"},
      {control::Label6, "Min"},
      {control::Label7, "Min"},
      {control::Label8, "Min"},
      {control::Label9, "Max"},
      {control::Label10, "Max"},
      {control::Label11, "Max"},
      {control::Label12, "Offer"},
      {control::Label13, "Offer"},
      {control::Label14, "Offer"},
      {control::Label3, "         Class    ----->"},
      {control::Label2, "         Series   ----->"},
      {control::calcular, "Calculate"},
  };
  EXPECT_EQ(v.texto, esperado);
}

TEST(Idioma, TextoQueNoEsUnIdiomaNoCambiaNada) {
  for (const char* texto :
       {"Cambiar el Idioma", "english", "Espanol", "English ", "", "Portugués"}) {
    ventana_falsa v;
    v.texto[control::Cidioma] = texto;
    al_elegir_idioma(v);
    EXPECT_TRUE(v.registro.empty()) << texto;
  }
}

TEST(NombreAccesible, SinFlechasNiRelleno) {
  const struct {
    const char* fila;
    const char* columna;
    const char* nombre;
  } casos[] = {
      {"Pago al Firmar >>>", "Mínimo", "Pago al Firmar, Mínimo"},
      {"Contract Bonus>>>", "Max", "Contract Bonus, Max"},
      {"         Class    ----->", "", "Class"},
      {"         Series   ----->", "", "Series"},
      {"Categoría del entrenador a contratar >>>", "", "Categoría del entrenador a contratar"},
      {"Language", "", "Language"},
      {"", "", ""},
      {">>>", "Min", "Min"},
  };
  for (const auto& c : casos) EXPECT_EQ(nombre_accesible(c.fila, c.columna), c.nombre) << c.fila;
}

}  // namespace
}  // namespace bolmira
