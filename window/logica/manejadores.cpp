// Each handler is a straight run over the current texts of the controls;
// what does not match a table changes nothing.
#include "window/logica/manejadores.h"

#include "calc/calculo.h"
#include "calc/tarifas.h"
#include "window/logica/idiomas.h"

namespace bolmira {

void al_elegir_division(operaciones& v) {
  auto categorias = categorias_de(v.leer_texto(control::div));
  if (categorias.empty()) return;
  v.vaciar_lista(control::categoria);
  for (std::string_view c : categorias) v.agregar_entrada(control::categoria, c);
}

void al_calcular(operaciones& v) {
  entrada e{v.leer_texto(control::div),    v.leer_texto(control::categoria),
            v.leer_texto(control::minpf),  v.leer_texto(control::maxpf),
            v.leer_texto(control::minsal), v.leer_texto(control::maxsal),
            v.leer_texto(control::mindur)};
  auto o = calcular_oferta(e);
  if (!o) return;
  v.poner_titulo(control::resultadopag, o->pago);
  v.poner_titulo(control::resultadosal, o->salario);
  v.poner_titulo(control::resultadodur, o->duracion);
  v.anunciar(anuncio_de_oferta(v));
}

void al_elegir_idioma(operaciones& v) {
  const std::string nombre = v.leer_texto(control::Cidioma);
  for (const conjunto_idioma& idioma : textos_idioma) {
    if (idioma.nombre != nombre) continue;
    for (size_t i = 0; i < controles_traducidos.size(); ++i)
      v.poner_titulo(controles_traducidos[i], idioma.titulos[i]);
    return;
  }
}

namespace {
std::string_view sin_flechas(std::string_view t) {
  const size_t fin = t.find_last_not_of(" >-");
  if (fin == std::string_view::npos) return {};
  t = t.substr(0, fin + 1);
  return t.substr(std::min(t.find_first_not_of(' '), t.size()));
}
}  // namespace

std::string nombre_accesible(std::string_view fila, std::string_view columna) {
  std::string nombre(sin_flechas(fila));
  const std::string_view col = sin_flechas(columna);
  if (!col.empty()) nombre.append(nombre.empty() ? "" : ", ").append(col);
  return nombre;
}

std::string anuncio_de_oferta(const operaciones& v) {
  // Each part after its caption, a missing caption left out with its space.
  const auto con_titulo = [](std::string_view titulo, std::string_view valor) {
    std::string parte(titulo);
    return parte.append(parte.empty() || valor.empty() ? "" : " ").append(valor);
  };
  std::string resultados;
  for (const rotulado& r : rotulos_accesibles) {
    if (elemento_de(r.caja).clase != tipo::etiqueta) continue;  // the results only
    if (!resultados.empty()) resultados += ", ";
    resultados += con_titulo(sin_flechas(v.leer_texto(r.fila)), v.leer_texto(r.caja));
  }
  const std::string titulo = v.leer_texto(control::Label12);
  const std::string_view oferta = sin_flechas(titulo);
  return con_titulo(oferta.empty() ? "" : std::string(oferta) + ":", resultados);
}

}  // namespace bolmira
