#!/usr/bin/env bash
# Starts the installed program from its .desktop entry's Exec line and checks
# that its window appears, that it loads the pane's web module from the
# installed tree, and that the icons the entry names and the module's list
# of libraries are installed.
# Usage: arrancar_instalado.sh PREFIX DESKTOP-FILE (under con_pantalla.sh).
set -uo pipefail
prefijo=$1 entrada=$2
orden=$(sed -n 's/^Exec=//p' "$entrada" | head -n1)
icono=$(sed -n 's/^Icon=//p' "$entrada" | head -n1)
[ -n "$orden" ] || { echo "no Exec line"; exit 1; }
for tam in 24x24 48x48 256x256; do
  [ -f "$prefijo/share/icons/hicolor/$tam/apps/$icono.png" ] || { echo "missing $tam icon"; exit 1; }
done
[ -f "$prefijo/share/icons/hicolor/scalable/apps/$icono.svg" ] || { echo "missing scalable icon"; exit 1; }
# Beside the module, the list of its libraries that its loading thread opens
# one at a time: without it the module is opened on the main thread once the
# window has drawn. It names WebKit.
piezas=$(find "$prefijo" -path '*/bolmira/bolmira-web.piezas' | head -n1)
[ -n "$piezas" ] || { echo "the web module's list of libraries is not installed beside it"; exit 1; }
grep -q '^local /.*/libwebkit2gtk-' "$piezas" || { echo "$piezas names no WebKit"; exit 1; }

PATH="$prefijo/bin:$PATH"
# Exec holds a plain command with no field codes: split it as the desktop would.
read -r -a palabras <<<"$orden"
command -v "${palabras[0]}" | grep -q "^$prefijo/bin/" || { echo "Exec does not run the installed program"; exit 1; }
# Its debug output says where the pane's web module came from.
salida=$(mktemp)
trap 'rm -f "$salida"' EXIT
G_MESSAGES_DEBUG=bolmira "${palabras[@]}" >"$salida" 2>&1 &
pid=$!
# Each wait ends at its event; the bound is a fault's, not a loaded machine's.
ventana=""
fin=$((SECONDS + 120))
while [ $SECONDS -lt $fin ]; do
  ventana=$(xdotool search --onlyvisible --name '^>>>Bolmira<<<$' 2>/dev/null | head -n1)
  [ -n "$ventana" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
modulo=""
fin=$((SECONDS + 120))
while [ $SECONDS -lt $fin ]; do
  modulo=$(sed -n 's/.*the pane.s web module is loaded from //p' "$salida")
  [ -n "$modulo" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
kill $pid 2>/dev/null
wait $pid 2>/dev/null
if [ -z "$ventana" ]; then
  echo "0 passed, 1 failed: the installed program showed no window"
  exit 1
fi
# The installed program's own module, not one of the build tree's, through
# its installed list (the module's load took the loading thread).
case "$(realpath -m "${modulo:-/}")" in
  "$(realpath -m "$prefijo")"/*)
    if grep -q "the module is opened on the main thread" "$salida"; then
      echo "1 passed, 1 failed: the installed library list is not the installed module's"
      grep -o "bolmira-DEBUG.*" "$salida"
      exit 1
    fi
    echo "2 passed, 0 failed"; exit 0 ;;
esac
echo "1 passed, 1 failed: the pane's web module was not loaded from $prefijo: ${modulo:-(not loaded)}"
grep -o "bolmira-DEBUG.*" "$salida"
exit 1
