#!/usr/bin/env python3
"""The real program started and ended from outside, wherever it may run.

Run under tools/con_pantalla.sh without a window manager: each row starts
openbox itself, before the program or only once its window is up (a window
manager that frames the window late). Rows:
- environments where the pane's sandbox cannot start (no /sys, user
  namespaces refused, no bubblewrap, a bubblewrap that says more than one
  line, a session bus address where no bus is), and no session bus address:
  the window shows, stays up, says why with debug output on, and closes with
  status 0 when the window manager asks; no D-Bus daemon for the pane's own
  bus: said, and the pane's web processes run and ask for the page without;
- signals from outside (kill -TERM, Ctrl+C and a closed terminal, which
  signal the whole job), with and without XDG_RUNTIME_DIR: status 0, no
  process of the program's tree left, none of its sandbox folders left;
- the framed window centred on the work area, however late it is framed
  (also by a window manager that says the frame's extents a second after it
  maps the window, window/pruebas/marco_tardio.py);
- a copy of the program beside a web module that is missing, is not a
  library or was built against another interface (another version, another
  size): the window works and closes, the pane stays empty and named, the
  debug output says why; where the sandbox trial says the pane
  stays empty, nothing of WebKit's is ever mapped into the program;
- a copy whose module's load never ends (a library in it whose constructor
  never returns), early (the first of the module's libraries, before the
  window's controls) or late (the module itself): the window shows and
  works (typed into, Calcular pressed, the offer read), the pane stays empty
  and named, the debug output says so, the program closes at once with
  status 0 and leaves no process, folder or mark; closed before the limit,
  it ends at once all the same;
- started with nohup, a closed terminal's SIGHUP leaves it running; started
  with a signal ignored (nohup's SIGHUP, a script's background job's SIGINT
  and SIGQUIT), that signal to its whole job at a moment of its start (from
  app/cierre_test.py's moments) kills none of its processes: the program
  and its web process run on, the page is requested, SIGTERM ends it with 0;
- what its runtime folder holds (escenas, each planted while the program
  is held stopped just before it starts, so that it may name its PID): a
  link in its marks' folder's place, a hard link or a FIFO in its mark's, a
  mark named past pid_t or not as the kernel writes a PID, a live and then a
  killed run in another PID namespace, a live and a killed run's D-Bus proxy
  sockets: nothing of another name, folder or run is removed or written,
  the pane loads, and what an ended run left goes at the next start;
- its web process, network process or web sandbox killed while it runs:
  the debug output says so, and the pane then looks as the empty pane does;
- a copy whose module's library list is missing, a FIFO, another module's or
  names a library that is not there: the window shows, the module is loaded
  on the main thread once the window has drawn and the pane asks for its
  page, the debug output says why; without a list, a module whose load never
  ends holds the main thread up there, and the program starts again;
- the start again's promises (row reinicio): the command line, environment
  (the mark gone), descriptors, signal mask and ignored signals of the first
  start, the first run's descriptor, child and ignored signal not handed on,
  no mark left; a user's variables of the mark's names do not empty the pane;
- what `make run` builds, from a fresh configure in a folder of its own,
  started by it: the pane loads its page (row make_run).
- a plain start, as the installed package's test runs it
  (debian/tests/instalado): the pane's web processes run inside bubblewrap
  and the web module mapped is the one beside the program, both seen from
  /proc, the pane asks for its page, the window calculates an offer driven
  through the accessibility bus, and SIGTERM ends it with status 0.
Usage: arranque_test.py PROGRAM [ROW...]
"""
import collections
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(RAIZ, "window"))
from pruebas.momentos import (Momento, base_del_sandbox, carpeta_de_marcas,  # noqa: E402
                              carpetas_de, orden_de, sockets_de_proxies)
from pruebas.procesos import arbol, estado_de, identidades, nombre_de, padre_de, vivos  # noqa: E402
from pruebas.proxy_anuncios import arrancar_proxy  # noqa: E402

PROGRAMA = os.path.abspath(sys.argv[1])
CASA = os.environ["HOME"]
# What the advertising server is asked for, one request a line.
PEDIDOS = os.path.join(CASA, "pedidos")

# The program in a container of bubblewrap's (this machine's own bwrap, with
# the whole file system): the container is what changes the environment.
CONTENEDOR = ["bwrap", "--bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "--unshare-pid",
              "--die-with-parent"]
SIN_SYS = CONTENEDOR + ["--tmpfs", "/sys"]
SIN_USERNS = ["bwrap", "--unshare-user", "--disable-userns"] + CONTENEDOR[1:]
SIN_BWRAP = CONTENEDOR + ["--ro-bind", "/dev/null", "/usr/bin/bwrap"]
BWRAP_LOCUAZ = CONTENEDOR + ["--ro-bind", os.path.join(RAIZ, "tools", "falso", "bwrap-que-falla"),
                             "/usr/bin/bwrap"]
SIN_BUS = os.path.join(CASA, "ningun-bus")
BUS_PERDIDO = ["env", f"DBUS_SESSION_BUS_ADDRESS=unix:path={SIN_BUS}"]
# In the container, so that nothing that starts a bus of its own for want of
# one outlives the row.
SIN_DIRECCION_DE_BUS = CONTENEDOR + ["env", "-u", "DBUS_SESSION_BUS_ADDRESS"]
SIN_DBUS_DAEMON = CONTENEDOR + ["--ro-bind", "/dev/null", "/usr/bin/dbus-daemon"]
BUS_PROPIO = "the pane's web processes get a session bus of their own"
SIN_SANDBOX = "the web sandbox cannot start here, the pane stays empty"
BWRAP_FALLA = SIN_SANDBOX + ": bubblewrap exited with 1: bwrap: "
# The interface's version the program is built with.
VERSION = int(re.search(r"#define BOLMIRA_WEB_VERSION (\d+)u",
                        open(os.path.join(RAIZ, "web", "interfaz_web.h")).read()).group(1))
# What the module's load says once it is over, whatever its end.
CARGADO = "the pane's web module is loaded from"
CARGA_HECHA = ("the pane's web module is not loaded", CARGADO,
               "the pane's web module cannot be loaded")
SIN_PAGINA = "the pane's page cannot be loaded"
# What a load that never ends leaves said: the window goes on, or the
# program starts again with the pane empty.
SIN_FIN = "the web module's load did not end within 10 s, the pane stays empty"
REINICIO = ("the web module's load did not end within 10 s and holds the window up: "
            "the program starts again")
REINICIADO = "started again after the web module's load did not end within 10 s"
DEJADA = "the web module's load has not ended as the program closes: left behind"
# What the load says where the module's list cannot be trusted.
EN_PRINCIPAL = "the module is opened on the main thread once the window has drawn"
# The most the pane may take to ask for its page, the start again included:
# a fault's bound, not a loaded machine's.
PLAZO_PAGINA = 120
# As a script's background job (`programa &`) starts it: SIGINT and SIGQUIT
# ignored.
EN_GUION = ("sh", "-c", 'trap "" INT QUIT; exec "$0"')
# Held stopped just before it is the program, for a row to plant what names
# its PID.
DETENIDO = ("sh", "-c", 'kill -STOP $$; exec "$0"')
FIN_WEB = "the pane's web process ended"
FIN_RED = "the pane's network process ended"
FIN_SANDBOX_WEB = "the sandbox (bubblewrap) of the pane's web process ended"
SIN_MARCA = "no mark of this run can be kept in"
# The longest the close may take (app/cierre_test.py's; not held under the
# sanitizers, whose leak check takes seconds).
PLAZO_CIERRE = float(os.environ.get("BOLMIRA_CIERRE_PLAZO",
                                    "inf" if "ASAN_OPTIONS" in os.environ else "1"))

