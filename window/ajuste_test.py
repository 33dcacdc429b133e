#!/usr/bin/python3
"""The form on a screen at the desktop's text size, from outside under a
window manager, as a user with large text sees it: the frame wholly on the
screen, the window no larger than the work area and scrolling only where the
form does not fit (where it fits, its controls in their places, also in a
window the desktop maximizes: GNOME does so to one nearly as large as the
screen), each Tab stop in view when it has the focus, the captions
as large as the text size asks (the form is never shrunk to fit) and the ad
page requested, whether the pane is in view or not; where a focused box
and its row's caption fit in the view side by side, both in view, also
after the focus has been in the pane at the form's far right.

Usage: ajuste_test.py PROGRAM SERVER SIZE. Runs under tools/con_pantalla.sh
with BOLMIRA_GESTOR=1 (X11) or BOLMIRA_WAYLAND=1 (GNOME's compositor), the
screen's size in BOLMIRA_PANTALLA_TAMANO and the accessibility bridge on
(NO_AT_BRIDGE=0); SIZE is the text size the program starts at: a scale
(GDK_DPI_SCALE), Xft.dpi=N, the X resource (xrdb) that sets the desktop's
text resolution, or gsettings=F, GNOME's text scaling factor (the
org.gnome.desktop.interface key, read by GTK on Wayland). SERVER is the
advertising server, the program's proxy.
"""
import os
import re
import subprocess
import sys

import pyatspi

from pruebas import pantalla
from pruebas.esperas import esperar
from pruebas.focos import enfocado_desde
from pruebas.proxy_anuncios import arrancar_proxy

PROGRAMA, SERVIDOR, TEXTO = sys.argv[1:4]
PPP = int(TEXTO.split("=")[1]) if TEXTO.startswith("Xft.dpi=") else None
GNOME = float(TEXTO.split("=")[1]) if TEXTO.startswith("gsettings=") else None
ESCALA = PPP / 96 if PPP else GNOME or float(TEXTO)
# The form in pixels at 96 dpi, and the caption whose ink is measured.
FORMULARIO = (940, 699)
ROTULO = "Pago al Firmar >>>"
# The Tab stops from the first, as a screen reader names them.
PARADAS = ["Categoría del entrenador a contratar", "División de tu equipo", "Pago al Firmar, Mínimo",
           "Pago al Firmar, Máximo", "Salario, Mínimo", "Salario, Máximo",
           "Duración del Contrato, Mínimo", "Duración del Contrato, Máximo", "Calcular", "Language",
           "Anuncios"]
COMBOS = {"Categoría del entrenador a contratar", "División de tu equipo", "Language"}
# Where some controls lie in the client area at the normal text size, in
# twips (15 to a pixel): at a larger size, in proportion, whatever size
# the window has.
LUGARES = {"Pago al Firmar, Mínimo": (4200, 4800, 1335, 375), "Salario, Máximo": (6360, 5760, 1335, 375),
           "Calcular": (5520, 7800, 3495, 735)}
# The caption of each box's row, as a screen reader names it.
ROTULOS_DE_FILA = {
    "Categoría del entrenador a contratar": "Categoría del entrenador a contratar >>>",
    "División de tu equipo": "División de tu equipo >>>", "Language": "Language",
    "Pago al Firmar, Mínimo": "Pago al Firmar >>>", "Pago al Firmar, Máximo": "Pago al Firmar >>>",
    "Salario, Mínimo": "Salario >>>", "Salario, Máximo": "Salario >>>",
    "Duración del Contrato, Mínimo": "Duración del Contrato >>>",
    "Duración del Contrato, Máximo": "Duración del Contrato >>>"}

fallos = []


def comprobar(condicion, mensaje):
    print(("ok    " if condicion else "FALLO ") + mensaje, flush=True)
    if not condicion:
        fallos.append(mensaje)
    return condicion


def ejecutar(*args):
    return subprocess.run(args, capture_output=True, text=True).stdout.strip()


enfocados = []


def al_enfocar(evento):
    if evento.detail1:
        enfocados.append(evento.source)


