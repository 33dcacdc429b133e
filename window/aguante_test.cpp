// A soak of the real window: thousands of random actions from a fixed seed
// (picks with mouse and arrow keys, typing and pasting, also a megabyte and
// non-ASCII text, Tab, Enter, Esc, Calculate, language switches, logo clicks),
// checking after each one that results changed only when Calculate was
// pressed and that the captions are one whole language.
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>

#include "window/logica/idiomas.h"
#include "window/pruebas/entrada_x.h"
#include "window/pruebas/prueba_ventana.h"
#include "window/pruebas/sondas.h"

namespace bolmira::prueba {
namespace {

constexpr control cajas[] = {control::minpf,  control::maxpf,     control::minsal,
                             control::maxsal, control::mindur,    control::maxdur,
                             control::div,    control::categoria, control::Cidioma};
constexpr control resultados[] = {control::resultadopag, control::resultadosal,
                                  control::resultadodur};

class Aguante : public VentanaReal {
 protected:
  entrada_x x;

  Aguante() { espera_del_menu = 40; }

  ganchos ganchos_de_prueba() override {
    return {nullptr, [this](operaciones&) { ++clics_logo; }, "", panel_de_pruebas()};
  }
  void preparar(contratar& c) override {
    // Counts every press of Calculate that reaches the window, then lets the
    // window's own handler run.
    c.ventana(control::calcular)->Bind(wxEVT_BUTTON, [this](wxCommandEvent& ev) {
      ++pulsaciones;
      ev.Skip();
    });
  }

  // Lets input reach the program and every event it caused run. The X
  // server queues test input and handles it a moment after the request, so
  // a round trip alone is not enough: a few short rounds are.
  void rapido() {
    for (int i = 0; i < 4; ++i) {
      sondas::sincronizar();
      wxTheApp->Yield(true);
      wxMilliSleep(3);
    }
  }

  // Clicks go through the X test extension, without the simulator's pauses.
  void clic_en_pantalla(wxPoint p) override {
    x.clic(p);
    rapido();
  }

  std::vector<std::string> leer_resultados() const {
    std::vector<std::string> r;
    for (control c : resultados) r.push_back(texto(c));
    return r;
  }

  bool titulos_de_un_idioma() const {
    for (const conjunto_idioma& idioma : textos_idioma) {
      bool todos = true;
      for (size_t i = 0; i < controles_traducidos.size() && todos; ++i)
        todos = texto(controles_traducidos[i]) == idioma.titulos[i];
      if (todos) return true;
    }
    return false;
  }

  void pegar(control c, const std::string& utf8) {
    if (wxTheClipboard->Open()) {
      wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(utf8)));
      wxTheClipboard->Close();
    }
    w(c)->SetFocus();
    rapido();
    x.tecla('v', false, true);
    rapido();
  }

  int clics_logo = 0;
  int pulsaciones = 0;
};

