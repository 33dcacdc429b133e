#!/usr/bin/python3
"""The tests' hands and eyes on GNOME's compositor (mutter) under Wayland,
where no client sees the screen or sends input: a service on the test's
private session bus that holds one RemoteDesktop session of mutter's, with
a ScreenCast stream of the monitor linked to it, for the whole run. Its
frames come through PipeWire; its keys and pointer go to whatever window has
the focus, in the monitor's coordinates.

Run by tools/con_pantalla.sh (BOLMIRA_WAYLAND=1), which waits for the line
"listo" on its standard output. Its interface (NOMBRE, RUTA, INTERFAZ):
- Captura(s archivo) -> (u cuadro, i ancho, i alto): the latest frame of the
  monitor, written to `archivo` as a PPM picture (P6), and its number;
- EsperarCuadro(u despues, u ms) -> u: the number of the first frame after
  `despues`, once it has come (or the latest, after `ms`);
- Teclas(au keysyms): pressed in order, released in reverse (a chord);
- Clic(d x, d y, i boton): the pointer to a point of the monitor, a press
  and a release of the button (1 left, 3 right), or only the move with 0;
- Ventana() -> (i x, i y): where the focused window's surface (its shadow
  included, the origin of its own coordinates and of AT-SPI's there) lies on
  the monitor.
The module's client functions (conectar, captura, teclas...) are what the
Python tests use.
"""
import os
import subprocess
import sys
import tempfile
import types

import gi

gi.require_version("Gst", "1.0")
from gi.repository import Gio, GLib, Gst  # noqa: E402

NOMBRE = "com.example.Bolmira.Pruebas"
RUTA = "/com/example/Bolmira/Pruebas"
INTERFAZ = "com.example.Bolmira.Pruebas.Escritorio"
XML = f"""<node><interface name="{INTERFAZ}">
  <method name="Captura"><arg type="s" direction="in"/><arg type="u" direction="out"/>
    <arg type="i" direction="out"/><arg type="i" direction="out"/></method>
  <method name="EsperarCuadro"><arg type="u" direction="in"/><arg type="u" direction="in"/>
    <arg type="u" direction="out"/></method>
  <method name="Teclas"><arg type="au" direction="in"/></method>
  <method name="Clic"><arg type="d" direction="in"/><arg type="d" direction="in"/>
    <arg type="i" direction="in"/></method>
  <method name="Ventana"><arg type="i" direction="out"/><arg type="i" direction="out"/></method>
</interface></node>"""

MUTTER_PANTALLA = "org.gnome.Mutter.ScreenCast"
MUTTER_REMOTO = "org.gnome.Mutter.RemoteDesktop"
# Linux's button codes (BTN_LEFT, BTN_MIDDLE, BTN_RIGHT).
BOTONES = {1: 0x110, 2: 0x112, 3: 0x111}


# ---------------------------------------------------------------------------
# The service
# ---------------------------------------------------------------------------
class Flujo:
    """A ScreenCast stream pulled through PipeWire: the latest frame and its
    number, as packed RGB rows."""

    def __init__(self, nodo, al_llegar=None):
        self.cuadro, self.ancho, self.alto, self.datos = 0, 0, 0, b""
        self.al_llegar = al_llegar
        # A bare pipewiresrc gives no frame; its own format is BGRx.
        self.tuberia = Gst.parse_launch(
            f"pipewiresrc path={nodo} always-copy=true ! videoconvert ! video/x-raw,format=RGB ! "
            "appsink name=sumidero emit-signals=true max-buffers=1 drop=true sync=false")
        sumidero = self.tuberia.get_by_name("sumidero")
        sumidero.connect("new-sample", self._muestra)
        self.tuberia.set_state(Gst.State.PLAYING)

    def _muestra(self, sumidero):
        muestra = sumidero.emit("pull-sample")
        forma = muestra.get_caps().get_structure(0)
        ancho, alto = forma.get_value("width"), forma.get_value("height")
        memoria = muestra.get_buffer()
        bien, mapa = memoria.map(Gst.MapFlags.READ)
        if bien:
            crudo = bytes(mapa.data)
            memoria.unmap(mapa)
            paso = len(crudo) // alto  # rows are padded to 4 bytes
            datos = crudo if paso == 3 * ancho else b"".join(
                crudo[y * paso:y * paso + 3 * ancho] for y in range(alto))
            # Handed over whole, on the main loop, where the service reads it.
            GLib.idle_add(self._nuevo, ancho, alto, datos)
        return Gst.FlowReturn.OK

    def _nuevo(self, ancho, alto, datos):
        self.ancho, self.alto, self.datos = ancho, alto, datos
        self.cuadro += 1
        if self.al_llegar:
            self.al_llegar(self)
        return False

    def terminar(self):
        self.tuberia.set_state(Gst.State.NULL)


