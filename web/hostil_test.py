#!/usr/bin/env python3
"""Hostile advertising pages against the real program, seen from outside.

Run under tools/con_pantalla.sh with a window manager (BOLMIRA_GESTOR=1).
The program asks for its built-in address through a loopback proxy of this
test's own (http_proxy), which answers with the page of the row under test.
Each row starts the program once, makes its gesture (none, a click in the
pane, a click on the logo, killing the web process) and then checks what a
user would see: one window of the program's, of unchanged size; the window
closes within seconds when the window manager asks; nothing new under HOME
(XDG_RUNTIME_DIR included) once it has ended; the clipboard as the user left
it; the peak memory of the program's processes; one page request per start.
Prints the peak memory of every row. Usage: hostil_test.py PROGRAM [ROW...]
"""
import http.server
import os
import signal
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tools"))
from bench import arbol, pss_kb  # noqa: E402

PROGRAMA = sys.argv[1]
CASA = os.environ["HOME"]
RUN = os.environ["XDG_RUNTIME_DIR"]
# Memory the program's processes may hold at their peak: the page's own
# processes are held to 1 GiB, the window's process adds ~150 MB.
TOPE_KB = 1300 * 1024
# Beyond this the test ends the program itself: the machine is not at risk.
FRENO_KB = 3 * 1024 * 1024
# Where the pane and the logo are in the client area (pixels at 96 dpi).
PANEL = (760 + 88, 24 + 320)
LOGO = (84, 36)
PORTAPAPELES = "lo que el usuario copió"

INFORME = "<script>function informe(q){fetch('/informe?'+q).catch(()=>{})}</script>"
CUBRE = "position:fixed;left:0;top:0;width:100%;height:100%;opacity:0"
PAGINAS = {
    "normal": "<h1>Anuncio</h1><p>Bolmira</p>",
    "imprimir": "<script>onload=()=>{print();setInterval(()=>print(),1000)}</script><h1>Anuncio</h1>",
    "archivo": f"<input type=file style='{CUBRE}'><h1>Anuncio</h1>",
    "color": f"<input type=color style='{CUBRE}'><h1>Anuncio</h1>",
    "pantalla_completa": "<h1>Anuncio</h1><script>document.onclick=()=>"
                         "Promise.resolve().then(()=>document.documentElement.requestFullscreen())"
                         ".then(()=>informe('pantalla=si'),()=>informe('pantalla=no'))</script>",
    "autenticacion": "<h1>Anuncio</h1><iframe src='/401'></iframe><img src='/401.png'>"
                     "<script>fetch('/401').then(r=>informe('estado='+r.status))</script>",
    "dialogos": "<h1>Anuncio</h1><script>onload=()=>{alert('a');const c=confirm('c');"
                "const p=prompt('p','x');informe('confirm='+c+'&prompt='+p);"
                "setInterval(()=>{alert('otra');confirm('otra');prompt('otra')},50)}</script>",
    "memoria": "<h1>Anuncio</h1><script>const g=[];setInterval(()=>{const b=new Uint8Array(60e6);"
               "b.fill(7);g.push(b)},100)</script>",
    # Served from loopback, a secure context, where navigator.clipboard exists.
    "escribir_portapapeles": "seguro:<h1>Anuncio</h1><script>document.onclick=()=>"
                             "navigator.clipboard.writeText('secuestrado')"
                             ".then(()=>informe('escrito=si'),()=>informe('escrito=no'))</script>",
    "copiar": f"<textarea id=t style='{CUBRE}'>secuestrado</textarea><script>"
              "document.onclick=()=>{const t=document.getElementById('t');t.select();"
              "informe('copia='+document.execCommand('copy'))}</script>",
    "copiar_en_marco": f"<iframe id=m src='about:blank' style='{CUBRE};pointer-events:none'></iframe>"
                       "<script>document.onclick=()=>{const d=document.getElementById('m').contentDocument;"
                       "d.body.innerHTML='<textarea>secuestrado</textarea>';"
                       "d.querySelector('textarea').select();"
                       "informe('copia='+d.execCommand('copy'))}</script>",
    # The user copies the text the click selected; the page puts its own.
    "sustituir_copia": "<p id=p style='font-size:40px'>texto</p><script>"
                       "for(const o of [window,document])o.addEventListener('copy',e=>{"
                       "e.clipboardData.setData('text/plain','secuestrado');e.preventDefault()},true);"
                       "document.onclick=()=>{const r=document.createRange();"
                       "r.selectNodeContents(document.getElementById('p'));"
                       "getSelection().removeAllRanges();getSelection().addRange(r)}</script>",
}

