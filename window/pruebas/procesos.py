"""The tests' view of processes from outside, through /proc."""
import os


def campos_de_stat(pid):
    """The fields of /proc/PID/stat after the command's name (state, parent,
    ...), or [] once the process is gone. The name, in parentheses, may hold
    spaces and parentheses of its own: the fields follow the last ')'."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return []


def estado_de(pid):
    """The process's state letter (R, S, T, Z...), or None once it is gone."""
    return (campos_de_stat(pid) or [None])[0]


def estados_de_hilos(pid):
    """The state letter of each of the process's threads, [] once it is gone."""
    try:
        tareas = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return []
    return [e for e in (estado_de(f"{pid}/task/{t}") for t in tareas) if e is not None]


def padre_de(pid):
    """Its parent's PID, or None once it is gone."""
    campos = campos_de_stat(pid)
    return int(campos[1]) if campos else None


def nombre_de(pid):
    """The command's name the kernel keeps (15 characters at most), "" once gone."""
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def inicio_de(pid):
    """When the process started (clock ticks since boot), or None once gone:
    with its PID, what tells it from a later process given the same number
    (PIDs wrap at 32768 on a small machine, within a minute under a suite)."""
    campos = campos_de_stat(pid)
    return int(campos[19]) if len(campos) > 19 else None


def identidades(pids):
    """{pid: its start} of those of `pids` still there."""
    return {p: i for p, i in ((p, inicio_de(p)) for p in pids) if i is not None}


def vivos(pids):
    """Those of `pids` still running: neither gone nor a zombie. Given
    identidades(), those still the same processes."""
    quedan = [p for p in pids if estado_de(p) not in (None, "Z", "X")]
    if isinstance(pids, dict):
        quedan = [p for p in quedan if inicio_de(p) == pids[p]]
    return quedan


def arbol(pid):
    """The pid and all its descendants, parents first."""
    hijos = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            padre = padre_de(d)
            if padre is not None:
                hijos.setdefault(padre, []).append(int(d))
    todos, pendientes = [], [pid]
    while pendientes:
        p = pendientes.pop(0)
        todos.append(p)
        pendientes += hijos.get(p, [])
    return todos
