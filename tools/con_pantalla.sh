#!/usr/bin/env bash
# Runs a command under its own headless X server (Xvfb), its own D-Bus session
# bus and a private HOME with XDG folders, and ends all three afterwards.
# Set BOLMIRA_PANTALLA_ESCALA=2 for a doubled (GDK_SCALE) screen,
# BOLMIRA_PANTALLA_TAMANO=WxH for another screen size than 1280x1024, and
# BOLMIRA_GESTOR=1 for a window manager (openbox): dialogs, fullscreen and
# closing a window only show their faults under one.
# With BOLMIRA_WAYLAND=1 the display is GNOME's compositor (mutter, headless,
# one virtual monitor of that size) instead, a Wayland one with no X server:
# PipeWire and its session manager carry the monitor's pictures, and
# window/pruebas/escritorio_wayland.py serves the tests' screenshots, keys and
# pointer on the session bus. mutter is the window manager there.
set -uo pipefail
# shellcheck source=tools/xvfb_propio.sh
. "$(dirname "${BASH_SOURCE[0]}")/xvfb_propio.sh"

casa=$(mktemp -d /tmp/bolmira-casa.XXXXXX)
# For a watcher from outside (window/pruebas/sin_restos.py): which HOME this is.
if [ -n "${BOLMIRA_AVISO_CASA:-}" ]; then
  printf '%s\n' "$casa" >"$BOLMIRA_AVISO_CASA"
  unset BOLMIRA_AVISO_CASA
fi
export HOME=$casa XDG_CONFIG_HOME=$casa/.config XDG_CACHE_HOME=$casa/.cache \
       XDG_DATA_HOME=$casa/.local/share XDG_STATE_HOME=$casa/.local/state \
       XDG_RUNTIME_DIR=$casa/run XDG_DOWNLOAD_DIR=$casa/Descargas
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DOWNLOAD_DIR" "$XDG_CONFIG_HOME" && chmod 700 "$XDG_RUNTIME_DIR"
# GLib (and so WebKit) finds the download folder here, not in the variable.
echo "XDG_DOWNLOAD_DIR=\"\$HOME/Descargas\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"

