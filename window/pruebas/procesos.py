"""The tests' view of processes from outside, through /proc."""


def vivos(pids):
    """Those of `pids` still running: neither gone nor a zombie."""
    quedan = []
    for p in pids:
        try:
            with open(f"/proc/{p}/stat") as f:
                s = f.read()
            if s[s.rfind(")") + 2] != "Z":
                quedan.append(p)
        except OSError:
            pass
    return quedan