def paso(texto):
    """How far the start has come, on standard error: tools/con_pantalla.sh
    shows it where the robot does not start."""
    print(texto, file=sys.stderr, flush=True)


def llamar(bus, nombre, ruta, interfaz, metodo, args=None, tipo=None):
    r = bus.call_sync(nombre, ruta, interfaz, metodo, args, GLib.VariantType(tipo) if tipo else None,
                      Gio.DBusCallFlags.NONE, 20000, None)
    return r.unpack() if r is not None else None


def grabar(bus, sesion, metodo, args):
    """Adds a stream to a ScreenCast session; its PipeWire node comes once
    the session starts (on_nodo)."""
    (flujo,) = llamar(bus, MUTTER_PANTALLA, sesion, MUTTER_PANTALLA + ".Session", metodo, args, "(o)")
    return flujo


class Servicio:
    def __init__(self, bus):
        self.bus = bus
        self.esperas = []  # (after frame, invocation, timeout source)
        self.bucle = GLib.MainLoop()
        # The remote desktop session, and the monitor's stream linked to it:
        # absolute pointer motion is given in that stream's coordinates.
        (self.remoto,) = llamar(bus, MUTTER_REMOTO, "/org/gnome/Mutter/RemoteDesktop", MUTTER_REMOTO,
                                "CreateSession", None, "(o)")
        identidad = llamar(bus, MUTTER_REMOTO, self.remoto, "org.freedesktop.DBus.Properties", "Get",
                           GLib.Variant("(ss)", (MUTTER_REMOTO + ".Session", "SessionId")), "(v)")[0]
        (pantalla,) = llamar(bus, MUTTER_PANTALLA, "/org/gnome/Mutter/ScreenCast", MUTTER_PANTALLA,
                             "CreateSession",
                             GLib.Variant("(a{sv})", ({"remote-desktop-session-id": GLib.Variant("s", identidad)},)),
                             "(o)")
        self.flujo_monitor = grabar(bus, pantalla, "RecordMonitor",
                                    GLib.Variant("(sa{sv})", ("", {"cursor-mode": GLib.Variant("u", 0)})))
        self.flujo = None
        self.situada = None  # (the monitor's frame, where the focused window lay in it)
        nodo = esperar_nodo(bus, self.flujo_monitor,
                            lambda: llamar(bus, MUTTER_REMOTO, self.remoto, MUTTER_REMOTO + ".Session", "Start"))
        paso(f"the monitor's stream is PipeWire's node {nodo}: starting its pipeline")
        self.flujo = Flujo(nodo, self._cuadro)
        # Headless mutter has no keyboard until the first key, nor pointer
        # until the first move, which are lost: a key that does nothing and a
        # move to the corner, now.
        self.teclas([0xffe1])
        self.clic(0, 0, 0)

    # Frames
    def _cuadro(self, flujo):
        for espera in [e for e in self.esperas if flujo.cuadro > e[0]]:
            self.esperas.remove(espera)
            GLib.source_remove(espera[2])
            espera[1].return_value(GLib.Variant("(u)", (flujo.cuadro,)))

    def _vencida(self, espera):
        self.esperas.remove(espera)
        espera[1].return_value(GLib.Variant("(u)", (self.flujo.cuadro,)))
        return False

    def captura(self, archivo):
        f = self.flujo
        escribir_ppm(archivo, f.ancho, f.alto, f.datos)
        return f.cuadro, f.ancho, f.alto

    # Input
    def teclas(self, keysyms):
        sesion = MUTTER_REMOTO + ".Session"
        for k in keysyms:
            llamar(self.bus, MUTTER_REMOTO, self.remoto, sesion, "NotifyKeyboardKeysym",
                   GLib.Variant("(ub)", (k, True)))
        for k in reversed(keysyms):
            llamar(self.bus, MUTTER_REMOTO, self.remoto, sesion, "NotifyKeyboardKeysym",
                   GLib.Variant("(ub)", (k, False)))

    def clic(self, x, y, boton):
        sesion = MUTTER_REMOTO + ".Session"
        llamar(self.bus, MUTTER_REMOTO, self.remoto, sesion, "NotifyPointerMotionAbsolute",
               GLib.Variant("(sdd)", (self.flujo_monitor, x, y)))
        if boton:
            for pulsado in (True, False):
                llamar(self.bus, MUTTER_REMOTO, self.remoto, sesion, "NotifyPointerButton",
                       GLib.Variant("(ib)", (BOTONES[boton], pulsado)))

    # The focused window
    def ventana(self):
        """Records the focused window for one frame (mutter records the
        focused one when asked for none) and finds that frame's picture on
        the monitor's: the window stream's coordinates are the surface's.
        The frame is pulled by a process of its own (un_cuadro): a stream
        made and ended for each call crashed PipeWire's client now and then
        (about once in a thousand), which then took the robot with it. Found
        once for each picture of the monitor."""
        if self.situada and self.situada[0] == self.flujo.cuadro:
            return self.situada[1]
        (sesion,) = llamar(self.bus, MUTTER_PANTALLA, "/org/gnome/Mutter/ScreenCast", MUTTER_PANTALLA,
                           "CreateSession", GLib.Variant("(a{sv})", ({},)), "(o)")
        try:
            flujo = grabar(self.bus, sesion, "RecordWindow", GLib.Variant("(a{sv})", ({},)))
            nodo = esperar_nodo(self.bus, flujo, lambda: llamar(self.bus, MUTTER_PANTALLA, sesion,
                                                               MUTTER_PANTALLA + ".Session", "Start"))
            with tempfile.TemporaryDirectory(dir=os.environ.get("XDG_RUNTIME_DIR")) as carpeta:
                archivo = os.path.join(carpeta, "ventana.ppm")
                try:
                    subprocess.run([sys.executable, os.path.abspath(__file__), "--cuadro", str(nodo), archivo],
                                   timeout=30, stdout=subprocess.DEVNULL)
                except subprocess.TimeoutExpired:
                    pass
                if not os.path.exists(archivo):
                    raise RuntimeError("the focused window gave no frame")
                propio = types.SimpleNamespace(**dict(zip(("ancho", "alto", "datos"), leer_ppm(archivo))))
            cuadro = self.flujo.cuadro
            self.situada = (cuadro, situar(propio, self.flujo))
            return self.situada[1]
        finally:
            llamar(self.bus, MUTTER_PANTALLA, sesion, MUTTER_PANTALLA + ".Session", "Stop")

    def llamada(self, conexion, remitente, ruta, interfaz, metodo, parametros, invocacion):
        try:
            if metodo == "Captura":
                invocacion.return_value(GLib.Variant("(uii)", self.captura(*parametros.unpack())))
            elif metodo == "EsperarCuadro":
                despues, ms = parametros.unpack()
                if self.flujo.cuadro > despues:
                    invocacion.return_value(GLib.Variant("(u)", (self.flujo.cuadro,)))
                    return
                espera = [despues, invocacion, 0]
                espera[2] = GLib.timeout_add(ms, self._vencida, espera)
                self.esperas.append(espera)
            elif metodo == "Teclas":
                self.teclas(parametros.unpack()[0])
                invocacion.return_value(None)
            elif metodo == "Clic":
                self.clic(*parametros.unpack())
                invocacion.return_value(None)
            elif metodo == "Ventana":
                invocacion.return_value(GLib.Variant("(ii)", self.ventana()))
        except Exception as e:  # the test sees why
            invocacion.return_dbus_error(INTERFAZ + ".Error", str(e))


