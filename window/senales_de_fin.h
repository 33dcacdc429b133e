// The signals that ask the program to end from outside (kill, Ctrl+C in its
// terminal, a closed terminal), and those of them it was started with
// ignored (nohup's SIGHUP, a script's background job's SIGINT), which stay
// ignored: they never end it, nor any process it starts.
#pragma once

#include <signal.h>

namespace bolmira::senales_de_fin {

inline constexpr int lista[] = {SIGTERM, SIGINT, SIGHUP};

// All three: what the program keeps blocked in every thread from its start
// (app/main.cpp), so that the processes it starts inherit them blocked.
// GLib's spawn sets these three back to their default action in every child,
// an ignored one included: blocked, they never reach a child at it.
inline sigset_t todas() {
  sigset_t s;
  sigemptyset(&s);
  for (int senal : lista) sigaddset(&s, senal);
  return s;
}

// Every signal the program was started with ignored, these three and any
// other (what a start again hands on). Read by the first call, in main()
// before any thread exists and before any disposition changes.
inline const sigset_t& ignoradas_al_empezar() {
  static const sigset_t ignoradas = [] {
    sigset_t s;
    sigemptyset(&s);
    for (int senal = 1; senal < NSIG; ++senal) {
      struct sigaction actual {};
      if (sigaction(senal, nullptr, &actual) == 0 && actual.sa_handler == SIG_IGN)
        sigaddset(&s, senal);
    }
    return s;
  }();
  return ignoradas;
}

inline bool ignorada_al_empezar(int senal) {
  return sigismember(&ignoradas_al_empezar(), senal) == 1;
}

// Those that end the program: all but the ones ignored at its start, which
// are left pending, never read.
inline sigset_t las_que_terminan() {
  sigset_t s = todas();
  for (int senal : lista)
    if (ignorada_al_empezar(senal)) sigdelset(&s, senal);
  return s;
}

}  // namespace bolmira::senales_de_fin
