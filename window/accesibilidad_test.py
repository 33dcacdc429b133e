#!/usr/bin/python3
"""Drives the real program from outside through the accessibility interface
(AT-SPI), as a screen reader or a test robot would: finds every control by its
spoken name, types into the boxes, picks a division and a class, presses
Calculate, reads the offer, switches to English and reads the new names;
walks the Tab order and uses the logo's click action.

Usage: accesibilidad_test.py PROGRAM SERVER. Runs under tools/con_pantalla.sh
(X11, or Wayland with BOLMIRA_WAYLAND=1) with the accessibility bridge on
(NO_AT_BRIDGE=0); SERVER is the advertising server, the program's proxy.
"""
import os
import subprocess
import sys
import time
import types

import pyatspi
from gi.repository import GLib

from pruebas import pantalla
from pruebas.esperas import LIMITE, bombear, esperar
from pruebas.focos import enfocado_desde
from pruebas.proxy_anuncios import arrancar_proxy

fallos = []
aprobados = []


def comprobar(condicion, mensaje):
    print(("ok    " if condicion else "FALLO ") + mensaje, flush=True)
    if condicion:
        aprobados.append(mensaje)
    if not condicion:
        fallos.append(mensaje)


anuncios = []


def al_cambiar_descripcion(evento):
    if evento.any_data:
        anuncios.append(evento.any_data)


def aplicacion():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "bolmira":
            return app
    return None


def buscar(raiz, nombre, rol=None):
    return pyatspi.findDescendant(
        raiz, lambda a: a is not None and a.name == nombre and (rol is None or a.getRole() == rol))


def todos(raiz, predicado, segundos=LIMITE):
    """Every descendant that matches. The pane's document lives in the web
    process, which may still be joining the accessibility bus: a walk that
    meets it then (an object of an application not yet there, or a child gone
    between the count and the fetch) is tried again."""
    fin = time.monotonic() + segundos
    while True:
        try:
            return pyatspi.findAllDescendants(raiz, predicado)
        except (GLib.GError, TypeError):
            if time.monotonic() > fin:
                raise
            bombear(0.1)


def texto(objeto):
    t = objeto.queryText()
    return t.getText(0, t.characterCount)


def elegir(combo, indice):
    # A combo box speaks through its edit field; its list is the field's parent's.
    combo.parent.querySelection().selectChild(indice)


def escribir(caja, texto):
    caja.queryEditableText().setTextContents(texto)


focos = []
enfocados = []


def al_enfocar(evento):
    """The name of each object that takes the keyboard focus, in order (and
    the object, in `enfocados`)."""
    if evento.detail1:
        focos.append(evento.source.name)
        enfocados.append(evento.source)