# envoltura: what the program runs inside; gestor: openbox started "antes"
# (before the program) or "despues" (once the window is up), or "marco_tardio"
# (window/pruebas/marco_tardio.py, before the program); fin: how it is
# ended ("cerrar" through the window manager, or a signal); sin_runtime: no
# XDG_RUNTIME_DIR; dice: what its debug output must say; copia: the program
# run from a copy of its build tree whose web module is "ausente",
# "no_es_biblioteca", or one of another interface ("otra_version",
# "otro_tamano", built for the tests beside the real one);
# espera: what the debug output says (one of) before the program is ended;
# sin_webkit: no WebKit library nor the web module is mapped into it then;
# nombrado: the pane is still named "Anuncios" on the accessibility bus;
# ignorada: a signal the program is started with ignored (nohup's SIGHUP),
# sent to its whole job before it is ended, which must not end it;
# no_dice: what its debug output must never say; usada: the window is typed
# into and calculates, and closes within the close table's time; aislada:
# the pane's web processes run sandboxed, its module is the program's own
# and its page is asked for; momento: when the ignored signal goes (one of
# Momento's), to be survived by every process of its tree; escena: a class
# of this file's that plants what the runtime folder holds and checks what is
# left of it (the program started DETENIDO); pagina: the pane asks the server
# for its page; reinicio: the start again's promises are checked (Reinicio);
# variables: more of the environment; make_run: the program is what `make
# run` builds, in a fresh folder, and make starts it.
Fila = collections.namedtuple(
    "Fila", "nombre envoltura gestor fin sin_runtime dice copia espera sin_webkit nombrado "
    "ignorada no_dice usada aislada momento escena pagina reinicio variables make_run",
    defaults=((), "antes", "cerrar", False, (), None, (), False, False, None, (), False, False,
              None, None, False, False, (), False))


def pid_muerto():
    """The PID of a process that has just ended."""
    p = subprocess.Popen(["true"])
    p.wait()
    return p.pid


def muriendo(pid):
    """Whether `pid` is gone, a zombie, or killed and not yet ended (a fatal
    signal has the kernel make SIGKILL pending at once)."""
    try:
        with open(f"/proc/{pid}/status") as f:
            campos = dict(linea.split(":", 1) for linea in f if ":" in linea)
    except OSError:
        return True
    matado = 1 << (signal.SIGKILL - 1)
    return (campos["State"].split()[0] in ("Z", "X")
            or any(int(campos[c], 16) & matado for c in ("SigPnd", "ShdPnd")))


def procesos_web(pid):
    """The web processes under `pid` that run."""
    return [p for p in arbol(pid) if nombre_de(p) == "WebKitWebProces" and not muriendo(p)]


def veces_pedida():
    """How many times the ad page has been requested."""
    try:
        with open(PEDIDOS) as f:
            return f.read().count("/anuncios.html")
    except OSError:
        return 0


def escribir(ruta, texto):
    with open(ruta, "w") as f:
        f.write(texto)


def leer(ruta):
    with open(ruta) as f:
        return f.read()


def plantar_carpeta(pid):
    """A sandbox folder as bubblewrap leaves one, named for `pid`."""
    d = os.path.join(base_del_sandbox(), f"webkit-{pid}-4")
    os.makedirs(d)
    escribir(os.path.join(d, "bwrapinfo.json"), '{\n    "child-pid": 1\n}\n')
    return d


def en_sandboxes(carpetas):
    """The processes that run in the sandboxes whose folders are `carpetas`:
    in the PID namespace bubblewrap says it made for each."""
    espacios = set()
    for c in carpetas:
        try:
            m = re.search(r'"pid-namespace":\s*(\d+)', leer(os.path.join(c, "bwrapinfo.json")))
        except OSError:
            continue
        if m:
            espacios.add(f"pid:[{m.group(1)}]")
    dentro = []
    for d in filter(str.isdigit, os.listdir("/proc") if espacios else ()):
        try:
            if os.readlink(f"/proc/{d}/ns/pid") in espacios:
                dentro.append(int(d))
        except OSError:
            pass
    return vivos(dentro)


class Escena:
    """What a row plants in the runtime folder and checks of it: `antes` with
    the program stopped (its PID `pid` known), `durante` once its page has
    been requested, `despues` once it has ended; each returns what went
    wrong. `limpiar` ends whatever the row started."""
    marca_propia = True  # its own mark is looked for at the end

    def __init__(self, entorno, dicho):
        self.entorno, self.dicho = entorno, dicho
        self.otras, self.espacios = [], []

    def antes(self, pid):
        return []

    def durante(self, pid):
        return []

    def despues(self, pid):
        return []

    def otra_ejecucion(self, orden=()):
        """Another run of the program in the same folders, once its page has
        been requested: (its process, what was wrong)."""
        ya = veces_pedida()
        p = subprocess.Popen(list(orden) + [PROGRAMA], env=self.entorno, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)
        self.otras.append(p)
        if not esperar(lambda: veces_pedida() > ya, 30):
            return p, [f"another run ({' '.join(orden) or 'plain'}) never requested its page"]
        return p, []

    def matar(self, p, carpetas):
        """Kills another run, as a crash ends it, and waits until every
        process of it and of the sandboxes of its folders `carpetas` has gone:
        what was wrong. Until then a start rightly keeps what the run holds
        (its mark locked, a sandbox that runs), and they go some time after
        the run's first process is reaped."""
        suyos = arbol(p.pid)
        # Its sandboxes' PID namespaces held open keep their numbers until the
        # row ends: the kernel gives a freed one at once to the next namespace
        # any program makes, and a start would take that for the killed sandbox.
        for q in en_sandboxes(carpetas):
            try:
                self.espacios.append(os.open(f"/proc/{q}/ns/pid", os.O_RDONLY))
            except OSError:
                pass
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
        quedan = lambda: vivos(suyos) + en_sandboxes(carpetas)  # noqa: E731
        return [] if esperar(lambda: not quedan(), 30) else [
            f"a killed run's processes still run: {quedan()}"]

    def terminar(self, p):
        """Ends another run with SIGTERM: what was wrong."""
        p.terminate()
        try:
            codigo = p.wait(15)
        except subprocess.TimeoutExpired:
            return ["another run was still running 15 s after it was asked to end"]
        return [] if codigo == 0 else [f"another run ended with {codigo}"]

    def limpiar(self):
        for p in self.otras:
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
        for e in self.espacios:
            os.close(e)


class EnlaceSimbolico(Escena):
    """The marks' folder a link to another folder, which holds a file named
    as the program's mark would be and another: both stay as they were."""
    marca_propia = False

    def antes(self, pid):
        self.otra = os.path.join(CASA, "otra-carpeta")
        os.makedirs(self.otra)
        self.archivos = [os.path.join(self.otra, n) for n in (str(pid), "del-usuario")]
        for a in self.archivos:
            escribir(a, "del usuario\n")
        os.symlink(self.otra, carpeta_de_marcas())
        return []

    def despues(self, pid):
        fallos = [f"{a} was removed or changed" for a in self.archivos
                  if not os.path.isfile(a) or leer(a) != "del usuario\n"]
        if SIN_MARCA not in self.dicho():
            fallos.append(f"the debug output does not say {SIN_MARCA!r}")
        return fallos


class EnlaceDuro(Escena):
    """The program's mark made beforehand, a hard link to a file of the
    user's: that file stays as it was."""

    def antes(self, pid):
        self.ajeno = os.path.join(CASA, "del-usuario.txt")
        escribir(self.ajeno, "del usuario\n")
        os.makedirs(carpeta_de_marcas(), mode=0o700)
        os.link(self.ajeno, os.path.join(carpeta_de_marcas(), str(pid)))
        return []

    def despues(self, pid):
        return [] if leer(self.ajeno) == "del usuario\n" else [
            f"the file the mark was linked to now holds {leer(self.ajeno)!r}"]


