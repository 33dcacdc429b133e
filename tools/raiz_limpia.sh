#!/usr/bin/env bash
# The README's commands as a newcomer runs them, in a fresh minimal Debian
# root of the given release: its first line, a clone of this repository's
# current branch, `make run` (timed to the window, then closed with SIGTERM)
# and `make test`. Prints the times and `make test`'s two closing summaries.
# Needs root, debootstrap, Xvfb and xdotool on this machine.
#   raiz_limpia.sh RELEASE                 bookworm or trixie (12 or 13)
#   raiz_limpia.sh entrar RELEASE COMMAND  runs a shell command in the root
#                                          the last run left, in its clone
#                                          (`git pull` brings new commits)
# BOLMIRA_RAICES (build/raices by default) keeps the pristine debootstrap of
# each release (minbase-RELEASE.tar.gz), made once and unpacked for every
# run, the root of the last run (RELEASE/), its logs (RELEASE-registro/) and
# the clone's origin (RELEASE-origen.git).
set -euo pipefail
origen=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/xvfb_propio.sh
. "$origen/tools/xvfb_propio.sh"

entrar=""
if [ "${1:-}" = entrar ]; then
  entrar=1
  shift
fi
case "${1:-}" in
  12 | bookworm) version=bookworm ;;
  13 | trixie) version=trixie ;;
  *) echo "usage: raiz_limpia.sh bookworm|trixie | raiz_limpia.sh entrar bookworm|trixie COMMAND" >&2
     exit 2 ;;
esac
shift
[ "$(id -u)" -eq 0 ] || { echo "raiz_limpia: needs root (debootstrap, mounts)" >&2; exit 1; }
carpeta=$(realpath -m "${BOLMIRA_RAICES:-$origen/build/raices}")
raiz=$carpeta/$version
control=$carpeta/$version-registro
mkdir -p "$carpeta"

# The mirror this machine's apt uses: the first Debian archive it names.
espejo=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list \
         2>/dev/null | grep -oE 'https?://[^ ]+/debian/?( |$)' | head -n1 | tr -d ' ' || true)
espejo=${espejo%/}
[ -n "$espejo" ] || { echo "raiz_limpia: no Debian mirror in this machine's apt sources" >&2; exit 1; }

# An X server on this machine for the root's programs: its socket is bound
# into the root.
pid_x=""
dentro=""
terminar() {
  set +e
  # unshare ignores SIGTERM while it waits; its child dies with it.
  [ -n "$dentro" ] && kill -KILL "$dentro" 2>/dev/null
  if [ -n "$pid_x" ]; then
    # Xvfb has once lived on after SIGTERM (tools/con_pantalla.sh).
    kill "$pid_x" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid_x" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid_x" 2>/dev/null
    wait "$pid_x" 2>/dev/null
  fi
}
trap terminar EXIT
arrancar_x() {
  xvfb_propio "$control/xvfb.log" 1280x1024x24 || exit 1
}

# Runs bash with the given arguments in the root as its root user, in a
# mount and PID namespace of its own: / a mount point (WebKit's sandbox
# needs it), a private /tmp with the X socket, the clone's origin read-only
# in /srv/origen and this run's logs in /srv/registro; everything it starts
# ends with it.
en_la_raiz() {
  cat >"$control/entrar.sh" <<'EOF'
set -e
raiz=$1 pantalla=$2 control=$3 repositorio=$4
shift 4
mount --make-rprivate /
mount --bind "$raiz" "$raiz"
mount -t proc proc "$raiz/proc"
mount --rbind /dev "$raiz/dev"
mount --rbind /sys "$raiz/sys"
mount -t tmpfs -o mode=1777 tmpfs "$raiz/tmp"
mkdir -p "$raiz/tmp/.X11-unix" "$raiz/srv/origen" "$raiz/srv/registro"
touch "$raiz/tmp/.X11-unix/X$pantalla"
mount --bind "/tmp/.X11-unix/X$pantalla" "$raiz/tmp/.X11-unix/X$pantalla"
mount --bind "$control" "$raiz/srv/registro"
mount --bind -o ro "$repositorio" "$raiz/srv/origen"
cd "$raiz"
mkdir -p .anterior
pivot_root . .anterior
cd /
umount -l /.anterior
rmdir /.anterior
exec env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  TERM="${TERM:-xterm}" DISPLAY=":$pantalla" /bin/bash "$@"
EOF
  exec unshare --mount --pid --fork --kill-child /bin/bash "$control/entrar.sh" "$raiz" "$pantalla" \
    "$control" "$carpeta/$version-origen.git" "$@"
}