TEST_F(Aguante, MilesDeAccionesAlAzar) {
  const char* semilla_env = std::getenv("BOLMIRA_SEMILLA");
  const unsigned semilla =
      semilla_env ? unsigned(std::strtoul(semilla_env, nullptr, 10)) : 20261222u;
  const int acciones =
      std::getenv("BOLMIRA_ACCIONES") ? std::atoi(std::getenv("BOLMIRA_ACCIONES")) : 5000;
  ASSERT_TRUE(x.listo());
  std::cout << "soak seed " << semilla << ", " << acciones << " actions" << std::endl;
  SCOPED_TRACE("seed " + std::to_string(semilla));
  std::mt19937 azar(semilla);
  auto entre = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(azar); };
  const std::string textos[] = {"100", "200.5", "-3", "1E400", "abc", "&HFF", "1,5", " 7 ", ""};
  const std::string raros[] = {"Div. 2ª", "Português", "ñandú €", "日本語", "١٢٣", "C"};
  const std::string megabyte(1 << 20, '9');
  const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(20);

  std::map<std::string, double> tiempos;
  std::vector<std::string> ultimas;
  std::vector<std::string> antes = leer_resultados();
  int hechas = 0, calculos = 0, idiomas = 0, clics_esperados = 0;
  for (; hechas < acciones && std::chrono::steady_clock::now() < limite; ++hechas) {
    const int tipo = entre(0, 99);
    const int pulsaciones_antes = pulsaciones;
    const auto inicio = std::chrono::steady_clock::now();
    bool calcula = false;
    std::string que;
    if (tipo < 4) {
      const control c = cajas[6 + entre(0, 2)];
      const int n = static_cast<wxComboBox*>(w(c))->GetCount();
      if (n > 0) {
        que = "mouse pick in " + std::string(elemento_de(c).id);
        ASSERT_NO_FATAL_FAILURE(elegir_con_raton(c, entre(0, n - 1)));
        if (c == control::Cidioma) ++idiomas;
      }
    } else if (tipo < 22) {
      const control c = cajas[6 + entre(0, 2)];
      que = "arrow in " + std::string(elemento_de(c).id);
      w(c)->SetFocus();
      rapido();
      x.tecla(entre(0, 1) ? entrada_x::abajo : entrada_x::arriba);
      rapido();
    } else if (tipo < 40) {
      const control c = cajas[entre(0, 8)];
      que = "typing in " + std::string(elemento_de(c).id);
      w(c)->SetFocus();
      rapido();
      x.texto(textos[entre(0, 8)]);
      rapido();
    } else if (tipo < 46) {
      const control c = cajas[entre(0, 8)];
      que = "pasting in " + std::string(elemento_de(c).id);
      pegar(c, raros[entre(0, 5)]);
    } else if (tipo < 47) {
      const control c = cajas[entre(0, 5)];
      que = "pasting a megabyte in " + std::string(elemento_de(c).id);
      pegar(c, megabyte);
    } else if (tipo < 60) {
      que = "tab";
      x.tecla(entrada_x::tab, entre(0, 3) == 0);
      rapido();
    } else if (tipo < 70) {
      // Enter and Space on the focused button press it, as a click would.
      const unsigned long tecla =
          entre(0, 2) == 0 ? entrada_x::escape : (entre(0, 1) ? entrada_x::intro : ' ');
      que = "key " + std::to_string(tecla) + " on " + foco();
      calcula = foco() == "calcular" && tecla != entrada_x::escape;
      x.tecla(tecla);
      rapido();
    } else if (tipo < 90) {
      que = "calculate";
      calcula = true;
      clic(control::calcular);
    } else if (tipo < 95) {
      que = "select all and delete";
      const control c = cajas[entre(0, 8)];
      w(c)->SetFocus();
      rapido();
      x.tecla('a', false, true);
      x.tecla(entrada_x::suprimir);
      rapido();
    } else {
      que = "logo";
      clic(control::Image2);
      ++clics_esperados;
    }
    // A press that should reach the button may take a moment on a busy
    // machine; the check below then knows whether Calculate really ran.
    if (calcula) esperar([&] { return pulsaciones > pulsaciones_antes; }, 1000);
    esperar([&] { return clics_logo == clics_esperados; }, 1000);
    calcula = pulsaciones > pulsaciones_antes;
    if (calcula) ++calculos;
    ultimas.push_back(que);
    if (ultimas.size() > 6) ultimas.erase(ultimas.begin());
    std::string previas;
    for (const auto& u : ultimas) previas += " / " + u;
    tiempos[que.substr(0, que.find(' '))] +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();

    const std::vector<std::string> despues = leer_resultados();
    if (!calcula) {
      ASSERT_EQ(despues, antes) << "action " << hechas << " (" << que << ") changed a result"
                                << previas;
    }
    antes = despues;
    ASSERT_TRUE(titulos_de_un_idioma())
        << "action " << hechas << " (" << que << ") mixed the captions" << previas;
    ASSERT_TRUE(v->IsShown()) << "action " << hechas;
    ASSERT_EQ(clics_logo, clics_esperados) << "action " << hechas << previas;
  }
  std::cout << "soak: " << hechas << " actions, " << calculos << " calculations, " << idiomas
            << " language picks, " << clics_logo << " logo clicks" << std::endl;
  for (const auto& [clase, s] : tiempos)
    std::cout << "  " << clase << ": " << s << " s" << std::endl;
  EXPECT_EQ(hechas, acciones) << "ran out of time";
}

}  // namespace
}  // namespace bolmira::prueba
