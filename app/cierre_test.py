#!/usr/bin/env python3
"""The real program asked to end at each moment of its start, from outside.

Each row starts the program as a shell starts a job (a process group of its
own) with the test advertising server as its proxy, waits for one moment of
its start, seen from outside, and asks it to end there: a signal to the
process or to its whole group (Ctrl+C, a closed terminal), two signals 50 ms
apart, or the window's close box (under openbox: BOLMIRA_GESTOR=1 with
tools/con_pantalla.sh; the rows aspa_*). Under Wayland (BOLMIRA_WAYLAND=1)
the compositor is the window manager, the window is the one it has given
the focus and its close box is asked for as its close key (Alt+F4). The moments, in the order they come:
- inicio: the thread that loads the web module has started, the window is
  not made;
- libreria: that thread runs and the first fifth of the module's libraries
  (its list, bolmira-web.piezas) is open, and not the module;
- ventana: the window is on the screen, the pane's view not yet made;
- red: WebKit's network process has started (the view is made);
- proxy_dbus: the sandbox for the web process's D-Bus proxy is starting;
- proceso_web: the sandbox for the web process is starting;
- pagina: the page's request has reached the server.
Every row wants: exit status 0 within a second (BOLMIRA_CIERRE_PLAZO
seconds; no limit under the sanitizers), no process of its tree left, no
sandbox folder, D-Bus proxy socket or mark of its own left, no core,
nothing on standard error;
the rows libreria_* also want its debug output to say that the module's load
stopped. The row "restos"
plants the folders of earlier runs and wants those of a dead run of the
program gone at the start, and those of a live process or of another
program kept; the rows "abridor" want the desktop's opener (the logo
clicked; under Wayland where the accessibility bus puts it) to start with
those signals unblocked, and with SIGHUP ignored where the program was
(nohup); the row "proceso_web_detenido" holds the web process's sandbox
stopped half made when the end comes, and wants it gone all the same; the
row "sandbox_retenido" holds the web process's sandbox's first process at
its end (a tracer's exit stop, which keeps the rest of the sandbox from
being ended with it) and wants the web process ended all the same, never
left to outlive its sandbox.

Usage: cierre_test.py PROGRAM [--veces N] [--carga] ROW...
       cierre_test.py --filas    (the rows' names, one a line)
--veces runs each row N times and prints how many passed; --carga keeps a
busy loop on every core meanwhile.
"""
import collections
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(RAIZ, "window"))
from pruebas import pantalla  # noqa: E402
from pruebas.momentos import (Momento, arbol, base_del_sandbox, carpeta_de_marcas,  # noqa: E402
                              carpetas_de, hijos, orden_de, sockets_de_proxies, ventana_de)
from pruebas.procesos import estados_de_hilos, identidades, vivos  # noqa: E402

# Under the sanitizers (the asan preset sets their options) the leak check
# at the end takes seconds: the time is printed, not held to a limit.
SANEADO = "ASAN_OPTIONS" in os.environ
PLAZO = float(os.environ.get("BOLMIRA_CIERRE_PLAZO", "inf" if SANEADO else "1"))
ESPERA = 30  # the longest any moment of a start may take to come, loaded

# momento: when it is asked to end; fin: a signal, or "cierre" for the close
# box; grupo: the signal goes to the whole process group; segunda: a second
# signal 50 ms after the first; dice: what its debug output must say;
# abre: the logo is clicked first; ignorada: a signal the program is started
# with ignored (nohup's SIGHUP), which the opener must start with ignored too;
# detenida: the first process of the web process's sandbox (PID 1 inside) is
# held stopped when the end comes, as one still being made is (the D-Bus
# proxy's cannot be: WebKit waits for the proxy with the main loop held);
# retenida: that first process is held at its end when the end comes.
Fila = collections.namedtuple(
    "Fila", "nombre momento fin grupo segunda dice abre ignorada detenida retenida",
    defaults=(False, None, None, False, None, False, False))
