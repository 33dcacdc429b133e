"""The advertising test server as the program's web proxy, for the tests that
start the real program from outside (AT-SPI, screen reader)."""
import os
import subprocess
import sys
import time


def arrancar_proxy(servidor, casa, segundos=None, modo=None):
    """Starts tools/servidor_anuncios.py (path `servidor`) on a free loopback
    port, logging its requests to casa/pedidos, and returns the process and
    the environment that makes it the program's proxy. The server stops by
    itself after `segundos` (its own default when None); `modo` is its page
    (tools/servidor_anuncios.py --modo)."""
    listo = os.path.join(casa, "puerto")
    orden = [sys.executable, servidor, "--puerto", "0", "--registro", os.path.join(casa, "pedidos"),
             "--listo", listo]
    if segundos is not None:
        orden += ["--segundos", str(segundos)]
    if modo is not None:
        orden += ["--modo", modo]
    proceso = subprocess.Popen(orden)
    fin = time.monotonic() + 10
    puerto = ""
    while not puerto and time.monotonic() < fin and proceso.poll() is None:
        if os.path.exists(listo):
            with open(listo) as f:
                puerto = f.read().strip()
        time.sleep(0.1)
    if not puerto:
        proceso.kill()
        proceso.wait()
        raise RuntimeError("the advertising server did not start")
    return proceso, dict(os.environ, http_proxy=f"http://127.0.0.1:{puerto}", no_proxy="")
