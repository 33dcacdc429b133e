// The real main window: layout, start state, focus order, the theme's
// contrast, and the division, Calculate and language handlers driven by real
// mouse and keyboard input.
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "calc/tarifas.h"
#include "window/logica/idiomas.h"
#include "window/pruebas/prueba_ventana.h"
#include "window/pruebas/sondas.h"

namespace bolmira::prueba {
namespace {

using lista_t = std::vector<std::string>;

// The desktop's text size the test runs at: GDK_DPI_SCALE over 96 dpi.
double escala_de_texto() {
  const char* e = std::getenv("GDK_DPI_SCALE");
  return e ? std::atof(e) : 1.0;
}

wxRect de_twips(const elemento& e) {
  const rectangulo r = en_pixeles(e.izquierda, e.arriba, e.ancho, e.alto, 96 * escala_de_texto());
  return {r.x, r.y, r.ancho, r.alto};
}

using Disposicion = VentanaReal;

TEST_F(Disposicion, CadaControlEnSuLugarYTamano) {
  EXPECT_DOUBLE_EQ(v->resolucion(), 96 * escala_de_texto());
  for (const elemento& e : disposicion) {
    SCOPED_TRACE(std::string(e.id));
    EXPECT_EQ(w(e.nombre)->GetRect(), de_twips(e));
    // What GTK really allocated, not only what was asked for.
    EXPECT_EQ(sondas::rectangulo_real(w(e.nombre)), de_twips(e));
  }
  // The client area in pixels at each text size the tests run at.
  const std::map<double, wxSize> cliente{
      {1.0, {940, 699}}, {1.25, {1175, 874}}, {1.5, {1410, 1049}}};
  ASSERT_EQ(cliente.count(escala_de_texto()), 1u);
  EXPECT_EQ(v->GetClientSize(), cliente.at(escala_de_texto()));
}

// Every caption whole inside its control, in each of the three languages,
// at the desktop's text size.
TEST_F(Disposicion, CadaTituloCabeEnSuControl) {
  for (int idioma = 0; idioma < 3; ++idioma) {
    if (idioma > 0) elegir_con_raton(control::Cidioma, idioma);
    for (const elemento& e : disposicion) {
      const bool con_titulo =
          e.clase == tipo::etiqueta || e.clase == tipo::boton || e.clase == tipo::combo;
      if (!con_titulo || texto(e.nombre).empty()) continue;
      EXPECT_EQ(sondas::texto_fuera(w(e.nombre)), "")
          << e.id << " \"" << texto(e.nombre) << "\" in " << lista_idiomas[idioma];
    }
  }
}

// Only the pairs the layout means to overlap do: the language box over its
// legend, the class box over the edge of its caption.
TEST_F(Disposicion, SoloSeSolapanLosPrevistos) {
  auto previsto = [](control a, control b) {
    auto par = [&](control x, control y) { return (a == x && b == y) || (a == y && b == x); };
    return par(control::Cidioma, control::Label16) || par(control::categoria, control::Label3);
  };
  for (const elemento& a : disposicion)
    for (const elemento& b : disposicion) {
      if (&a >= &b) continue;
      const bool solapan =
          sondas::rectangulo_real(w(a.nombre)).Intersects(sondas::rectangulo_real(w(b.nombre)));
      EXPECT_EQ(solapan, previsto(a.nombre, b.nombre)) << a.id << " / " << b.id;
    }
}

// With GDK_SCALE=2 the whole layout doubles and the pictures come from their
// doubled renderings.
TEST_F(Disposicion, EscalaDeLaPantalla) {
  const char* escala = std::getenv("GDK_SCALE");
  const double esperada = escala ? std::atof(escala) : 1.0;
  EXPECT_EQ(v->GetContentScaleFactor(), esperada);
  auto* retrato = static_cast<wxStaticBitmap*>(w(control::Image1));
  EXPECT_EQ(retrato->GetBitmap().GetScaleFactor(), esperada);
  // And with the text size: the portrait fills its area.
  const wxSize area = de_twips(elemento_de(control::Image1)).GetSize();
  EXPECT_EQ(retrato->GetBitmap().GetSize(), area * esperada);
}

TEST_F(Disposicion, VentanaCentradaSinMaximizar) {
  EXPECT_EQ(v->GetTitle().utf8_string(), ">>>Bolmira<<<");
  EXPECT_FALSE(v->HasFlag(wxMAXIMIZE_BOX));
  EXPECT_TRUE(v->HasFlag(wxMINIMIZE_BOX));
  EXPECT_TRUE(v->HasFlag(wxCLOSE_BOX));
  EXPECT_TRUE(v->HasFlag(wxRESIZE_BORDER));
  // The frame as a whole, where a window manager draws one (it is moved
  // there once the window is framed).
  const wxRect pantalla = wxGetClientDisplayRect();
  auto desvio = [&] {
    const wxRect r = sondas::rectangulo_con_marco(v);
    return std::max(std::abs((r.x + r.width / 2) - (pantalla.x + pantalla.width / 2)),
                    std::abs((r.y + r.height / 2) - (pantalla.y + pantalla.height / 2)));
  };
  esperar([&] { return desvio() <= 2; });
  EXPECT_LE(desvio(), 2) << "the window with its frame is not centred";
}

// The window manager gets the icon in each size it may draw.
TEST_F(Disposicion, IconosParaElGestor) {
  std::vector<int> lados;
  const wxIconBundle iconos = v->GetIcons();
  for (size_t i = 0; i < iconos.GetIconCount(); ++i) {
    const wxIcon icono = iconos.GetIconByIndex(i);
    EXPECT_EQ(icono.GetWidth(), icono.GetHeight());
    lados.push_back(icono.GetWidth());
  }
  EXPECT_EQ(lados, (std::vector<int>{24, 48, 256}));
}

TEST_F(Disposicion, EstadoDeInicio) {
  for (const elemento& e : disposicion) {
    if (e.clase == tipo::etiqueta || e.clase == tipo::boton || e.clase == tipo::caja ||
        e.clase == tipo::combo) {
      EXPECT_EQ(texto(e.nombre), e.texto) << e.id;
    }
  }
  for (control c : {control::resultadopag, control::resultadosal, control::resultadodur})
    EXPECT_EQ(texto(c), "");
  EXPECT_EQ(texto(control::Cidioma), "Cambiar el Idioma");
  EXPECT_EQ(lista(control::Cidioma), (lista_t{"Español", "English", "Português"}));
  EXPECT_EQ(lista(control::div), (lista_t{"Div. 1ª", "Div. 2ª", "Div. 3ª", "Div. 4ª", "Div. 5ª",
                                          "Div. 6ª", "Div. 7ª", "Div. 8ª", "Div. 9ª"}));
  EXPECT_TRUE(lista(control::categoria).empty());
  EXPECT_EQ(texto(control::div), "");
  EXPECT_EQ(texto(control::categoria), "");
  EXPECT_EQ(foco(), "categoria");
}

TEST_F(Disposicion, TabRecorreElOrdenYVuelve) {
  lista_t visto{foco()};
  for (int i = 0; i < 11; ++i) {
    tecla(WXK_TAB);
    visto.push_back(foco());
  }
  const lista_t esperado{"categoria", "div",    "minpf",    "maxpf",   "minsal",      "maxsal",
                         "mindur",    "maxdur", "calcular", "Cidioma", "WebBrowser1", "categoria"};
  EXPECT_EQ(visto, esperado);
  tecla(WXK_TAB, wxMOD_SHIFT);
  EXPECT_EQ(foco(), "WebBrowser1");
  tecla(WXK_TAB, wxMOD_SHIFT);
  EXPECT_EQ(foco(), "Cidioma");
}

TEST_F(Disposicion, CambiarElTamanoNoMueveNada) {
  v->SetClientSize(1200, 900);
  asentar(200);
  v->SetClientSize(500, 400);
  asentar(200);
  for (const elemento& e : disposicion)
    EXPECT_EQ(sondas::rectangulo_real(w(e.nombre)), de_twips(e)) << e.id;
}

// A caption longer than its label wraps at spaces inside the label's fixed
// box; the label neither grows nor moves.
TEST_F(Disposicion, TituloLargoSeParteSinCrecer) {
  ASSERT_EQ(sondas::lineas_de_etiqueta(w(control::Label1)), 1);
  ops().poner_titulo(control::Label1,
                     "uno dos tres cuatro cinco seis siete ocho nueve diez once doce");
  asentar(100);
  EXPECT_GT(sondas::lineas_de_etiqueta(w(control::Label1)), 1);
  EXPECT_EQ(sondas::rectangulo_real(w(control::Label1)), de_twips(elemento_de(control::Label1)));
  EXPECT_EQ(texto(control::Label1),
            "uno dos tres cuatro cinco seis siete ocho nueve diez once doce");
  // An '&' is shown as it is, never taken for an access key.
  ops().poner_titulo(control::Label12, "A&B");
  EXPECT_EQ(texto(control::Label12), "A&B");
}

// A caption longer than its label is cut at the label's edge: wrapped to
// more lines than fit, nothing of it shows on the green below the label
// (the result box starts 7 px lower).
TEST_F(Disposicion, TituloLargoSeCortaEnElBorde) {
  const wxRect r = w(control::Label12)->GetScreenRect();
  const wxRect junto(r.x, r.GetBottom() + 1, r.width, 5);
  auto verdes = [&] {
    const wxImage i = captura(junto);
    int n = 0;
    for (int x = 0; x < i.GetWidth(); ++x)
      for (int y = 0; y < i.GetHeight(); ++y)
        n += i.GetRed(x, y) == 0 && i.GetGreen(x, y) == 128 && i.GetBlue(x, y) == 0;
    return n;
  };
  ASSERT_EQ(verdes(), junto.width * junto.height) << "the ground beside the label is not green";
  ops().poner_titulo(control::Label12, "uno dos tres cuatro cinco seis siete ocho nueve diez");
  asentar(300);
  EXPECT_EQ(verdes(), junto.width * junto.height) << "the caption shows beyond its label";
}

TEST_F(Disposicion, CapturaDeInicio) {
  const char* destino = std::getenv("BOLMIRA_CAPTURA");
  if (!destino) GTEST_SKIP();
  asentar(300);
  const std::string orden = "import -window root '" + std::string(destino) + "'";
  EXPECT_EQ(std::system(orden.c_str()), 0);
}

using Division = VentanaReal;

TEST_F(Division, ElegirConElRatonLlenaLasCategorias) {
  elegir_con_raton(control::div, 5);  // "Div. 6ª"
  EXPECT_EQ(texto(control::div), "Div. 6ª");
  EXPECT_EQ(lista(control::categoria), (lista_t{"B", "C", "D"}));
  EXPECT_EQ(texto(control::categoria), "");
}

TEST_F(Division, ElegirConFlechasLlenaLasCategorias) {
  elegir_con_flechas(control::div, 1);
  EXPECT_EQ(texto(control::div), "Div. 1ª");
  EXPECT_EQ(lista(control::categoria), (lista_t{"A", "B", "C"}));
  for (int i = 0; i < 6; ++i) tecla(WXK_DOWN);
  EXPECT_EQ(texto(control::div), "Div. 7ª");
  EXPECT_EQ(lista(control::categoria), (lista_t{"C", "D", "E"}));
  tecla(WXK_UP);
  EXPECT_EQ(texto(control::div), "Div. 6ª");
  EXPECT_EQ(lista(control::categoria), (lista_t{"B", "C", "D"}));
}

TEST_F(Division, OtraDivisionVaciaLaCategoriaElegida) {
  elegir_con_raton(control::div, 0);
  elegir_con_raton(control::categoria, 1);
  EXPECT_EQ(texto(control::categoria), "B");
  elegir_con_raton(control::div, 1);
  EXPECT_EQ(texto(control::categoria), "");
  EXPECT_EQ(lista(control::categoria), (lista_t{"A", "B", "C"}));
  elegir_con_raton(control::categoria, 2);
  elegir_con_raton(control::div, 1);  // the same division again
  EXPECT_EQ(texto(control::categoria), "");
}

TEST_F(Division, EscribirNoEsElegir) {
  escribir(control::div, "Div. 3");
  EXPECT_EQ(texto(control::div), "Div. 3");
  EXPECT_TRUE(lista(control::categoria).empty());
}

class Calcular : public VentanaReal {
 protected:
  void llenar_cajas() {
    escribir(control::minpf, "100");
    escribir(control::maxpf, "200");
    escribir(control::minsal, "50");
    escribir(control::maxsal, "80");
    escribir(control::mindur, "2");
  }
};

TEST_F(Calcular, DeExtremoAExtremo) {
  elegir_con_raton(control::div, 1);        // "Div. 2ª"
  elegir_con_raton(control::categoria, 1);  // "B"
  llenar_cajas();
  pulsar_calcular();
  EXPECT_EQ(texto(control::resultadopag), "110");
  EXPECT_EQ(texto(control::resultadosal), "53");
  EXPECT_EQ(texto(control::resultadodur), "3");
  EXPECT_EQ(foco(), "calcular");
}

TEST_F(Calcular, AntesDeElegirNoCambiaNada) {
  llenar_cajas();
  pulsar_calcular();
  EXPECT_EQ(texto(control::resultadopag), "");
  elegir_con_raton(control::div, 0);
  pulsar_calcular();
  EXPECT_EQ(texto(control::resultadopag), "");
  EXPECT_EQ(texto(control::resultadodur), "");
}

TEST_F(Calcular, DivisionYCategoriaEscritas) {
  escribir(control::div, "Div. 3");
  // "ª" is not on the simulated keyboard: finish the text as pasted.
  static_cast<wxComboBox*>(w(control::div))->ChangeValue(wxString::FromUTF8("Div. 3ª"));
  escribir(control::categoria, "A");
  escribir(control::minpf, "0");
  escribir(control::maxpf, "100");
  pulsar_calcular();
  EXPECT_EQ(texto(control::resultadopag), "17");
  EXPECT_TRUE(lista(control::categoria).empty());
}

TEST_F(Calcular, SinReglaDejaElResultadoAnterior) {
  elegir_con_raton(control::div, 0);
  elegir_con_raton(control::categoria, 0);
  llenar_cajas();
  pulsar_calcular();
  ASSERT_EQ(texto(control::resultadopag), "107");
  escribir(control::minpf, "5");
  escribir(control::categoria, "x");  // "Ax": no rule
  pulsar_calcular();
  EXPECT_EQ(texto(control::resultadopag), "107");
  EXPECT_EQ(texto(control::resultadosal), "52.1");
  EXPECT_EQ(texto(control::resultadodur), "3");
}

TEST_F(Calcular, NadaCambiaHastaPulsar) {
  elegir_con_raton(control::div, 0);
  elegir_con_raton(control::categoria, 0);
  pulsar_calcular();
  ASSERT_EQ(texto(control::resultadopag), "0");
  escribir(control::maxpf, "100");
  elegir_con_raton(control::categoria, 2);
  EXPECT_EQ(texto(control::resultadopag), "0");
  pulsar_calcular();
  EXPECT_EQ(texto(control::resultadopag), "3");
}

TEST_F(Calcular, EnterYEscNoHacenNada) {
  elegir_con_raton(control::div, 0);
  elegir_con_raton(control::categoria, 0);
  for (control c :
       {control::minpf, control::maxdur, control::div, control::categoria, control::Cidioma}) {
    w(c)->SetFocus();
    esperar([&] { return foco() == elemento_de(c).id; });
    tecla(WXK_RETURN);
    tecla(WXK_ESCAPE);
    EXPECT_EQ(texto(control::resultadopag), "") << elemento_de(c).id;
    EXPECT_EQ(foco(), elemento_de(c).id);
  }
  EXPECT_TRUE(v->IsShown());
}

class Idioma : public VentanaReal {
 protected:
  lista_t titulos() const {
    lista_t t;
    for (control c : controles_traducidos) t.push_back(texto(c));
    return t;
  }
};

TEST_F(Idioma, InglesYVueltaAlEspanol) {
  elegir_con_raton(control::div, 0);
  elegir_con_raton(control::categoria, 0);
  pulsar_calcular();
  const lista_t inicio = titulos();

  elegir_con_raton(control::Cidioma, 1);  // "English"
  EXPECT_EQ(texto(control::Label6), "Min");
  EXPECT_EQ(texto(control::Label11), "Max");
  EXPECT_EQ(texto(control::Label12), "Offer");
  EXPECT_EQ(texto(control::calcular), "Calculate");
  EXPECT_EQ(texto(control::Label3), "         Class    ----->");
  EXPECT_EQ(texto(control::Label16), "Language");
  EXPECT_EQ(texto(control::resultadodur), "1");
  EXPECT_EQ(lista(control::div).front(), "Div. 1ª");
  EXPECT_EQ(lista(control::categoria), (lista_t{"A", "B", "C"}));

  elegir_con_raton(control::Cidioma, 0);  // "Español"
  EXPECT_EQ(titulos(), inicio);
}

TEST_F(Idioma, PortuguesConFlechas) {
  elegir_con_flechas(control::Cidioma, 3);
  EXPECT_EQ(texto(control::Cidioma), "Português");
  EXPECT_EQ(texto(control::Label8), "Mínimo");
  EXPECT_EQ(texto(control::Label9), "Máximo");
  EXPECT_EQ(texto(control::Label13), "Oferecer");
  EXPECT_EQ(texto(control::Label2), "Divisão de seu equipe >>>");
}

TEST_F(Idioma, TextoEscritoNoCambiaElIdioma) {
  escribir(control::Cidioma, "x");
  static_cast<wxComboBox*>(w(control::Cidioma))->ChangeValue("English");
  tecla(WXK_RETURN);
  EXPECT_EQ(texto(control::calcular), "Calcular");
  EXPECT_EQ(texto(control::Label6), "Mínimo");
}

// A high-contrast theme asks for more contrast by its name, with or without
// a variant: the form's ground is then the theme's, not the greens.
class Tema : public ::testing::Test {};

TEST_F(Tema, ContrasteDelTemaPorSuNombre) {
  const struct {
    const char* tema;
    bool contraste;
  } casos[] = {
      {"HighContrast", true},
      {"HighContrast:dark", true},
      {"HighContrastInverse", true},
      {"HighContrastInverse:dark", true},
      {"Adwaita", false},
      {"Adwaita:dark", false},
  };
  const char* antes = std::getenv("GTK_THEME");
  const std::string guardado = antes ? antes : "";
  for (const auto& c : casos) {
    setenv("GTK_THEME", c.tema, 1);
    auto* v = new contratar();
    const wxColour suelo = v->ventana(control::Label1)->GetParent()->GetBackgroundColour();
    EXPECT_EQ(suelo != wxColour(0, 128, 0), c.contraste)
        << "GTK_THEME=" << c.tema << ": the ground is " << suelo.GetAsString(wxC2S_HTML_SYNTAX);
    v->Destroy();
    asentar(50);
  }
  if (antes)
    setenv("GTK_THEME", guardado.c_str(), 1);
  else
    unsetenv("GTK_THEME");
}

}  // namespace
}  // namespace bolmira::prueba