class Fifo(Escena):
    """FIFOs in the marks' folder, named as the program's mark and as a dead
    process's: nothing blocks on them (the page is requested), and the dead
    process's is left alone."""

    def antes(self, pid):
        os.makedirs(carpeta_de_marcas(), mode=0o700)
        self.ajena = os.path.join(carpeta_de_marcas(), str(pid_muerto()))
        for f in (os.path.join(carpeta_de_marcas(), str(pid)), self.ajena):
            os.mkfifo(f)
        return []

    def despues(self, pid):
        return [] if os.path.exists(self.ajena) else [f"the FIFO {self.ajena} was removed"]


class PidDesbordado(Escena):
    """Marks whose names are not a PID as the kernel writes one (past pid_t,
    a leading zero or sign), for a live and a dead process, each with a
    sandbox folder of that PID: none of them is removed."""

    def antes(self, pid):
        vivo, muerto = os.getpid(), pid_muerto()
        os.makedirs(carpeta_de_marcas(), mode=0o700)
        espacio = os.readlink("/proc/self/ns/pid") + "\n"
        self.plantados = [plantar_carpeta(vivo), plantar_carpeta(muerto)]
        for nombre in (str(2 ** 32 + vivo), str(2 ** 32 + muerto), f"0{muerto}", f"+{muerto}"):
            escribir(os.path.join(carpeta_de_marcas(), nombre), espacio)
            self.plantados.append(os.path.join(carpeta_de_marcas(), nombre))
        return []

    def despues(self, pid):
        return [f"{p} was removed" for p in self.plantados if not os.path.exists(p)]


class OtroEspacio(Escena):
    """A run in a PID namespace of its own (unshare), beside this one: while
    it lives its folders, mark and sockets stay; killed, the next start
    removes them."""
    ORDEN = ("unshare", "--pid", "--fork", "--mount-proc")

    def restos_de_otra(self):
        """What the other run (PID 1 in its namespace) keeps."""
        marca = os.path.join(carpeta_de_marcas(), "1")
        return carpetas_de(1) + ([marca] if os.path.exists(marca) else [])

    def antes(self, pid):
        self.otra, fallos = self.otra_ejecucion(self.ORDEN)
        self.suyos = self.restos_de_otra() + sockets_de_proxies()
        if not any(p.endswith("/bolmira/1") for p in self.suyos):
            fallos.append(f"the run in its own PID namespace keeps no mark: {self.suyos}")
        return fallos

    def durante(self, pid):
        return [f"the live run's {p} is gone" for p in self.suyos if not os.path.exists(p)]

    def despues(self, pid):
        fallos = self.durante(pid) + self.matar(self.otra, carpetas_de(1))
        tercera, mal = self.otra_ejecucion()
        fallos += mal
        fallos += [f"the killed run's {p} is left at the next start" for p in self.suyos
                   if os.path.exists(p)]
        return fallos + self.terminar(tercera)


class SocketsProxies(Escena):
    """A live run's and a killed run's D-Bus proxy sockets, and one no run of
    the program made: the killed run's go at the start, the others stay."""

    def antes(self, pid):
        self.viva, fallos = self.otra_ejecucion()
        self.de_la_viva = sockets_de_proxies()
        matada, mal = self.otra_ejecucion()
        fallos += mal
        self.de_la_matada = [s for s in sockets_de_proxies() if s not in self.de_la_viva]
        fallos += self.matar(matada, carpetas_de(matada.pid))
        self.ajeno = os.path.join(os.path.dirname(base_del_sandbox()), "webkitgtk",
                                  "a11y-proxy-AJENO1")
        s = socket.socket(socket.AF_UNIX)
        s.bind(self.ajeno)
        s.close()
        if not self.de_la_viva or not self.de_la_matada:
            fallos.append(f"no proxy sockets to try: {self.de_la_viva} {self.de_la_matada}")
        return fallos

    def durante(self, pid):
        fallos = [f"the killed run's {s} is left" for s in self.de_la_matada if os.path.exists(s)]
        return fallos + [f"{s} was removed" for s in self.de_la_viva + [self.ajeno]
                         if not os.path.exists(s)]

    def despues(self, pid):
        fallos = [f"{s} was removed" for s in self.de_la_viva + [self.ajeno]
                  if not os.path.exists(s)]
        fallos += self.terminar(self.viva)
        dejados = [s for s in sockets_de_proxies() if s != self.ajeno]
        return fallos + ([f"sockets left once every run has ended: {dejados}"] if dejados else [])


def captura_de(ventana):
    """The window's pixels: (width, height, RGB bytes)."""
    geo = ejecutar("xwininfo", "-id", ventana)
    ancho = int(re.search(r"Width:\s+(\d+)", geo).group(1))
    alto = int(re.search(r"Height:\s+(\d+)", geo).group(1))
    datos = subprocess.run(["import", "-window", ventana, "-depth", "8", "rgb:-"],
                           capture_output=True).stdout
    return ancho, alto, datos


