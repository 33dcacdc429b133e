#!/usr/bin/python3
"""The whole job done with a screen reader, as a blind user would: Debian's
Orca drives nothing, it only speaks; this test presses the keys (xdotool) and
reads what Orca says from its debug file. One Tab cycle each way, the page in
the pane, a calculation, a switch to English and a calculation again, and the
logo's link used through its action.

Usage: lector_test.py PROGRAM SERVER TRANSCRIPT. Runs under
tools/con_pantalla.sh with a window manager and the accessibility bridge on
(BOLMIRA_GESTOR=1 NO_AT_BRIDGE=0 GTK_A11Y=atk). SERVER is the advertising
server, used as the program's proxy; TRANSCRIPT receives what was said.
"""
import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import time

from pruebas.proxy_anuncios import arrancar_proxy
from pruebas.restos import de_la_casa, esperar_fin

CASA = os.environ["HOME"]
REGISTRO = os.path.join(CASA, "orca.log")
# Orca logs a phrase with its voice after it, as "{...}" or "[{...}]" (Orca
# 48 with a space before it).
HABLA = re.compile(rb"SPEECH OUTPUT: '(.*)' ?\[?\{")
# What Orca logs when it has handled one event or key, whatever it was.
FIN_DE_TAREA = b"\n^^^^^ "

fallos = []
transcripcion = []
orca = None  # the screen reader's process: a test step fails at once when it has ended
# The longest any wait for Orca may last: an upper bound for a condition, met
# at once on an idle machine, long enough for the sanitizers' build beside a
# busy loop on every core.
LIMITE = 120.0
# What Orca logs when it has handled an event of the program's: "PROCESS
# OBJECT EVENT object:state-changed:focused" (Orca 43), "FINISHED PRIORITY-3
# OBJECT EVENT OBJECT:STATE-CHANGED:FOCUSED" (Orca 48).
TRATADO = rb"\^\^\^\^\^ (?:PROCESS|FINISHED PRIORITY-\d+) OBJECT EVENT (?i:%s) \^\^\^\^\^"
# What it logs as the event comes: "[heading | Anuncio]" (43), "[heading:
# 'Anuncio']" (48).
LLEGADA = rb"EVENT MANAGER: %s for \[%s(?: \||:)"
# The page's load event as it comes.
CARGA = LLEGADA % (rb"document:load-complete", rb"document web")
# Where it echoes a key: its name is said on the line after the next ("tab "
# in 43, "tab" in 48).
ECO = b"DEFAULT: Presenting keyboard event\n"


def version_de_orca():
    salida = subprocess.run(["orca", "--version"], capture_output=True, text=True).stdout
    m = re.search(r"(\d+)\.", salida)
    return int(m.group(1)) if m else 0


# Debian 12 has Orca 43, Debian 13 Orca 48. What 48 says otherwise, of the
# same objects: "button" for "push button", "editable combo box" for "combo
# box" (the boxes are editable), a combo box's text in the phrase of its
# name and role, fewer closing periods; a pick with the arrow keys twice
# (the text that came into the box, then the program's announcement); and
# in the pane, whose page's root reports no parent on the accessibility
# bus, it loses the window: it calls the root "grayed", cannot read the
# page, and says nothing of the stop the focus goes to from the pane
# (README, "Screen readers").
ORCA = version_de_orca()
ROLES_ORCA_48 = [(" combo box", " editable combo box"), (" push button", " button")]


class OrcaTerminado(Exception):
    pass


def comprobar(condicion, mensaje):
    print(("ok    " if condicion else "FALLO ") + mensaje, flush=True)
    if not condicion:
        fallos.append(mensaje)


def leer(desde):
    """Orca's log after byte `desde`."""
    try:
        with open(REGISTRO, "rb") as f:
            f.seek(desde)
            return f.read()
    except FileNotFoundError:
        return b""


def dichas(desde):
    """What Orca said after byte `desde` of its log, each phrase with the
    offset where its line ends, without its key echo."""
    texto = leer(desde)

    def eco(m):
        e = texto.rfind(ECO, 0, m.start())
        return e >= 0 and texto.count(b"\n", e + len(ECO), m.start()) <= 1

    return [(m.group(1).decode("utf-8", "replace"), desde + m.end()) for m in HABLA.finditer(texto)
            if not eco(m)]


