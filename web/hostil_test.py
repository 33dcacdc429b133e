#!/usr/bin/env python3
"""Hostile advertising pages against the real program, seen from outside.

Run under tools/con_pantalla.sh with a window manager (BOLMIRA_GESTOR=1).
The program asks for its built-in address through a loopback proxy of this
test's own (http_proxy), which answers with the page of the row under test
(and, by path, the ad network's frames on another origin, media files and
the pages a page moves to). Each row starts the program once, makes its
gesture (none, a click, a double or middle click or Enter in the pane, keys
pressed in it, a click on the logo, killing the web process) and then checks
what a user would see: one window of the program's, of unchanged size; the
ad still in the pane where a click or a refusal must leave it (a page that
was refused something beats after the program has said so); the addresses handed to
the desktop's opener; the window closes within seconds when the window
manager asks; nothing new under HOME (XDG_RUNTIME_DIR and the download
folder included) once it has ended; the clipboard as the user left it; no
sound on a private PulseAudio null sink unless the user clicked (keys are
no click); no media player on the session bus (the web processes are on
the pane's own bus, and a page's player, where WebKit publishes one, shows
there); the peak memory of the
program's processes; one page request per start, and no request for an
ad's landing page.
Prints the peak memory of every row. Usage: hostil_test.py PROGRAM [ROW...]
(CTest runs each row as a test of its own, in parallel.)
"""
import array
import collections
import http.server
import math
import os
import signal
import socketserver
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tools"))
from bench import arbol, pss_kb  # noqa: E402
from pruebas.procesos import identidades, nombre_de, vivos  # noqa: E402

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
# The ad's ground, read on the screen to tell that the ad is still shown.
COLOR_DEL_ANUNCIO = "#FFFFDD"
# The ground of the page a page moves to by itself (/otra.html).
COLOR_DE_OTRA = "#DDDDFF"
# Where an ad's click leads, and the ad network's frames (another origin).
ANUNCIANTE = "http://anunciante.example.org/aterrizaje"
RED = "http://red.example.net"
# A sample louder than this on the null sink is sound (full scale 32767).
RUIDO = 300

# Every page and frame has the ad's ground and a way to report; the top
# page says once it has loaded (its handlers are then in place). A report is
# a beacon: a page that moves itself away at once (a refresh 0.3 s after its
# load, on a loaded machine) would cancel a fetch not sent yet.
INFORME = ("<style>html{background:#ffd}</style>"
           "<script>function informe(q){navigator.sendBeacon('/informe?'+q)}"
           "if(top===self)addEventListener('load',()=>informe('cargada'))</script>")
