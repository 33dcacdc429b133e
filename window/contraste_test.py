#!/usr/bin/python3
"""The window's contrast and focus rings measured on screen, from outside, in
one desktop setting per run: a high-contrast theme at start, the dark theme,
the Settings portal asking for more contrast, the plain theme, and themes
switched while the program runs; under Wayland (GNOME's compositor) also
GNOME's own high-contrast setting; and the pane's ring against a page that
is light above and dark below.

Contrast (WCAG 2): in each text's own box the ground is the commonest colour
and the ink the 5th pixel most in contrast with it, so that one stray pixel
does not count; anti-aliasing only lowers the figure. A focus ring: two
screenshots, the stop before and the focused stop; the pixels within 6 px of
the control's edge that change by 3:1 or more, against its perimeter. The
pane's ring also against the page: at every point of the pane's edge, one of
the ring's pixels there differs by 3:1 or more from the page's edge pixel
beside it, and one from the form's ground beyond the ring.

Usage: contraste_test.py PROGRAM SERVER ROW, ROW one of FILAS. Runs under
tools/con_pantalla.sh (its own display, bus and HOME; under Wayland with the
accessibility bridge on, which says where the client area lies in the
window's surface); SERVER is the advertising server, the program's proxy.
"""
import collections
import os
import signal
import subprocess
import sys
import time

from pruebas import pantalla
from pruebas.proxy_anuncios import arrancar_proxy

CASA = os.environ["HOME"]
fallos = []


def comprobar(condicion, mensaje):
    print(("ok    " if condicion else "FALLO ") + mensaje, flush=True)
    if not condicion:
        fallos.append(mensaje)


# The controls measured, in twips from the client area's corner (15 to a
# pixel here), with what they hold. A label's box stops short of the combo
# box lying over it, and of that box's focus ring.
RECTOS = {
    "titulo": (3360, 240, 4575, 615), "Label2": (120, 1920, 2775, 255),
    "Label3": (120, 2640, 4875, 375), "Label16": (8400, 2280, 1935, 180),
    "Label6": (4320, 4440, 1095, 255), "Label11": (6480, 4440, 1095, 255),
    "Label12": (8640, 4440, 1095, 255), "Label1": (120, 4800, 2175, 255),
    "Label7": (4320, 5400, 1095, 255), "Label10": (6480, 5400, 1095, 255),
    "Label14": (8640, 5400, 1095, 255), "Label4": (120, 5760, 2175, 255),
    "Label8": (4320, 6360, 1095, 255), "Label9": (6480, 6480, 1095, 255),
    "Label13": (8640, 6480, 1095, 255), "Label5": (120, 6720, 2535, 375),
    "Label15": (2280, 9840, 5895, 255),
    "div": (5040, 1800, 1575, 315), "categoria": (5040, 2640, 1575, 315),
    "Cidioma": (8400, 2520, 1935, 315),
    "minpf": (4200, 4800, 1335, 375), "maxpf": (6360, 4800, 1335, 375),
    "minsal": (4200, 5760, 1335, 375), "maxsal": (6360, 5760, 1335, 375),
    "mindur": (4200, 6840, 1335, 375), "maxdur": (6360, 6840, 1335, 375),
    "resultadopag": (8520, 4800, 1455, 375), "resultadosal": (8520, 5760, 1455, 375),
    "resultadodur": (8520, 6840, 1455, 375), "calcular": (5520, 7800, 3495, 735),
    "WebBrowser1": (11400, 360, 2655, 9615),
}
ROTULOS = [n for n in RECTOS if n.startswith("Label") or n == "titulo"]
CONTROLES = ["div", "categoria", "Cidioma", "minpf", "maxpf", "minsal", "maxsal", "mindur", "maxdur",
             "resultadopag", "resultadosal", "resultadodur", "calcular"]
# The Tab stops after categoria, where the window opens.
PARADAS = ["div", "minpf", "maxpf", "minsal", "maxsal", "mindur", "maxdur", "calcular", "Cidioma",
           "WebBrowser1", "categoria"]
VENTANA = (940, 699)


def en_pixeles(nombre):
    x, y, an, al = RECTOS[nombre]
    return round(x / 15), round(y / 15), round((x + an) / 15), round((y + al) / 15)


