// A window of plain data for handler tests: every control's text, caption and
// list, with a log of each operation in order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "window/logica/operaciones.h"

namespace bolmira {

class ventana_falsa : public operaciones {
 public:
  std::map<control, std::string> texto;
  std::map<control, std::vector<std::string>> lista;
  std::vector<std::string> registro;  // "titulo Label1 Contract Bonus>>>", ...

  std::string leer_texto(control c) const override {
    auto it = texto.find(c);
    return it == texto.end() ? std::string() : it->second;
  }
  void poner_titulo(control c, std::string_view t) override {
    texto[c] = std::string(t);
    anotar("titulo", c, t);
  }
  void vaciar_lista(control c) override {
    lista[c].clear();
    texto[c].clear();
    anotar("vaciar", c, "");
  }
  void agregar_entrada(control c, std::string_view t) override {
    lista[c].emplace_back(t);
    anotar("agregar", c, t);
  }
  void navegar(control c, std::string_view d) override { anotar("navegar", c, d); }
  void abrir_direccion(std::string_view d) override {
    registro.push_back("abrir " + std::string(d));
  }
  void anunciar(std::string_view m) override { registro.push_back("anunciar " + std::string(m)); }

 private:
  void anotar(const char* que, control c, std::string_view t) {
    registro.push_back(std::string(que) + " " + std::string(elemento_de(c).id) + " " +
                       std::string(t));
  }
};

}  // namespace bolmira
