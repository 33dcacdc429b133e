"""Waits on the main loop for the tests that watch the program through the
accessibility bus (AT-SPI): its events handled as they come, and a
condition waited for as they do."""
import time

from gi.repository import GLib

# The longest any wait for the program may last: an upper bound for a
# condition, met at once on an idle machine, long enough for the sanitizers'
# build beside a busy loop on every core.
LIMITE = 120.0


def bombear(segundos):
    """Runs the main loop for `segundos`, handling each event as it comes."""
    contexto = GLib.MainContext.default()
    vencido = []
    GLib.timeout_add(max(1, round(segundos * 1000)), lambda: vencido.append(True))
    while not vencido:
        contexto.iteration(True)


def esperar(predicado, segundos=LIMITE):
    """The first true value of `predicado()` within `segundos`, tried again
    after each event or 50 ms (what it asks of the tree is not told as an
    event); the last value, or None where the last try raised."""
    fin = time.monotonic() + segundos
    while time.monotonic() < fin:
        try:
            valor = predicado()
            if valor:
                return valor
        except Exception:  # the tree may change under the query
            pass
        bombear(0.05)
    try:
        return predicado()
    except Exception:
        return None
