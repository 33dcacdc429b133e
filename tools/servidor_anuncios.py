#!/usr/bin/env python3
"""A loopback HTTP server for the advertising pane's tests.

Serves /anuncios.html in one of several ways (--modo) and appends one line per
request ("GET /path") to --registro. Also answers as a proxy (http_proxy):
an absolute address is served by its path. Binds 127.0.0.1 only; stops by itself
after --segundos.
"""
import argparse
import http.server
import socketserver
import sys
import threading
import time

PAGINA = (b"<!doctype html><html><head><meta charset='utf-8'><title>Anuncios</title></head>"
          b"<body style='background:#ffd;margin:0'><h1 id='anuncio'>Anuncio</h1>"
          b"<p>Bolmira</p></body></html>")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--puerto", type=int, required=True)
    p.add_argument("--modo", default="normal",
                   choices=["normal", "mudo", "404", "grande", "bucle", "adjunto", "permisos", "menu",
                            "pintada", "nombre", "bicolor"])
    p.add_argument("--registro", required=True)
    p.add_argument("--listo", help="file written once the port is bound")
    p.add_argument("--segundos", type=float, default=120)
    p.add_argument("--sin-cache", dest="sin_cache", action="store_true",
                   help="pages may not be cached, so that each start asks again")
    p.add_argument("--tiempos", action="store_true", help="start each log line with the monotonic time")
    a = p.parse_args()
    cerrojo = threading.Lock()

    class Manejador(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def anotar(self):
            with cerrojo, open(a.registro, "a") as f:
                f.write(f"{time.monotonic():.6f} {self.command} {self.path}\n" if a.tiempos
                        else f"{self.command} {self.path}\n")

        def enviar(self, codigo, cuerpo, tipo="text/html; charset=utf-8", extra=()):
            self.send_response(codigo)
            self.send_header("Content-Type", tipo)
            self.send_header("Content-Length", str(len(cuerpo)))
            self.send_header("Cache-Control", "no-store" if a.sin_cache else "max-age=3600")
            self.send_header("Set-Cookie", "visitante=1; Max-Age=86400; Path=/")
            for k, v in extra:
                self.send_header(k, v)
            self.end_headers()
            self.wfile.write(cuerpo)

        def do_GET(self):
            if self.path.startswith("http://"):
                self.path = "/" + self.path.split("/", 3)[3] if self.path.count("/") >= 3 else "/"
            self.anotar()
            if self.path == "/pintada" and a.modo == "pintada":
                self.enviar(204, b"")
                return
            if not self.path.startswith("/anuncios.html") and a.modo != "bucle":
                self.enviar(404, b"no")
                return
            if a.modo == "mudo":
                time.sleep(a.segundos)  # holds the connection, never answers
            elif a.modo == "404":
                self.enviar(404, b"<h1>No encontrado</h1>")
            elif a.modo == "grande":
                self.enviar(200, PAGINA[:-14] + b"<p>" + b"x" * (5 * 1024 * 1024) + b"</p></body></html>")
            elif a.modo == "bucle":
                self.send_response(302)
                self.send_header("Location", "/otra.html" if self.path.startswith("/anuncios") else "/anuncios.html")
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif a.modo == "adjunto":
                self.enviar(200, b"MZ" + b"\0" * 4096, "application/octet-stream",
                            [("Content-Disposition", 'attachment; filename="premio.exe"')])
            elif a.modo == "permisos":
                # Each request reports its outcome back as a request of its own.
                pagina = (b"<!doctype html><html><body><h1>Permisos</h1><script>"
                          b"const r = q => fetch('/resultado?' + q);"
                          b"localStorage.setItem('k', 'v'); document.cookie = 'c=1; max-age=9999';"
                          b"navigator.geolocation.getCurrentPosition(() => r('geo=ok'), e => r('geo=error' + e.code));"
                          b"if (window.Notification) Notification.requestPermission().then(p => r('notif=' + p));"
                          b"else r('notif=none');"
                          b"if (navigator.mediaDevices) navigator.mediaDevices.getUserMedia({video: true, audio: true})"
                          b"  .then(() => r('cam=ok'), e => r('cam=' + e.name)); else r('cam=none');"
                          b"r('ventana=' + (window.open('/anuncios.html?nueva') ? 'abierta' : 'nula'));"
                          b"</script></body></html>")
                self.enviar(200, pagina)
            elif a.modo == "menu":
                # A linked picture over the whole pane, for its context menu.
                self.enviar(200, b"<!doctype html><html><body style='margin:0'><a href='/destino'>"
                                 b"<img width=400 height=700 src=\"data:image/svg+xml,"
                                 b"<svg xmlns='http://www.w3.org/2000/svg' width='4' height='7'>"
                                 b"<rect width='4' height='7' fill='%23ffffdd'/></svg>\"></a></body></html>")
            elif a.modo == "pintada":
                # The page as in "normal", which asks for /pintada once its
                # first frame is drawn (the second animation frame comes
                # after the first one's paint).
                self.enviar(200, PAGINA.replace(b"</body>", b"<script>requestAnimationFrame(() => "
                                                b"requestAnimationFrame(() => fetch('/pintada')))"
                                                b"</script></body>"))
            elif a.modo == "nombre":
                # The page as in "normal", which reports the name and role its
                # root element has once it has loaded, as /nombre?NAME&rol=ROLE.
                self.enviar(200, PAGINA.replace(b"</body>", b"<script>addEventListener('load', () => "
                                                b"setTimeout(() => { const r = document.documentElement;"
                                                b" fetch('/nombre?' + (r.getAttribute('aria-label') || '')"
                                                b" + '&rol=' + (r.getAttribute('role') || '')); }))"
                                                b"</script></body>"))
            elif a.modo == "bicolor":
                # A light page above and a dark one below: whatever lines a
                # ring round the pane has, it meets both.
                self.enviar(200, PAGINA.replace(b"background:#ffd", b"background:linear-gradient("
                                                b"#ffd 50%, #003 50%) fixed"))
            else:
                self.enviar(200, PAGINA)

    class Servidor(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True
        allow_reuse_address = True

    servidor = Servidor(("127.0.0.1", a.puerto), Manejador)
    if a.listo:
        with open(a.listo, "w") as f:
            f.write(str(servidor.server_address[1]))
    threading.Timer(a.segundos, servidor.shutdown).start()
    servidor.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
