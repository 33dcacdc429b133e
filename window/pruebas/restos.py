"""What a test run under tools/con_pantalla.sh has running, told from
outside: a process's children, the processes of a run (those with the HOME
the runner made for it), and their end waited for."""
import os
import select
import time


def hijos(pid):
    todos = []
    try:
        for tarea in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{tarea}/children") as f:
                todos += [int(h) for h in f.read().split()]
    except OSError:
        pass
    return todos


def casa_de(pid):
    """A process's HOME as it was started with, or None."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            for v in f.read().split(b"\0"):
                if v.startswith(b"HOME="):
                    return v[5:].decode()
    except OSError:
        pass
    return None


def de_la_casa(casa):
    """The processes with HOME `casa` (this one aside)."""
    return [int(n) for n in os.listdir("/proc")
            if n.isdigit() and int(n) != os.getpid() and casa_de(int(n)) == casa]


def orden_de(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()[:160]
    except OSError:
        return "?"


def esperar_fin(pids, segundos):
    """Waits for each process to end, at most `segundos` in all; those still
    running."""
    fin = time.monotonic() + segundos
    quedan = []
    for p in pids:
        try:
            fd = os.pidfd_open(p)
        except OSError:
            continue  # already gone
        try:
            if not select.select([fd], [], [], max(0.0, fin - time.monotonic()))[0]:
                quedan.append(p)
        finally:
            os.close(fd)
    return quedan
