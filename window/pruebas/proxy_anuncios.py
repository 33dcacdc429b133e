"""The advertising test server as the program's web proxy, for the tests that
start the real program from outside (AT-SPI, screen reader)."""
import os
import select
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
    # A pipe in the file's place: the port is read as the server writes it.
    if os.path.lexists(listo):
        os.unlink(listo)
    os.mkfifo(listo)
    orden = [sys.executable, servidor, "--puerto", "0", "--registro", os.path.join(casa, "pedidos"),
             "--listo", listo]
    if segundos is not None:
        orden += ["--segundos", str(segundos)]
    if modo is not None:
        orden += ["--modo", modo]
    proceso = subprocess.Popen(orden)
    tubo = os.open(listo, os.O_RDONLY | os.O_NONBLOCK)
    leido = b""
    try:
        # Until the server has written and closed it, or has ended; the bound
        # is a hang's.
        fin = time.monotonic() + 120
        while proceso.poll() is None and time.monotonic() < fin:
            if select.select([tubo], [], [], 1)[0]:
                parte = os.read(tubo, 64)
                if not parte:
                    break
                leido += parte
    finally:
        os.close(tubo)
        os.unlink(listo)
    puerto = leido.decode().strip()
    if not puerto:
        proceso.kill()
        proceso.wait()
        raise RuntimeError("the advertising server did not start")
    return proceso, dict(os.environ, http_proxy=f"http://127.0.0.1:{puerto}", no_proxy="")