def aplicacion(pid):
    """The program's own: not one started before it, on the bus a while yet."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "bolmira" and app.get_process_id() == pid:
            return app
    return None


def buscar(raiz, nombre, rol=None):
    return pyatspi.findDescendant(
        raiz, lambda a: a is not None and a.name == nombre and (rol is None or a.getRole() == rol))


# Where the window's own coordinates start on the screen: under Wayland
# AT-SPI's extents are the window surface's, found on the screen once it
# shows (pantalla.origen_de_ventana); under X11 they are the screen's.
origen = [0, 0]


def extension(objeto):
    e = objeto.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x + origen[0], e.y + origen[1], e.width, e.height)


def dentro(r, caja):
    return (r[0] >= caja[0] and r[1] >= caja[1] and r[0] + r[2] <= caja[0] + caja[2]
            and r[1] + r[3] <= caja[1] + caja[3])


def ventana_x():
    ids = ejecutar("xdotool", "search", "--onlyvisible", "--classname", "bolmira").split()
    return ids[0] if ids else None


def geometria(ventana):
    """The client area (x, y, width, height) on the screen and the frame
    around it, or None while the window manager has not framed it."""
    if pantalla.WAYLAND:
        # mutter may still move the window as it fits it to the monitor.
        origen[:] = pantalla.origen_de_ventana()
        partes = pantalla.partes_de_ventana(ventana)
        return partes and tuple((r[0] + origen[0], r[1] + origen[1], r[2], r[3]) for r in partes)
    geo = ejecutar("xwininfo", "-id", ventana)
    campo = lambda n: int(re.search(rf"{n}:\s+(-?\d+)", geo).group(1))  # noqa: E731
    cliente = (campo("Absolute upper-left X"), campo("Absolute upper-left Y"), campo("Width"),
               campo("Height"))
    ext = re.findall(r"-?\d+", ejecutar("xprop", "-id", ventana, "_NET_FRAME_EXTENTS"))
    if len(ext) != 4:
        return None
    izq, der, arriba, abajo = map(int, ext)
    marco = (cliente[0] - izq, cliente[1] - arriba, cliente[2] + izq + der, cliente[3] + arriba + abajo)
    return cliente, marco


def area_de_trabajo():
    if pantalla.WAYLAND:  # no work area there: the monitor
        return (0, 0) + tuple(map(int, os.environ["BOLMIRA_PANTALLA_TAMANO"].split("x")))
    return tuple(map(int, re.findall(r"\d+", ejecutar("xprop", "-root", "_NET_WORKAREA"))[:4]))


def vista(ventana_atspi, cliente, monitor):
    """The part of the client area the form shows in: on the screen, without
    the scroll bars in view."""
    x, y = max(cliente[0], 0), max(cliente[1], 0)
    ancho = min(cliente[0] + cliente[2], monitor[0]) - x
    alto = min(cliente[1] + cliente[3], monitor[1]) - y
    # The walk reaches the pane's page, another application's, which may be
    # going or coming as it asks: walked again until it answers whole.
    halladas = esperar(lambda: (pyatspi.findAllDescendants(
        ventana_atspi, lambda a: a is not None and a.getRole() == pyatspi.ROLE_SCROLL_BAR
        and a.getState().contains(pyatspi.STATE_SHOWING)),))
    if halladas is None:
        raise RuntimeError("the window's accessibility tree never answered whole")
    barras = halladas[0]
    for b in barras:
        bx, by, bw, bh = extension(b)
        if bw <= 0 or bh <= 0:
            continue
        if bh > bw:
            ancho = min(ancho, bx - x)
        else:
            alto = min(alto, by - y)
    return (x, y, ancho, alto), len(barras)


def altura_de_tinta(caja):
    """Rows from the caption's highest to its lowest inked pixel, in a
    screenshot of its box: ink is what differs from the box's commonest
    colour (the ground)."""
    x, y, ancho, alto = caja
    crudo = pantalla.captura(x, y, ancho, alto)
    if len(crudo) != ancho * alto * 3:
        return 0
    pixeles = [crudo[i:i + 3] for i in range(0, len(crudo), 3)]
    fondo = max(set(pixeles), key=pixeles.count)
    filas = [f for f in range(alto)
             if any(max(abs(a - b) for a, b in zip(p, fondo)) > 40 for p in pixeles[f * ancho:(f + 1) * ancho])]
    return filas[-1] - filas[0] + 1 if filas else 0


class Arranque:
    """The program at a text size, with the advertising server as its proxy
    logging to its own folder."""

    def __init__(self, nombre, escala=None):
        carpeta = os.path.join(os.environ["HOME"], nombre)
        os.makedirs(carpeta, exist_ok=True)
        self.pedidos = os.path.join(carpeta, "pedidos")
        self.servidor, entorno = arrancar_proxy(SERVIDOR, carpeta)
        if escala is not None:
            entorno["GDK_DPI_SCALE"] = str(escala)
        self.programa = subprocess.Popen([PROGRAMA], env=entorno)

    def ventana(self):
        app = esperar(lambda: aplicacion(self.programa.pid))
        frame = app and esperar(lambda: buscar(app, "Bolmira", pyatspi.ROLE_FRAME))
        if frame and pantalla.WAYLAND:
            origen[:] = esperar(pantalla.origen_de_ventana) or (0, 0)
        return frame

    def se_fue(self):
        return aplicacion(self.programa.pid) is None

    def pagina_pedida(self):
        def pedida():
            return os.path.exists(self.pedidos) and "GET /anuncios.html" in open(self.pedidos).read()
        return esperar(pedida, 20)

    def terminar(self):
        self.programa.terminate()
        # The sanitizers' leak check at exit takes more than 10 s beside a
        # full suite: the bound is a hang's.
        self.programa.wait(120)
        self.servidor.terminate()
        self.servidor.wait(10)


def lugares_fuera_de_sitio(ventana, cliente):
    """The controls of LUGARES more than a pixel away from their place and
    size at the text size, from the client area's corner."""
    fuera = []
    for nombre, caja in LUGARES.items():
        objeto = buscar(ventana, nombre)
        if objeto is None:
            fuera.append((nombre, None))
            continue
        x, y, ancho, alto = extension(objeto)
        real = (x - cliente[0], y - cliente[1], ancho, alto)
        esperado = tuple(round(v / 15 * ESCALA) for v in caja)
        if any(abs(r - e) > 1 for r, e in zip(real, esperado)):
            fuera.append((nombre, real, esperado))
    return fuera


