#!/usr/bin/env python3
"""Start-up and memory of Bolmira, side by side in one run with: the program
as it stood at another commit (--antes), a plain wx frame holding only a wxWebView that
loads the same page, the program's window with the pane left out (the
floor), and an empty frame of the same size.

Run by `make bench` under its own X server. Builds build/bench (and
build/bench-antes from a worktree of the other commit) with the advertising
address pointing at a loopback server of its own, then starts each program
--veces times (interleaved) and prints medians of: time from exec to the
window mapped, to its first paint, to the page's request at the server, to
the pane's first paint; and the peak proportional memory (PSS) summed over
every process of the program; then the ratios. Prints figures only; never
fails on a slow machine.
"""
import argparse
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(RAIZ, "window"))
from pruebas.procesos import arbol  # noqa: E402
CONSTRUCCION = os.path.join(RAIZ, "build", "bench")
ANTES = os.path.join(RAIZ, "build", "bench-antes")
# The program to compare with, unless --antes names another commit: the
# last one that linked WebKit into the program.
COMMIT_ANTES = "2cff51891c48ecabeb8079a9996092f99c7f7991"
# The advertising pane's rectangle in the client area, the same in every
# program measured.
PANEL = "760,24,177,641"


def puerto_libre():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]
    s.close()
    return p


def escucha(puerto):
    """Whether the server has come to listen on `puerto` (a connection that
    sends nothing is no request in its log)."""
    try:
        socket.create_connection(("127.0.0.1", puerto), 1).close()
        return True
    except OSError:
        return False


