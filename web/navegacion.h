// Where a request of the pane's page goes: a navigation of the pane or of a
// frame in it, or a new window, described in plain data, and what the pane
// does with it. Free of WebKit: vista_web.cpp fills the request from the
// engine's objects and carries out the answer.
#pragma once

#include <cstdint>
#include <string_view>

namespace bolmira::web {

struct peticion {
  enum class clase {
    navegacion,    // the pane's page or one of its frames would move
    ventana_nueva  // a link's target or window.open asks for a window
  };
  enum class movimiento { otro, atras_adelante, recarga };

  clase que = clase::navegacion;
  // The user's click, key or screen reader's action led to it.
  bool gesto = false;
  // The server's redirect of a load that went on.
  bool redireccion = false;
  movimiento mov = movimiento::otro;
  std::string_view direccion;  // what it asks for
  std::string_view actual;     // the page the pane shows
  // Monotonic times in microseconds: now, the last address handed to the
  // opener (0: none yet), and the desktop's double-click time, within which
  // one click's further requests are dropped.
  std::int64_t ahora_us = 0;
  std::int64_t ultima_apertura_us = 0;
  std::int64_t doble_clic_us = 400'000;
};

struct respuesta {
  enum class accion {
    seguir,    // the engine goes on: the pane moves, as the page asked
    abrir,     // the engine is stopped and the address goes to the opener
    descartar  // the engine is stopped and nothing happens
  };
  accion que;
  const char* razon;  // for the debug line, in the program's debug output
};

respuesta decidir(const peticion& p);

// Whether `d` is an http or https address, the only ones handed to the
// desktop's opener.
bool es_direccion_web(std::string_view d);

// The same address as `actual` but for its fragment, which it has: a jump
// inside the page shown.
bool en_la_misma_pagina(std::string_view actual, std::string_view direccion);

}  // namespace bolmira::web