def dicho(desde):
    return [frase for frase, _ in dichas(desde)]


def acabado(desde):
    """Whether Orca has finished handling what made it say its last phrase
    after `desde`: until then it may still speak or move its focus for it."""
    frases = dichas(desde)
    return bool(frases) and FIN_DE_TAREA in leer(frases[-1][1])


def fin_del_registro():
    try:
        return os.path.getsize(REGISTRO)
    except FileNotFoundError:
        return 0


def tratado(desde, evento, origen=None):
    """Whether Orca has handled an `evento` (of `origen`, its role, when
    given) that came after byte `desde` of its log."""
    texto = leer(desde)
    fin = re.compile(TRATADO % re.escape(evento.encode()))
    if origen is None:
        return fin.search(texto) is not None
    llegada = re.search(LLEGADA % (re.escape(evento.encode()), re.escape(origen.encode())), texto)
    return llegada is not None and fin.search(texto, llegada.end()) is not None


def pagina_cargada():
    """Whether the page has loaded and Orca is done with its load: Orca has
    handled the load event (Orca 48 says so), or dropped it as it came
    (Orca 43 does when it comes before Orca has taken the window for the
    active one, and either does when the program answers late under load:
    "Event is from potentially-defunct source"), or had it pruned from its
    queue (43) or found it obsoleted there (48). Where no load event reached
    Orca at all, the page's heading on the accessibility bus tells the
    load."""
    texto = leer(0)
    llegada = re.search(CARGA, texto)
    if llegada is None:
        return encabezado_de_la_pagina() is not None
    # What Orca logs of an event as it comes ends at the next empty line; it
    # names the event "Queueing" there only when it keeps it.
    fin = texto.find(b"\n\n", llegada.end())
    bloque = texto[llegada.end():fin if fin >= 0 else len(texto)]
    if fin < 0 and b"Queueing" not in bloque:
        return False  # Orca has not decided yet
    if b"Queueing document:load-complete" not in bloque:
        return True
    despues = texto[llegada.end():]
    return (tratado(0, "document:load-complete") or b"Pruning event queue" in despues
            or re.search(rb"document:load-complete[^\n]* obsoleted by ", despues) is not None)


def esperar(condicion, hasta=LIMITE):
    """Waits until `condicion()` holds, at most `hasta` seconds; whether it held."""
    fin = time.monotonic() + hasta
    while True:
        if condicion():
            return True
        if orca is not None and orca.poll() is not None:
            raise OrcaTerminado(f"Orca ended (exit status {orca.returncode})")
        if time.monotonic() > fin:
            return False
        time.sleep(0.05)


def esperar_frase(*frase):
    return esperar(lambda: any(es(*frase)([f]) for f in dicho(0)))


def pulsar(tecla, listo=bool, hasta=LIMITE):
    """Presses a key and returns what Orca said for it once `listo` holds of
    that (by default: once it said something) and Orca has finished handling
    the event it said it for. Whatever it says later is said after the next
    key and found there."""
    desde = fin_del_registro()
    subprocess.run(["xdotool", "key", tecla], check=True)
    esperar(lambda: listo(dicho(desde)) and acabado(desde), hasta)
    frases = dicho(desde)
    transcripcion.append(f"{tecla}: " + " | ".join(frases))
    return frases


def elegir(tecla, texto):
    """A pick made with an arrow key in a combo box: what Orca said once it
    has said the program's announcement of `texto` (Orca 48 says the text
    that came into the box first, then the announcement)."""
    veces = 2 if ORCA >= 48 else 1
    return pulsar(tecla, lambda frases: frases.count(texto) >= veces and es(texto)(frases))


def escribir(texto):
    """Types into a box. Orca says nothing of a typed digit beyond its key
    echo: each key waits until Orca has handled the caret's move after it."""
    for c in texto:
        desde = fin_del_registro()
        subprocess.run(["xdotool", "key", c], check=True)
        esperar(lambda d=desde: tratado(d, "object:text-caret-moved"))
        transcripcion.append(f"{c}: " + " | ".join(dicho(desde)))