def region_del_anuncio(ventana):
    """The box the ad page's ground (#ffd) covers in the window, or None."""
    ancho, alto, datos = captura_de(ventana)
    puntos = [i // 3 for i in range(0, len(datos) - 2, 3) if datos[i:i + 3] == b"\xff\xff\xdd"]
    if len(puntos) < 100:
        return None
    xs, ys = [p % ancho for p in puntos], [p // ancho for p in puntos]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def pixeles_no_vacios(ventana, region):
    """How many pixels of `region` are not the empty pane's white."""
    ancho, _, datos = captura_de(ventana)
    x0, y0, x1, y1 = region
    return sum(datos[3 * (y * ancho + x):3 * (y * ancho + x) + 3] != b"\xff\xff\xff"
               for y in range(y0, y1) for x in range(x0, x1))


def anuncio_dibujado(ventana):
    """Whether the ad page's ground (#ffd) shows in the window."""
    try:
        _, _, datos = captura_de(ventana)
    except AttributeError:  # the window has gone (the program started again)
        return False
    i = datos.find(b"\xff\xff\xdd")
    while i > 0 and i % 3:  # not a pixel's start
        i = datos.find(b"\xff\xff\xdd", i + 1)
    return i >= 0


def colgada_en(fila, pid):
    """Whether the row's library whose constructor never returns is in the
    load of the program `pid`: mapped, it holds the load from then on."""
    try:
        return (fila.copia or "").startswith("colgada") and any(
            rutas_mapeadas(pid, n) for n in ("libconstructor_colgado.so", "bolmira-web.so"))
    except OSError:
        return False


def arranque_acabado(fila, pid, ventana, leido):
    """Whether the start of the program `pid` has come to its end, from
    outside: the debug output says the module's load is over (the pane empty,
    the load given up, the program started again), or the load holds in the
    row's library that never returns; once the module is loaded, the ad has
    drawn in the window or the pane says why it stays blank."""
    dicho = leido()
    sin_modulo = [t for t in CARGA_HECHA + (SIN_FIN, REINICIADO) if t != CARGADO]
    if colgada_en(fila, pid) or any(t in dicho for t in sin_modulo):
        return True
    return CARGADO in dicho and (FIN_WEB in dicho or SIN_PAGINA in dicho
                                 or anuncio_dibujado(ventana))


class ProcesoMatado(Escena):
    """One of the pane's processes killed once the ad has drawn (`cual`): the
    debug output says so (`dice`) and, with the web process gone, the pane
    looks as the empty pane does (`vacia`) within a few seconds."""

    def durante(self, pid):
        ventana = ventana_del_programa(pid)
        region = esperar(lambda: region_del_anuncio(ventana), 20)
        if not region:
            return ["the ad never drew"]
        objetivo = self.objetivo(pid)
        if not objetivo:
            return [f"no {self.cual} to kill"]
        os.kill(objetivo, signal.SIGKILL)
        fallos = []
        if not esperar(lambda: self.dice in self.dicho(), 10):
            fallos.append(f"the debug output never says {self.dice!r}")
        if self.vacia and not esperar(lambda: pixeles_no_vacios(ventana, region) == 0, 10):
            fallos.append(f"10 s after its {self.cual} was killed, "
                          f"{pixeles_no_vacios(ventana, region)} pixels of the pane's {region} "
                          f"are not the empty pane's white")
        return fallos


def primero_bajo(pid, cumple):
    """The first process under `pid` of which `cumple(pid, command line)`."""
    return next((p for p in arbol(pid)[1:] if orden_de(p) and cumple(p, orden_de(p))), None)


class WebMatado(ProcesoMatado):
    cual, dice, vacia = "web process", FIN_WEB, True

    def objetivo(self, pid):
        return primero_bajo(pid, lambda p, o: nombre_de(p) == "WebKitWebProces")


class RedMatada(ProcesoMatado):
    cual, dice, vacia = "network process", FIN_RED, False

    def objetivo(self, pid):
        return primero_bajo(pid, lambda p, o: o[0].endswith("WebKitNetworkProcess"))


class SandboxMatado(ProcesoMatado):
    cual, dice, vacia = "web process's bubblewrap", FIN_SANDBOX_WEB, True

    def objetivo(self, pid):
        # The outer one, the program's child.
        return primero_bajo(pid, lambda p, o: (
            padre_de(p) == pid and o[0] == "/usr/bin/bwrap" and "--" in o[:-1]
            and o[o.index("--") + 1].endswith("WebKitWebProcess")))


FILAS = [
    Fila("sin_sys", SIN_SYS, dice=(BWRAP_FALLA + "Can't find source path /sys/block",),
         espera=CARGA_HECHA, sin_webkit=True),
    # Inside, the program is root of the container's user namespace: its
    # bubblewrap needs no namespace of its own for the mounts, and whether
    # the kernel lets it mount /proc there varies between runs. Either way
    # the window works and the output says which.
    Fila("userns_rechazados", SIN_USERNS,
         dice=((BWRAP_FALLA + "Can't mount proc", "the web sandbox runs here"),)),
    Fila("sin_bwrap", SIN_BWRAP, dice=(SIN_SANDBOX + ": /usr/bin/bwrap cannot be run",),
         espera=CARGA_HECHA, sin_webkit=True),
    # bubblewrap says why it fails last: that line is the one shown.
    Fila("bwrap_dice_varias_lineas", BWRAP_LOCUAZ,
         dice=(BWRAP_FALLA + "the reason it fails, said last\n",),
         espera=CARGA_HECHA, sin_webkit=True),
    # A session bus address where no bus is: said where the program connects
    # to it, and by the trial, whose D-Bus proxy would need it.
    Fila("bus_inalcanzable", BUS_PERDIDO,
         dice=(f"the session bus unix:path={SIN_BUS} cannot be reached",
               f"the session bus unix:path={SIN_BUS} does not answer: the pane stays empty"),
         espera=CARGA_HECHA, sin_webkit=True),
    Fila("sin_direccion_de_bus", SIN_DIRECCION_DE_BUS, espera=CARGA_HECHA,
         dice=("no session bus address (DBUS_SESSION_BUS_ADDRESS): the desktop's opener is "
               "started without one", BUS_PROPIO)),
    # No D-Bus daemon for the pane's own bus: said, and the pane works without.
    Fila("sin_dbus_daemon", SIN_DBUS_DAEMON, aislada=True,
         dice=("the pane's own session bus cannot start (it never listened): its web processes "
               "get none",), no_dice=(BUS_PROPIO,)),
    Fila("con_sandbox", dice=("the web sandbox runs here", BUS_PROPIO)),
    Fila("term", fin=signal.SIGTERM),
    Fila("int", fin=signal.SIGINT),
    Fila("hup", fin=signal.SIGHUP),
    Fila("term_sin_runtime", fin=signal.SIGTERM, sin_runtime=True),
    Fila("int_sin_runtime", fin=signal.SIGINT, sin_runtime=True),
    Fila("hup_sin_runtime", fin=signal.SIGHUP, sin_runtime=True),
    Fila("gestor_tardio", gestor="despues"),
    Fila("modulo_ausente", copia="ausente", espera=CARGA_HECHA, nombrado=True,
         dice=("the pane's web module cannot be loaded, the pane stays empty",)),
    Fila("modulo_no_es_biblioteca", copia="no_es_biblioteca", espera=CARGA_HECHA, nombrado=True,
         dice=("the pane's web module cannot be loaded, the pane stays empty",)),
    Fila("modulo_otra_version", copia="otra_version", espera=CARGA_HECHA, nombrado=True,
         dice=("the pane's web module cannot be loaded, the pane stays empty",
               f"its interface is version {VERSION + 1} of")),
    Fila("modulo_otro_tamano", copia="otro_tamano", espera=CARGA_HECHA, nombrado=True,
         dice=("the pane's web module cannot be loaded, the pane stays empty",
               f"its interface is version {VERSION} of")),
    Fila("marco_tardio", gestor="marco_tardio"),
    # Started with nohup, the terminal closed: it goes on until asked to end.
    Fila("nohup", ("nohup",), fin=signal.SIGTERM, ignorada=signal.SIGHUP,
         dice=("asked to end by signal 15 (",), no_dice=("asked to end by signal 1 (",)),
    # The same signal to the whole job as the pane's processes start and
    # once the page is asked for: none of them dies of it (GLib starts each
    # with SIGHUP and SIGINT at their default action; SIGQUIT it leaves).
    Fila("ignorada_hup_proxy_dbus", ("nohup",), fin=signal.SIGTERM, ignorada=signal.SIGHUP,
         momento="proxy_dbus", no_dice=(FIN_WEB, FIN_RED)),
    Fila("ignorada_hup_proceso_web", ("nohup",), fin=signal.SIGTERM, ignorada=signal.SIGHUP,
         momento="proceso_web", no_dice=(FIN_WEB, FIN_RED)),
    Fila("ignorada_hup_pagina", ("nohup",), fin=signal.SIGTERM, ignorada=signal.SIGHUP,
         momento="pagina", no_dice=(FIN_WEB, FIN_RED)),
    Fila("ignorada_int_proxy_dbus", EN_GUION, fin=signal.SIGTERM, ignorada=signal.SIGINT,
         momento="proxy_dbus", no_dice=(FIN_WEB, FIN_RED)),
    Fila("ignorada_int_proceso_web", EN_GUION, fin=signal.SIGTERM, ignorada=signal.SIGINT,
         momento="proceso_web", no_dice=(FIN_WEB, FIN_RED)),
    Fila("ignorada_int_pagina", EN_GUION, fin=signal.SIGTERM, ignorada=signal.SIGINT,
         momento="pagina", no_dice=(FIN_WEB, FIN_RED)),
    Fila("ignorada_quit_pagina", EN_GUION, fin=signal.SIGTERM, ignorada=signal.SIGQUIT,
         momento="pagina", no_dice=(FIN_WEB, FIN_RED)),
    # What the runtime folder holds (the escenas say what each wants).
    Fila("marcas_enlace_simbolico", DETENIDO, fin=signal.SIGTERM, escena=EnlaceSimbolico),
    Fila("marca_enlace_duro", DETENIDO, fin=signal.SIGTERM, escena=EnlaceDuro),
    Fila("marca_fifo", DETENIDO, fin=signal.SIGTERM, escena=Fifo),
    Fila("marca_pid_desbordado", DETENIDO, fin=signal.SIGTERM, escena=PidDesbordado),
    Fila("marca_otro_espacio_de_pids", DETENIDO, fin=signal.SIGTERM, escena=OtroEspacio),
    Fila("sockets_de_proxies", DETENIDO, fin=signal.SIGTERM, escena=SocketsProxies),
    # The pane's processes killed while it runs.
    Fila("proceso_web_matado", DETENIDO, fin=signal.SIGTERM, escena=WebMatado),
    Fila("proceso_red_matado", DETENIDO, fin=signal.SIGTERM, escena=RedMatada),
    Fila("sandbox_web_matado", DETENIDO, fin=signal.SIGTERM, escena=SandboxMatado),
    # Before the controls, the main thread waits behind the load (GTK opens
    # the program as a module for a combo box): the program starts again.
    Fila("carga_sin_fin_temprana", copia="colgada_primera", espera=(REINICIADO,), nombrado=True,
         usada=True, dice=(REINICIO,)),
    # The module itself, after its libraries: the window may be made by
    # then, and goes on; or, made late on a loaded machine, starts again.
    Fila("carga_sin_fin_tardia", copia="colgada_modulo", espera=(SIN_FIN, REINICIADO), nombrado=True,
         usada=True),
    # The module itself, without a list to trust: opened on the main thread
    # once the window has drawn, it holds the window up, and the program
    # starts again.
    Fila("carga_sin_fin_en_principal", copia="colgada_sin_lista", espera=(REINICIADO,),
         nombrado=True, usada=True, dice=(EN_PRINCIPAL, REINICIO)),
    # Closed before the limit, the window up and the load still running: the
    # close leaves it behind (or the start again has no load at all).
    Fila("carga_sin_fin_cerrada_antes", copia="colgada_modulo",
         dice=((DEJADA, REINICIADO),)),
    # As a user starts it; debian/tests/instalado runs this row on the
    # installed program.
    Fila("en_uso", fin=signal.SIGTERM, usada=True, aislada=True,
         dice=("the web sandbox runs here",), no_dice=(EN_PRINCIPAL,)),
    # The module's library list not to be trusted: a partial build or a hand
    # install without it, a special file in its place, one of another module
    # (an earlier build's), one a library has moved out of since (a Debian
    # update). The module is opened on the main thread, the pane loads.
    Fila("lista_ausente", copia="sin_lista", pagina=True, no_dice=("did not end within",),
         dice=("No such file or directory; " + EN_PRINCIPAL,)),
    Fila("lista_ilegible", copia="lista_fifo", pagina=True, no_dice=("did not end within",),
         dice=("not a regular file; " + EN_PRINCIPAL,)),
    Fila("lista_ajena", copia="lista_ajena", pagina=True, no_dice=("did not end within",),
         dice=("cannot be trusted: another module's: build ID ",)),
    Fila("lista_vieja", copia="lista_vieja", pagina=True, no_dice=("did not end within",),
         dice=("a library of the web module's list cannot be opened",
               "the web module's library list does not hold here: " + EN_PRINCIPAL)),
    # The start again hands on what the first start had, and nothing of its
    # own; its mark is no variable a user could have set.
    Fila("reinicio", copia="colgada_primera", espera=(REINICIADO,), nombrado=True, usada=True,
         reinicio=True, dice=(REINICIO,)),
    Fila("variables_del_usuario", pagina=True, no_dice=(REINICIADO,),
         variables=(("BOLMIRA_CARGA_SIN_FIN", "0"),
                    ("BOLMIRA_REINICIO", "3:00000000000000000000000000000000"))),
    # WebKit's settings in the user's environment that would run the pane's
    # web processes unconfined: they are not the pane's, which stays sandboxed.
    Fila("sandbox_pedido_fuera", fin=signal.SIGTERM, aislada=True,
         variables=(("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1"),
                    ("WEBKIT_ENABLE_DEBUG_PERMISSIONS_IN_SANDBOX", "1")),
         dice=("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS in the environment is ignored",
               "WEBKIT_ENABLE_DEBUG_PERMISSIONS_IN_SANDBOX in the environment is ignored",
               "the web sandbox runs here")),
    # What make run builds, from a fresh configure: the whole program.
    Fila("make_run", make_run=True, pagina=True, no_dice=("did not end within",),
         dice=("the pane's web module is loaded from",)),
]
MARCO_TARDIO = [sys.executable, os.path.join(RAIZ, "window", "pruebas", "marco_tardio.py")]


def ejecutar(*args):
    return subprocess.run(args, capture_output=True, text=True).stdout.strip()


def ventana_del_programa(pid=None):
    """The program's visible top-level window (that of the process `pid`,
    where other runs show theirs), or None."""
    por_pid = ["--all", "--pid", str(pid)] if pid else []
    ids = ejecutar("xdotool", "search", "--onlyvisible", *por_pid, "--classname", "bolmira").split()
    return ids[0] if ids else None


def esperar(condicion, segundos, paso=0.1):
    fin = time.monotonic() + segundos
    while time.monotonic() < fin:
        valor = condicion()
        if valor:
            return valor
        time.sleep(paso)
    return condicion()


class Gestor:
    """openbox, started and ended by this test."""

    def __init__(self):
        self.proceso = None

    def empezar(self, orden=("openbox", "--sm-disable")):
        self.proceso = subprocess.Popen(list(orden), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        if not esperar(lambda: subprocess.run(["wmctrl", "-m"], capture_output=True).returncode == 0,
                       10):
            raise RuntimeError(f"{orden[0]} did not start")

    def terminar(self):
        if self.proceso:
            self.proceso.terminate()
            self.proceso.wait()
            self.proceso = None


def desvio_del_centro(ventana, detalle=None):
    """How far, in pixels, the framed window's centre is from the work area's,
    or None while the window manager has not framed it. `detalle`, a list,
    receives the frame and the work area."""
    geo = ejecutar("xwininfo", "-id", ventana)
    if "Absolute upper-left X" not in geo:
        return None  # not (or no longer) a window: the caller looks for it again
    campo = lambda n: int(re.search(rf"{n}:\s+(-?\d+)", geo).group(1))  # noqa: E731
    x, y = campo("Absolute upper-left X"), campo("Absolute upper-left Y")
    ancho, alto = campo("Width"), campo("Height")
    extensiones = re.findall(r"-?\d+", ejecutar("xprop", "-id", ventana, "_NET_FRAME_EXTENTS"))
    if len(extensiones) != 4:
        return None
    izq, der, arriba, abajo = map(int, extensiones)
    area = list(map(int, re.findall(r"\d+", ejecutar("xprop", "-root", "_NET_WORKAREA"))[:4]))
    cx, cy = x - izq + (izq + ancho + der) / 2, y - arriba + (arriba + alto + abajo) / 2
    if detalle is not None:
        detalle.append(f"frame {izq + ancho + der}x{arriba + alto + abajo} at {x - izq},{y - arriba}, "
                       f"work area {area}")
    return max(abs(cx - (area[0] + area[2] / 2)), abs(cy - (area[1] + area[3] / 2)))


def carpetas_del_sandbox():
    """The sandbox folders (webkit-<pid>-*) in both places they may be."""
    encontradas = []
    for base in (base_del_sandbox(c) for c in (True, False)):
        if os.path.isdir(base):
            encontradas += [os.path.join(base, d) for d in os.listdir(base) if d.startswith("webkit-")]
    return encontradas


def id_de_construccion(ruta):
    """The GNU build ID of the ELF file at `ruta`."""
    notas = subprocess.run(["readelf", "-n", ruta], capture_output=True, text=True,
                           env=dict(os.environ, LC_ALL="C")).stdout
    return re.search(r"Build ID: ([0-9a-f]+)", notas).group(1)


def copiar_programa(copia, carpeta):
    """The program copied into `carpeta` with its web module where it looks for
    it, as `copia` says; the copy's path."""
    arbol_build = os.path.dirname(os.path.dirname(PROGRAMA))

    # The build tree's own file: installs and nested builds made inside the
    # tree (instalado/, fuzz/) hold copies deeper down.
    def hallar(nombre):
        return min((os.path.join(d, nombre) for d, _, archivos in os.walk(arbol_build)
                    if nombre in archivos and "CMakeFiles" not in d),
                   key=lambda ruta: ruta.count(os.sep))
    modulo = hallar("bolmira-web.so")
    programa = os.path.join(carpeta, os.path.relpath(PROGRAMA, arbol_build))
    destino = os.path.join(carpeta, os.path.relpath(modulo, arbol_build))
    os.makedirs(os.path.dirname(programa), exist_ok=True)
    os.makedirs(os.path.dirname(destino), exist_ok=True)
    shutil.copy2(PROGRAMA, programa)
    lista = destino[:-len(".so")] + ".piezas"
    colgada = hallar("libconstructor_colgado.so")
    # The module in its place: none, a text, one of another interface, the
    # library whose load never ends, or the real one.
    if copia == "no_es_biblioteca":
        with open(destino, "w") as f:
            f.write("not a library\n")
    elif copia in ("otra_version", "otro_tamano"):
        shutil.copy2(hallar(f"bolmira-web-{copia}.so"), destino)
    elif copia in ("colgada_modulo", "colgada_sin_lista"):
        shutil.copy2(colgada, destino)
    elif copia != "ausente":
        shutil.copy2(modulo, destino)
    # Beside it, the real module's list, or as the row has it.
    with open(modulo[:-len(".so")] + ".piezas") as f:
        cabecera, *piezas = f.read().splitlines(keepends=True)
    if copia in ("ausente", "sin_lista", "colgada_sin_lista"):
        return programa
    if copia == "lista_ajena":
        # Written by the build's own script, for another module.
        subprocess.run([os.path.join(RAIZ, "tools", "piezas_web.sh"),
                        hallar("bolmira-web-otra_version.so"), lista], check=True)
        return programa
    if copia == "lista_fifo":
        os.mkfifo(lista)
        return programa
    if copia == "colgada_primera":
        # First of the module's own list: the load hangs before the window.
        piezas.insert(0, f"local {colgada}\n")
    elif copia == "colgada_modulo":
        # The module itself hangs, its list true to it and as long as the
        # real one's: it hangs as late as the real module would load.
        cabecera = f"modulo {id_de_construccion(colgada)}\n"
    elif copia == "lista_vieja":
        # libsoup, whose constructor opens a module, has moved since.
        vieja = next(i for i, p in enumerate(piezas) if "/libsoup" in p)
        piezas[vieja] = piezas[vieja].replace("/libsoup", "/ya-no-esta/libsoup")
    with open(lista, "w") as f:
        f.write(cabecera + "".join(piezas))
    return programa


def mapeado(pids, programa):
    """What of WebKit's and the web module is mapped into `programa` among `pids`,
    beyond what the program itself links (the sanitizer build links WebKit)."""
    enlazadas = [l.split() for l in ejecutar("ldd", programa).splitlines()]
    propias = {os.path.basename(os.path.realpath(c[2])) for c in enlazadas
               if len(c) > 2 and c[1] == "=>"}
    visto = set()
    for p in pids:
        try:
            if ejecutable_de(p) != programa:
                continue
            with open(f"/proc/{p}/maps") as f:
                for linea in f:
                    nombre = os.path.basename(linea.split()[-1]) if "/" in linea else ""
                    if nombre.startswith(("libwebkit2gtk", "libjavascriptcoregtk", "bolmira-web")) \
                            and nombre not in propias:
                        visto.add(nombre)
        except OSError:
            pass
    return sorted(visto)


def programa_de(pid):
    """The program a process runs, as its command line names it ("" once gone)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return os.path.basename(f.read().split(b"\0")[0].decode(errors="replace"))
    except OSError:
        return ""


def fuera_del_sandbox(pid, web):
    """What shows that one of the web processes `web` of the program `pid`
    runs outside bubblewrap's sandbox: no bwrap between them, or one of the
    program's own mount, PID and network namespaces."""
    fallos = []
    for w in web:
        try:
            entre = []
            p = padre_de(w)
            while p not in (pid, 0, 1, None):
                entre.append(programa_de(p))
                p = padre_de(p)
            if p is None:
                raise OSError
            if "bwrap" not in entre:
                fallos.append(f"web process {w} runs under no bubblewrap (under {entre})")
            for ns in ("mnt", "pid", "net"):
                if os.readlink(f"/proc/{w}/ns/{ns}") == os.readlink(f"/proc/{pid}/ns/{ns}"):
                    fallos.append(f"web process {w} is in the program's {ns} namespace")
        except OSError:
            fallos.append(f"web process {w} ended while it was looked at")
    return fallos


def ejecutable_de(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return None


def rutas_mapeadas(pid, nombre):
    """The files named `nombre` mapped into process `pid`."""
    rutas = set()
    with open(f"/proc/{pid}/maps") as f:
        for linea in f:
            campos = linea.split(None, 5)
            if len(campos) == 6 and os.path.basename(campos[5].strip()) == nombre:
                rutas.add(campos[5].strip())
    return sorted(rutas)


def panel_nombrado():
    """Whether the program's window holds an accessible named "Anuncios"."""
    import pyatspi
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "bolmira":
            return pyatspi.findDescendant(app, lambda a: a is not None and a.name == "Anuncios") \
                is not None
    return False


def usar_ventana():
    """Types into the window, picks, presses Calcular and reads the offer
    through the accessibility bus: what went wrong, or None."""
    import pyatspi
    app = next((a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.name == "bolmira"),
               None)
    if app is None:
        return "the program is not on the accessibility bus"
    buscar = lambda n, rol=None: pyatspi.findDescendant(  # noqa: E731
        app, lambda a: a is not None and a.name == n and (rol is None or a.getRole() == rol))
    pago_min = buscar("Pago al Firmar, Mínimo")
    pago = buscar("Pago al Firmar, Ofrecer", pyatspi.ROLE_LABEL)
    if pago_min is None or pago is None:
        return "no bonus box or offer label on the accessibility bus"
    for combo, indice in (("División de tu equipo", 1), ("Categoría del entrenador a contratar", 1)):
        buscar(combo, pyatspi.ROLE_COMBO_BOX).parent.querySelection().selectChild(indice)
    pago_min.queryComponent().grabFocus()
    if not esperar(lambda: pago_min.getState().contains(pyatspi.STATE_FOCUSED), 10):
        return "the bonus box never takes the focus"
    subprocess.run(["xdotool", "type", "--delay", "20", "100"])
    leido = lambda b: (lambda t: t.getText(0, t.characterCount))(b.queryText())  # noqa: E731
    if not esperar(lambda: leido(pago_min) == "100", 10):
        return f"typed 100 into the bonus box, it reads {leido(pago_min)!r}"
    for n, t in (("Pago al Firmar, Máximo", "200"), ("Salario, Mínimo", "50"),
                 ("Salario, Máximo", "80"), ("Duración del Contrato, Mínimo", "2")):
        buscar(n).queryEditableText().setTextContents(t)
    buscar("Calcular").queryAction().doAction(0)
    if not esperar(lambda: leido(pago) == "110", 10):
        return f"Calcular offers {leido(pago)!r} as the bonus, not 110"
    ofertas = [leido(buscar(n, pyatspi.ROLE_LABEL))
               for n in ("Salario, Ofrecer", "Duración del Contrato, Ofrecer")]
    if ofertas != ["53", "3"]:
        return f"Calcular offers {ofertas} as the salary and the length, not ['53', '3']"
    return None


def bits_de_senales(texto):
    """The signals a /proc status mask (hexadecimal) holds."""
    n = int(texto, 16)
    return {signal.Signals(s) for s in range(1, 65) if n >> (s - 1) & 1 and s in
            signal.valid_signals()}


def estado_de_senales(ruta):
    """SigBlk and SigIgn from a /proc status file (or the opener's record)."""
    with open(ruta) as f:
        campos = dict(linea.split(":", 1) for linea in f if linea.startswith(("SigBlk", "SigIgn")))
    return bits_de_senales(campos["SigBlk"].strip()), bits_de_senales(campos["SigIgn"].strip())


class Reinicio:
    """The start again's promises, seen from outside. The program is started
    with SIGUSR1 blocked, SIGUSR2 ignored and a descriptor of the launcher's;
    the library whose load never ends (app/pruebas/constructor_colgado.cpp)
    leaves a descriptor without close-on-exec, a child and SIGWINCH ignored
    in the first run. The run started again must have the launcher's and
    none of the first run's, and the desktop's opener it starts (the logo
    clicked) neither the mark in its environment nor the program's own mask."""

    MASCARA = {signal.SIGUSR1}
    IGNORADAS = {signal.SIGUSR2}
    # The opener's stand-in records its signals and environment as it starts
    # (in Python: a shell would clear the mask first).
    ABRIDOR = """#!/usr/bin/python3
import os, sys
with open("/proc/self/status") as f:
    senales = "".join(l for l in f if l.startswith(("SigBlk", "SigIgn")))
registro = os.path.join(os.path.dirname(os.path.abspath(__file__)), "abridor")
with open(registro + ".tmp", "w") as f:
    f.write(senales + "".join(f"entorno {k}={v}\\n" for k, v in os.environ.items()))
os.rename(registro + ".tmp", registro)
"""

    def __init__(self, carpeta):
        self.rastros = os.path.join(carpeta, "rastros")
        os.makedirs(self.rastros)
        self.heredado = os.open(os.path.join(self.rastros, "heredado"), os.O_RDONLY | os.O_CREAT)
        self.archivo = lambda nombre: os.path.join(self.rastros, nombre)  # noqa: E731
        with open(self.archivo("xdg-open"), "w") as f:
            f.write(self.ABRIDOR)
        os.chmod(self.archivo("xdg-open"), 0o755)

    def entorno(self, entorno):
        return dict(entorno, COLGADO_RASTROS=self.rastros, PATH=self.rastros + ":" + entorno["PATH"])

    def al_lanzar(self):
        signal.pthread_sigmask(signal.SIG_SETMASK, self.MASCARA)
        for s in self.IGNORADAS:
            signal.signal(s, signal.SIG_IGN)

    def hijo(self):
        try:
            with open(self.archivo("hijo")) as f:
                return int(f.read())
        except (OSError, ValueError):
            return None

    def comprobar(self, pid):
        fallos = []
        hijo = self.hijo()
        if hijo is None:
            fallos.append("the first run's library started no child")
        elif estado_de(hijo):
            fallos.append(f"the first run's child {hijo} is still there (state {estado_de(hijo)})")
        abiertos = {}
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                abiertos[int(fd)] = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                pass
        if abiertos.get(self.heredado) != self.archivo("heredado"):
            fallos.append(f"the launcher's descriptor {self.heredado} is not handed on ({abiertos})")
        del abiertos[self.heredado]
        suyos = [fd for fd, destino in abiertos.items() if destino.startswith(self.rastros)]
        if suyos:
            fallos.append(f"the first run's descriptors are handed on: {suyos}")
        _, ignoradas = estado_de_senales(f"/proc/{pid}/status")
        if self.IGNORADAS - ignoradas:
            fallos.append(f"signals ignored at the start are not ignored: {self.IGNORADAS - ignoradas}")
        if signal.SIGWINCH in ignoradas:
            fallos.append("the first run's ignored SIGWINCH is handed on")
        fallos += self.abridor()
        return fallos

    def abridor(self):
        """The logo clicked in the run started again: what the opener got."""
        import pyatspi
        app = next((a for a in pyatspi.Registry.getDesktop(0)
                    if a is not None and a.name == "bolmira"), None)
        enlace = app and pyatspi.findDescendant(
            app, lambda a: a is not None and a.getRole() == pyatspi.ROLE_LINK)
        if enlace is None:
            return ["no logo link on the accessibility bus"]
        enlace.queryAction().doAction(0)
        registro = self.archivo("abridor")
        if not esperar(lambda: os.path.exists(registro), 30):
            return ["the logo's click started no opener"]
        fallos = []
        with open(registro) as f:
            marcas = [v.split()[1].split("=", 1)[0] for v in f.read().splitlines()
                      if v.startswith(("entorno BOLMIRA_REINICIO=", "entorno BOLMIRA_CARGA_SIN_FIN="))]
        if marcas:
            fallos.append(f"the opener's environment holds the start again's mark: {marcas}")
        mascara, ignoradas = estado_de_senales(registro)
        if mascara != self.MASCARA:
            fallos.append(f"the opener's signal mask is {sorted(mascara)}, not the start's "
                          f"{sorted(self.MASCARA)}")
        if self.IGNORADAS - ignoradas:
            fallos.append(f"the opener does not ignore {self.IGNORADAS - ignoradas}")
        return fallos

    def terminar(self):
        hijo = self.hijo()
        if hijo is not None:
            try:
                os.kill(hijo, signal.SIGKILL)
            except ProcessLookupError:
                pass
        os.close(self.heredado)


def sobrevivir(fila, programa, pedidos):
    """Sends the signal the program was started with ignored to its whole job
    at the row's moment: none of its processes may die of it, and its page
    must still be requested and its web process run."""
    momento = Momento(fila.momento, programa, pedidos, None)
    if not esperar(momento.llegado, 30, 0.002):
        return [f"the moment {fila.momento} never came"]
    # Those running then (the sandbox trial's bubblewrap ends by itself).
    antes = [(p, " ".join(orden_de(p))[:100]) for p in arbol(programa.pid)
             if not muriendo(p) and orden_de(p) != [""] and "--help" not in orden_de(p)]
    os.killpg(programa.pid, fila.ignorada)
    nombre = signal.Signals(fila.ignorada).name
    fallos = [f"{nombre} to the job at {fila.momento} killed {p} ({o})" for p, o in antes
              if muriendo(p)]
    if not esperar(lambda: Momento("pagina", programa, pedidos, None).llegado(), 30):
        fallos.append(f"the page was never requested after {nombre} at {fila.momento}")
    elif muriendo(programa.pid) or not esperar(lambda: procesos_web(programa.pid), 10):
        fallos.append(f"no web process runs after {nombre} at {fila.momento}")
    return fallos


def probar(fila, entorno, gestor):
    fallos = []
    carpeta = tempfile.mkdtemp(prefix="bolmira-copia-") if fila.copia or fila.make_run else None
    programa_usado = copiar_programa(fila.copia, carpeta) if fila.copia else PROGRAMA
    orden = list(fila.envoltura) + [programa_usado]
    if fila.make_run:
        # As a user runs it, in a folder of its own configured afresh.
        programa_usado = os.path.join(carpeta, "app", "bolmira")
        orden = ["make", "-C", RAIZ, "run", f"BUILDDIR={carpeta}", "JOBS=4"]
    entorno = dict(entorno, G_MESSAGES_DEBUG="bolmira", **dict(fila.variables))
    reinicio = Reinicio(carpeta) if fila.reinicio else None
    if reinicio:
        entorno = reinicio.entorno(entorno)
    if fila.nombrado or fila.usada:
        entorno.update(NO_AT_BRIDGE="0", GTK_A11Y="atk")
    if fila.sin_runtime:
        entorno.pop("XDG_RUNTIME_DIR", None)
    if fila.gestor == "antes":
        gestor.empezar()
    elif fila.gestor == "marco_tardio":
        gestor.empezar(MARCO_TARDIO)
    salida = tempfile.TemporaryFile(mode="w+")
    # Read without moving the offset the program writes at.
    leido = lambda: os.pread(salida.fileno(), 1 << 22, 0).decode(errors="replace")  # noqa: E731
    pedidos = PEDIDOS
    if os.path.exists(pedidos):
        os.remove(pedidos)
    escena = fila.escena(entorno, leido) if fila.escena else None
    # A job of its own, as a shell starts it: Ctrl+C and a closed terminal
    # signal the whole job.
    programa = subprocess.Popen(orden, env=entorno, stdout=salida, stderr=subprocess.STDOUT,
                                start_new_session=True,
                                pass_fds=(reinicio.heredado,) if reinicio else (),
                                preexec_fn=reinicio.al_lanzar if reinicio else None)
    try:
        if escena:
            if not esperar(lambda: estado_de(programa.pid) == "T", 10, 0.01):
                fallos.append("the program was never held stopped")
            fallos += escena.antes(programa.pid)
            # Other runs have asked for theirs.
            pedidas_antes = veces_pedida()
            os.kill(programa.pid, signal.SIGCONT)
        if fila.momento:
            fallos += sobrevivir(fila, programa, pedidos)
        # Other runs show their windows too in some rows: this one's by its PID.
        propia = lambda: ventana_del_programa(programa.pid if escena else None)  # noqa: E731
        # make builds first: its bound is a fault's (make ended, or a build
        # that never ends), not a loaded machine's.
        ventana = esperar(lambda: propia() or programa.poll() is not None,
                          1800 if fila.make_run else 30)
        ventana = ventana if ventana is not True else None
        if not ventana:
            fallos.append("no window")
        if ventana and not esperar(lambda: arranque_acabado(fila, programa.pid, propia() or ventana,
                                                            leido), PLAZO_PAGINA):
            fallos.append("the start never came to its end: the module's load said nothing of "
                          "its end or, loaded, the ad never drew")
        if fila.gestor == "despues" and ventana:
            gestor.empezar()
        if ventana:
            # Found again each time: the one first found may have been one the
            # program had not yet shown for good.
            actual = lambda: propia() or ventana  # noqa: E731
            centrada = lambda: (lambda d: d is not None and d <= 2)(desvio_del_centro(actual()))  # noqa: E731
            if not esperar(centrada, 5):
                detalle = []
                final = desvio_del_centro(actual(), detalle)
                fallos.append(f"the framed window is {final} px off the work area's centre ({detalle})"
                              if final is not None else "the window was never framed")
        if isinstance(fila.fin, signal.Signals):
            # Its web processes are up and their sandbox folders made.
            if not esperar(carpetas_del_sandbox, 20):
                fallos.append("no sandbox folder was ever made")
        if escena:
            if not esperar(lambda: veces_pedida() > pedidas_antes, 30):
                fallos.append("the page was never requested")
            fallos += escena.durante(programa.pid)
        if fila.aislada:
            # The program itself, inside its container if it has one.
            pid = next((p for p in arbol(programa.pid)
                        if ejecutable_de(p) == os.path.realpath(programa_usado)),
                       programa.pid)
            web = esperar(lambda: procesos_web(pid), 60)
            if not web:
                fallos.append("the pane's web process never ran")
            fallos += fuera_del_sandbox(pid, web)
            propio = os.path.dirname(os.path.dirname(os.path.realpath(programa_usado))) + os.sep
            modulos = rutas_mapeadas(pid, "bolmira-web.so")
            if not modulos or not all(m.startswith(propio) for m in modulos):
                fallos.append(f"the web module mapped is not the one beside the program: {modulos}")
            if not esperar(veces_pedida, 60):
                fallos.append("the pane never asked for its page")
        if fila.espera:
            dicho_ya = lambda: any(t in leido() for t in fila.espera)  # noqa: E731
            if not esperar(dicho_ya, 60):
                fallos.append(f"the debug output never says one of {fila.espera!r}")
        if fila.nombrado and not esperar(panel_nombrado, 10):
            fallos.append("the empty pane has no accessible named 'Anuncios'")
        if fila.pagina and not esperar(veces_pedida, PLAZO_PAGINA):
            fallos.append("the pane never asked for its page")
        if fila.usada and ventana:
            fallo = usar_ventana()
            if fallo:
                fallos.append(fallo)
            nombre = nombre_de(programa.pid)
            if nombre != os.path.basename(programa_usado)[:15]:
                fallos.append(f"the process is named {nombre!r}")
        if reinicio and ventana:
            fallos += reinicio.comprobar(programa.pid)
        if fila.sin_webkit:
            vistas = mapeado(arbol(programa.pid), programa_usado)
            if vistas:
                fallos.append(f"mapped into the program although the pane stays empty: {vistas}")
        if fila.ignorada and not fila.momento:
            os.killpg(programa.pid, fila.ignorada)
        if programa.poll() is not None:
            fallos.append(f"it ended by itself with {programa.returncode}")
        arbol_antes = identidades(arbol(programa.pid))
        if fila.fin == "cerrar":
            # Found again: a start again shows another window.
            ventana = propia() or ventana
            if ventana:
                subprocess.run(["wmctrl", "-i", "-c", ventana])
        elif fila.fin == signal.SIGTERM:
            try:
                os.kill(programa.pid, fila.fin)
            except ProcessLookupError:
                fallos.append("it had ended before it was asked to")
        else:
            os.killpg(programa.pid, fila.fin)
        pedido = time.monotonic()
        try:
            codigo = programa.wait(15)
            if codigo != 0:
                fallos.append(f"exit status {codigo}")
            tardado = time.monotonic() - pedido
            if fila.copia and fila.copia.startswith("colgada") and tardado > PLAZO_CIERRE:
                fallos.append(f"it took {tardado:.2f} s to end once closed")
        except subprocess.TimeoutExpired:
            fallos.append("still running 15 s after it was asked to end")
        quedan = esperar(lambda: not vivos(arbol_antes), 5) or vivos(arbol_antes)
        if quedan is not True:
            fallos.append(f"processes left: {quedan}")
        # Where a row plants folders and runs others, its own.
        dejadas = [d for d in carpetas_del_sandbox()
                   if not escena or os.path.basename(d).startswith(f"webkit-{programa.pid}-")]
        if dejadas:
            fallos.append(f"sandbox folders left: {dejadas}")
        if not escena and sockets_de_proxies():
            fallos.append(f"D-Bus proxy sockets left: {sockets_de_proxies()}")
        marca = os.path.join(entorno.get("XDG_RUNTIME_DIR", "/nonexistent"), "bolmira",
                             str(programa.pid))
        if (fila.usada or escena and escena.marca_propia) and os.path.lexists(marca):
            fallos.append(f"the run's mark is left: {marca}")
        if escena:
            fallos += escena.despues(programa.pid)
        salida.seek(0)
        dicho = salida.read()
        # Each entry is a text, or a tuple of texts one of which must be said.
        for texto in fila.dice:
            if not any(t in dicho for t in (texto if isinstance(texto, tuple) else (texto,))):
                fallos.append(f"the debug output does not say {texto!r}")
        fallos += [f"the debug output says {t!r}" for t in fila.no_dice if t in dicho]
        if fallos:
            fallos.append("its output:\n" + dicho[-3000:])
    finally:
        if programa.poll() is None:
            try:
                os.killpg(programa.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            programa.wait()
        if reinicio:
            reinicio.terminar()
        if escena:
            escena.limpiar()
        gestor.terminar()
        for d in carpetas_del_sandbox():
            shutil.rmtree(d, ignore_errors=True)
        if carpeta:
            shutil.rmtree(carpeta, ignore_errors=True)
    return fallos


def main():
    pedidas = sys.argv[2:]
    filas = [f for f in FILAS if not pedidas or f.nombre in pedidas]
    if ventana_del_programa():
        sys.exit("a window of the program is already on this display")
    proxy, entorno = arrancar_proxy(os.path.join(RAIZ, "tools", "servidor_anuncios.py"), CASA)
    gestor = Gestor()
    fallidas = []
    try:
        for fila in filas:
            fallos = probar(fila, entorno, gestor)
            print(f"{fila.nombre}: {'ok' if not fallos else 'FAILED'}", flush=True)
            for f in fallos:
                print(f"  {f}", flush=True)
            if fallos:
                fallidas.append(fila.nombre)
    finally:
        proxy.terminate()
        proxy.wait()
    print(f"{len(filas) - len(fallidas)} of {len(filas)} rows passed"
          + (f"; failed: {' '.join(fallidas)}" if fallidas else ""))
    sys.exit(1 if fallidas else 0)


if __name__ == "__main__":
    main()