PARADA = "the web module's load stops: the program is closing"
FILAS = [
    Fila("inicio_term", "inicio", signal.SIGTERM),
    Fila("inicio_int_grupo", "inicio", signal.SIGINT, True),
    Fila("inicio_doble", "inicio", signal.SIGHUP, True, signal.SIGTERM),
    Fila("libreria_term", "libreria", signal.SIGTERM, dice=PARADA),
    Fila("libreria_hup_grupo", "libreria", signal.SIGHUP, True, dice=PARADA),
    Fila("ventana_hup", "ventana", signal.SIGHUP),
    Fila("ventana_term_grupo", "ventana", signal.SIGTERM, True),
    Fila("red_int", "red", signal.SIGINT),
    Fila("red_hup_grupo", "red", signal.SIGHUP, True),
    Fila("proxy_dbus_term", "proxy_dbus", signal.SIGTERM),
    Fila("proxy_dbus_int_grupo", "proxy_dbus", signal.SIGINT, True),
    Fila("proxy_dbus_doble", "proxy_dbus", signal.SIGINT, True, signal.SIGINT),
    Fila("proceso_web_hup", "proceso_web", signal.SIGHUP),
    Fila("proceso_web_term_grupo", "proceso_web", signal.SIGTERM, True),
    Fila("proceso_web_doble", "proceso_web", signal.SIGTERM, True, signal.SIGHUP),
    Fila("pagina_int", "pagina", signal.SIGINT),
    Fila("pagina_hup_grupo", "pagina", signal.SIGHUP, True),
    Fila("aspa_ventana", "ventana", "cierre"),
    Fila("aspa_red", "red", "cierre"),
    Fila("aspa_proxy_dbus", "proxy_dbus", "cierre"),
    Fila("aspa_proceso_web", "proceso_web", "cierre"),
    Fila("aspa_pagina", "pagina", "cierre"),
    Fila("restos", "pagina", signal.SIGTERM),
    Fila("abridor", "pagina", signal.SIGTERM, abre=True),
    Fila("abridor_nohup", "pagina", signal.SIGTERM, abre=True, ignorada=signal.SIGHUP),
    Fila("proceso_web_detenido", "proceso_web", signal.SIGTERM, detenida=True),
    Fila("sandbox_retenido", "pagina", signal.SIGTERM, retenida=True),
]


def esperar(condicion, segundos, paso=0.002):
    """Looks at `condicion` until it holds, at most `segundos`."""
    fin = time.monotonic() + segundos
    while True:
        valor = condicion()
        if valor or time.monotonic() > fin:
            return valor
        time.sleep(paso)


class NoAplica(Exception):
    """A row that cannot be tried on this build."""


