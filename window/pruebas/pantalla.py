"""The test display as the tests that start the program from outside see it,
under X11 (Xvfb, tools/con_pantalla.sh) or under Wayland (mutter,
BOLMIRA_WAYLAND=1): screenshots, keys and the pointer in the screen's
coordinates, and where a window's own coordinates (AT-SPI's extents under
Wayland, where a client knows no place on the screen) lie on the screen.

Keys are named as xdotool names them ("Tab", "shift+Tab", "alt+F4").
"""
import os
import subprocess

WAYLAND = bool(os.environ.get("WAYLAND_DISPLAY"))

if WAYLAND:
    import gi

    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk

    from pruebas import escritorio_wayland as robot

MODIFICADORES = {"shift": "Shift_L", "ctrl": "Control_L", "alt": "Alt_L", "super": "Super_L"}


def captura(x, y, ancho, alto):
    """The screen's pixels in a rectangle, as packed RGB rows; what lies off
    the screen is black."""
    if not WAYLAND:
        return subprocess.run(["import", "-window", "root", "-crop", f"{ancho}x{alto}+{x}+{y}",
                               "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    _, an, al, datos = robot.captura()
    filas = []
    negro = b"\0\0\0"
    for fy in range(y, y + alto):
        if not 0 <= fy < al:
            filas.append(negro * ancho)
            continue
        x0, x1 = max(x, 0), min(x + ancho, an)
        fila = datos[3 * (fy * an + x0):3 * (fy * an + x1)] if x1 > x0 else b""
        filas.append(negro * (x0 - x) + fila + negro * (x + ancho - max(x1, x0)))
    return b"".join(filas)


def keysym(nombre):
    k = Gdk.keyval_from_name(MODIFICADORES.get(nombre, nombre))
    if not k or k == 0xffffff:
        raise ValueError(f"no key named {nombre!r}")
    return k


def teclas(*nombres, pausa_ms=30):
    """Each name a key or a chord ("shift+Tab"), one after the other."""
    if not WAYLAND:
        subprocess.run(["xdotool", "key", "--delay", str(pausa_ms)] + list(nombres), check=True)
        return
    for n in nombres:
        robot.teclas(*[keysym(p) for p in n.split("+")])


def escribir(texto):
    if not WAYLAND:
        subprocess.run(["xdotool", "type", "--delay", "30", texto], check=True)
        return
    for c in texto:
        # mutter presses the level's modifiers itself (Shift for capitals).
        robot.teclas(Gdk.unicode_to_keyval(ord(c)))


def clic(x, y, boton=1):
    if not WAYLAND:
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", str(boton)], check=True)
        return
    robot.clic(x, y, boton)


def origen_de_ventana():
    """Where the focused window's own coordinates start on the screen: (0, 0)
    under X11, where AT-SPI already gives the screen's."""
    return robot.ventana() if WAYLAND else (0, 0)


def ultimo_cuadro():
    """The number of the monitor's latest frame (Wayland), or None."""
    return robot.captura()[0] if WAYLAND else None


def esperar_cuadro(despues, ms=2000):
    """Under Wayland, until a frame after `despues` has come (something on
    the screen changed), at most `ms`; at once under X11."""
    if WAYLAND and despues is not None:
        robot.esperar_cuadro(despues, ms)


def partes_de_ventana(frame):
    """A window's client area and the window as shown around it (its title
    bar and client area, the frame's children under Wayland, where the
    surface's shadow lies around them), as AT-SPI gives them: (x, y, width,
    height) in the window's own coordinates; None before both are there."""
    partes = []
    for hijo in frame:
        e = hijo.queryComponent().getExtents(0)  # pyatspi.DESKTOP_COORDS
        partes.append((e.x, e.y, e.width, e.height))
    if len(partes) < 2:
        return None
    cliente = max(partes, key=lambda r: r[1])
    x0, y0 = min(r[0] for r in partes), min(r[1] for r in partes)
    x1, y1 = max(r[0] + r[2] for r in partes), max(r[1] + r[3] for r in partes)
    return cliente, (x0, y0, x1 - x0, y1 - y0)