def esperar_nodo(bus, flujo, arrancar):
    """Starts a session and returns its stream's PipeWire node."""
    nodo = []
    contexto = GLib.MainContext.default()
    sub = bus.signal_subscribe(MUTTER_PANTALLA, MUTTER_PANTALLA + ".Stream", "PipeWireStreamAdded", flujo,
                               None, Gio.DBusSignalFlags.NONE,
                               lambda *a: nodo.append(a[5].unpack()[0]))
    arrancar()
    fin = GLib.get_monotonic_time() + 10 * 1000000
    while not nodo and GLib.get_monotonic_time() < fin:
        contexto.iteration(True)
    bus.signal_unsubscribe(sub)
    if not nodo:
        raise RuntimeError(f"no PipeWire stream for {flujo}")
    return nodo[0]


def situar(ventana, monitor):
    """The window frame's offset on the monitor's: a run of pixels of a row
    of the window's, as varied as can be found, looked for on the monitor;
    each place it is found is taken where the rows of the window's middle
    (away from its shadow, which the monitor shows blended) are found there
    too, nearly all of them (a caret may blink between the two frames). A
    run alone is not enough: the form's rows of boxes repeat it 64 px apart."""
    an, al, d = ventana.ancho, ventana.alto, ventana.datos
    fila_m = 3 * monitor.ancho
    # The frame lies in the stream's picture at the surface's place, on
    # black (its shadow too is black there).
    filas = [y for y in range(al) if d[3 * an * y:3 * an * (y + 1)].strip(b"\0")]
    if not filas:
        raise RuntimeError("the focused window's picture is black")
    izquierda = min(len(f) - len(f.lstrip(b"\0")) for f in (d[3 * an * y:3 * an * (y + 1)] for y in filas))
    derecha = max(len(f.rstrip(b"\0")) for f in (d[3 * an * y:3 * an * (y + 1)] for y in filas))
    bx0, bx1, by0, by1 = izquierda // 3, (derecha + 2) // 3, filas[0], filas[-1] + 1
    x0, x1 = bx0 + (bx1 - bx0) // 8, bx1 - (bx1 - bx0) // 8
    muestras = range(by0 + (by1 - by0) // 8, by1 - (by1 - by0) // 8, max((by1 - by0) // 40, 1))

    def parecido(ox, oy):
        dentro = [y for y in muestras if 0 <= oy + y < monitor.alto]
        if ox + x0 < 0 or ox + x1 > monitor.ancho or 2 * len(dentro) < len(muestras):
            return 0.0
        iguales = sum(d[3 * (y * an + x0):3 * (y * an + x1)] ==
                      monitor.datos[(oy + y) * fila_m + 3 * (ox + x0):(oy + y) * fila_m + 3 * (ox + x1)]
                      for y in dentro)
        return iguales / len(dentro)

    candidatas = []
    for y in muestras:
        for x in range(x0, x1 - 64, 32):
            tramo = d[3 * (y * an + x):3 * (y * an + x + 64)]
            colores = len({tramo[i:i + 3] for i in range(0, len(tramo), 3)})
            if colores >= 6:
                candidatas.append((-colores, x, y))
    vistos = set()
    for _, x, y in sorted(candidatas)[:40]:
        tramo = d[3 * (y * an + x):3 * (y * an + x + 64)]
        i = monitor.datos.find(tramo)
        while i >= 0:
            my, resto = divmod(i, fila_m)
            lugar = (resto // 3 - x, my - y)
            if resto % 3 == 0 and lugar not in vistos:
                vistos.add(lugar)
                if parecido(*lugar) >= 0.9:
                    return lugar
            i = monitor.datos.find(tramo, i + 1)
    raise RuntimeError("the focused window is not on the monitor")


def escribir_ppm(archivo, ancho, alto, datos):
    temporal = archivo + ".tmp"
    with open(temporal, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (ancho, alto))
        f.write(datos)
    os.rename(temporal, archivo)


def un_cuadro(nodo, archivo):
    """Writes a stream's first frame to `archivo` (PPM), within 10 s."""
    Gst.init(None)
    flujo = Flujo(nodo)
    contexto = GLib.MainContext.default()
    fin = GLib.get_monotonic_time() + 10 * 1000000
    while not flujo.cuadro and GLib.get_monotonic_time() < fin:
        contexto.iteration(True)
    if flujo.cuadro:
        escribir_ppm(archivo, flujo.ancho, flujo.alto, flujo.datos)
    flujo.terminar()


def servir():
    Gst.init(None)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    servicio = Servicio(bus)
    nodo = Gio.DBusNodeInfo.new_for_xml(XML)
    bus.register_object(RUTA, nodo.interfaces[0], servicio.llamada, None, None)

    def adquirido(*_):
        paso("the pipeline plays; the service's name is owned")
        print("listo", flush=True)

    Gio.bus_own_name_on_connection(bus, NOMBRE, Gio.BusNameOwnerFlags.NONE, adquirido,
                                   lambda *_: servicio.bucle.quit())
    for senal in (2, 15):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, senal, lambda *_: servicio.bucle.quit() or False)
    servicio.bucle.run()
    servicio.flujo.terminar()


# ---------------------------------------------------------------------------
# The client, for the tests
# ---------------------------------------------------------------------------
_bus = None


def _llamar(metodo, args=None, tipo=None, ms=30000):
    global _bus
    if _bus is None:
        _bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    r = _bus.call_sync(NOMBRE, RUTA, INTERFAZ, metodo, args, GLib.VariantType(tipo) if tipo else None,
                       Gio.DBusCallFlags.NO_AUTO_START, ms, None)
    return r.unpack() if r is not None else None


def leer_ppm(archivo):
    with open(archivo, "rb") as f:
        datos = f.read()
    partes = datos.split(b"\n", 3)
    ancho, alto = map(int, partes[1].split())
    return ancho, alto, partes[3]


def captura():
    """The monitor now: (frame number, width, height, packed RGB)."""
    with tempfile.NamedTemporaryFile(suffix=".ppm", dir=os.environ.get("XDG_RUNTIME_DIR")) as f:
        cuadro, _, _ = _llamar("Captura", GLib.Variant("(s)", (f.name,)), "(uii)")
        ancho, alto, datos = leer_ppm(f.name)
    return cuadro, ancho, alto, datos


def esperar_cuadro(despues, ms=2000):
    return _llamar("EsperarCuadro", GLib.Variant("(uu)", (despues, ms)), "(u)", ms + 30000)[0]


def teclas(*keysyms):
    _llamar("Teclas", GLib.Variant("(au)", (list(keysyms),)))


def clic(x, y, boton=1):
    _llamar("Clic", GLib.Variant("(ddi)", (float(x), float(y), boton)))


def ventana():
    return _llamar("Ventana", None, "(ii)")


if __name__ == "__main__":
    if sys.argv[1:2] == ["--cuadro"]:
        sys.exit(un_cuadro(int(sys.argv[2]), sys.argv[3]))
    sys.exit(servir())