def luminancia(c):
    def canal(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (canal(v) for v in c)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def razon(a, b):
    la, lb = luminancia(a), luminancia(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


class Captura:
    """The window's client area as RGB pixels."""

    def __init__(self, origen):
        ancho, alto = VENTANA
        x, y = origen
        datos = pantalla.captura(x, y, ancho, alto)
        self.ancho, self.alto, self.datos = ancho, alto, datos

    def pixel(self, x, y):
        i = 3 * (y * self.ancho + x)
        return tuple(self.datos[i:i + 3])

    def caja(self, x0, y0, x1, y1):
        return [self.pixel(x, y) for y in range(max(y0, 0), min(y1, self.alto))
                for x in range(max(x0, 0), min(x1, self.ancho))]

    def fuera_del_panel(self):
        """Every pixel but the pane's inside, which the page draws."""
        x0, y0, x1, y1 = en_pixeles("WebBrowser1")
        fila = 3 * self.ancho
        partes = []
        for y in range(self.alto):
            renglon = self.datos[y * fila:(y + 1) * fila]
            partes.append(renglon[:3 * x0] + renglon[3 * x1:] if y0 <= y < y1 else renglon)
        return b"".join(partes)


def contraste(captura, nombre):
    """Ground, ink and their ratio in a control's box (a control's own frame,
    2 px in from its edge, left out)."""
    x0, y0, x1, y1 = en_pixeles(nombre)
    borde = 0 if nombre in ROTULOS else 2
    pixeles = captura.caja(x0 + borde, y0 + borde, x1 - borde, y1 - borde)
    suelo = collections.Counter(pixeles).most_common(1)[0][0]
    por_pixel = sorted(pixeles, key=lambda p: razon(p, suelo), reverse=True)
    tinta = por_pixel[min(4, len(por_pixel) - 1)]
    return suelo, tinta, razon(suelo, tinta)


def anillo(antes, despues, nombre):
    """Pixels within 6 px of the control's edge that change by 3:1 or more,
    and the control's perimeter."""
    x0, y0, x1, y1 = en_pixeles(nombre)
    cambian = 0
    for y in range(max(y0 - 6, 0), min(y1 + 6, antes.alto)):
        for x in range(max(x0 - 6, 0), min(x1 + 6, antes.ancho)):
            if x0 + 6 <= x < x1 - 6 and y0 + 6 <= y < y1 - 6:
                continue
            if razon(antes.pixel(x, y), despues.pixel(x, y)) >= 3:
                cambian += 1
    return cambian, 2 * ((x1 - x0) + (y1 - y0))


def anillo_contra_la_pagina(antes, despues):
    """Points of the pane's edge where one of the ring's pixels (those within
    3 px outside it that the focus changed) differs by 3:1 or more from the
    page's edge pixel beside it, and one from the form's ground it was drawn
    over; and the perimeter."""
    x0, y0, x1, y1 = en_pixeles("WebBrowser1")
    puntos = [(x, y0, 0, -1) for x in range(x0, x1)] + [(x, y1 - 1, 0, 1) for x in range(x0, x1)]
    puntos += [(x0, y, -1, 0) for y in range(y0, y1)] + [(x1 - 1, y, 1, 0) for y in range(y0, y1)]
    leen = 0
    for x, y, dx, dy in puntos:
        pagina = despues.pixel(x, y)
        lugares = [(x + k * dx, y + k * dy) for k in (1, 2, 3)]
        cambios = [(antes.pixel(*p), despues.pixel(*p)) for p in lugares
                   if 0 <= p[0] < antes.ancho and 0 <= p[1] < antes.alto and antes.pixel(*p) != despues.pixel(*p)]
        leen += (any(razon(d, pagina) >= 3 for _, d in cambios)
                 and any(razon(d, a) >= 3 for a, d in cambios))
    return leen, len(puntos)


def pagina_dibujada(captura):
    x0, y0, x1, y1 = en_pixeles("WebBrowser1")
    return len(set(captura.caja(x0 + 4, y0 + 4, x1 - 4, y0 + 60))) > 1


def origen_x11(pid):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "Bolmira"],
                       capture_output=True, text=True)
    if not r.stdout.split():
        return None
    info = subprocess.run(["xwininfo", "-id", r.stdout.split()[0]], capture_output=True, text=True).stdout
    valores = dict(l.strip().split(":", 1) for l in info.splitlines() if ":" in l)
    return int(valores["Absolute upper-left X"]), int(valores["Absolute upper-left Y"])


def origen_wayland(pid):
    """The client area's corner on the screen: in the window's surface as
    AT-SPI says, the surface on the screen as the compositor shows it."""
    import pyatspi
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "bolmira" and app.get_process_id() == pid:
            for frame in app:
                partes = frame and frame.name == "Bolmira" and pantalla.partes_de_ventana(frame)
                if partes and partes[0][2:] == VENTANA:
                    x, y = pantalla.origen_de_ventana()
                    return x + partes[0][0], y + partes[0][1]
    return None


