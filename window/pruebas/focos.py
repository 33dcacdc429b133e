"""Which object a screen reader sees take the keyboard focus, from the
focus events a test has gathered on the accessibility bus."""
import pyatspi


def enfocado_desde(enfocados, desde, nombre):
    """The object named `nombre` told focused since event `desde` of
    `enfocados` (the events' sources, in order) and focused still, or None.
    The program and the page's web process reach the bus each on its own
    connection: the pane's view in the program and the page's document in
    it may be told in either order, so the last event is not the stop."""
    return next((e for e in reversed(enfocados[desde:])
                 if e.name == nombre and e.getState().contains(pyatspi.STATE_FOCUSED)), None)
