// The keyboard's focus in the real window: the scroll that brings a focused
// control wholly into view, the ring around the pane while it has the
// focus, and the page's caret, which the keyboard's focus turns on and a
// click does not.
#include <wx/scrolwin.h>

#include <string>
#include <vector>

#include "window/pruebas/prueba_ventana.h"
#include "window/pruebas/sondas.h"

namespace bolmira::prueba {
namespace {

wxString en_texto(const wxRect& r) {
  return wxString::Format("(%d,%d %dx%d)", r.x, r.y, r.width, r.height);
}

class Foco : public VentanaReal {
 protected:
  wxScrolledWindow* desplazable() const {
    return static_cast<wxScrolledWindow*>(w(control::div)->GetParent()->GetParent());
  }
  // The part of the form in view, on the screen.
  wxRect vista() const {
    return {desplazable()->ClientToScreen(wxPoint(0, 0)), desplazable()->GetClientSize()};
  }
  void enfocar(control c) {
    w(c)->SetFocus();
    ASSERT_TRUE(esperar([&] { return foco() == elemento_de(c).id; })) << "focus: " << foco();
  }
  void tabular(const char* destino, int modificadores = 0) {
    tecla(WXK_TAB, modificadores);
    ASSERT_TRUE(esperar([&] { return foco() == destino; })) << "focus: " << foco();
  }
};

// A combo box followed as a whole, its arrow included: on a view narrower
// than the box with its row's caption, so that the box alone is brought in,
// reached from the left and scrolled by whole units, of which its arrow
// button is more than one pixel of the last.
TEST_F(Foco, ElDesplazamientoMuestraElControlEntero) {
  v->SetClientSize(400, 300);
  ASSERT_TRUE(esperar([&] { return desplazable()->GetClientSize().x < 400; }))
      << "no vertical scroll bar in a window lower than the form";
  const int barra = 400 - desplazable()->GetClientSize().x;
  int paso = 1;
  desplazable()->GetScrollPixelsPerUnit(&paso, nullptr);
  const wxRect combo = w(control::div)->GetRect();
  // A view some 300 px wide whose left edge, for the box's right edge in
  // view, lies one pixel past a whole unit.
  const int derecha = combo.GetRight() + 1;
  const int ancho = derecha - (derecha - 300) / paso * paso - 1;
  v->SetClientSize(ancho + barra, 300);
  ASSERT_TRUE(esperar([&] { return desplazable()->GetClientSize().x == ancho; }))
      << "the view is " << desplazable()->GetClientSize().x << " px wide, not " << ancho;
  ASSERT_GT(combo.Union(w(control::Label2)->GetRect()).width, ancho)
      << "the box and its caption fit together: both come into view";

  enfocar(control::minpf);
  tabular("div", wxMOD_SHIFT);
  EXPECT_TRUE(esperar([&] { return vista().Contains(w(control::div)->GetScreenRect()); }))
      << "the division's box " << en_texto(w(control::div)->GetScreenRect())
      << " is not wholly in view " << en_texto(vista()) << ", the view starting at unit "
      << desplazable()->GetViewStart().x << " of " << paso << " px, the box at "
      << en_texto(w(control::div)->GetRect());
}

// The view made narrower (a window resized, a larger text): the focused
// control is brought back into view.
TEST_F(Foco, ElControlEnfocadoVuelveALaVistaAlEstrecharse) {
  enfocar(control::div);
  v->SetClientSize(400, 300);
  ASSERT_TRUE(esperar([&] { return desplazable()->GetClientSize().x < 400; }))
      << "the view did not become narrower";
  EXPECT_TRUE(esperar([&] { return vista().Contains(w(control::div)->GetScreenRect()); }))
      << "the division's box " << en_texto(w(control::div)->GetScreenRect())
      << " is not wholly in view " << en_texto(vista());
}

// The ring around the pane, drawn on the form's ground just outside it.
class Anillo : public Foco {
 protected:
  // The screen's pixels in a band around the pane, the pane's inside (the
  // page) left out.
  std::vector<unsigned char> banda() const {
    const wxRect panel = w(control::WebBrowser1)->GetScreenRect();
    wxRect fuera = panel;
    fuera.Inflate(v->FromDIP(6));
    const wxImage i = captura(fuera);
    std::vector<unsigned char> p;
    if (!i.IsOk()) return p;
    for (int y = 0; y < i.GetHeight(); ++y)
      for (int x = 0; x < i.GetWidth(); ++x)
        if (!panel.Contains(fuera.x + x, fuera.y + y))
          p.insert(p.end(), {i.GetRed(x, y), i.GetGreen(x, y), i.GetBlue(x, y)});
    return p;
  }
};

TEST_F(Anillo, SeApagaCuandoElFocoSale) {
  enfocar(control::Cidioma);
  const std::vector<unsigned char> sin_anillo = banda();
  ASSERT_FALSE(sin_anillo.empty()) << "no screenshot";
  tabular("WebBrowser1");
  ASSERT_TRUE(esperar([&] { return banda() != sin_anillo; }, 5000))
      << "no ring around the pane while it has the focus";
  tabular("categoria");
  EXPECT_TRUE(esperar([&] { return banda() == sin_anillo; }, 5000))
      << "the pane's ring stays after the focus has left it for the class box";
}

// The page moves a caret through its text only when the keyboard brings the
// focus to it: a click goes to what it hits, as a mouse's user expects.
TEST_F(Foco, SoloElTecladoTraeElCursorALaPagina) {
  enfocar(control::Cidioma);
  tabular("WebBrowser1");
  EXPECT_TRUE(sondas::navegacion_con_cursor(w(control::WebBrowser1)))
      << "the keyboard's focus in the page moves no caret";
  tabular("categoria");
  clic(control::WebBrowser1);
  ASSERT_TRUE(esperar([&] { return foco() == "WebBrowser1"; })) << "focus: " << foco();
  EXPECT_FALSE(sondas::navegacion_con_cursor(w(control::WebBrowser1)))
      << "a click in the page counted as the keyboard's focus: caret browsing is on";
}

}  // namespace
}  // namespace bolmira::prueba