def pieza_de(programa_ruta):
    """The library a fifth down the web module's list of those the program does
    not link, as it shows mapped."""
    listas = glob.glob(os.path.join(os.path.dirname(os.path.dirname(programa_ruta)), "lib", "**",
                                    "bolmira-web.piezas"), recursive=True)
    enlazadas = subprocess.run(["ldd", programa_ruta], capture_output=True, text=True).stdout
    propias = {os.path.realpath(c.split()[2]) for c in enlazadas.splitlines()
               if len(c.split()) > 2 and c.split()[1] == "=>"}
    with open(listas[0]) as f:
        # Past its first line, the module's build ID.
        piezas = [linea.split(" ", 1)[1].strip() for linea in f.readlines()[1:] if " " in linea]
    piezas = [p for p in piezas if os.path.realpath(p) not in propias]
    if not piezas:
        raise NoAplica("the program links all of the web module's libraries (the asan preset)")
    return os.path.basename(os.path.realpath(piezas[len(piezas) // 5]))


def plantar_restos():
    """Sandbox folders of earlier runs: of a dead run of the program (to go),
    of a dead process of another program and of a live run (to stay)."""
    def pid_muerto():
        p = subprocess.Popen(["true"])
        p.wait()
        return p.pid

    espacio = os.readlink("/proc/self/ns/pid")
    base, marcas = base_del_sandbox(), carpeta_de_marcas()
    os.makedirs(base, exist_ok=True)
    os.makedirs(marcas, mode=0o700, exist_ok=True)
    muerta, ajena, viva = pid_muerto(), pid_muerto(), os.getpid()
    plantadas = {"muerta": [], "ajena": [], "viva": []}
    for clase, pid in (("muerta", muerta), ("ajena", ajena), ("viva", viva)):
        for n in (4, 14):
            d = os.path.join(base, f"webkit-{pid}-{n}")
            os.makedirs(d)
            with open(os.path.join(d, "bwrapinfo.json"), "w") as f:
                f.write('{"child-pid": 1}\n')
            plantadas[clase].append(d)
        if clase != "ajena":
            marca = os.path.join(marcas, str(pid))
            with open(marca, "w") as f:
                f.write(espacio + "\n")
            plantadas[clase].append(marca)
    return plantadas


# The desktop's opener, as the program finds it in PATH: writes down the
# signals it started with blocked and ignored (not a shell script: a shell
# unblocks them itself).
ABRIDOR = f"""#!{sys.executable}
import os, sys
with open("/proc/self/status") as f:
    mascaras = [l for l in f if l.startswith(("SigBlk:", "SigIgn:"))]
with open(sys.argv[0] + ".mascara.tmp", "w") as f:
    f.writelines(mascaras)
os.rename(sys.argv[0] + ".mascara.tmp", sys.argv[0] + ".mascara")
"""
FIN = (signal.SIGHUP, signal.SIGINT, signal.SIGTERM)


def enlace_del_logo(pid):
    """The logo's link on the accessibility bus, in the window's own
    coordinates there."""
    import pyatspi
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "bolmira" and app.get_process_id() == pid:
            return pyatspi.findDescendant(app, lambda a: a is not None and a.name == "www.example.com"
                                          and a.getRole() == pyatspi.ROLE_LINK)
    return None


def abrir_el_logo(pid, carpeta, ignorada):
    """Clicks the logo and looks at the signals the opener started with: none
    blocked, and `ignorada` ignored as the program was started with it."""
    ventana = esperar(lambda: ventana_de(pid), ESPERA, 0.01)
    if not ventana:
        return ["no window to click"]
    if pantalla.WAYLAND:
        # A client has no place on the screen there: the link where the
        # accessibility bus puts it in the window's surface, the surface
        # where the compositor shows it.
        enlace = esperar(lambda: enlace_del_logo(pid), ESPERA, 0.05)
        if not enlace:
            return ["the logo's link is not on the accessibility bus"]
        e = enlace.queryComponent().getExtents(0)  # pyatspi.DESKTOP_COORDS
        pantalla.clic(ventana[0] + e.x + e.width // 2, ventana[1] + e.y + e.height // 2)
    else:
        subprocess.run(["xdotool", "mousemove", "--window", ventana, "20", "20", "click", "1"])
    mascara = os.path.join(carpeta, "bin", "xdg-open.mascara")
    if not esperar(lambda: os.path.exists(mascara), 10, 0.01):
        return ["the desktop's opener never started"]
    with open(mascara) as f:
        mascaras = dict(linea.split(":") for linea in f)
    bloqueadas, ignoradas = (int(mascaras[m], 16) for m in ("SigBlk", "SigIgn"))
    return [f"the opener started with {signal.Signals(s).name} blocked" for s in FIN
            if bloqueadas & (1 << (s - 1))] + [
        f"the opener started with {signal.Signals(s).name} "
        f"{'not ' if s == ignorada else ''}ignored" for s in FIN
        if bool(ignoradas & (1 << (s - 1))) != (s == ignorada)]


def primero_del_sandbox_web(programa):
    """The first process (PID 1 inside) of the web process's sandbox."""
    for p in hijos(programa.pid):
        o = orden_de(p)
        if (o[:1] == ["/usr/bin/bwrap"] and "--" in o[:-1]
                and o[o.index("--") + 1].endswith("/WebKitWebProcess")):
            return next(iter(hijos(p)), None)
    return None


def detener_sandbox(programa):
    """Holds stopped the first process of the web process's sandbox: what
    went wrong."""
    adentro = esperar(lambda: primero_del_sandbox_web(programa), ESPERA)
    if not adentro:
        return ["no web sandbox's first process to hold stopped"]
    os.kill(adentro, signal.SIGSTOP)
    return []


class Retencion:
    """The first process of the web process's sandbox traced, to be held at
    its end (PTRACE_O_TRACEEXIT): the kernel ends the rest of a PID
    namespace only once its first process has ended, so that while it is held
    a web process that the program did not end itself runs on."""

    PTRACE_SEIZE, PTRACE_CONT, PTRACE_DETACH, PTRACE_O_TRACEEXIT = 0x4206, 7, 17, 0x40

    def __init__(self, programa):
        import ctypes
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p,
                                     ctypes.c_void_p]
        self.primero = esperar(lambda: primero_del_sandbox_web(programa), ESPERA)
        self.web = [p for p in arbol(self.primero)
                    if orden_de(p)[:1] and orden_de(p)[0].endswith("/WebKitWebProcess")
                    ] if self.primero else []
        self.red = [p for p in hijos(programa.pid)
                    if orden_de(p)[:1] and orden_de(p)[0].endswith("/WebKitNetworkProcess")]
        self.fallos = []
        if not self.web:
            self.fallos.append("no web process in a sandbox to hold")
        elif self.libc.ptrace(self.PTRACE_SEIZE, self.primero, None,
                              self.PTRACE_O_TRACEEXIT) != 0:
            self.fallos.append(f"the sandbox's first process cannot be traced: "
                               f"{os.strerror(ctypes.get_errno())}")
            self.primero = None

    def al_terminar(self, programa):
        """Once the end is asked: the first process held as it ends, and the
        web processes looked at meanwhile; then let go."""
        if self.fallos or not self.primero:
            return self.fallos

        def parado():
            try:
                pid, estado = os.waitpid(self.primero, os.WNOHANG | 0x40000000)  # __WALL
            except ChildProcessError:
                return "gone"
            if pid and os.WIFSTOPPED(estado) and (estado >> 16) == 6:  # PTRACE_EVENT_EXIT
                return True
            if pid and os.WIFSTOPPED(estado):  # a signal on its way to it: delivered
                self.libc.ptrace(self.PTRACE_CONT, self.primero, None, os.WSTOPSIG(estado))
            return False
        estado = esperar(parado, ESPERA)
        if estado is True:
            # Held: it is the program's to end each web process, before the
            # network process goes (a web process that sees it go with its
            # page's load under way says so on the standard error).
            if not esperar(lambda: not vivos(self.web) or not vivos(self.red), ESPERA):
                self.fallos.append("the web processes never ended")
            elif vivos(self.web):
                self.fallos.append(f"the web processes {vivos(self.web)} outlived their sandbox's "
                                   f"first process until the network process went: not ended "
                                   f"by the program")
        elif estado != "gone":
            self.fallos.append("the sandbox's first process was never ended")
        self.soltar()
        return self.fallos

    def soltar(self):
        if self.primero:
            self.libc.ptrace(self.PTRACE_DETACH, self.primero, None, None)
            self.primero = None


def sujetar(pid):
    """Stops a process and waits until every thread of it has stopped;
    whether it did."""
    os.kill(pid, signal.SIGSTOP)

    def parados():
        estados = estados_de_hilos(pid)
        return bool(estados) and all(e in ("T", "t") for e in estados)
    return esperar(parados, ESPERA, 0.001)


def probar(fila, programa_ruta, entorno):
    fallos = []
    pieza = pieza_de(programa_ruta) if fila.momento == "libreria" else None
    carpeta = tempfile.mkdtemp(prefix="bolmira-cierre-")  # its working folder: a core would be here
    pedidos = os.path.join(os.environ["HOME"], "pedidos")
    if os.path.exists(pedidos):
        os.remove(pedidos)
    plantadas = plantar_restos() if fila.nombre == "restos" else None
    error = open(os.path.join(carpeta, ".stderr"), "w+")
    salida = open(os.path.join(carpeta, ".stdout"), "w+")
    if fila.dice:
        entorno = dict(entorno, G_MESSAGES_DEBUG="bolmira")
    if fila.abre:
        if pantalla.WAYLAND:  # the logo is found through the accessibility bus
            entorno = dict(entorno, NO_AT_BRIDGE="0", GTK_A11Y="atk")
        os.makedirs(os.path.join(carpeta, "bin"))
        abridor = os.path.join(carpeta, "bin", "xdg-open")
        with open(abridor, "w") as f:
            f.write(ABRIDOR)
        os.chmod(abridor, 0o755)
        entorno = dict(entorno, PATH=os.path.dirname(abridor) + ":" + entorno["PATH"])
    # As nohup starts it, for one.
    ignorar = (lambda: signal.signal(fila.ignorada, signal.SIG_IGN)) if fila.ignorada else None
    programa = subprocess.Popen([programa_ruta], env=entorno, cwd=carpeta, stdout=salida,
                                stderr=error, start_new_session=True, preexec_fn=ignorar)
    visto = {}  # the processes of its tree, by PID and start
    retencion = None
    try:
        momento = Momento(fila.momento, programa, pedidos, pieza)
        ventana = None
        if fila.fin == "cierre":
            ventana = esperar(lambda: ventana_de(programa.pid), ESPERA, 0.01)
        if not esperar(momento.llegado, ESPERA):
            fallos.append(f"the moment {fila.momento} never came")
        # The libraries' moment lasts milliseconds: the program is held there
        # (stopped) until the end is asked for, or a loaded machine could let
        # its load run past it while the tree below is read.
        sujeto = fila.momento == "libreria"
        if sujeto and not sujetar(programa.pid):
            fallos.append("the program, stopped, did not stop")
        elif sujeto and not momento.llegado():
            fallos.append("the load had passed the moment libreria before the program was held")
        if plantadas and not esperar(lambda: not any(map(os.path.exists, plantadas["muerta"])), 10):
            fallos.append(f"an earlier dead run's folders were not removed at the start: "
                          f"{[p for p in plantadas['muerta'] if os.path.exists(p)]}")
        if fila.abre:
            fallos += abrir_el_logo(programa.pid, carpeta, fila.ignorada)
        if fila.detenida:
            fallos += detener_sandbox(programa)
        retencion = Retencion(programa) if fila.retenida else None
        visto.update(identidades(arbol(programa.pid)))
        if programa.poll() is not None:
            fallos.append(f"it ended by itself with {programa.returncode} before it was asked")
        enviada = time.monotonic()
        destino = -programa.pid if fila.grupo else programa.pid
        if fila.fin == "cierre":
            if ventana and pantalla.WAYLAND:
                pantalla.teclas("alt+F4")
            elif ventana:
                subprocess.run(["wmctrl", "-i", "-c", ventana])
            else:
                fallos.append("no window to close")
        else:
            os.kill(destino, fila.fin)
            if fila.segunda:
                time.sleep(0.05)
                try:
                    os.kill(destino, fila.segunda)
                except ProcessLookupError:
                    pass
        if sujeto:
            os.kill(programa.pid, signal.SIGCONT)
        if retencion:
            fallos += retencion.al_terminar(programa)
        while programa.poll() is None and time.monotonic() - enviada < ESPERA:
            visto.update(identidades(arbol(programa.pid)))
            time.sleep(0.002)
        tardo = time.monotonic() - enviada
        if programa.poll() is None:
            fallos.append(f"still running {ESPERA} s after it was asked to end")
        else:
            if programa.returncode != 0:
                fallos.append(f"exit status {programa.returncode}")
            if tardo > PLAZO:
                fallos.append(f"it took {tardo:.2f} s to end")
        quedan = esperar(lambda: not vivos(visto), 5, 0.01) or vivos(visto)
        if quedan is not True:
            fallos.append(f"processes left: {[(p, ' '.join(orden_de(p))[:80]) for p in quedan]}")
        dejadas = carpetas_de(programa.pid) + sockets_de_proxies() + [
            m for m in [os.path.join(carpeta_de_marcas(), str(programa.pid))] if os.path.exists(m)]
        if dejadas:
            fallos.append(f"its sandbox folders, D-Bus proxy sockets or mark left: {dejadas}")
        if plantadas:
            perdidas = [p for p in plantadas["ajena"] + plantadas["viva"] if not os.path.exists(p)]
            if perdidas:
                fallos.append(f"removed what was not its own: {perdidas}")
        salida.seek(0)
        if fila.dice and fila.dice not in salida.read():
            fallos.append(f"its debug output does not say {fila.dice!r}")
        cores = [n for n in os.listdir(carpeta) if n.startswith("core")]
        if cores:
            fallos.append(f"core dumped: {cores}")
        error.seek(0)
        dicho = error.read()
        if dicho:
            fallos.append("its standard error:\n" + dicho[-3000:])
        return fallos, tardo
    finally:
        if retencion:
            retencion.soltar()
        if programa.poll() is None:
            os.killpg(programa.pid, signal.SIGKILL)
            programa.wait()
        for p in vivos(visto):
            try:
                os.kill(p, signal.SIGKILL)
            except OSError:
                pass
        error.close()
        salida.close()
        shutil.rmtree(carpeta, ignore_errors=True)
        for base in (base_del_sandbox(), carpeta_de_marcas(),
                     os.path.join(os.path.dirname(base_del_sandbox()), "webkitgtk")):
            shutil.rmtree(base, ignore_errors=True)


class Carga:
    """A busy loop on every core, started and ended by this test."""

    # Each loop ends with this test however it ends (killed by a time limit
    # too): left behind, they loaded the machine for whatever came after.
    BUCLE = ("import ctypes, signal; ctypes.CDLL(None).prctl(1, signal.SIGKILL)\n"
             "while True: pass")

    def __init__(self):
        self.bucles = [subprocess.Popen([sys.executable, "-c", self.BUCLE])
                       for _ in range(os.cpu_count() or 1)]

    def terminar(self):
        for b in self.bucles:
            b.kill()
            b.wait()


def main():
    if sys.argv[1:] == ["--filas"]:
        print("\n".join(f.nombre for f in FILAS))
        return
    from pruebas.proxy_anuncios import arrancar_proxy

    args = sys.argv[2:]
    veces, carga = 1, None
    if "--veces" in args:
        i = args.index("--veces")
        veces = int(args[i + 1])
        del args[i:i + 2]
    if "--carga" in args:
        args.remove("--carga")
        carga = Carga()
    por_nombre = {f.nombre: f for f in FILAS}
    desconocidas = [a for a in args if a not in por_nombre]
    if desconocidas:
        sys.exit(f"no such row: {' '.join(desconocidas)}")
    filas = [por_nombre[a] for a in args] or FILAS
    if any(f.fin == "cierre" for f in filas) and not pantalla.WAYLAND and subprocess.run(
            ["wmctrl", "-m"], capture_output=True).returncode != 0:
        sys.exit("the close box needs a window manager (BOLMIRA_GESTOR=1)")
    # The server ends by itself after a while: here only once the rows are done.
    proxy, entorno = arrancar_proxy(os.path.join(RAIZ, "tools", "servidor_anuncios.py"),
                                    os.environ["HOME"], 3600)
    entorno.pop("G_MESSAGES_DEBUG", None)
    if SANEADO:  # a leak still fails the row, by its exit status and report
        entorno["LSAN_OPTIONS"] = entorno.get("LSAN_OPTIONS", "") + ":print_suppressions=0"
    fallidas, saltadas = [], []
    try:
        for fila in filas:
            bien, tiempos = 0, []
            for _ in range(veces):
                try:
                    fallos, tardo = probar(fila, os.path.abspath(sys.argv[1]), entorno)
                except NoAplica as e:
                    print(f"{fila.nombre}: skipped: {e}", flush=True)
                    saltadas.append(fila.nombre)
                    break
                tiempos.append(tardo)
                bien += not fallos
                if fallos:
                    print(f"{fila.nombre}: FAILED", flush=True)
                    for f in fallos:
                        print(f"  {f}", flush=True)
            if fila.nombre in saltadas:
                continue
            tiempos.sort()
            print(f"{fila.nombre}: {bien} of {veces} passed; ended in "
                  f"{tiempos[len(tiempos) // 2]:.3f} s (median), {tiempos[-1]:.3f} s (slowest)",
                  flush=True)
            if bien < veces:
                fallidas.append(fila.nombre)
    finally:
        proxy.terminate()
        proxy.wait()
        if carga:
            carga.terminar()
    # 77: skipped, for CTest (SKIP_RETURN_CODE).
    sys.exit(1 if fallidas else 77 if len(saltadas) == len(filas) else 0)


if __name__ == "__main__":
    main()
