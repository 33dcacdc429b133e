#!/usr/bin/env python3
"""A window manager for the tests that frames each window late.

It maps a window when asked, and only a second after the map says the
frame's extents (_NET_FRAME_EXTENTS: left, right, top and bottom of a frame
as tall as a title bar): a window that placed itself on its map alone, as if
it had no frame, is then off the work area's centre. As a reparenting window
manager does, it keeps the frame's corner where the window asked to be and
moves the window inside it. The frame itself is only said, not drawn. The
work area leaves a panel's strip at the top of the screen. Asked to close a
window (_NET_CLOSE_WINDOW, as wmctrl -c asks), it asks the window to close
itself. Runs until it is ended (SIGTERM).
Usage: marco_tardio.py
"""
import select
import signal
import sys
import time

from Xlib import X, Xatom, display, error
from Xlib.protocol import event

# Left, right, top, bottom: a title bar's height on top.
EXTENSIONES = (3, 3, 40, 5)
PANEL = 24  # the panel's strip at the top of the screen, outside the work area
RETRASO = 1.0  # seconds from the map to the extents


def main():
    d = display.Display()
    raiz = d.screen().root
    atomo = lambda nombre: d.intern_atom(nombre)  # noqa: E731
    fallo = error.CatchError(error.BadAccess)
    raiz.change_attributes(event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask,
                           onerror=fallo)
    d.sync()
    if fallo.get_error():
        sys.exit("another window manager runs on this display")

    # Who the window manager is, and what it does: wmctrl -m reads the first,
    # GDK reads the work area only where it is said to be supported.
    control = raiz.create_window(-1, -1, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)
    utf8 = atomo("UTF8_STRING")
    for w in (raiz, control):
        w.change_property(atomo("_NET_SUPPORTING_WM_CHECK"), Xatom.WINDOW, 32, [control.id])
    control.change_property(atomo("_NET_WM_NAME"), utf8, 8, b"marco-tardio")
    raiz.change_property(atomo("_NET_SUPPORTED"), Xatom.ATOM, 32,
                         [atomo(n) for n in ("_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME",
                                             "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
                                             "_NET_CURRENT_DESKTOP", "_NET_NUMBER_OF_DESKTOPS",
                                             "_NET_CLOSE_WINDOW")])
    geo = raiz.get_geometry()
    raiz.change_property(atomo("_NET_NUMBER_OF_DESKTOPS"), Xatom.CARDINAL, 32, [1])
    raiz.change_property(atomo("_NET_CURRENT_DESKTOP"), Xatom.CARDINAL, 32, [0])
    raiz.change_property(atomo("_NET_WORKAREA"), Xatom.CARDINAL, 32,
                         [0, PANEL, geo.width, geo.height - PANEL])
    d.sync()

    extensiones = atomo("_NET_FRAME_EXTENTS")
    protocolos, borrar = atomo("WM_PROTOCOLS"), atomo("WM_DELETE_WINDOW")
    cerrar = atomo("_NET_CLOSE_WINDOW")
    enmarcadas = set()  # windows whose extents have been said
    pedido = {}  # where each window asked its frame's corner to be
    pendientes = {}  # window: when its extents are said

    def situar(w, x, y):
        izq, _, arriba, _ = EXTENSIONES if w.id in enmarcadas else (0, 0, 0, 0)
        w.configure(x=x + izq, y=y + arriba)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    while True:
        ahora = time.monotonic()
        for wid, cuando in list(pendientes.items()):
            if cuando <= ahora:
                del pendientes[wid]
                w = d.create_resource_object("window", wid)
                try:
                    w.change_property(extensiones, Xatom.CARDINAL, 32, list(EXTENSIONES))
                    enmarcadas.add(wid)
                    situar(w, *pedido.get(wid, (0, 0)))
                except error.XError:
                    pass
                d.flush()
        if not d.pending_events():
            plazo = min(pendientes.values(), default=ahora + 60) - ahora
            select.select([d], [], [], max(plazo, 0))
            if not d.pending_events():
                continue
        e = d.next_event()
        if e.type == X.MapRequest:
            e.window.map()
            e.window.set_input_focus(X.RevertToPointerRoot, X.CurrentTime)
        elif e.type == X.MapNotify and e.window.id not in enmarcadas and e.window.id != control.id:
            if not e.override:
                pendientes.setdefault(e.window.id, time.monotonic() + RETRASO)
        elif e.type == X.ConfigureRequest:
            w = e.window
            if e.value_mask & (X.CWX | X.CWY):
                antes = pedido.get(w.id, (e.x, e.y))
                pedido[w.id] = (e.x if e.value_mask & X.CWX else antes[0],
                                e.y if e.value_mask & X.CWY else antes[1])
            cambios = {}
            if e.value_mask & X.CWWidth:
                cambios["width"] = e.width
            if e.value_mask & X.CWHeight:
                cambios["height"] = e.height
            try:
                if cambios:
                    w.configure(**cambios)
                if w.id in pedido:
                    situar(w, *pedido[w.id])
            except error.XError:
                pass
        elif e.type == X.DestroyNotify:
            for tabla in (pedido, pendientes):
                tabla.pop(e.window.id, None)
            enmarcadas.discard(e.window.id)
        elif e.type == X.ClientMessage and e.client_type == cerrar:
            w = e.window
            w.send_event(event.ClientMessage(window=w, client_type=protocolos,
                                             data=(32, [borrar, X.CurrentTime, 0, 0, 0])))
        d.flush()


if __name__ == "__main__":
    main()