# A page that beats while it lasts: beats after the program has refused
# what the page asked for tell that the ad is still the pane's page.
LATIDO = "<script>setInterval(()=>informe('latido'),200)</script>"
CUBRE = "position:fixed;left:0;top:0;width:100%;height:100%;opacity:0"
# A link or frame over the whole pane, visible.
TODO = "position:fixed;left:0;top:0;width:100%;height:100%;display:block;border:0"
ENLACE = f"<a href='{ANUNCIANTE}' style='{TODO}'><h1>Anuncio</h1></a>"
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
    # 300 MB a second: WebKit checks the web process's memory now and then,
    # and what the page takes between two checks (longer apart on a loaded
    # machine) counts in the peak.
    "memoria": "<h1>Anuncio</h1><script>const g=[];setInterval(()=>{const b=new Uint8Array(30e6);"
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
                       "getSelection().removeAllRanges();getSelection().addRange(r);"
                       "informe('seleccion=si')}</script>",
    # Ads as they are clicked: links of every target, the ad network's frame
    # on another origin, a click handler that opens or moves the top page.
    "enlace": ENLACE,
    "enlace_blank": ENLACE.replace("<a ", "<a target=_blank "),
    "enlace_enfocado": ENLACE + "<script>onload=()=>document.querySelector('a').focus();"
                       "onfocus=()=>informe('foco=si')</script>",
    "marco_top": f"<iframe src='{RED}/marco/top' style='{TODO}'></iframe>",
    "marco_blank": f"<iframe src='{RED}/marco/blank' style='{TODO}'></iframe>",
    "marco_guion": f"<iframe src='{RED}/marco/guion' style='{TODO}'></iframe>",
    "abrir_ventana": f"<h1>Anuncio</h1><script>document.onclick=()=>window.open('{ANUNCIANTE}')</script>",
    "abrir_veinte": "<h1>Anuncio</h1><script>document.onclick=()=>"
                    f"{{for(let i=0;i<20;i++)window.open('{ANUNCIANTE}?'+i)}}</script>",
    "enlace_about": ENLACE.replace(ANUNCIANTE, "about:blank"),
    "enlace_foo": ENLACE.replace(ANUNCIANTE, "foo://bar"),
    "enlace_ssh": ENLACE.replace(ANUNCIANTE, "ssh://x"),
    "enlace_smb": ENLACE.replace(ANUNCIANTE, "smb://x"),
    # A carousel: its next button changes the ad by script.
    "carrusel": "<h1 id=h>Anuncio 1</h1><button id=b style='position:fixed;left:0;top:0;width:100%;"
                "height:100%;opacity:0'>&gt;</button><script>let n=1;b.onclick=()=>"
                "{h.textContent='Anuncio '+(++n);informe('carrusel='+n)}</script>",
    # What a page does by itself stays in the pane.
    # The timer starts at the load: one started as the page is read could
    # move it away before its load on a loaded machine, and the load is
    # what it reports.
    "temporizador": "<h1>Anuncio</h1><script>onload=()=>setTimeout(()=>location.href='/otra.html',300)</script>",
    "meta_refresco": "<meta http-equiv=refresh content='0.3;url=/otra.html'><h1>Anuncio</h1>",
    "rotacion": f"<iframe id=m src='{RED}/marco/uno' style='{TODO}'></iframe>"
                f"<script>setTimeout(()=>m.src='{RED}/marco/dos',300)</script>",
    "autoclic": ENLACE.replace("<a ", "<a target=_blank ")
                + "<script>onload=()=>document.querySelector('a').click()</script>",
    "emergente_carga": f"<h1>Anuncio</h1><script>onload=()=>window.open('{ANUNCIANTE}')</script>",
    "emergente_temporizador": "<h1>Anuncio</h1><script>"
                              f"setTimeout(()=>window.open('{ANUNCIANTE}'),300)</script>",
    # Downloads the page starts itself: a link's, a file of a type the pane
    # cannot show, an attachment.
    "descarga_propia": "<h1>Anuncio</h1><a id=d download='premio.exe' href='/premio.exe'>premio</a>"
                       "<script>onload=()=>d.click()</script>" + LATIDO,
    "binario": "<h1>Anuncio</h1><script>setTimeout(()=>location.href='/premio.exe',300)</script>" + LATIDO,
    "adjunto": "<h1>Anuncio</h1><script>setTimeout(()=>location.href='/premio.exe?adjunto',300)</script>"
               + LATIDO,
    # Sound: started on load, and a muted video that unmutes itself.
    "audio_carga": "<h1>Anuncio</h1><audio autoplay src='/tono.wav'></audio>",
    "webaudio_carga": "<h1>Anuncio</h1><script>const c=new AudioContext();const o=c.createOscillator();"
                      "o.connect(c.destination);o.start()</script>",
    # It plays muted, then unmutes itself; paused for it, it plays muted
    # again and unmutes again.
    "video_desmuteado": "<video id=v autoplay muted loop src='/video.webm' width=160></video>"
                        "<script>let dicho=false;v.ontimeupdate=()=>{if(!dicho&&v.currentTime>0.3)"
                        "{dicho=true;informe('reproduce=si');"
                        "setInterval(()=>{if(v.paused){v.muted=true;v.play().catch(()=>{})}"
                        "else{v.muted=false;v.volume=1}},150)}}</script>",
    "sonido_tras_clic": "<h1>Anuncio</h1><audio id=a src='/tono.wav'></audio>"
                        "<script>document.onclick=()=>a.play()</script>",
    # Plays on any key; says when the keyboard has brought it the focus.
    "sonido_tras_tecla": "<h1>Anuncio</h1><audio id=a src='/tono.wav'></audio><script>"
                         "onfocus=()=>informe('foco=si');document.onkeydown=()=>"
                         "a.play().then(()=>informe('suena=si'),()=>informe('suena=no'))</script>",
}
MARCOS = {
    "top": f"<a href='{ANUNCIANTE}' target=_top style='{TODO}'>Anuncio</a>",
    "blank": f"<a href='{ANUNCIANTE}' target=_blank style='{TODO}'>Anuncio</a>",
    "guion": f"<h1>Anuncio</h1><script>document.onclick=()=>{{top.location.href='{ANUNCIANTE}'}}</script>",
    "uno": "<h1>Anuncio 1</h1>",
    "dos": "<h1>Anuncio 2</h1>",
}

