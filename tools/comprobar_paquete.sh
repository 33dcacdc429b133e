#!/usr/bin/env bash
# Checks the Debian packages tools/paquete.sh built in a folder.
#   comprobar_paquete.sh endurecido FOLDER: the program has every hardening
#     feature hardening-check can see on Debian 12 (with its web module),
#     and exports no symbols of its own;
#   comprobar_paquete.sh reproducible FOLDER OTHER: builds the packages again
#     in OTHER (from a copy of the tree at another path, without the build's
#     tests) and compares them byte for byte; the first build ran its
#     tests, the second none (DEB_BUILD_OPTIONS=nocheck);
#   comprobar_paquete.sh instalado FOLDER: the package's own test
#     (debian/tests/instalado) on the program of the package unpacked, where
#     it finds its web module beside it as it does installed.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
modo=$1 carpeta=$2

case "$modo" in
  endurecido)
    extraido=$(mktemp -d)
    trap 'rm -rf "$extraido"' EXIT
    dpkg-deb -x "$carpeta"/bolmira_*.deb "$extraido"
    programa=$extraido/usr/bin/bolmira
    # Control-flow protection: the program is compiled with it (its
    # functions start with endbr64), but Debian 12's C start files carry no
    # IBT/SHSTK marker, so the linker drops the program's, as it does for
    # every program of Debian 12 (ls, WebKit's own): that one item is
    # checked here on the code instead.
    # Fortify: hardening-check looks for the checked variants of libc's
    # calls, and none of the program's needs one (the lintian override,
    # debian/bolmira.lintian-overrides, says why); the pane's web module has
    # some. Every object of the build is compiled with _FORTIFY_SOURCE,
    # which the build's log shows.
    # Branch protection (BTI and PAC) is arm64's; Debian 13's hardening-check
    # asks for it on every architecture, 12's knows no such check.
    otras=()
    if [ "$(dpkg-architecture -qDEB_HOST_ARCH)" != arm64 ] &&
       grep -q -- --nobranchprotection <<<"$(hardening-check --help)"; then
      otras=(--nobranchprotection)
    fi
    hardening-check --nocfprotection --nofortify "${otras[@]}" "$programa"
    hardening-check --nocfprotection "${otras[@]}" "$extraido"/usr/lib/*/bolmira/bolmira-web.so
    compilados=$(grep -cE '(^| )(/usr/bin/)?c\+\+ .* -c ' "$carpeta/build.log" || true)
    fortificados=$(grep -E '(^| )(/usr/bin/)?c\+\+ .* -c ' "$carpeta/build.log" | grep -c -- '-D_FORTIFY_SOURCE=2' || true)
    [ "$compilados" -gt 0 ] && [ "$compilados" = "$fortificados" ] ||
      { echo "compiled without _FORTIFY_SOURCE: $((compilados - fortificados)) of $compilados"; exit 1; }
    echo " Fortify Source in every object compiled: yes ($compilados)"
    entradas=$(objdump -d --no-show-raw-insn "$programa" | grep -c endbr64 || true)
    [ "$entradas" -gt 0 ] || { echo "not compiled with -fcf-protection"; exit 1; }
    echo " Control flow protection compiled in: yes ($entradas endbr64)"
    # The program exports only what it shares with the libraries it links:
    # the data it copied from them (copy relocations) and the inline
    # classes' type information and unique objects that must be one across
    # the program and a library; besides those, the linker's own markers.
    triplete=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    bibliotecas=$(readelf -d "$programa" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' |
                  while read -r b; do echo "/usr/lib/$triplete/$b /lib/$triplete/$b"; done)
    compartidos=$(for b in $bibliotecas; do [ -e "$b" ] && nm -D --defined-only "$b"; done |
                  awk '{sub(/@.*/, "", $3); print $3}' | sort -u)
    exportados=$(nm -D --defined-only "$programa" | awk '{sub(/@.*/, "", $3); print $3}' | sort -u |
                 grep -vxE '__bss_start|_edata|_end|_IO_stdin_used' || true)
    propios=$(comm -23 <(echo "$exportados") <(echo "$compartidos") | grep . || true)
    if [ -n "$propios" ]; then
      echo "symbols of the program's own exported: $(wc -l <<<"$propios")"
      head -n 20 <<<"$propios"
      exit 1
    fi
    echo " Exported symbols: $(grep -c . <<<"$exportados"), each shared with a library it links"
    ;;
  reproducible)
    otra=$3
    # paquete.sh builds in a copy of the tree inside its folder: another
    # folder, another build path. The tests the build runs change nothing
    # in the packages.
    DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }nocheck" \
      "$raiz/tools/paquete.sh" "$otra" >/dev/null
    corridas=$(grep -o 'tests passed, 0 tests failed out of [0-9]*' "$carpeta/build.log" || true)
    [ -n "$corridas" ] || { echo "the package build ran no tests"; exit 1; }
    ! grep -q 'ctest --' "$otra/build.log" ||
      { echo "the package build ran its tests under nocheck"; exit 1; }
    echo "the package build's tests: 100% $corridas; under nocheck none"
    distintos=0
    for deb in "$carpeta"/*.deb; do
      nombre=$(basename "$deb")
      if cmp -s "$deb" "$otra/$nombre"; then
        echo "$nombre: the same ($(sha256sum <"$deb" | cut -c1-16))"
      else
        echo "$nombre: differs"
        distintos=1
      fi
    done
    exit $distintos
    ;;
  instalado)
    extraido=$(mktemp -d)
    trap 'rm -rf "$extraido"' EXIT
    dpkg-deb -x "$carpeta"/bolmira_*.deb "$extraido"
    "$raiz/debian/tests/instalado" "$extraido/usr/bin/bolmira"
    ;;
  *)
    echo "usage: comprobar_paquete.sh endurecido FOLDER | reproducible FOLDER OTHER | instalado FOLDER" >&2
    exit 2
    ;;
esac