def oido(frases):
    """What is heard, as one text: the phrases one after another without
    their closing periods (Orca 48 repeats a pick: once here)."""
    if ORCA >= 48:
        frases = [f for i, f in enumerate(frases) if i == 0 or f != frases[i - 1]]
    return " ".join(f.rstrip(".") for f in frases)


def como_lo_dice(*frases):
    """What this Orca says of the phrases Orca 43 says."""
    texto = oido(frases)
    if ORCA >= 48:
        for antes, ahora in ROLES_ORCA_48:
            texto = texto.replace(antes, ahora)
    return texto


def es(*esperado):
    return lambda frases: oido(frases) == como_lo_dice(*esperado)


def acaba(*esperado):
    return lambda frases: termina_en(frases, esperado)


def en_el_bus(rol, nombre):
    """The program's first object of that role and name, as a screen reader
    finds it on the accessibility bus."""
    import pyatspi
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "bolmira":
            return pyatspi.findDescendant(
                app, lambda a: a is not None and a.getRole() == rol and a.name == nombre)
    return None


def enlace_del_logo():
    import pyatspi
    return en_el_bus(pyatspi.ROLE_LINK, "www.example.com")


def encabezado_de_la_pagina():
    import pyatspi
    try:
        return en_el_bus(pyatspi.ROLE_HEADING, "Anuncio")
    except Exception:  # an object gone or late to answer while the page loads
        return None


def abiertos():
    """The addresses the desktop's opener was given, in order."""
    try:
        with open(os.path.join(CASA, "abiertos")) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def configurar_voz():
    """speech-dispatcher on its generic module with a command that plays
    nothing: there is no sound here, and Orca logs what it speaks anyway."""
    carpeta = os.path.join(os.environ["XDG_CONFIG_HOME"], "speech-dispatcher")
    os.makedirs(os.path.join(carpeta, "modules"), exist_ok=True)
    with open(os.path.join(carpeta, "speechd.conf"), "w") as f:
        f.write('AudioOutputMethod "alsa"\nAudioALSADevice "null"\n'
                'AddModule "generic" "sd_generic" "generic.conf"\nDefaultModule generic\n')
    with open(os.path.join(carpeta, "modules", "generic.conf"), "w") as f:
        f.write('GenericExecuteSynth "true"\nAddVoice "es" "MALE1" "es"\n')


# Each Tab stop and what is said there: one object, its name and role once,
# the combo boxes' text after them.
ADELANTE = [
    ("División de tu equipo combo box.",),
    ("Pago al Firmar, Mínimo text.",),
    ("Pago al Firmar, Máximo text.",),
    ("Salario, Mínimo text.",),
    ("Salario, Máximo text.",),
    ("Duración del Contrato, Mínimo text.",),
    ("Duración del Contrato, Máximo text.",),
    ("Calcular push button.",),
    ("Language combo box.", "Cambiar el Idioma."),
    ("Anuncios document frame.",),
    ("Categoría del entrenador a contratar combo box.",),
]
PANEL = ADELANTE[-2]
# Words no announcement may carry: the captions' pointers, a disabled look,
# the noise of a selection the user did not make.
PROHIBIDO = re.compile(r">>>|----->|greater|grayed|unselected|selected|icon", re.IGNORECASE)


def termina_en(frases, esperado):
    """The stop's own words end what was said: before them Orca may name the
    window when the focus comes back from the page ("Bolmira"; "Bolmira
    frame" in 48, which calls the page's root "grayed" on the way in)."""
    antes = ("Bolmira", "Bolmira frame", "grayed.") if ORCA >= 48 else ("Bolmira",)
    while frases and frases[0] in antes:
        frases = frases[1:]
    return oido(frases) == como_lo_dice(*esperado)


