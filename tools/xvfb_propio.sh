# shellcheck shell=bash disable=SC2034  # pid_x and pantalla are the caller's
# Starts a headless X server (Xvfb) on a display number of its own; sourced
# by bash scripts. xvfb_propio LOG SCREEN [ARG...] sets pid_x and pantalla
# (the display number), or returns 1 with the server's log printed.
#
# The number is held by Xvfb's lock file (/tmp/.X<N>-lock), tried upwards
# from one spread by the caller's PID. With -displayfd Xvfb takes no lock
# and chooses by its abstract socket instead, and a server that ends closes
# that socket before it removes its socket file: a server that started in
# between took the number and then lost its file to the one ending. Clients
# that reach the abstract socket went on working; a sandboxed one (the
# pane's web process, in a network namespace of its own) could not open the
# display. The lock file goes after the socket file.
#
# Ready is told the way X servers tell it: started with SIGUSR1 ignored,
# Xvfb sends it to its parent (this shell) once it listens.

xvfb_propio() {
  local registro=$1 tam=$2 n listo reloj cual e estado perdidos=0
  shift 2
  n=$((100 + $$ % 800))
  for _ in $(seq 200); do
    listo="" estado=""
    rm -f "$registro"
    trap 'listo=1' USR1
    (trap '' USR1 && exec Xvfb ":$n" -screen 0 "$tam" -nolisten tcp -noreset "$@" >"$registro" 2>&1) &
    pid_x=$!
    # The bound on the wait: a child of this shell, holding none of its
    # output (a reader of it, such as ctest, would wait for it).
    sleep 30 >/dev/null 2>&1 &
    reloj=$!
    # wait -n returns when either ends, and at each signal trapped.
    while [ -z "$listo" ] && [ -z "$estado" ] && kill -0 "$reloj" 2>/dev/null; do
      cual=""  # unset by wait when a signal cuts it short
      wait -n -p cual "$pid_x" "$reloj"
      e=$?
      [ "${cual:-}" = "$pid_x" ] && estado=$e
    done
    trap - USR1
    if [ -n "$listo" ]; then
      kill "$reloj" 2>/dev/null
      wait "$reloj" 2>/dev/null
      pantalla=$n
      return 0
    fi
    if [ -z "$estado" ]; then
      echo "Xvfb did not start within 30 s"
      cat "$registro"
      return 1
    fi
    kill "$reloj" 2>/dev/null
    wait "$reloj" 2>/dev/null
    pid_x=""
    if [ ! -e "$registro" ]; then
      # Ended before it ran Xvfb (by a signal: 128 + its number), seen
      # only under a full suite on a busy machine: tried again.
      echo "the shell that starts Xvfb ended with status $estado before it ran it" >&2
      perdidos=$((perdidos + 1))
      [ "$perdidos" -lt 3 ] && continue
      return 1
    fi
    # Another server has that number (its lock, or its socket); anything
    # else is a failure of its own.
    grep -q "already active\|Cannot establish any listening sockets" "$registro" || {
      echo "Xvfb did not start"
      cat "$registro"
      return 1
    }
    n=$((n + 1))
  done
  echo "Xvfb found no free display number"
  return 1
}