class Programa:
    def __init__(self, orden, entorno):
        self.proceso = subprocess.Popen(orden, env=entorno, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        # A hang's bound: the sanitizers' build starts slowly beside a full suite.
        fin = time.monotonic() + 120
        self.origen = None
        while time.monotonic() < fin and not self.origen:
            try:
                self.origen = (origen_wayland if pantalla.WAYLAND else origen_x11)(self.proceso.pid)
            except Exception:  # the tree or the window changing under the query
                pass
            time.sleep(0.1)
        if not self.origen:
            raise RuntimeError("the window did not show")
        # Ready once the pane shows its page: its view is made after the
        # window's first paint, and input sent before may go astray.
        self.ultima = self.esperar_calma(pintada=True, hasta=pagina_dibujada)

    def captura(self):
        return Captura(self.origen)

    def esperar_calma(self, distinta_de=None, segundos=10.0, pintada=False, hasta=None):
        """The window once it stays as drawn (the pane's page aside); with
        `distinta_de`, once it differs from that capture first; with
        `pintada`, once its ground is drawn; with `hasta`, once that holds
        of the capture. Returns the last capture when that does not come."""
        fin = time.monotonic() + segundos * (3 if pintada else 1)
        previa = self.captura().fuera_del_panel()
        otra = distinta_de.fuera_del_panel() if distinta_de else None
        cuadro = pantalla.ultimo_cuadro()
        while True:
            if pantalla.WAYLAND:
                # The compositor's next frame, or the screen as it stays.
                pantalla.esperar_cuadro(cuadro, 150)
                cuadro = pantalla.ultimo_cuadro()
            else:
                time.sleep(0.15)
            c = self.captura()
            ahora = c.fuera_del_panel()
            listo = ahora == previa and (otra is None or ahora != otra)
            if pintada:
                listo = listo and c.pixel(5, 100) != (0, 0, 0)
            if hasta is not None:
                listo = listo and hasta(c)
            if listo or time.monotonic() > fin:
                return c
            previa = ahora

    def teclas(self, *teclas):
        pantalla.teclas(*teclas)

    def escribir(self, texto):
        pantalla.escribir(texto)

    def cerrar(self):
        self.proceso.terminate()
        try:
            self.proceso.wait(10)
        except subprocess.TimeoutExpired:
            self.proceso.kill()
            self.proceso.wait()


def medir_focos(prog, tema):
    """Each Tab stop's ring from the stop before it, the cycle ending on the
    class box where the window opens."""
    antes = prog.ultima
    for nombre in PARADAS:
        prog.teclas("Tab")
        # A ring that never comes leaves the capture as it was: the wait
        # then ends and the count says so.
        despues = prog.esperar_calma(distinta_de=antes, segundos=4)
        cambian, perimetro = anillo(antes, despues, nombre)
        comprobar(cambian >= perimetro,
                  f"{tema}: focus on {nombre} changes {cambian} px by 3:1 or more (perimeter {perimetro})")
        if nombre == "WebBrowser1":
            leen, borde = anillo_contra_la_pagina(antes, despues)
            comprobar(leen == borde, f"{tema}: the pane's ring reads at 3:1 against the page and the "
                                     f"ground at {leen} of the {borde} points of its edge")
        antes = despues
    prog.ultima = antes


def calcular(prog):
    """A calculation made with the keyboard from the class box, leaving the
    focus on the pane: every box, list and result then holds text."""
    pasos = [("Tab", "Down", "Down"), ("shift+Tab", "Down", "Down"), ("Tab",)]
    pasos += [("Tab", texto) for texto in ["100", "200", "50", "80", "2", "4"]]
    pasos += [("Tab", "space"), ("Tab",), ("Tab",)]
    # Each step shows before the next is sent: a slow program (the
    # sanitizers' build beside other tests) loses nothing.
    for paso in pasos:
        teclas = [t for t in paso if not t.isdigit()]
        prog.teclas(*teclas)
        if paso[-1].isdigit():
            prog.escribir(paso[-1])
        prog.ultima = prog.esperar_calma(distinta_de=prog.ultima)
    return prog.ultima


def medir_textos(captura, tema, minimo_rotulos, minimo_controles):
    for nombre in ROTULOS + CONTROLES:
        minimo = minimo_rotulos if nombre in ROTULOS else minimo_controles
        suelo, tinta, r = contraste(captura, nombre)
        if minimo is None:
            print(f"      {tema}: {nombre} {r:.2f}:1 (#{bytes(tinta).hex()} on #{bytes(suelo).hex()})")
            continue
        comprobar(r >= minimo, f"{tema}: {nombre} {r:.2f}:1 (#{bytes(tinta).hex()} on "
                               f"#{bytes(suelo).hex()}), at least {minimo}:1")


class Ajustes:
    """xsettingsd serving the display's GTK settings, changed on the fly."""

    def __init__(self, tema):
        self.archivo = os.path.join(CASA, "xsettingsd.conf")
        self.escribir(tema)
        self.proceso = subprocess.Popen(["xsettingsd", "-c", self.archivo], stderr=subprocess.PIPE,
                                        text=True)
        for linea in self.proceso.stderr:
            if "Took ownership" in linea:
                break

    def escribir(self, tema):
        with open(self.archivo, "w") as f:
            f.write(f'Net/ThemeName "{tema}"\nNet/CursorBlink 0\nGtk/EnableAnimations 0\n')

    def cambiar(self, tema):
        self.escribir(tema)
        self.proceso.send_signal(signal.SIGHUP)
        # It says so once it has read the file again and told the clients.
        for linea in self.proceso.stderr:
            if "Loaded" in linea:
                break

    def cerrar(self):
        self.proceso.terminate()
        self.proceso.wait(10)


def sin_parpadeo():
    """A caret that blinks, or a colour fading in (a focus ring's), would
    change the screenshots by itself: a capture between two frames of a
    transition showed a ring half drawn. Under Wayland GTK takes both from
    GNOME's settings, over its own settings.ini."""
    carpeta = os.path.join(os.environ["XDG_CONFIG_HOME"], "gtk-3.0")
    os.makedirs(carpeta, exist_ok=True)
    with open(os.path.join(carpeta, "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-cursor-blink=false\ngtk-enable-animations=false\n")
    if pantalla.WAYLAND:
        for clave in ("cursor-blink", "enable-animations"):
            subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", clave, "false"],
                           check=True)


def verde(captura):
    """Whether the captions' ground is the plain theme's green again: a
    theme's change is drawn in steps (the toolkit's controls, then the
    program's own colours), which a slow program keeps apart."""
    return contraste(captura, "Label1")[0] == (0, 128, 0)


def fila_tema(programa, entorno, tema, minimo_rotulos, minimo_controles):
    prog = Programa([programa], dict(entorno, GTK_THEME=tema))
    try:
        medir_focos(prog, tema)
        medir_textos(calcular(prog), tema, minimo_rotulos, minimo_controles)
    finally:
        prog.cerrar()


def fila_plano(programa, entorno):
    """No contrast asked for: the greens exactly as they were."""
    prog = Programa([programa], entorno)
    try:
        medir_focos(prog, "Adwaita")
        c = calcular(prog)
        for nombre in ROTULOS:
            suelo, tinta, r = contraste(c, nombre)
            comprobar(suelo == (0, 128, 0), f"Adwaita: {nombre}'s ground is #008000 (#{bytes(suelo).hex()})")
            if nombre not in ("Label15", "Label16"):
                comprobar(tinta == (0, 64, 0), f"Adwaita: {nombre}'s ink is #004000 (#{bytes(tinta).hex()})")
        medir_textos(c, "Adwaita", None, 4.5)
    finally:
        prog.cerrar()


def fila_portal(programa, entorno, servidor_portal, antiguo=False):
    portal = subprocess.Popen([sys.executable, servidor_portal, "1"] + (["antiguo"] if antiguo else []),
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        comprobar(portal.stdout.readline().strip() == "listo", "the Settings portal serves contrast 1")
        prog = Programa([programa], entorno)
        try:
            medir_focos(prog, "portal")
            medir_textos(calcular(prog), "portal", 7, 7)
            # The desktop drops its request for contrast and turns its dark
            # style on (color-scheme, another uint32 of the namespace, said
            # after it): the greens come back all the same.
            antes = prog.ultima
            portal.stdin.write("contrast 0 color-scheme 1\n")
            portal.stdin.flush()
            comprobar(portal.stdout.readline().strip() == "hecho", "the portal says contrast 0, color-scheme 1")
            c = prog.esperar_calma(distinta_de=antes, hasta=verde)
            suelo, _, _ = contraste(c, "Label1")
            comprobar(suelo == (0, 128, 0), f"portal back to contrast 0, dark style on: the ground is #008000 "
                                            f"(#{bytes(suelo).hex()})")
        finally:
            prog.cerrar()
    finally:
        portal.stdin.close()
        portal.wait(10)


def fila_en_marcha(programa, entorno):
    """Themes switched while the program runs, each compared with a fresh
    start in that theme; high contrast measured as at start."""
    ajustes = Ajustes("Adwaita")
    prog = None
    try:
        prog = Programa([programa], entorno)
        for tema in ["HighContrast", "Adwaita-dark", "HighContrastInverse", "Adwaita"]:
            antes = prog.ultima
            inicio = time.monotonic()
            ajustes.cambiar(tema)
            prog.esperar_calma(distinta_de=antes)
            print(f"      switched to {tema}: drawn and calm after {time.monotonic() - inicio:.2f} s")
            # A fresh start in the theme, over the running window and gone
            # again: the running one must come to look the same. On a loaded
            # machine a fresh start's capture can be taken while it is still
            # being drawn (calm for a moment, not done): then one more fresh
            # start is the reference, three at most.
            for intento in range(3):
                nueva = Programa([programa], entorno)
                fresca = nueva.ultima
                nueva.cerrar()
                igual = prog.esperar_calma(
                    hasta=lambda c: c.fuera_del_panel() == fresca.fuera_del_panel())
                distintos = sum(a != b for a, b in zip(igual.fuera_del_panel(), fresca.fuera_del_panel()))
                if distintos == 0:
                    break
                print(f"      fresh start {intento + 1} in {tema}: {distintos} bytes differ")
            comprobar(distintos == 0, f"switched to {tema}, the window is as a fresh start in it "
                                      f"({distintos} bytes differ)")
            prog.ultima = igual
            if tema == "HighContrast":
                medir_focos(prog, "Adwaita→HighContrast")
                medir_textos(calcular(prog), "Adwaita→HighContrast", 7, 7)
                prog.cerrar()
                prog = Programa([programa], entorno)
    finally:
        if prog:
            prog.cerrar()
        ajustes.cerrar()


def fila_gnome(programa, entorno):
    """GNOME's high-contrast setting, as GTK reads it on Wayland: at start,
    and turned off while the program runs."""
    clave = ["org.gnome.desktop.a11y.interface", "high-contrast"]
    subprocess.run(["gsettings", "set"] + clave + ["true"], check=True)
    prog = Programa([programa], entorno)
    try:
        medir_focos(prog, "gsettings")
        medir_textos(calcular(prog), "gsettings", 7, 7)
        antes = prog.ultima
        subprocess.run(["gsettings", "set"] + clave + ["false"], check=True)
        c = prog.esperar_calma(distinta_de=antes, hasta=verde)
        suelo, _, _ = contraste(c, "Label1")
        comprobar(suelo == (0, 128, 0), f"high contrast turned off: the ground is #008000 (#{bytes(suelo).hex()})")
    finally:
        prog.cerrar()


FILAS = ["HighContrast", "HighContrastInverse", "Adwaita:dark", "Adwaita", "portal", "portal_antiguo",
         "en_marcha", "gsettings", "bicolor"]


def main():
    programa, servidor, fila = sys.argv[1:4]
    if fila not in FILAS:
        print(f"unknown row {fila}; rows: {FILAS}")
        return 2
    sin_parpadeo()
    srv, entorno = arrancar_proxy(servidor, CASA, segundos=600, modo="bicolor" if fila == "bicolor" else None)
    try:
        if fila in ("HighContrast", "HighContrastInverse"):
            fila_tema(programa, entorno, fila, 7, 7)
        elif fila == "Adwaita:dark":
            # Not a request for contrast: the captions stay green, the
            # controls take the theme's colours.
            fila_tema(programa, entorno, fila, None, 4.5)
        elif fila == "Adwaita":
            fila_plano(programa, entorno)
        elif fila == "bicolor":
            prog = Programa([programa], entorno)
            try:
                medir_focos(prog, "bicolor")
            finally:
                prog.cerrar()
        elif fila == "gsettings":
            fila_gnome(programa, entorno)
        elif fila in ("portal", "portal_antiguo"):
            fila_portal(programa, entorno, os.path.join(os.path.dirname(__file__), "pruebas",
                                                        "portal_ajustes.py"), fila == "portal_antiguo")
        else:
            fila_en_marcha(programa, entorno)
    finally:
        srv.terminate()
        srv.wait(10)
        print(f"{fila}: {len(fallos)} failed")
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