def construir(puerto, fuente=RAIZ, destino=CONSTRUCCION, objetivos=None):
    url = f"http://127.0.0.1:{puerto}/anuncios.html"
    subprocess.run(["cmake", "-S", fuente, "-B", destino, "-DCMAKE_BUILD_TYPE=Release",
                    "-DBOLMIRA_TESTS=OFF", "-DBOLMIRA_BENCH=ON", f"-DBOLMIRA_ANUNCIOS_URL={url}"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", destino, "-j", str(os.cpu_count())]
                   + (["--target"] + objetivos if objetivos else []), check=True,
                   stdout=subprocess.DEVNULL)
    return url


def construir_antes(puerto, commit):
    """The program at `commit`, from a worktree of its own."""
    fuente = os.path.join(ANTES, "fuente")
    if os.path.isdir(fuente):
        subprocess.run(["git", "-C", fuente, "checkout", "-q", "--detach", commit], check=True)
    else:
        subprocess.run(["git", "-C", RAIZ, "worktree", "add", "-f", "--detach", fuente, commit],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    construir(puerto, fuente, os.path.join(ANTES, "build"), ["bolmira"])
    return os.path.join(ANTES, "build", "app", "bolmira")


def pss_kb(pids):
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for linea in f:
                    if linea.startswith("Pss:"):
                        total += int(linea.split()[1])
                        break
        except OSError:
            pass
    return total


def una_vez(programa, args, registro, con_pagina):
    open(registro, "w").close()
    obs = subprocess.Popen([os.path.join(CONSTRUCCION, "bench", "observador"), ">>>Bolmira<<<",
                            PANEL, programa] + args, stdout=subprocess.PIPE, text=True)
    marcas = {}

    def leer():
        for linea in obs.stdout:
            clave, valor = linea.split()
            marcas[clave] = float(valor)
    hilo = threading.Thread(target=leer, daemon=True)
    hilo.start()
    while "pid" not in marcas:
        time.sleep(0.001)
    pid = int(marcas["pid"])
    pico, fin, pedido = 0, time.monotonic() + 15, None
    calma = None
    while time.monotonic() < fin:
        pico = max(pico, pss_kb(arbol(pid)))
        if pedido is None and con_pagina:
            with open(registro) as f:
                for linea in f:
                    t, _, ruta = linea.split()
                    if ruta.startswith("/anuncios.html"):
                        pedido = float(t)
                        break
        listo = "pintura" in marcas and (("anuncio" in marcas and pedido is not None)
                                         or not con_pagina)
        if listo and calma is None:
            calma = time.monotonic() + 2.0  # let the page load and draw
        if calma is not None and time.monotonic() > calma:
            break
        time.sleep(0.02)
    subprocess.run(["kill", str(pid)])
    obs.wait(10)
    t0 = marcas["exec"]
    return {"mapa": marcas.get("mapa", float("nan")) - t0,
            "pintura": marcas.get("pintura", float("nan")) - t0,
            "pedido": (pedido - t0) if pedido else float("nan"),
            "anuncio": marcas.get("anuncio", float("nan")) - t0,
            "pss": pico / 1024}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--veces", type=int, default=10)
    p.add_argument("--antes", default=COMMIT_ANTES, help="the commit to compare with")
    a = p.parse_args()
    puerto = puerto_libre()
    print("building build/bench ...", flush=True)
    url = construir(puerto)
    print(f"building build/bench-antes at {a.antes[:12]} ...", flush=True)
    antes = construir_antes(puerto, a.antes)
    with tempfile.NamedTemporaryFile(prefix="bolmira-bench-", delete=False) as f:
        registro = f.name
    servidor = subprocess.Popen([sys.executable, os.path.join(RAIZ, "tools", "servidor_anuncios.py"),
                                 "--puerto", str(puerto), "--registro", registro, "--tiempos", "--sin-cache",
                                 "--segundos", "3600"])
    while not escucha(puerto) and servidor.poll() is None:
        time.sleep(0.01)
    programas = [("bolmira", os.path.join(CONSTRUCCION, "app", "bolmira"), [], True),
                 ("antes", antes, [], True),
                 ("marco_web", os.path.join(CONSTRUCCION, "bench", "marco_web"), [url], True),
                 ("sin_panel", os.path.join(CONSTRUCCION, "bench", "ventana_sin_panel"), [], False),
                 ("marco_vacio", os.path.join(CONSTRUCCION, "bench", "marco_vacio"), [], False)]
    resultados = {n: [] for n, *_ in programas}
    try:
        for nombre, ruta, args, pagina in programas:  # one start each to warm caches
            una_vez(ruta, args, registro, pagina)
        for i in range(a.veces):
            for nombre, ruta, args, pagina in programas:
                resultados[nombre].append(una_vez(ruta, args, registro, pagina))
    finally:
        servidor.terminate()
        os.unlink(registro)

    def medidos(n, k):  # the starts that gave a figure (NaN is not equal to itself)
        return [r[k] for r in resultados[n] if r[k] == r[k]]

    def mediana(n, k):
        valores = medidos(n, k)
        return statistics.median(valores) if valores else float("nan")
    claves = [("mapa", "mapped", 1000), ("pintura", "painted", 1000), ("pedido", "page req", 1000),
              ("anuncio", "pane paint", 1000), ("pss", "peak PSS MB", 1)]
    print(f"\nmedians of {a.veces} starts each (ms from exec; PSS summed over all processes); "
          f"antes = {a.antes[:12]}")
    print(f"{'program':<12}" + "".join(f" {t:>11}" for _, t, _ in claves))
    for n, *_ in programas:
        print(f"{n:<12}" + "".join(f" {mediana(n, k) * e:11.1f}" for k, _, e in claves))
    print("\nspread over the starts (min - max)")
    for n, *_ in programas:
        partes = []
        for k, _, escala in claves:
            valores = [v * escala for v in medidos(n, k)]
            partes.append(f"{min(valores):.1f}-{max(valores):.1f}" if valores else "nan")
        print(f"{n:<12} " + "  ".join(partes))
    print()
    for otro, metas in [("antes", {"mapa": 0.70, "pintura": 0.70, "pedido": 1.0, "pss": 1.0}),
                        ("marco_web", {"mapa": 1.05, "pintura": 1.05, "pss": 0.8}),
                        ("sin_panel", {})]:
        for k, _, _ in claves:
            r = mediana("bolmira", k) / mediana(otro, k)
            if r != r:
                continue
            objetivo = f" (target <= {metas[k]})" if k in metas else ""
            print(f"ratio bolmira / {otro}, {k}: {r:.3f}{objetivo}")

    calculo = os.path.join(CONSTRUCCION, "calc", "calculo_bench")
    print("\ncalculation benchmark:", flush=True)
    subprocess.run([calculo, "--benchmark_min_time=0.2"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
