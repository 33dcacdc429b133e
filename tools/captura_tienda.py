#!/usr/bin/env python3
"""Makes the software centre's screenshot, assets/captura.png: the program as a
user sees it after an offer for a class C coach in the third division, with
the test page in the advertising pane.

Run under the test display: tools/con_pantalla.sh python3 tools/captura_tienda.py
build/dev/app/bolmira [OUT.png]. The page is served from loopback through a
proxy, so the program's own built-in address is used unchanged.
"""
import http.server
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from servidor_anuncios import PAGINA  # noqa: E402

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Pagina(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(PAGINA)))
        self.end_headers()
        self.wfile.write(PAGINA)

    def log_message(self, *args):
        pass


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True).stdout


def teclas(*nombres):
    for n in nombres:
        xdotool("key", n)
        time.sleep(0.15)


def main():
    programa = sys.argv[1]
    destino = sys.argv[2] if len(sys.argv) > 2 else os.path.join(RAIZ, "assets", "captura.png")
    servidor = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pagina)
    threading.Thread(target=servidor.serve_forever, daemon=True).start()
    entorno = dict(os.environ, http_proxy=f"http://127.0.0.1:{servidor.server_address[1]}",
                   no_proxy="")
    prog = subprocess.Popen([programa], env=entorno)
    try:
        ventana = xdotool("search", "--sync", "--onlyvisible", "--name", ">>>Bolmira<<<").split()[0]
        time.sleep(2)  # the page loads and draws
        # Keys go where the pointer is when there is no window manager.
        xdotool("mousemove", "--window", ventana, "470", "640")
        xdotool("windowfocus", "--sync", ventana)
        time.sleep(0.3)
        # The focus starts on the class box; the division box comes next.
        teclas("Tab", "Down", "Down", "Down")              # Div. 3ª
        teclas("shift+Tab", "Down", "Down", "Down")        # C
        teclas("Tab")
        for valor in ["100", "200", "50", "80", "2"]:
            teclas("Tab")
            xdotool("type", "--delay", "40", valor)
        teclas("Tab", "Tab", "space")                      # Calcular
        time.sleep(0.5)
        subprocess.run(["import", "-window", ventana, destino], check=True)
        print(f"wrote {destino}")
    finally:
        prog.terminate()
        prog.wait(10)
        servidor.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