def tinta_del_rotulo(ventana):
    rotulo = esperar(lambda: buscar(ventana, ROTULO, pyatspi.ROLE_LABEL), 5)
    return altura_de_tinta(extension(rotulo)) if rotulo else 0


def main():
    pyatspi.Registry.getDesktop(0).childCount
    pyatspi.Registry.registerEventListener(al_enfocar, "object:state-changed:focused")
    monitor = tuple(map(int, os.environ["BOLMIRA_PANTALLA_TAMANO"].split("x")))
    formulario = tuple(int(n * ESCALA + 0.5) for n in FORMULARIO)
    print(f"{'Wayland' if pantalla.WAYLAND else 'X11'}: screen {monitor[0]}x{monitor[1]}, text size {TEXTO}: "
          f"the form is {formulario[0]}x{formulario[1]}", flush=True)

    # The caption's ink at the normal text size, which fits every screen here.
    tinta_normal = 0
    if ESCALA != 1:
        normal = Arranque("normal", 1)
        try:
            ventana = normal.ventana()
            if ventana and esperar(lambda: geometria(ventana if pantalla.WAYLAND else ventana_x()), 10):
                tinta_normal = tinta_del_rotulo(ventana)
        finally:
            normal.terminar()
        esperar(normal.se_fue if pantalla.WAYLAND else lambda: ventana_x() is None, 10)

    if PPP:
        # As xrdb sets it: the resources are the root window's property.
        subprocess.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                        f"Xft.dpi:\t{PPP}\n"], check=True)
    if GNOME:
        subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "text-scaling-factor",
                        str(GNOME)], check=True)
    arranque = Arranque("escalado", None if PPP or GNOME else ESCALA)
    try:
        ventana = arranque.ventana()
        if not comprobar(ventana is not None, "the window shows up on the accessibility bus"):
            return 1
        x_id = ventana if pantalla.WAYLAND else esperar(ventana_x)
        area = area_de_trabajo()

        # The frame inside the work area, once the window manager has framed
        # the window and the program has placed it.
        def marco_dentro():
            g = geometria(x_id)
            return g if g and dentro(g[1], area) else None
        g = esperar(marco_dentro, 10) or geometria(x_id)
        if not comprobar(g is not None, "the window manager frames the window"):
            return 1
        cliente, marco = g
        comprobar(dentro(marco, area), f"the frame {marco} lies wholly inside the work area {area}")
        cabe = formulario[0] + marco[2] - cliente[2] <= area[2] and formulario[1] + marco[3] - cliente[3] <= area[3]
        if cabe:
            # GNOME maximizes a window nearly as large as the screen as it
            # maps it: its own policy, the user's. The form then keeps its
            # size and its controls their places in the larger window.
            maximizada = pantalla.WAYLAND and marco[2:] == area[2:]
            comprobar(cliente[2:] == formulario or maximizada,
                      f"the form fits: the window is the form's size, or maximized by the desktop "
                      f"({cliente[2]}x{cliente[3]}, frame {marco[2]}x{marco[3]})")
            fuera = lugares_fuera_de_sitio(ventana, cliente)
            comprobar(not fuera, f"the controls lie in their places in the client area ({fuera or 'all'})")
        else:
            comprobar(marco[2] == area[2] or marco[3] == area[3],
                      f"the form does not fit: the frame ({marco[2]}x{marco[3]}) is as wide or as "
                      "high as the work area")
        zona, barras = vista(ventana, cliente, monitor)
        print(f"the form {'fits' if cabe else 'does not fit'}: client area {cliente[2]}x{cliente[3]}, "
              f"in view {zona[2]}x{zona[3]}, {barras} scroll bar(s)", flush=True)
        comprobar(cabe == (barras == 0), f"scroll bars only where the form does not fit ({barras})")

        if tinta_normal:
            tinta = tinta_del_rotulo(ventana)
            esperada = tinta_normal * ESCALA
            comprobar(abs(tinta - esperada) <= 1 + 0.05 * esperada,
                      f"the caption '{ROTULO}' is inked {tinta} px high, {ESCALA} times its "
                      f"{tinta_normal} px at the normal text size")

        # The page is requested, and its document there to take the focus,
        # before the walk.
        comprobar(arranque.pagina_pedida(), "the ad page is requested")
        comprobar(esperar(lambda: buscar(ventana, "Anuncios", pyatspi.ROLE_DOCUMENT_WEB)) is not None,
                  "the page's document 'Anuncios' is on the accessibility bus")

        # Each stop in view when it has the focus; one taller or wider than
        # the view (the pane, at the larger sizes) fills the view that way
        # from its own top or left edge, which shows near the view's. Where
        # a box and its row's caption fit in the view together, the caption
        # is in view too. Twice round: the second time from the pane, where
        # the form has been scrolled to its far right.
        if not pantalla.WAYLAND:  # mutter gives the new window the focus itself
            subprocess.run(["xdotool", "windowactivate", "--sync", x_id], capture_output=True)
        esperar(lambda: enfocados and enfocados[-1].name == PARADAS[0], 5)
        en_vista, rotulos_en_vista, rotulos_que_caben = 0, 0, 0
        vuelta = PARADAS + PARADAS
        for i, parada in enumerate(vuelta):
            desde = 0
            if i > 0:
                desde = len(enfocados)
                pantalla.teclas("Tab")

            foco = esperar(lambda: enfocado_desde(enfocados, desde, parada), 30)
            if not comprobar(bool(foco), f"Tab brings the focus to '{parada}'"):
                break
            # A combo box speaks through its edit field: the whole box, arrow
            # included, is the combo's container. The page's document lives in
            # the web process; the view holding it is the window's own.
            objeto = foco.parent if parada in COMBOS or parada == "Anuncios" else foco

            def visible(r):
                # Along each axis: wholly inside, or for a stop larger than
                # the view, from its near edge in view to past the view's end.
                return all(r[i] >= zona[i] and (r[i] + r[i + 2] <= zona[i] + zona[i + 2]
                                                or (r[i + 2] > zona[i + 2] and r[i] < zona[i] + zona[i + 2] // 4
                                                    and r[i] + r[i + 2] >= zona[i] + zona[i + 2]))
                           for i in (0, 1))
            bien = esperar(lambda: visible(extension(objeto)), 2)
            en_vista += bool(bien)
            comprobar(bien, f"'{parada}' at {extension(objeto)} lies in view {zona} when focused")
            rotulo = ROTULOS_DE_FILA.get(parada) and buscar(ventana, ROTULOS_DE_FILA[parada], pyatspi.ROLE_LABEL)
            if rotulo:
                r, c = extension(objeto), extension(rotulo)
                juntos = (max(r[0] + r[2], c[0] + c[2]) - min(r[0], c[0]),
                          max(r[1] + r[3], c[1] + c[3]) - min(r[1], c[1]))
                if juntos[0] <= zona[2] and juntos[1] <= zona[3]:
                    rotulos_que_caben += 1
                    leido = esperar(lambda: visible(extension(rotulo)), 2)
                    rotulos_en_vista += bool(leido)
                    comprobar(leido, f"its row's caption '{rotulo.name}' at {extension(rotulo)} lies in "
                                     f"view {zona} too (together {juntos[0]}x{juntos[1]})")
        comprobar(en_vista == len(vuelta), f"{en_vista} of {len(vuelta)} stops in view when focused")
        comprobar(rotulos_en_vista == rotulos_que_caben,
                  f"{rotulos_en_vista} of {rotulos_que_caben} row captions in view beside their focused box")
    finally:
        arranque.terminar()
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