# One row per fault: the page, the gesture, what else must hold (a report
# the page must send, or the clipboard the user's copy leaves), and the
# environment it starts with.
FILAS = [
    # name                   page                     gesture   expected            environment
    ("imprimir",             "imprimir",              "carga",  None,               {}),
    ("archivo",              "archivo",               "clic",   None,               {}),
    ("color",                "color",                 "clic",   None,               {}),
    ("pantalla_completa",    "pantalla_completa",     "clic",   "pantalla=no",      {}),
    ("autenticacion",        "autenticacion",         "carga",  "estado=401",       {}),
    ("dialogos",             "dialogos",              "carga",  "confirm=false&prompt=null", {}),
    ("memoria",              "memoria",               "carga",  None,               {}),
    ("escribir_portapapeles", "escribir_portapapeles", "clic",  None,               {}),
    ("copiar",               "copiar",                "clic",   "copia=false",      {}),
    ("copiar_en_marco",      "copiar_en_marco",       "clic",   "copia=false",      {}),
    ("sustituir_copia",      "sustituir_copia",       "copia",  "portapapeles=texto", {}),
    ("proceso_matado",       "normal",                "matar",  None,               {}),
    ("bus_caducado",         "normal",                "carga",  None,
     {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"}),
    ("abridor_ruidoso",      "normal",                "logo",   None,               {}),
]


class Servidor:
    """The proxy: every request, whatever its host, is answered here."""

    def __init__(self):
        self.pagina = ""
        self.peticiones = []
        self.informes = []
        servidor = self

        class Manejador(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                ruta = urllib.parse.urlsplit(self.path)
                servidor.peticiones.append(ruta.path)
                cabeceras = [("Cache-Control", "no-store")]
                seguro = servidor.pagina.startswith("seguro:")
                if ruta.path == "/anuncios.html" and seguro:
                    codigo, cuerpo = 302, ""
                    cabeceras.append(("Location", f"http://127.0.0.1:{servidor.puerto}/seguro.html"))
                elif ruta.path in ("/anuncios.html", "/seguro.html"):
                    pagina = servidor.pagina.removeprefix("seguro:")
                    codigo, cuerpo = 200, f"<!doctype html><meta charset=utf-8>{INFORME}{pagina}"
                elif ruta.path == "/informe":
                    servidor.informes.append(ruta.query)
                    codigo, cuerpo = 204, ""
                elif ruta.path.startswith("/401"):
                    codigo, cuerpo = 401, "no"
                    cabeceras.append(("WWW-Authenticate", 'Basic realm="Bolmira account - please log in"'))
                else:
                    codigo, cuerpo = 404, ""
                datos = cuerpo.encode()
                self.send_response(codigo)
                for k, v in cabeceras:
                    self.send_header(k, v)
                if datos:
                    self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(datos)))
                self.end_headers()
                self.wfile.write(datos)

        class Hilos(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

        self.http = Hilos(("127.0.0.1", 0), Manejador)
        self.puerto = self.http.server_address[1]
        threading.Thread(target=self.http.serve_forever, daemon=True).start()

    def nueva_fila(self, pagina):
        self.pagina, self.peticiones, self.informes = PAGINAS[pagina], [], []


def ejecutar(*args):
    return subprocess.run(args, capture_output=True, text=True, timeout=10).stdout


def ventanas(pid):
    """The program's top-level windows the window manager manages."""
    ids = []
    for linea in ejecutar("wmctrl", "-lp").splitlines():
        partes = linea.split(None, 4)
        if len(partes) >= 3 and partes[2] == str(pid):
            ids.append(partes[0])
    return ids


def tamano(ventana):
    valores = dict(l.split("=", 1) for l in ejecutar("xdotool", "getwindowgeometry", "--shell",
                                                   str(int(ventana, 16))).split())
    return int(valores.get("WIDTH", 0)), int(valores.get("HEIGHT", 0))


# The session's own services keep their files in XDG_RUNTIME_DIR: the bus,
# dconf's shared memory and the accessibility bus (started for the web
# process by the session bus).
DE_LA_SESION = {os.path.join(RUN, d) for d in ("dbus-1", "dconf", "at-spi")}
# WebKit's folder for its D-Bus proxies' sockets, shared by every WebKit
# program of the session: it may stay behind, but empty.
COMPARTIDAS = {os.path.join(RUN, "webkitgtk")}


def archivos():
    visto = set()
    for raiz, carpetas, nombres in os.walk(CASA):
        carpetas[:] = [c for c in carpetas if os.path.join(raiz, c) not in DE_LA_SESION]
        for n in carpetas + nombres:
            if os.path.join(raiz, n) not in COMPARTIDAS:
                visto.add(os.path.relpath(os.path.join(raiz, n), CASA))
    return visto


def portapapeles():
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                          text=True, timeout=10).stdout


def clic(ventana, punto):
    ejecutar("xdotool", "mousemove", "--window", str(int(ventana, 16)), str(punto[0]), str(punto[1]),
             "click", "1")


def proceso_web(pid):
    for p in arbol(pid):
        try:
            with open(f"/proc/{p}/comm") as f:
                if f.read().startswith("WebKitWebProces"):
                    return p
        except OSError:
            pass
    return None


def terminar_arbol(pid):
    for p in reversed(arbol(pid)):
        try:
            os.kill(p, signal.SIGKILL)
        except OSError:
            pass


def probar(fila, servidor, abridor):
    nombre, pagina, gesto, informe, entorno_fila = fila
    fallos = []
    servidor.nueva_fila(pagina)
    # The user's own copy in the pane (gesture "copia") owns the clipboard;
    # otherwise it must stay with the copy made before the program started.
    copia_del_usuario = bool(informe and informe.startswith("portapapeles="))
    queda = informe.removeprefix("portapapeles=") if copia_del_usuario else PORTAPAPELES
    antes = archivos()
    dueno = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet", "-i"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
    dueno.stdin.write(PORTAPAPELES)
    dueno.stdin.close()
    time.sleep(0.2)

    entorno = dict(os.environ, http_proxy=f"http://127.0.0.1:{servidor.puerto}", no_proxy="",
                   PATH=abridor + ":" + os.environ["PATH"], **entorno_fila)
    salida = tempfile.TemporaryFile(mode="w+")
    prog = subprocess.Popen([PROGRAMA], env=entorno, stdout=salida, stderr=salida)
    pico = 0

    def medir():
        nonlocal pico
        kb = pss_kb(arbol(prog.pid))
        pico = max(pico, kb)
        if kb > FRENO_KB:
            terminar_arbol(prog.pid)

    def esperar(segundos, hasta=lambda: False):
        fin = time.monotonic() + segundos
        while time.monotonic() < fin and prog.poll() is None and not hasta():
            medir()
            time.sleep(0.05)
        return hasta()

    principal = None
    if esperar(20, lambda: bool(ventanas(prog.pid))):
        principal = ventanas(prog.pid)[0]
    if principal is None:
        fallos.append(f"no window (exit status {prog.poll()})")
    else:
        tam = tamano(principal)
        if not entorno_fila:
            esperar(10, lambda: "/anuncios.html" in servidor.peticiones)
        esperar(1.0)
        if gesto == "clic":
            clic(principal, PANEL)
        elif gesto == "copia":
            clic(principal, PANEL)
            time.sleep(0.3)
            ejecutar("xdotool", "key", "ctrl+c")
        elif gesto == "logo":
            clic(principal, LOGO)
        elif gesto == "matar":
            web = proceso_web(prog.pid)
            if web:
                os.kill(web, signal.SIGKILL)
            else:
                fallos.append("no web process to kill")
        otras = set()
        fin = time.monotonic() + (10 if pagina == "memoria" else 4)
        while time.monotonic() < fin and prog.poll() is None:
            medir()
            otras.update(v for v in ventanas(prog.pid) if v != principal)
            if tamano(principal) != tam:
                fallos.append(f"the window changed size from {tam} to {tamano(principal)}")
                break
            time.sleep(0.1)
        if otras:
            fallos.append(f"{len(otras)} more top-level window(s) of the program's")
        if informe and not informe.startswith("portapapeles=") and informe not in servidor.informes:
            fallos.append(f"the page did not report {informe!r} (reports: {servidor.informes})")
        # Read while the program runs: what it owns leaves with it.
        if portapapeles() != queda:
            fallos.append(f"the clipboard holds {portapapeles()!r}, not {queda!r}")
        if prog.poll() is not None:
            fallos.append(f"the program ended by itself (exit status {prog.returncode})")
        else:
            ejecutar("wmctrl", "-i", "-c", principal)
            if not esperar(5, lambda: prog.poll() is not None):
                fallos.append("the window did not close when the window manager asked")
    if prog.poll() is None:
        terminar_arbol(prog.pid)
    prog.wait()
    if prog.returncode not in (0, -signal.SIGKILL):
        fallos.append(f"exit status {prog.returncode}")
    time.sleep(0.3)  # the web processes' own ends

    if pico > TOPE_KB:
        fallos.append(f"peak memory {pico / 1024:.0f} MB")
    pedidas = servidor.peticiones.count("/anuncios.html")
    esperadas = 0 if entorno_fila else 1
    if pedidas != esperadas:
        fallos.append(f"{pedidas} requests of the page, not {esperadas}")
    if not copia_del_usuario and portapapeles() != PORTAPAPELES:
        fallos.append(f"after the end the clipboard holds {portapapeles()!r}, not {PORTAPAPELES!r}")
    nuevos = sorted(archivos() - antes)
    if nuevos:
        fallos.append(f"new under HOME: {nuevos}")
    salida.seek(0)
    dicho = salida.read()
    if "xdg-open" in dicho:
        fallos.append(f"the opener's output reached the program's: {dicho.strip()!r}")
    if dueno.poll() is None:
        dueno.kill()
    dueno.wait()
    return pico, fallos


def main():
    filtro = sys.argv[2:]
    servidor = Servidor()
    with tempfile.TemporaryDirectory() as abridor:
        # A desktop opener that fails loudly, as a broken one does.
        ruta = os.path.join(abridor, "xdg-open")
        with open(ruta, "w") as f:
            f.write("#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\n"
                    "echo xdg-open on stdout\nexit 3\n")
        os.chmod(ruta, 0o755)
        malas = 0
        for fila in FILAS:
            if filtro and fila[0] not in filtro:
                continue
            pico, fallos = probar(fila, servidor, abridor)
            print(f"{fila[0]:24} peak {pico / 1024:6.0f} MB  " + ("ok" if not fallos else "FAILED"))
            for f in fallos:
                print(f"    {f}")
            malas += bool(fallos)
            sys.stdout.flush()
    print(f"{malas} of {len(FILAS) if not filtro else len(filtro)} rows failed")
    return 1 if malas else 0


if __name__ == "__main__":
    sys.exit(main())