def salir_del_panel(tecla, esperado, rol):
    """From the pane to the stop `tecla` brings, a `rol` that says
    `esperado`. Orca 48, which has lost the window in the pane, says
    nothing of it: there the test waits until Orca has handled its focus."""
    if ORCA < 48:
        frases = pulsar(tecla, acaba(*esperado))
        comprobar(termina_en(frases, esperado), f"{tecla}: {frases} ends with {list(esperado)}")
        return
    desde = fin_del_registro()
    subprocess.run(["xdotool", "key", tecla], check=True)
    esperar(lambda: tratado(desde, "object:state-changed:focused", rol))
    transcripcion.append(f"{tecla}: " + " | ".join(dicho(desde)) + " (Orca 48, out of the pane)")


def arrancar_orca():
    """Orca as installed, in a PID namespace of its own: it sees no other
    screen reader of the user's (and replaces none), and everything it starts
    (speech-dispatcher) ends with it. Its debug file is written line by line
    (it buffers it otherwise, and this test reads it as it goes)."""
    arranque = ("import builtins, runpy, sys\n"
                "abrir, registro = builtins.open, sys.argv[2]\n"
                "def por_lineas(f, modo='r', *a, **k):\n"
                "    return abrir(f, modo, 1) if f == registro and modo == 'w' else abrir(f, modo, *a, **k)\n"
                "builtins.open = por_lineas\n"
                "sys.argv = ['orca', '--debug-file=' + sys.argv[2]]\n"
                "runpy.run_path('/usr/bin/orca', run_name='__main__')\n")
    aparte = ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child"]
    if os.geteuid() != 0:
        aparte[1:1] = ["--user", "--map-root-user"]
    return subprocess.Popen(aparte + ["/usr/bin/python3", "-c", arranque, "orca", REGISTRO],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Interrumpido(Exception):
    pass


def al_terminar(*_):
    raise Interrumpido("ended from outside (SIGTERM)")


def atarse_al_lanzador():
    """Ends this run with its runner, tools/con_pantalla.sh (SIGTERM to it
    when the runner ends): a runner killed, as ctest kills a test at its
    timeout, ends neither its display nor its buses nor its folder, and this
    run then does. The runner's PID."""
    padre = os.getppid()
    signal.signal(signal.SIGTERM, al_terminar)
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    if os.getppid() != padre:
        raise Interrumpido("the runner ended as the test started")
    return padre


def terminar_lo_del_lanzador():
    """What the runner starts and would have ended (its X server, window
    manager, session bus and what that started, such as the accessibility
    bus), told by this run's HOME, ended by their PIDs, and the HOME
    removed."""
    def senal(pids, s):
        for p in pids:
            try:
                os.kill(p, s)
            except ProcessLookupError:  # ended by itself meanwhile
                pass
    propios = de_la_casa(CASA)
    senal(propios, signal.SIGTERM)
    senal(esperar_fin(propios, 10), signal.SIGKILL)
    esperar_fin(propios, 10)
    shutil.rmtree(CASA, ignore_errors=True)


def main():
    global orca
    programa, servidor, salida = sys.argv[1:4]
    lanzador = atarse_al_lanzador()
    configurar_voz()
    srv, entorno = arrancar_proxy(servidor, CASA, segundos=600)
    # A desktop opener that records what it is given.
    falsos = os.path.join(os.path.dirname(os.path.abspath(servidor)), "falso")
    entorno = dict(entorno, PATH=falsos + ":" + entorno["PATH"],
                   BOLMIRA_REGISTRO_ABRIR=os.path.join(CASA, "abiertos"))
    prog = None
    try:
        orca = arrancar_orca()
        comprobar(esperar_frase("Screen reader on."), f"Orca {ORCA} starts and speaks")
        prog = subprocess.Popen([programa], env=entorno, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        comprobar(esperar_frase("Categoría del entrenador a contratar combo box."),
                  "the window opens on the class list, named without its arrows")
        inicio = dicho(0)
        # Orca names the window on its activation unless the focus event
        # overtakes it; when named, it is plain "Bolmira".
        ventanas = [f for f in inicio if f.rstrip(".").endswith(" frame")]
        comprobar(all(es("Bolmira frame.")([f]) for f in ventanas),
                  f"the window is spoken as 'Bolmira frame.' ({inicio})")
        comprobar(esperar(pagina_cargada), "the page in the pane loads")
        if re.search(CARGA, leer(0)) is None:
            transcripcion.append("(no load event reached Orca: the page's heading on the bus told the load)")
        transcripcion.append("start: " + " | ".join(inicio[1:]))

        # One Tab cycle each way; the stop after the pane is left from it.
        for tecla, paradas in (("Tab", ADELANTE), ("shift+Tab", list(reversed(ADELANTE[:-1])) + [ADELANTE[-1]])):
            for anterior, esperado in zip([None] + paradas, paradas):
                if anterior == PANEL:
                    salir_del_panel(tecla, esperado, "combo box")
                    continue
                frases = pulsar(tecla, acaba(*esperado))
                comprobar(termina_en(frases, esperado), f"{tecla}: {frases} ends with {list(esperado)}")
        pulsar("shift+Tab", acaba(*PANEL))

        # The focus is on the pane: its page reads line by line with the
        # arrow keys, and with the reader's own commands.
        # The first Down after the focus came often reaches no caret: the
        # page gets no caret move for it and Orca says nothing. The second
        # one reads; the transcript keeps both.
        if ORCA >= 48:
            print(f"(not tried: Orca {ORCA} cannot read the page in the pane)", flush=True)
        else:
            frases = pulsar("Down", hasta=15)
            if not frases:
                frases = pulsar("Down", es("Bolmira"))
            comprobar(frases == ["Bolmira"], f"Down reads the page's next line ({frases})")
            frases = pulsar("Up", es("Anuncio"))
            comprobar(frases == ["Anuncio"], f"Up reads its first line, the heading ({frases})")
            frases = pulsar("h", lambda f: any("Anuncio heading level 1" in x for x in f))
            comprobar(any("Anuncio heading level 1" in f for f in frases), f"the page's heading is read ({frases})")
        # Back to the class list. The page reports its caret on the heading
        # once more after it has lost the focus, late (up to 0.6 s on an idle
        # machine, after the next few keys); Orca takes a caret report that
        # comes after an arrow key for that key's move and reads the heading
        # over the list's word. No arrow before Orca has handled it.
        desde = fin_del_registro()
        salir_del_panel("Tab", ("Categoría del entrenador a contratar combo box.",), "combo box")
        if not esperar(lambda: tratado(desde, "object:text-caret-moved", "heading")):
            transcripcion.append("(the page reported no caret after losing the focus)")

        # A calculation, with the picks made by arrow keys.
        comprobar(termina_en(pulsar("Tab", acaba("División de tu equipo combo box.")),
                             ("División de tu equipo combo box.",)), "back on the division")
        comprobar(es("Div. 1ª")(elegir("Down", "Div. 1ª")), "Down picks 'Div. 1ª' and says it")
        comprobar(es("Div. 2ª")(elegir("Down", "Div. 2ª")), "Down picks 'Div. 2ª' and says it")
        pulsar("shift+Tab", acaba("Categoría del entrenador a contratar combo box."))
        comprobar(es("A")(elegir("Down", "A")), "the class list now offers A")
        comprobar(es("B")(elegir("Down", "B")), "and B")
        # Orca 48 says it in one phrase, and on a loaded machine may say an
        # earlier pick's announcement after it.
        division = ("División de tu equipo combo box.", "Div. 2ª.")
        dice = (lambda frases: es(*division)(frases[:1])) if ORCA >= 48 else es(*division)
        comprobar(dice(pulsar("Tab", dice)), "the division says its pick")
        for caja, texto in [("Pago al Firmar, Mínimo", "100"), ("Pago al Firmar, Máximo", "200"),
                            ("Salario, Mínimo", "50"), ("Salario, Máximo", "80"),
                            ("Duración del Contrato, Mínimo", "2")]:
            pulsar("Tab", acaba(caja + " text."))
            escribir(texto)
        pulsar("Tab", acaba("Duración del Contrato, Máximo text."))
        pulsar("Tab", acaba("Calcular push button."))
        oferta = "Ofrecer: Pago al Firmar 110, Salario 53, Duración del Contrato 3"
        frases = pulsar("space", es(oferta))
        comprobar(frases == [oferta], f"Calcular announces the offer once ({frases})")

        # The language switch, and the same offer again in English.
        comprobar(es("Language combo box.", "Cambiar el Idioma.")(
            pulsar("Tab", es("Language combo box.", "Cambiar el Idioma."))), "on the language list")
        elegir("Down", "Español")
        comprobar(es("English")(elegir("Down", "English")), "Down picks English and says it")
        comprobar(es("Calculate push button.")(pulsar("shift+Tab", es("Calculate push button."))),
                  "the button is now 'Calculate'")
        oferta = "Offer: Contract Bonus 110, Salary 53, Contract Length 3"
        frases = pulsar("space", es(oferta))
        comprobar(frases == [oferta], f"Calculate announces the offer in English, though it did not change ({frases})")
        # Each box with its name, role and text, and nothing about a selection.
        en_ingles = [("Contract Length, Max text.",), ("Contract Length, Min text.", "2."),
                     ("Salary, Max text.", "80."), ("Salary, Min text.", "50."),
                     ("Contract Bonus, Max text.", "200."), ("Contract Bonus, Min text.", "100.")]
        for esperado in en_ingles:
            frases = pulsar("shift+Tab", es(*esperado))
            comprobar(es(*esperado)(frases), f"Shift+Tab: {frases} is {list(esperado)}")
        frases = pulsar("shift+Tab", es("Series combo box.", "Div. 2ª."))
        comprobar(es("Series combo box.", "Div. 2ª.")(frases), f"the division list in English ({frases})")
        frases = pulsar("shift+Tab", es("Class combo box.", "B."))
        comprobar(es("Class combo box.", "B.")(frases), f"the class list in English ({frases})")

        # The logo's link, activated as a screen reader's command does it
        # (its click action): the site opens once, the focus stays on the
        # class box and Orca has nothing to say of it.
        enlace = enlace_del_logo()
        comprobar(enlace is not None, "the logo's link is on the accessibility bus")
        if enlace is not None:
            desde = fin_del_registro()
            try:
                enlace.queryAction().doAction(0)
            except NotImplementedError:
                comprobar(False, "the logo's link has an action")
            esperar(abiertos)
            # Orca speaks in the order the program's events came: what it
            # said of the action comes before what it says for the Tab after.
            frases = pulsar("Tab", acaba("Series combo box.", "Div. 2ª."))
            comprobar(len(abiertos()) == 1 and abiertos()[0].startswith("http://www.example.com"),
                      f"the logo's action opens the publisher's site once ({abiertos()})")
            accion = dicho(desde)[:-len(frases)] if frases else dicho(desde)
            comprobar(accion == [], f"Orca says nothing of the action ({accion})")
            comprobar(es("Series combo box.", "Div. 2ª.")(frases), f"the focus was still on the class box ({frases})")

        # Orca 48's word for the page's root, said alone, is not the program's.
        todo = [f for f in dicho(0) if ORCA < 48 or f != "grayed."]
        malas = [f for f in todo if PROHIBIDO.search(f)]
        comprobar(not malas, f"nothing said carries arrows, a disabled look or selection noise ({malas})")
    except (OrcaTerminado, Interrumpido) as e:
        comprobar(False, str(e))
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)  # the cleaning is not cut short
        for p in (prog, orca, srv):
            if p is not None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        with open(salida, "w") as f:
            f.write("\n".join(transcripcion) + "\n")
        # A failure is read from Orca's own log: it goes with the HOME.
        registro = os.path.splitext(salida)[0] + ".orca.log"
        if fallos and os.path.exists(REGISTRO):
            shutil.copyfile(REGISTRO, registro)
        elif os.path.exists(registro):
            os.unlink(registro)
        if os.getppid() != lanzador:
            terminar_lo_del_lanzador()
        try:
            print(f"transcript in {salida}; {len(fallos)} failed", flush=True)
        except BrokenPipeError:  # the runner's reader gone with it
            pass
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
