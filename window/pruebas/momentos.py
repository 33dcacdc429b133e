"""The moments of the program's start as seen from outside (through /proc, X
and the test server's log), for the tests that start the real program and act
at one of them; and where its sandbox folders and marks are."""
import os
import subprocess

from pruebas import pantalla
from pruebas.procesos import arbol  # noqa: F401 (the close test takes it from here)
from pruebas.restos import hijos  # noqa: F401 (the close test takes it from here)


def orden_de(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().decode(errors="replace").split("\0")
    except OSError:
        return []


def ventana_de(pid):
    """The program's visible top-level window, or None."""
    if pantalla.WAYLAND:  # the only program here: the focused window, once drawn
        try:
            return pantalla.origen_de_ventana()
        except Exception:
            return None
    ids = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                          "--classname", "bolmira"], capture_output=True, text=True).stdout.split()
    return ids[0] if ids else None


def base_del_sandbox(con_runtime=True):
    if con_runtime and os.environ.get("XDG_RUNTIME_DIR"):
        return os.path.join(os.environ["XDG_RUNTIME_DIR"], ".flatpak")
    return os.path.join(os.environ["HOME"], ".cache", ".flatpak")


def carpeta_de_marcas():
    return os.path.join(os.path.dirname(base_del_sandbox()), "bolmira")


def sockets_de_proxies():
    """WebKit's D-Bus proxies' sockets, beside the sandbox folders in both
    places they may be."""
    hallados = []
    for base in (os.path.dirname(base_del_sandbox(c)) for c in (True, False)):
        proxies = os.path.join(base, "webkitgtk")
        if os.path.isdir(proxies):
            hallados += [os.path.join(proxies, n) for n in os.listdir(proxies) if "-proxy-" in n]
    return sorted(hallados)


def carpetas_de(pid):
    base = base_del_sandbox()
    if not os.path.isdir(base):
        return []
    return [os.path.join(base, d) for d in os.listdir(base) if d.startswith(f"webkit-{pid}-")]


class Momento:
    """Tells, from outside, whether a moment of the program's start has come."""

    def __init__(self, nombre, programa, pedidos, pieza):
        self.nombre, self.programa, self.pedidos, self.pieza = nombre, programa, pedidos, pieza

    def mapeadas(self):
        try:
            with open(f"/proc/{self.programa.pid}/maps") as f:
                return {os.path.basename(linea.split()[-1]) for linea in f if "/" in linea}
        except OSError:
            return set()

    def hilos(self):
        nombres = []
        try:
            for t in os.listdir(f"/proc/{self.programa.pid}/task"):
                with open(f"/proc/{self.programa.pid}/task/{t}/comm") as f:
                    nombres.append(f.read().strip())
        except OSError:
            pass
        return nombres

    def algun_proceso(self, cumple):
        return any(cumple(o) for o in map(orden_de, arbol(self.programa.pid)[1:]) if o)

    def pedida(self):
        try:
            with open(self.pedidos) as f:
                return "/anuncios.html" in f.read()
        except OSError:
            return False

    def llegado(self):
        n = self.nombre
        if n == "inicio":
            # The thread, or the mark it makes first and which stays (the
            # thread is brief where the program links the module's libraries).
            return "bolmira-web" in self.hilos() or os.path.exists(
                os.path.join(carpeta_de_marcas(), str(self.programa.pid)))
        if n == "libreria":
            m = self.mapeadas()
            return self.pieza in m and "bolmira-web.so" not in m and "bolmira-web" in self.hilos()
        if n == "ventana":
            return ventana_de(self.programa.pid)
        if n == "red":
            return self.algun_proceso(lambda o: o[0].endswith("WebKitNetworkProcess"))
        if n == "proxy_dbus":
            # Not the sandbox trial's, which runs the proxy with --help.
            return self.algun_proceso(
                lambda o: "/usr/bin/xdg-dbus-proxy" in o and "--help" not in o)
        if n == "proceso_web":
            return self.algun_proceso(lambda o: any("WebKitWebProcess" in a for a in o))
        if n == "pagina":
            return self.pedida()
        raise ValueError(n)