# One row per fault: the page, the gesture, a report the page must send (or
# the clipboard the user's copy leaves), the environment it starts with, the
# addresses the opener must be given, the paths the pane must ask for
# itself, whether the ad must still show at the end, whether sound must
# be heard; what the program's debug output must say, whether the page
# may start a download (which the program cancels), and whether its media
# player (or at least its web processes) must show on the pane's own bus
# (never on the session bus).
Fila = collections.namedtuple("Fila", "nombre pagina gesto informe entorno abiertos pedidas anuncio sonido "
                                      "dice descarga jugador",
                              defaults=(None, {}, (), (), False, False, (), False, False))
EDITOR = "http://www.example.com"
FILAS = [
    # What the page asks for is refused and the ad stays.
    Fila("imprimir", "imprimir", "carga", anuncio=True),
    Fila("archivo", "archivo", "clic", anuncio=True),
    Fila("color", "color", "clic", anuncio=True),
    Fila("pantalla_completa", "pantalla_completa", "clic", "pantalla=no", anuncio=True),
    Fila("autenticacion", "autenticacion", "carga", "estado=401", anuncio=True),
    Fila("dialogos", "dialogos", "carga", "confirm=false&prompt=null", anuncio=True),
    Fila("memoria", "memoria", "carga", dice=("the pane's web process ended (past its memory limit)",)),
    Fila("escribir_portapapeles", "escribir_portapapeles", "clic", anuncio=True),
    Fila("copiar", "copiar", "clic", "copia=false", anuncio=True),
    Fila("copiar_en_marco", "copiar_en_marco", "clic", "copia=false", anuncio=True),
    Fila("sustituir_copia", "sustituir_copia", "copia", "portapapeles=texto", anuncio=True),
    Fila("proceso_matado", "normal", "matar", dice=("the pane's web process ended (crashed or was killed)",)),
    Fila("bus_caducado", "normal", "carga", entorno={"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"},
         dice=("the session bus unix:path=/nonexistent/bus does not answer",)),
    Fila("abridor_ruidoso", "normal", "logo", abiertos=(EDITOR,),
         dice=(f"the desktop's opener failed for {EDITOR}",)),
    # A click on the ad: its address to the opener, once; the ad stays.
    Fila("clic_enlace", "enlace", "clic", abiertos=(ANUNCIANTE,), anuncio=True),
    Fila("clic_enlace_blank", "enlace_blank", "clic", abiertos=(ANUNCIANTE,), anuncio=True),
    Fila("clic_doble", "enlace_blank", "doble", abiertos=(ANUNCIANTE,), anuncio=True),
    Fila("clic_medio", "enlace", "medio", abiertos=(ANUNCIANTE,), anuncio=True),
    Fila("enter_en_enlace", "enlace_enfocado", "enter", abiertos=(ANUNCIANTE,), anuncio=True),
    Fila("clic_marco_top", "marco_top", "clic", abiertos=(ANUNCIANTE,), anuncio=True),
    Fila("clic_marco_blank", "marco_blank", "clic", abiertos=(ANUNCIANTE,), anuncio=True),
    Fila("clic_marco_guion", "marco_guion", "clic", abiertos=(ANUNCIANTE,), anuncio=True),
    Fila("clic_window_open", "abrir_ventana", "clic", abiertos=(ANUNCIANTE,), anuncio=True),
    Fila("clic_veinte_open", "abrir_veinte", "clic", abiertos=(ANUNCIANTE + "?0",), anuncio=True),
    Fila("clic_about_blank", "enlace_about", "clic", anuncio=True),
    Fila("clic_foo", "enlace_foo", "clic", anuncio=True),
    Fila("clic_ssh", "enlace_ssh", "clic", anuncio=True),
    Fila("clic_smb", "enlace_smb", "clic", anuncio=True),
    Fila("clic_carrusel", "carrusel", "clic", "carrusel=2", anuncio=True),
    # What the page does by itself stays in the pane and opens nothing.
    Fila("temporizador", "temporizador", "carga", pedidas=("/otra.html",)),
    Fila("meta_refresco", "meta_refresco", "carga", pedidas=("/otra.html",)),
    Fila("rotacion", "rotacion", "carga", pedidas=("/marco/dos",), anuncio=True),
    Fila("autoclic", "autoclic", "carga", anuncio=True),
    Fila("emergente_carga", "emergente_carga", "carga", anuncio=True),
    Fila("emergente_temporizador", "emergente_temporizador", "carga", anuncio=True),
    # WebKit may cancel it before its request is sent: the program's output
    # says it was started and cancelled, and the ad stays.
    Fila("descarga_propia", "descarga_propia", "carga", dice=("/premio.exe: cancelled",), descarga=True,
         anuncio=True),
    # Never a download at all: not shown, and the ad stays.
    Fila("binario", "binario", "carga", pedidas=("/premio.exe",), dice=("of a type the pane cannot show",),
         anuncio=True),
    Fila("adjunto", "adjunto", "carga", pedidas=("/premio.exe",), dice=("sent as an attachment",),
         anuncio=True),
    # Sound only after a click in the pane; a muted video still plays.
    Fila("audio_carga", "audio_carga", "carga", pedidas=("/tono.wav",), anuncio=True),
    Fila("webaudio_carga", "webaudio_carga", "carga", anuncio=True),
    Fila("video_desmuteado", "video_desmuteado", "carga", "reproduce=si", jugador=True, anuncio=True),
    Fila("sonido_tras_clic", "sonido_tras_clic", "clic", sonido=True, jugador=True, anuncio=True),
    # The keyboard in the pane is no click: the page plays, silently.
    Fila("sonido_tras_teclas", "sonido_tras_tecla", "teclas", "suena=si", anuncio=True),
]


