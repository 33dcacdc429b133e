"""A stand-in for the desktop's Settings portal on the test's private session
bus: serves org.freedesktop.appearance contrast and color-scheme (the dark
style, 1 when on; ReadOne, Read, ReadAll) and says each change
(SettingChanged).

Run as a program: portal_ajustes.py CONTRAST [antiguo] (antiguo: a portal of
version 1, without ReadOne); color-scheme starts at 0. It prints "listo" once
it owns the portal's name; each line of KEY VALUE pairs on its standard input
("contrast 0 color-scheme 1") changes those settings in that order, a signal
for each, and is answered "hecho" once the signals are sent.
"""
import sys
import threading

from gi.repository import Gio, GLib

NOMBRE = "org.freedesktop.portal.Desktop"
RUTA = "/org/freedesktop/portal/desktop"
INTERFAZ = "org.freedesktop.portal.Settings"
APARIENCIA = "org.freedesktop.appearance"

XML = f"""<node><interface name="{INTERFAZ}">
  <method name="ReadAll"><arg type="as" direction="in"/><arg type="a{{sa{{sv}}}}" direction="out"/></method>
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  <property name="version" type="u" access="read"/>
</interface></node>"""


def main():
    valores = {"contrast": int(sys.argv[1]), "color-scheme": 0}
    antiguo = sys.argv[2:] == ["antiguo"]
    bucle = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def llamada(conexion, remitente, ruta, interfaz, metodo, parametros, invocacion):
        if metodo == "ReadAll":
            valor = GLib.Variant("(a{sa{sv}})", ({APARIENCIA: {k: GLib.Variant("u", v) for k, v in valores.items()}},))
            invocacion.return_value(valor)
            return
        if metodo == "ReadOne" and antiguo:
            invocacion.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", "no ReadOne here")
            return
        espacio, clave = parametros.unpack()
        if espacio != APARIENCIA or clave not in valores:
            invocacion.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")
            return
        valor = GLib.Variant("u", valores[clave])
        # Read wraps the value once more than ReadOne.
        invocacion.return_value(GLib.Variant("(v)", (valor if metodo == "ReadOne" else GLib.Variant("v", valor),)))

    def propiedad(conexion, remitente, ruta, interfaz, nombre):
        return GLib.Variant("u", 1 if antiguo else 2)

    nodo = Gio.DBusNodeInfo.new_for_xml(XML)
    bus.register_object(RUTA, nodo.interfaces[0], llamada, propiedad, None)

    def cambiar(cambios):
        for clave, n in cambios:
            valores[clave] = n
            bus.emit_signal(None, RUTA, INTERFAZ, "SettingChanged",
                            GLib.Variant("(ssv)", (APARIENCIA, clave, GLib.Variant("u", n))))
        bus.flush_sync(None)
        print("hecho", flush=True)
        return False

    def leer_ordenes():
        for linea in sys.stdin:
            partes = linea.split()
            cambios = [(k, int(n)) for k, n in zip(partes[::2], partes[1::2]) if k in valores]
            if cambios:
                GLib.idle_add(cambiar, cambios)
        GLib.idle_add(bucle.quit)

    def adquirido(*_):
        print("listo", flush=True)
        threading.Thread(target=leer_ordenes, daemon=True).start()

    Gio.bus_own_name_on_connection(bus, NOMBRE, Gio.BusNameOwnerFlags.NONE, adquirido, lambda *_: bucle.quit())
    bucle.run()


if __name__ == "__main__":
    main()
