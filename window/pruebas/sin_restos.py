"""Runs a test under tools/con_pantalla.sh and checks from outside that the
run leaves nothing behind once it has ended: no process of its own (told by
the HOME the runner made for it) and no HOME folder.

Usage: sin_restos.py [--matar LINE] -- COMMAND... COMMAND is the runner with
the test. With --matar, the runner is killed (SIGKILL, as ctest kills a test
at its timeout) once the test prints a line holding LINE, and only what is
left is checked; otherwise the test's own status counts too. What is left
is listed, then ended by its PIDs and removed, so that the check itself
leaves nothing either.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from restos import de_la_casa, esperar_fin, orden_de

# How long what is left may take to end once the runner has: a bound for
# processes that end on their own, as a hang's.
PLAZO = 60.0


def casa_anunciada(aviso):
    """The HOME the runner made, as it wrote it (BOLMIRA_AVISO_CASA), or None."""
    try:
        with open(aviso) as f:
            return f.read().strip() or None
    except OSError:
        return None


def main():
    args = sys.argv[1:]
    matar = None
    if args[:1] == ["--matar"]:
        matar, args = args[1], args[2:]
    if args[:1] == ["--"]:
        args = args[1:]
    # The runner says which HOME it made: looked for among its descendants
    # by their PIDs, another run's could be found where a PID had come round.
    fd, aviso = tempfile.mkstemp(prefix="bolmira-aviso-")
    os.close(fd)
    runner = subprocess.Popen(args, stdout=subprocess.PIPE, text=True, errors="replace",
                              env=dict(os.environ, BOLMIRA_AVISO_CASA=aviso))
    casa = None
    matado = False
    for linea in runner.stdout:
        sys.stdout.write(linea)
        sys.stdout.flush()
        casa = casa or casa_anunciada(aviso)
        if matar and matar in linea:
            runner.send_signal(signal.SIGKILL)
            matado = True
            print(f"(the runner killed, as at a timeout, after: {linea.strip()})", flush=True)
            break
    codigo = runner.wait()
    if matado:
        runner.stdout.close()
    casa = casa or casa_anunciada(aviso)
    os.unlink(aviso)
    if casa is None:
        print("FALLO the run's HOME was never seen")
        return 1
    quedan = esperar_fin(de_la_casa(casa), PLAZO)
    restos = [f"{p}: {orden_de(p)}" for p in quedan]
    if os.path.exists(casa):
        restos.append(f"the folder {casa} ({', '.join(sorted(os.listdir(casa)))})")
    for p in quedan:
        try:
            os.kill(p, signal.SIGKILL)
        except ProcessLookupError:
            pass
    esperar_fin(quedan, 10)
    shutil.rmtree(casa, ignore_errors=True)
    if restos:
        print(f"FALLO {len(restos)} things of the run left {PLAZO:.0f} s after it ended:")
        for r in restos:
            print("      " + r)
    else:
        print(f"ok    the run left nothing ({casa})")
    if matar and not matado:
        print(f"FALLO the test never printed '{matar}'")
        return 1
    return 1 if restos or (not matar and codigo != 0) else 0


if __name__ == "__main__":
    sys.exit(main())