if [ -n "$entrar" ]; then
  [ $# -gt 0 ] || { echo "raiz_limpia: entrar needs a command" >&2; exit 2; }
  [ -d "$raiz/root/bolmira" ] || { echo "raiz_limpia: no clone in $raiz" >&2; exit 1; }
  if [ -f "$carpeta/$version-origen.git/HEAD" ]; then
    git -C "$carpeta/$version-origen.git" fetch -q origin "+refs/heads/*:refs/heads/*"
  else
    mkdir -p "$carpeta/$version-origen.git"
  fi
  arrancar_x
  en_la_raiz -c "cd /root/bolmira && $*" &
  dentro=$!
  estado=0
  wait $dentro || estado=$?
  dentro=""
  exit $estado
fi

# The pristine root, once per release.
base=$carpeta/minbase-$version.tar.gz
if [ ! -f "$base" ]; then
  rm -rf "$carpeta/debootstrap-$version"
  debootstrap --variant=minbase "$version" "$carpeta/debootstrap-$version" "$espejo" \
    >"$carpeta/debootstrap-$version.log" 2>&1 ||
    { tail -n 20 "$carpeta/debootstrap-$version.log"; exit 1; }
  tar --numeric-owner -C "$carpeta/debootstrap-$version" -czf "$base.nuevo" .
  mv "$base.nuevo" "$base"
  rm -rf "$carpeta/debootstrap-$version"
fi
rm -rf "$raiz" "$control"
mkdir -p "$raiz" "$control"
tar --numeric-owner -C "$raiz" -xzf "$base"
# As an installed system has it: the release, its updates and its security
# archive.
cat >"$raiz/etc/apt/sources.list" <<EOF
deb $espejo $version main
deb $espejo $version-updates main
deb $espejo-security $version-security main
EOF
cp /etc/resolv.conf "$raiz/etc/resolv.conf"
# What the newcomer clones: this branch as committed.
rm -rf "$carpeta/$version-origen.git"
git clone -q --bare --no-local --single-branch -b "$(git -C "$origen" branch --show-current)" \
  "$origen" "$carpeta/$version-origen.git"
git -C "$carpeta/$version-origen.git" log -1 --format='commit %h %s' >"$control/commit"

arrancar_x
# The README's lines, each start written down; the window is watched for
# from here, and the file `ventana` tells the root it showed.
cat >"$control/readme.sh" <<'EOF'
marca() { date +%s.%N >"/srv/registro/$1"; }
cd /root
marca primera_linea
{ apt-get update && apt-get install -y git make; } >/srv/registro/primera_linea.log 2>&1 ||
  { echo "the first line failed"; tail -n 20 /srv/registro/primera_linea.log; exit 1; }
git clone -q file:///srv/origen bolmira
cd bolmira
marca make_run
make run >/srv/registro/make_run.log 2>&1 &
make=$!
while [ ! -e /srv/registro/ventana ] && kill -0 $make 2>/dev/null; do sleep 0.1; done
# The program is make's child: closed as a user's kill does.
for estado in /proc/[0-9]*/stat; do
  campos=$(cat "$estado" 2>/dev/null) || continue
  # The parent follows the state, after the command's name (which may hold ") ").
  campos=${campos##*) }
  read -r _ padre _ <<<"$campos"
  pid=${estado#/proc/}
  [ "$padre" = "$make" ] && kill -TERM "${pid%/stat}"
done
wait $make && echo "make run: exit status 0" || echo "make run: exit status $?"
marca make_test
make test >/srv/registro/make_test.log 2>&1 && echo "make test: exit status 0" ||
  echo "make test: exit status $?"
marca fin
EOF
echo "== $version: $(cat "$control/commit"), mirror $espejo =="
en_la_raiz /srv/registro/readme.sh >"$control/salida.log" 2>&1 &
dentro=$!
while kill -0 $dentro 2>/dev/null; do
  if [ ! -e "$control/ventana" ] && [ -e "$control/make_run" ] &&
     DISPLAY=:$pantalla xdotool search --onlyvisible --name '^>>>Bolmira<<<$' >/dev/null 2>&1; then
    date +%s.%N >"$control/ventana"
  fi
  sleep 0.1
done
wait $dentro || true
dentro=""
cat "$control/salida.log"

desde() {
  [ -e "$control/$2" ] &&
    awk -v a="$(cat "$control/$1")" -v b="$(cat "$control/$2")" 'BEGIN { printf "%.0f s", b - a }'
}
paquetes() { grep -cE '^Setting up ' "$control/$1" || true; }
echo "first line: $(paquetes primera_linea.log) packages set up"
if [ -e "$control/ventana" ]; then
  echo "window: $(desde primera_linea ventana) after the first line, $(desde make_run ventana) after make run"
else
  echo "window: never showed"
  tail -n 20 "$control/make_run.log"
fi
echo "make run: $(paquetes make_run.log) packages set up"
if [ -e "$control/make_test.log" ]; then
  echo "make test: $(paquetes make_test.log) packages set up, $(desde make_test fin)"
  sed -n '/^== dev ==$/,$p' "$control/make_test.log"
fi
echo "logs in $control"