pid_x=""
pid_bus=""
pid_gestor=""
pids_wayland=""  # the robot, mutter, wireplumber, pipewire: ended in that order
# Whether a process runs: there and not a zombie (this shell reaps its
# children only at the end).
corre() {
  local estado
  estado=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  estado=${estado##*) }  # after the command's name, which may hold ") "
  [ "${estado%% *}" != Z ]
}
# Ends these processes, this shell's children, and waits for them: whatever
# has not ended within 5 s is killed (once, an Xvfb lived on after SIGTERM
# and the test hung here for minutes).
acabar() {
  local p
  for p in "$@"; do kill "$p" 2>/dev/null; done
  for p in "$@"; do
    for _ in $(seq 50); do corre "$p" || break; sleep 0.1; done
    corre "$p" && kill -KILL "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
}
terminar() {
  # The desktop's clients first, then the bus they talk on, then the display.
  # shellcheck disable=SC2086  # lists of PIDs
  acabar $pid_gestor $pids_wayland
  # shellcheck disable=SC2086
  acabar $pid_bus
  # shellcheck disable=SC2086
  acabar $pid_x
  wait 2>/dev/null
  [ -n "${BOLMIRA_CONSERVAR_CASA:-}" ] || rm -rf "$casa"
}
trap terminar EXIT

# The bus daemon stays this shell's child: a PID of a process that forked
# away may already be another's when the end comes to signal it.
sesion_de_bus() {
  mkfifo "$casa/bus"
  dbus-daemon --session --nofork --print-address=3 --nopidfile 3>"$casa/bus" 2>"$casa/bus.log" &
  pid_bus=$!
  read -r -t 30 DBUS_SESSION_BUS_ADDRESS <"$casa/bus" ||
    { echo "the session bus did not start"; cat "$casa/bus.log"; exit 1; }
  rm -f "$casa/bus"
  export DBUS_SESSION_BUS_ADDRESS
}

tamano=${BOLMIRA_PANTALLA_TAMANO:-1280x1024}
if [ -n "${BOLMIRA_WAYLAND:-}" ]; then
  [ -n "${BOLMIRA_PANTALLA_ESCALA:-}" ] && { echo "BOLMIRA_PANTALLA_ESCALA is X11's only"; exit 1; }
  unset DISPLAY WAYLAND_DISPLAY
  sesion_de_bus
  # Its logs, caches and state (mutter's shaders, GStreamer's registry,
  # WirePlumber's streams) in the runtime folder, out of the HOME whose
  # files the tests look at.
  sitio="$XDG_RUNTIME_DIR/pantalla"
  mkdir -p "$sitio"
  # (Through env, which becomes the program: $! is the program's PID.)
  de_la_pantalla=(env XDG_CACHE_HOME="$sitio" XDG_STATE_HOME="$sitio")
  # Without the session manager PipeWire gives the monitor's stream no frame.
  "${de_la_pantalla[@]}" pipewire >"$sitio/pipewire.log" 2>&1 &
  pids_wayland="$! $pids_wayland"
  # Its session manager once it listens: started before, WirePlumber found
  # no PipeWire and ended, and the robot's stream then never came.
  for _ in $(seq 600); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.05; done
  [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] || { echo "PipeWire did not start"; cat "$sitio/pipewire.log"; exit 1; }
  "${de_la_pantalla[@]}" wireplumber >"$sitio/wireplumber.log" 2>&1 &
  pids_wayland="$! $pids_wayland"
  "${de_la_pantalla[@]}" mutter --headless --wayland --no-x11 --wayland-display=wayland-0 --virtual-monitor "$tamano" \
    >"$sitio/mutter.log" 2>&1 &
  pids_wayland="$! $pids_wayland"
  # Ready once its remote desktop is on the bus (the display socket is up by then).
  gdbus wait --session --timeout 30 org.gnome.Mutter.RemoteDesktop ||
    { echo "mutter did not start"; cat "$sitio/mutter.log"; exit 1; }
  mkfifo "$sitio/robot"
  "${de_la_pantalla[@]}" /usr/bin/python3 "$(dirname "$0")/../window/pruebas/escritorio_wayland.py" >"$sitio/robot" \
    2>"$sitio/robot.log" &
  pids_wayland="$! $pids_wayland"
  read -r -t 30 listo <"$sitio/robot"
  [ "${listo:-}" = listo ] || {
    echo "the test desktop's robot did not start"
    for r in robot wireplumber pipewire; do echo "-- $r:"; tail -n 5 "$sitio/$r.log"; done
    exit 1
  }
  export WAYLAND_DISPLAY=wayland-0 XDG_SESSION_TYPE=wayland
else
  pantalla_tam=${tamano}x24
  [ -n "${BOLMIRA_PANTALLA_ESCALA:-}" ] && pantalla_tam=2560x2048x24
  # -noreset (xvfb_propio): by default the server resets when its last
  # client leaves, and a client that connects during the reset (a program
  # starting just after an xdotool query) is refused: "Unable to initialize
  # GTK+".
  xvfb_propio "$casa/xvfb.log" "$pantalla_tam" -dpi 96 || exit 1
  export DISPLAY=:$pantalla
  unset WAYLAND_DISPLAY
  sesion_de_bus
fi
export NO_AT_BRIDGE=${NO_AT_BRIDGE:-1} GTK_A11Y=${GTK_A11Y:-none}
[ -n "${BOLMIRA_PANTALLA_ESCALA:-}" ] && export GDK_SCALE=$BOLMIRA_PANTALLA_ESCALA

if [ -n "${BOLMIRA_GESTOR:-}" ] && [ -z "${BOLMIRA_WAYLAND:-}" ]; then
  openbox --sm-disable >"$casa/openbox.log" 2>&1 &
  pid_gestor=$!
  # Ready once it has claimed the screen.
  for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
  wmctrl -m >/dev/null 2>&1 || { echo "openbox did not start"; cat "$casa/openbox.log"; exit 1; }
fi

"$@"