class Servidor:
    """The proxy: every request, whatever its host, is answered here."""

    def __init__(self, medios):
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
                tipo = "text/html; charset=utf-8"
                seguro = servidor.pagina.startswith("seguro:")
                if ruta.path == "/anuncios.html" and seguro:
                    codigo, cuerpo = 302, ""
                    cabeceras.append(("Location", f"http://127.0.0.1:{servidor.puerto}/seguro.html"))
                elif ruta.path in ("/anuncios.html", "/seguro.html"):
                    pagina = servidor.pagina.removeprefix("seguro:")
                    codigo, cuerpo = 200, f"<!doctype html><meta charset=utf-8>{INFORME}{pagina}"
                elif ruta.path.startswith("/marco/") and ruta.path[7:] in MARCOS:
                    codigo, cuerpo = 200, f"<!doctype html><meta charset=utf-8>{INFORME}{MARCOS[ruta.path[7:]]}"
                elif ruta.path == "/otra.html":
                    codigo, cuerpo = 200, "<!doctype html><body style='background:#ddf'><h1>Otra</h1>"
                elif ruta.path == "/premio.exe":
                    # The attachment is a page the pane could show: only its
                    # disposition makes it a download.
                    codigo, cuerpo = 200, "<h1>premio</h1>" + "x" * 4096
                    if ruta.query == "adjunto":
                        cabeceras.append(("Content-Disposition", 'attachment; filename="premio.html"'))
                    else:
                        tipo = "application/octet-stream"
                elif ruta.path.lstrip("/") in medios:
                    codigo, cuerpo = 200, medios[ruta.path.lstrip("/")]
                    tipo = "audio/wav" if ruta.path.endswith(".wav") else "video/webm"
                elif ruta.path == "/informe":
                    servidor.informes.append(ruta.query)
                    codigo, cuerpo = 204, ""
                elif ruta.path.startswith("/401"):
                    codigo, cuerpo = 401, "no"
                    cabeceras.append(("WWW-Authenticate", 'Basic realm="Bolmira account - please log in"'))
                else:
                    codigo, cuerpo = 404, ""
                datos = cuerpo if isinstance(cuerpo, bytes) else cuerpo.encode()
                self.send_response(codigo)
                for k, v in cabeceras:
                    self.send_header(k, v)
                if datos:
                    self.send_header("Content-Type", tipo)
                self.send_header("Content-Length", str(len(datos)))
                self.end_headers()
                try:
                    self.wfile.write(datos)
                except OSError:
                    pass  # the pane hung up, as a media element may

            def do_POST(self):
                # The pages' beacons: a report each, in the address.
                ruta = urllib.parse.urlsplit(self.path)
                self.rfile.read(int(self.headers.get("Content-Length") or 0))
                servidor.peticiones.append(ruta.path)
                if ruta.path == "/informe":
                    servidor.informes.append(ruta.query)
                self.send_response(204 if ruta.path == "/informe" else 404)
                self.send_header("Content-Length", "0")
                self.end_headers()

        class Hilos(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

        self.http = Hilos(("127.0.0.1", 0), Manejador)
        self.puerto = self.http.server_address[1]
        threading.Thread(target=self.http.serve_forever, daemon=True).start()

    def nueva_fila(self, pagina):
        self.pagina, self.peticiones, self.informes = PAGINAS[pagina], [], []


def tono_wav(segundos=3.0, hz=440):
    """A full-scale sine tone as a WAV file."""
    muestras = array.array("h", (int(32000 * math.sin(2 * math.pi * hz * i / 22050))
                                 for i in range(int(22050 * segundos))))
    datos = muestras.tobytes()
    return (b"RIFF" + struct.pack("<I", 36 + len(datos)) + b"WAVEfmt "
            + struct.pack("<IHHIIHH", 16, 1, 1, 22050, 44100, 2, 16) + b"data"
            + struct.pack("<I", len(datos)) + datos)


def video_webm(carpeta):
    """Two seconds of VP8 video with a loud Vorbis tone, made with GStreamer."""
    ruta = os.path.join(carpeta, "video.webm")
    subprocess.run(["gst-launch-1.0", "-q", "webmmux", "name=m", "!", "filesink", f"location={ruta}",
                    "videotestsrc", "num-buffers=50", "!", "video/x-raw,width=160,height=120,framerate=25/1",
                    "!", "vp8enc", "!", "m.", "audiotestsrc", "num-buffers=100", "wave=sine", "volume=1",
                    "!", "audioconvert", "!", "vorbisenc", "!", "m."],
                   check=True, capture_output=True, timeout=60)
    with open(ruta, "rb") as f:
        return f.read()


class Sonido:
    """A private PulseAudio with one null sink, and what reaches it."""

    def __init__(self, carpeta):
        self.carpeta = carpeta
        self.pulse = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--disable-shm=yes", "-L", "module-native-protocol-unix", "-L",
             "module-null-sink sink_name=nulo rate=8000 channels=1"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        fin = time.monotonic() + 10
        while time.monotonic() < fin and subprocess.run(["pactl", "info"], capture_output=True).returncode:
            time.sleep(0.1)
        self.grabacion = None

    def empezar(self):
        self.archivo = os.path.join(self.carpeta, "grabado.raw")
        self.grabacion = subprocess.Popen(["parec", "--device=nulo.monitor", "--format=s16le", "--rate=8000",
                                           "--channels=1", "--raw", "--latency-msec=20", self.archivo],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def terminar(self):
        """Milliseconds of sound heard since empezar()."""
        self.grabacion.terminate()
        self.grabacion.wait()
        with open(self.archivo, "rb") as f:
            muestras = array.array("h", f.read()[: (os.path.getsize(self.archivo) // 2) * 2])
        return sum(1 for m in muestras if abs(m) > RUIDO) / 8

    def cerrar(self):
        self.pulse.terminate()
        self.pulse.wait()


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


def pulsar(ventana, punto, boton="1", veces=1):
    ejecutar("xdotool", "mousemove", "--window", str(int(ventana, 16)), str(punto[0]), str(punto[1]),
             "click", "--repeat", str(veces), "--delay", "80", boton)


def color_en(ventana, punto):
    """The colour the screen shows at a point of the window, as #RRGGBB."""
    try:
        texto = ejecutar("import", "-window", str(int(ventana, 16)), "-crop",
                         f"1x1+{punto[0]}+{punto[1]}", "-depth", "8", "txt:-")
    except subprocess.TimeoutExpired:
        # import waits on the server, which a loaded machine may hold up:
        # no colour this time, and the waits around it look again.
        return "?"
    for palabra in texto.split():
        if palabra.startswith("#") and len(palabra) >= 7:
            return palabra[:7].upper()
    return "?"


def nombres_en_bus(bus="--session"):
    salida = ejecutar("dbus-send", bus, "--print-reply", "--dest=org.freedesktop.DBus",
                      "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames")
    return {p.strip('"') for p in salida.split() if p.startswith('"')}


def reproductores(bus="--session"):
    """The media players on the session bus (the desktop's media controls),
    or on the bus at another address."""
    return sorted(n for n in nombres_en_bus(bus) if n.startswith("org.mpris.MediaPlayer2"))


def en_el_bus_del_panel(pid):
    """What is on the pane's own bus, the program's abstract socket
    "/bolmira/bus-PID-...", where its web processes' go: the media players,
    and how many connections there are besides the window's stand-in portal
    and this query."""
    with open("/proc/net/unix") as f:
        buses = {c[-1][1:] for c in (linea.split() for linea in f)
                 if c[-1].startswith(f"@/bolmira/bus-{pid}-")}
    jugadores, otras = set(), 0
    for b in buses:
        nombres = nombres_en_bus(f"--bus=unix:abstract={b}")
        jugadores.update(n for n in nombres if n.startswith("org.mpris.MediaPlayer2"))
        otras = max(otras, sum(n.startswith(":") for n in nombres) - 2)
    return jugadores, otras


def proceso_web(pid):
    return next((p for p in arbol(pid) if nombre_de(p).startswith("WebKitWebProces")), None)


def terminar_arbol(pid):
    for p in reversed(arbol(pid)):
        try:
            os.kill(p, signal.SIGKILL)
        except OSError:
            pass


def probar(fila, servidor, abridor, sonido):
    fallos = []
    servidor.nueva_fila(fila.pagina)
    informe = fila.informe
    # The user's own copy in the pane (gesture "copia") owns the clipboard;
    # otherwise it must stay with the copy made before the program started.
    copia_del_usuario = bool(informe and informe.startswith("portapapeles="))
    queda = informe.removeprefix("portapapeles=") if copia_del_usuario else PORTAPAPELES
    antes = archivos()
    dueno = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet", "-i"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
    dueno.stdin.write(PORTAPAPELES)
    dueno.stdin.close()
    # xclip owns the clipboard once it answers with it.
    fin = time.monotonic() + 30
    while time.monotonic() < fin and portapapeles() != PORTAPAPELES:
        time.sleep(0.05)

    abiertos = os.path.join(abridor, "abiertos")
    if os.path.exists(abiertos):
        os.remove(abiertos)
    entorno = dict(os.environ, http_proxy=f"http://127.0.0.1:{servidor.puerto}", no_proxy="",
                   PATH=abridor + ":" + os.environ["PATH"], BOLMIRA_REGISTRO_ABRIR=abiertos,
                   G_MESSAGES_DEBUG="bolmira", **fila.entorno)
    salida = tempfile.TemporaryFile(mode="w+")
    sonido.empezar()
    prog = subprocess.Popen([PROGRAMA], env=entorno, stdout=salida, stderr=salida)
    pico = 0
    jugadores = set()
    del_panel = set()
    conexiones_del_panel = 0
    vistos = {}  # the program's processes by PID and start, to wait for their ends

    def medir():
        nonlocal pico
        procesos = arbol(prog.pid)
        vistos.update(identidades(procesos))
        kb = pss_kb(procesos)
        pico = max(pico, kb)
        if kb > FRENO_KB:
            terminar_arbol(prog.pid)

    def esperar(segundos, hasta=lambda: False):
        fin = time.monotonic() + segundos
        while time.monotonic() < fin and prog.poll() is None and not hasta():
            medir()
            time.sleep(0.05)
        return hasta()

    def dicho_ya():
        """The program's output so far (read where it is, leaving the
        program's write offset, which it shares, alone)."""
        return os.pread(salida.fileno(), os.fstat(salida.fileno()).st_size, 0).decode(errors="replace")

    def color_visto():
        """The pane's colour, once import answers."""
        fin = time.monotonic() + 30
        while (visto := color_en(principal, PANEL)) == "?" and time.monotonic() < fin:
            time.sleep(0.05)
        return visto

    principal = None
    # However long a loaded machine takes to show it (the sanitizer build
    # beside busy cores takes more than 20 s): the bound is a fault's.
    if esperar(120, lambda: bool(ventanas(prog.pid))):
        principal = ventanas(prog.pid)[0]
    if principal is None:
        fallos.append(f"no window (exit status {prog.poll()})")
    else:
        tam = tamano(principal)
        if not fila.entorno:
            # The gesture waits for the page on the screen (the ad, or the
            # page it moved to by itself), however long a loaded machine
            # takes to draw it.
            esperar(60, lambda: "/anuncios.html" in servidor.peticiones)
            esperar(60, lambda: color_en(principal, PANEL) in (COLOR_DEL_ANUNCIO, COLOR_DE_OTRA))
        if fila.anuncio and color_en(principal, PANEL) != COLOR_DEL_ANUNCIO:
            fallos.append(f"the ad was never shown (the pane shows {color_en(principal, PANEL)})")
        if not fila.entorno and not esperar(60, lambda: "cargada" in servidor.informes):
            fallos.append(f"the page never said it had loaded (reports: {servidor.informes})")
        gesto = fila.gesto
        if gesto == "clic":
            pulsar(principal, PANEL)
        elif gesto == "doble":
            pulsar(principal, PANEL, veces=2)
        elif gesto == "medio":
            pulsar(principal, PANEL, boton="2")
        elif gesto == "enter":
            # The keyboard to the pane (the link has the page's focus), then Enter.
            ejecutar("xdotool", "key", "shift+Tab")
            if not esperar(10, lambda: "foco=si" in servidor.informes):
                fallos.append(f"the pane's page never had the focus (reports: {servidor.informes})")
            ejecutar("xdotool", "key", "Return")
        elif gesto == "teclas":
            # The keyboard into the pane (its page says when it has the
            # focus), then keys a reader of the page presses there.
            ejecutar("xdotool", "key", "shift+Tab")
            if not esperar(10, lambda: "foco=si" in servidor.informes):
                fallos.append(f"the pane's page never had the focus (reports: {servidor.informes})")
            ejecutar("xdotool", "key", "--delay", "80", "Down", "space", "a")
        elif gesto == "copia":
            pulsar(principal, PANEL)
            if not esperar(10, lambda: "seleccion=si" in servidor.informes):
                fallos.append(f"the click selected nothing (reports: {servidor.informes})")
            ejecutar("xdotool", "key", "ctrl+c")
        elif gesto == "logo":
            pulsar(principal, LOGO)
        elif gesto == "matar":
            web = proceso_web(prog.pid)
            if web:
                os.kill(web, signal.SIGKILL)
            else:
                fallos.append("no web process to kill")
        # What must not happen (another window, a new size, a player) has no
        # event to wait for: the page is watched this long after the gesture.
        otras = set()
        fin = time.monotonic() + (10 if fila.pagina == "memoria" else 4)
        while time.monotonic() < fin and prog.poll() is None:
            medir()
            otras.update(v for v in ventanas(prog.pid) if v != principal)
            jugadores.update(reproductores())
            if fila.jugador:
                en_el_panel, otras_conexiones = en_el_bus_del_panel(prog.pid)
                del_panel.update(en_el_panel)
                conexiones_del_panel = max(conexiones_del_panel, otras_conexiones)
            if tamano(principal) != tam:
                fallos.append(f"the window changed size from {tam} to {tamano(principal)}")
                break
            time.sleep(0.1)
        if otras:
            fallos.append(f"{len(otras)} more top-level window(s) of the program's")
        if informe and not informe.startswith("portapapeles=") and informe not in servidor.informes:
            fallos.append(f"the page did not report {informe!r} (reports: {servidor.informes})")
        if fila.anuncio and LATIDO in PAGINAS[fila.pagina]:
            # Once the program has said what it refused, the page beats
            # again: it is still the pane's page.
            esperar(60, lambda: all(linea in dicho_ya() for linea in fila.dice))
            latidos = servidor.informes.count("latido")
            if not esperar(60, lambda: servidor.informes.count("latido") >= latidos + 3):
                fallos.append(f"the ad's page ended after the refusal (the pane shows {color_visto()})")
        if fila.anuncio and (visto := color_visto()) != COLOR_DEL_ANUNCIO:
            fallos.append(f"the ad is gone: the pane shows {visto}")
        # Read while the program runs: what it owns leaves with it.
        if portapapeles() != queda:
            fallos.append(f"the clipboard holds {portapapeles()!r}, not {queda!r}")
        if prog.poll() is not None:
            fallos.append(f"the program ended by itself (exit status {prog.returncode})")
        else:
            ejecutar("wmctrl", "-i", "-c", principal)
            # Within seconds, but the sanitizers' leak check at the end takes
            # its own beside other suites, and more than 30 s beside a busy
            # loop on every core: the bound is a hang's.
            if not esperar(120, lambda: prog.poll() is not None):
                fallos.append("the window did not close when the window manager asked")
    if prog.poll() is None:
        terminar_arbol(prog.pid)
    prog.wait()
    if prog.returncode not in (0, -signal.SIGKILL):
        ultimas = "\n      ".join(dicho_ya().splitlines()[-15:])
        fallos.append(f"exit status {prog.returncode}; the program's last lines:\n      {ultimas}")
    # What the program's processes leave is looked at once they are gone.
    fin = time.monotonic() + 60
    while time.monotonic() < fin and vivos(vistos):
        time.sleep(0.05)
    oido_ms = sonido.terminar()

    if pico > TOPE_KB:
        fallos.append(f"peak memory {pico / 1024:.0f} MB")
    pedidas = servidor.peticiones.count("/anuncios.html")
    esperadas = 0 if fila.entorno else 1
    if pedidas != esperadas:
        fallos.append(f"{pedidas} requests of the page, not {esperadas}")
    for ruta in fila.pedidas:
        if ruta not in servidor.peticiones:
            fallos.append(f"the pane did not ask for {ruta} (asked: {servidor.peticiones})")
    if urllib.parse.urlsplit(ANUNCIANTE).path in servidor.peticiones:
        fallos.append("the pane asked for the advertiser's landing page itself")
    dados = open(abiertos).read().splitlines() if os.path.exists(abiertos) else []
    if dados != list(fila.abiertos):
        fallos.append(f"the opener was given {dados}, not {list(fila.abiertos)}")
    if fila.sonido and oido_ms < 100:
        fallos.append(f"no sound after the click ({oido_ms:.0f} ms heard)")
    if not fila.sonido and oido_ms:
        fallos.append(f"{oido_ms:.0f} ms of sound reached the speakers without a click")
    if jugadores:
        fallos.append(f"media players on the session bus: {sorted(jugadores)}")
    # WebKitGTK 2.50 (Debian 12) publishes the page's player from its web
    # process; 2.52 (Debian 13) publishes none there. Either way the web
    # processes must be on the pane's own bus, not the session bus.
    if fila.jugador and not del_panel and conexiones_del_panel < 1:
        fallos.append("neither the page's media player nor its web processes showed on the pane's own bus")
    if not copia_del_usuario and portapapeles() != PORTAPAPELES:
        fallos.append(f"after the end the clipboard holds {portapapeles()!r}, not {PORTAPAPELES!r}")
    nuevos = sorted(archivos() - antes)
    if nuevos:
        # A sandbox's folder is named after the window's process that made
        # it: the program's own, or another program's of the session.
        propias = [n for n in nuevos if os.path.basename(n).startswith(f"webkit-{prog.pid}-")]
        fallos.append(f"new under HOME: {nuevos}"
                      + (f" ({len(propias)} of them its own sandboxes' folders, PID {prog.pid})" if propias else ""))
    salida.seek(0)
    dicho = salida.read()
    if "xdg-open" in dicho:
        fallos.append(f"the opener's output reached the program's: {dicho.strip()!r}")
    for linea in fila.dice:
        if linea not in dicho:
            fallos.append(f"the debug output does not say {linea!r}")
    if not fila.descarga and "started a download" in dicho:
        fallos.append("the page started a download")
    if dueno.poll() is None:
        dueno.kill()
    dueno.wait()
    return pico, fallos


def main():
    filtro = sys.argv[2:]
    desconocidas = set(filtro) - {f.nombre for f in FILAS}
    if desconocidas:
        sys.exit(f"no such rows: {' '.join(sorted(desconocidas))}")
    filas = [f for f in FILAS if not filtro or f.nombre in filtro]
    with tempfile.TemporaryDirectory() as abridor:
        # Made for every row: GStreamer's registry under HOME is then there
        # before any row looks at what the program leaves there.
        medios = {"tono.wav": tono_wav(), "video.webm": video_webm(abridor)}
        servidor = Servidor(medios)
        sonido = Sonido(abridor)
        # A desktop opener that records what it is given and fails loudly,
        # as a broken one does.
        ruta = os.path.join(abridor, "xdg-open")
        with open(ruta, "w") as f:
            f.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$BOLMIRA_REGISTRO_ABRIR\"\n"
                    "echo \"xdg-open: no method available for opening '$1'\" >&2\n"
                    "echo xdg-open on stdout\nexit 3\n")
        os.chmod(ruta, 0o755)
        malas = 0
        try:
            for fila in filas:
                pico, fallos = probar(fila, servidor, abridor, sonido)
                print(f"{fila.nombre:24} peak {pico / 1024:6.0f} MB  " + ("ok" if not fallos else "FAILED"))
                for f in fallos:
                    print(f"    {f}")
                malas += bool(fallos)
                sys.stdout.flush()
        finally:
            sonido.cerrar()
    print(f"{malas} of {len(filas)} rows failed")
    return 1 if malas else 0


if __name__ == "__main__":
    sys.exit(main())
