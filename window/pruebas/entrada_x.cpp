// X test extension input for tests.
#include "window/pruebas/entrada_x.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace bolmira::prueba {
namespace {
// Sends fake key and button events over an X connection of its own; each stroke or click ends in
// XSync, so the server has processed it before the test goes on, and text goes out as one stroke
// per character.
Display* de(void* p) { return static_cast<Display*>(p); }
}  // namespace

entrada_x::entrada_x() : pantalla_(XOpenDisplay(nullptr)) {}

entrada_x::~entrada_x() {
  if (pantalla_) XCloseDisplay(de(pantalla_));
}

void entrada_x::tecla(unsigned long keysym, bool mayusculas, bool control) {
  Display* d = de(pantalla_);
  const KeyCode codigo = XKeysymToKeycode(d, keysym);
  if (!codigo) return;
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L), ctrl = XKeysymToKeycode(d, XK_Control_L);
  if (control) XTestFakeKeyEvent(d, ctrl, True, 0);
  if (mayusculas) XTestFakeKeyEvent(d, shift, True, 0);
  XTestFakeKeyEvent(d, codigo, True, 0);
  XTestFakeKeyEvent(d, codigo, False, 0);
  if (mayusculas) XTestFakeKeyEvent(d, shift, False, 0);
  if (control) XTestFakeKeyEvent(d, ctrl, False, 0);
  XSync(d, False);
}

void entrada_x::texto(const std::string& ascii) {
  Display* d = de(pantalla_);
  for (char c : ascii) {
    const KeySym k = static_cast<unsigned char>(c);
    const KeyCode codigo = XKeysymToKeycode(d, k);
    // Level 0 is what the key gives without Shift, so a different symbol there means Shift is
    // needed: on a US layout 'a' matches and goes plain, while 'A' finds 'a' and goes shifted.
    if (codigo) tecla(k, XkbKeycodeToKeysym(d, codigo, 0, 0) != k);
  }
}

void entrada_x::clic(wxPoint p) {
  Display* d = de(pantalla_);
  XTestFakeMotionEvent(d, -1, p.x, p.y, 0);
  XTestFakeButtonEvent(d, 1, True, 0);
  XTestFakeButtonEvent(d, 1, False, 0);
  XSync(d, False);
}

}  // namespace bolmira::prueba