def abiertos():
    """The addresses the desktop's opener was given, in order."""
    try:
        with open(os.path.join(os.environ["HOME"], "abiertos")) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def main():
    # Bring up the accessibility bus and its registry before the program, so
    # that the program finds them when its toolkit starts.
    pyatspi.Registry.getDesktop(0).childCount
    pyatspi.Registry.registerEventListener(al_cambiar_descripcion,
                                           "object:property-change:accessible-description")
    pyatspi.Registry.registerEventListener(al_enfocar, "object:state-changed:focused")
    servidor, entorno = arrancar_proxy(sys.argv[2], os.environ["HOME"])
    # A desktop opener that records what it is given.
    falsos = os.path.join(os.path.dirname(os.path.abspath(sys.argv[2])), "falso")
    entorno = dict(entorno, PATH=falsos + ":" + entorno["PATH"],
                   BOLMIRA_REGISTRO_ABRIR=os.path.join(os.environ["HOME"], "abiertos"))
    programa = subprocess.Popen([sys.argv[1]], env=entorno)
    try:
        app = esperar(aplicacion)
        comprobar(app is not None, "the program shows up on the accessibility bus")
        if app is None:
            return 1
        ventana = esperar(lambda: buscar(app, "Bolmira", pyatspi.ROLE_FRAME))
        comprobar(ventana is not None, "the window is named 'Bolmira', without its title's decoration")

        nombres = ["División de tu equipo", "Categoría del entrenador a contratar", "Language",
                   "Pago al Firmar, Mínimo", "Pago al Firmar, Máximo", "Salario, Mínimo",
                   "Salario, Máximo", "Duración del Contrato, Mínimo", "Duración del Contrato, Máximo",
                   "Calcular"]
        combos = {"División de tu equipo", "Categoría del entrenador a contratar", "Language"}
        controles = {n: esperar(lambda n=n: buscar(ventana, n, pyatspi.ROLE_COMBO_BOX if n in combos else None))
                     for n in nombres}
        for n, c in controles.items():
            comprobar(c is not None, f"a control is named '{n}'")
        for n in combos:
            otros = todos(
                ventana, lambda a, n=n: a is not None and a.name == n and a.getRole() != pyatspi.ROLE_LABEL)
            comprobar(len(otros) == 1, f"one object only speaks for the combo box '{n}' ({len(otros)})")
            comprobar(controles[n].parent.getRole() == pyatspi.ROLE_FILLER,
                      f"the combo box '{n}' itself is a plain container to a screen reader")
        decorados = todos(
            ventana, lambda a: a is not None and a.getRole() != pyatspi.ROLE_LABEL
            and (">>>" in a.name or "----->" in a.name))
        comprobar(not decorados, f"no control's name carries a caption's arrows ({[a.name for a in decorados]})")
        rotulados = todos(
            ventana, lambda a: a is not None and any(
                r.getRelationType() == pyatspi.RELATION_LABELLED_BY for r in a.getRelationSet()))
        comprobar(not rotulados, f"no control is labelled by a caption ({[a.name for a in rotulados]})")
        enlace = buscar(ventana, "www.example.com", pyatspi.ROLE_LINK)
        comprobar(enlace is not None, "the logo is a link named after the publisher's site")
        try:
            accion = enlace.queryAction()
            acciones = [accion.getName(i) for i in range(accion.nActions)]
        except NotImplementedError:
            accion, acciones = None, []
        comprobar(acciones == ["click"], f"the logo's link has one action, click ({acciones})")
        comprobar(not enlace.getState().contains(pyatspi.STATE_FOCUSABLE), "the logo's link takes no focus")
        for d in ["Pago al Firmar, Ofrecer", "Salario, Ofrecer", "Duración del Contrato, Ofrecer"]:
            comprobar(buscar(ventana, d, pyatspi.ROLE_LABEL) is not None, f"a result label is named '{d}'")
        # Places and sizes as the accessibility interface reports them, in
        # pixels from the client area's corner: the twips of the layout / 15.
        # Under Wayland the window's title bar is the toolkit's, a child of
        # the frame beside the client area, in the surface's coordinates.
        origen = ventana.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        cliente = ventana
        if pantalla.WAYLAND:
            x, y, _, _ = esperar(lambda: pantalla.partes_de_ventana(ventana))[0]
            origen = types.SimpleNamespace(x=x, y=y)
            cliente = max(ventana, key=lambda h: h.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y)
        lugares = {"División de tu equipo": (5040, 1800, 1575, 315),
                   "Categoría del entrenador a contratar": (5040, 2640, 1575, 315),
                   "Language": (8400, 2520, 1935, 315),
                   "Pago al Firmar, Mínimo": (4200, 4800, 1335, 375),
                   "Salario, Máximo": (6360, 5760, 1335, 375),
                   "Duración del Contrato, Máximo": (6360, 6840, 1335, 375),
                   "Calcular": (5520, 7800, 3495, 735)}
        for n, (x, y, an, al) in lugares.items():
            # A combo box's place is its container's; its edit field lies inside.
            c = controles[n].parent if n in combos else controles[n]
            e = c.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            real = (e.x - origen.x, e.y - origen.y, e.width, e.height)
            comprobar(real == (x // 15, y // 15, an // 15, al // 15), f"'{n}' lies at {real}")
        e = enlace.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        comprobar((e.x - origen.x, e.y - origen.y, e.width, e.height) == (0, 0, 169, 73), "the logo link covers the logo")
        # The portrait only decorates: nothing to say there.
        retrato = todos(cliente, lambda a: a is not None and a.getRole() in (
            pyatspi.ROLE_ICON, pyatspi.ROLE_IMAGE))
        comprobar(not retrato, f"no picture is spoken ({[a.getRoleName() for a in retrato]})")
        # The page in the pane is the document a screen reader reads, named
        # after the pane, in the pane's place.
        panel = esperar(lambda: buscar(ventana, "Anuncios", pyatspi.ROLE_DOCUMENT_WEB))
        comprobar(panel is not None, "the page in the advertising pane is a document named 'Anuncios'")
        if panel is not None:
            e = panel.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            real = (e.x - origen.x, e.y - origen.y, e.width, e.height)
            comprobar(real == (11400 // 15, 360 // 15, 2655 // 15, 9615 // 15),
                      f"the page 'Anuncios' reports the pane's place and size {real}")
            estados = panel.getState()
            comprobar(all(estados.contains(s) for s in (pyatspi.STATE_ENABLED, pyatspi.STATE_SENSITIVE,
                                                        pyatspi.STATE_SHOWING, pyatspi.STATE_FOCUSABLE)),
                      "the page is enabled, shown and can take the focus")
        if fallos:
            return 1

        categoria = controles["Categoría del entrenador a contratar"]
        # A pick through the list's own entry, as a screen reader clicks it.
        entrada = controles["División de tu equipo"].parent[0][5]
        comprobar(entrada.name == "Div. 6ª", f"the sixth division entry reads 'Div. 6ª' ({entrada.name!r})")
        entrada.queryAction().doAction(0)
        comprobar(esperar(lambda: [categoria.parent[0][i].name for i in range(categoria.parent[0].childCount)] == ["B", "C", "D"]),
                  "clicking the 'Div. 6ª' entry offers B, C, D")

        elegir(controles["División de tu equipo"], 1)  # "Div. 2ª"
        comprobar(esperar(lambda: [categoria.parent[0][i].name for i in range(categoria.parent[0].childCount)] == ["A", "B", "C"]),
                  "picking 'Div. 2ª' fills the class list with A, B, C")
        elegir(categoria, 1)  # "B"
        for n, t in [("Pago al Firmar, Mínimo", "100"), ("Pago al Firmar, Máximo", "200"),
                     ("Salario, Mínimo", "50"), ("Salario, Máximo", "80"),
                     ("Duración del Contrato, Mínimo", "2")]:
            escribir(controles[n], t)
        controles["Calcular"].queryAction().doAction(0)
        ofrecer = "Ofrecer: Pago al Firmar 110, Salario 53, Duración del Contrato 3"
        comprobar(esperar(lambda: ofrecer in anuncios), f"Calcular announces '{ofrecer}' ({anuncios})")
        pago = buscar(ventana, "Pago al Firmar, Ofrecer", pyatspi.ROLE_LABEL)
        salario = buscar(ventana, "Salario, Ofrecer", pyatspi.ROLE_LABEL)
        duracion = buscar(ventana, "Duración del Contrato, Ofrecer", pyatspi.ROLE_LABEL)
        comprobar(esperar(lambda: texto(pago) == "110"), f"the bonus offer reads 110 ({texto(pago)!r})")
        comprobar(texto(salario) == "53", f"the salary offer reads 53 ({texto(salario)!r})")
        comprobar(texto(duracion) == "3", f"the length offer reads 3 ({texto(duracion)!r})")

        elegir(controles["Language"], 1)  # "English"
        comprobar(esperar(lambda: controles["Pago al Firmar, Mínimo"].name == "Contract Bonus, Min"),
                  "after English the bonus minimum is named 'Contract Bonus, Min' "
                  f"({controles['Pago al Firmar, Mínimo'].name!r})")
        comprobar(controles["Duración del Contrato, Máximo"].name == "Contract Length, Max",
                  "the length maximum is named 'Contract Length, Max'")
        comprobar(controles["División de tu equipo"].name == "Series", "the division list is named 'Series'")
        comprobar(controles["Calcular"].name == "Calculate", "the button reads 'Calculate'")
        comprobar(pago.name == "Contract Bonus, Offer", "the bonus result is named in English")
        comprobar(texto(pago) == "110", "the result stays through the switch")
        del anuncios[:]
        controles["Calcular"].queryAction().doAction(0)
        ofrecer = "Offer: Contract Bonus 110, Salary 53, Contract Length 3"
        comprobar(esperar(lambda: anuncios == [ofrecer]),
                  f"the same offer is announced again, in English ({anuncios})")
        # No rule for the texts: nothing changes, nothing is said.
        del anuncios[:]
        escribir(categoria, "Z")
        controles["Calcular"].queryAction().doAction(0)
        comprobar(texto(pago) == "110", f"without a rule the offer stays ({texto(pago)!r})")
        # The program's events reach this test in the order it sends them: an
        # offer announced after the class is mended again comes after
        # anything the press without a rule said.
        escribir(categoria, "B")
        controles["Calcular"].queryAction().doAction(0)
        esperar(lambda: ofrecer in anuncios)
        comprobar(anuncios == [ofrecer], f"without a rule nothing is announced ({anuncios})")

        # The Tab order from the class box, where the window opened (nothing
        # above moved the focus), round to it again: the logo never takes it.
        paradas = ["Series", "Contract Bonus, Min", "Contract Bonus, Max", "Salary, Min", "Salary, Max",
                   "Contract Length, Min", "Contract Length, Max", "Calculate", "Language", "Anuncios",
                   "Class"]
        for nombre in paradas:
            desde = len(enfocados)
            pantalla.teclas("Tab")
            comprobar(esperar(lambda n=nombre, d=desde: enfocado_desde(enfocados, d, n) is not None),
                      f"Tab brings the focus to '{nombre}' ({focos[desde:]})")

        # The logo's action opens the publisher's site as a click on it does,
        # once each, and leaves the focus where it was.
        if accion is not None:
            del focos[:]
            accion.doAction(0)
            comprobar(esperar(lambda: len(abiertos()) == 1), f"the action opens one address ({abiertos()})")
            e = enlace.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            # Under Wayland the test desktop finds the window in its pictures,
            # which may lag behind the action's moves of the focus.
            x, y = esperar(pantalla.origen_de_ventana) or (0, 0)
            pantalla.clic(x + e.x + e.width // 2, y + e.y + e.height // 2)
            comprobar(esperar(lambda: len(abiertos()) == 2), f"a click opens one address ({abiertos()})")
            accion.doAction(0)
            comprobar(esperar(lambda: len(abiertos()) == 3), f"the action again opens one more ({abiertos()})")
            # A Tab after them: its focus event comes after any the action
            # and the click caused, and the program has handled both.
            pantalla.teclas("Tab")
            esperar(lambda: focos[-1:] == ["Series"])
            lista = abiertos()
            comprobar(lista == [lista[1]] * 3 and lista[1].startswith("http://www.example.com"),
                      f"the action and the click open the same address, once each ({lista})")
            # The window may be told again that the class box has it.
            antes = focos[:focos.index("Series")] if "Series" in focos else focos
            comprobar(set(antes) <= {"Class"} and set(focos[len(antes):]) == {"Series"},
                      f"the focus stays on the class box through the action and the click ({focos})")
    finally:
        programa.terminate()
        # The sanitizers' build checks for leaks as it ends (and reports them
        # in its status): slow on a loaded machine.
        try:
            codigo = programa.wait(LIMITE)
        except subprocess.TimeoutExpired:
            programa.kill()
            codigo = f"still running after {LIMITE:.0f} s, killed"
            programa.wait()
        comprobar(codigo == 0, f"SIGTERM ends the program with status 0 ({codigo})")
        servidor.terminate()
        servidor.wait(10)
        print(f"{len(aprobados)} passed, {len(fallos)} failed")
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
