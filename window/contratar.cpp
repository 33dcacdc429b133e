// Builds the window from the layout table and maps the operations onto wx.
#include "window/contratar.h"

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dcbuffer.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/imaggif.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>
#include <wx/nativewin.h>
#include <wx/panel.h>
#include <wx/region.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "assets/recursos.h"
#include "calc/tarifas.h"
#include "window/accesible.h"
#include "window/controles_nativos.h"
#include "window/foco.h"
#include "window/logica/manejadores.h"
#include "window/logica/tamano.h"
#include "window/marco.h"
#include "window/senales.h"
#include "window/tema.h"

namespace bolmira {
namespace {

const wxColour rgb_verde(0, 128, 0);
const wxColour rgb_verde_oscuro(0, 64, 0);
// The pane's focus ring: a light line on the ground and a dark one next to
// the page, so that one of them stands out from whatever the ad's edge is,
// and neither is a high-contrast theme's own black or white ground.
const wxColour rgb_anillo_claro(0xeb, 0xeb, 0xeb);
const wxColour rgb_anillo_oscuro(0x1a, 0x1a, 0x1a);
// The ring's lines outside the pane, in pixels at scale 1: there are 3 to
// the form's right edge.
constexpr int ancho_claro = 1, ancho_oscuro = 2;
// What a screen reader calls the advertising pane.
const std::string nombre_del_panel = "Anuncios";

wxString de_utf8(std::string_view t) { return wxString::FromUTF8(t.data(), t.size()); }

wxImage imagen(const recurso& r) {
  wxMemoryInputStream flujo(r.datos, r.tamano);
  return wxImage(flujo);
}

// A picture at its size times `tamano` (the text size's factor), for a
// screen of scale `escala`: from the twice-as-large rendering, the sharpest
// there is, unless the plain one is already the size.
wxBitmap nitida(const recurso& simple, const recurso& doble, double escala, double tamano) {
  wxImage i = imagen(simple);
  const wxSize logico(std::lround(i.GetWidth() * tamano), std::lround(i.GetHeight() * tamano));
  const wxSize fisico(std::lround(logico.x * escala), std::lround(logico.y * escala));
  if (fisico == i.GetSize()) return wxBitmap(i);
  i = imagen(doble);
  if (fisico != i.GetSize()) i.Rescale(fisico.x, fisico.y, wxIMAGE_QUALITY_HIGH);
  return wxBitmap(i, -1, escala);
}

// Faces are lists: the first one installed is used ("Comic Sans MS" and
// "MS Sans Serif" are rarely present on Linux).
constexpr const char* cara_comic = "Comic Sans MS,Comic Neue,Liberation Sans,DejaVu Sans";
constexpr const char* cara_sans = "MS Sans Serif,Liberation Sans,Arimo,DejaVu Sans";

wxFont fuente(double puntos, bool negrita, bool subrayada, const char* cara) {
  wxFontInfo info(puntos);
  info.FaceName(cara).Bold(negrita).Underlined(subrayada);
  return wxFont(info);
}

// Where a look takes a colour from: fixed greens, the system's colours or
// the theme's own text and ground. `verde` is the window's ground.
enum class color {
  verde,
  verde_oscuro,
  texto_ventana,
  ventana,
  texto_boton,
  cara_boton,
  tema_texto
};

wxColour de_color(color c, const nativo::colores_tema& tema) {
  switch (c) {
    case color::tema_texto:
      return tema.texto;
    case color::verde:
      return rgb_verde;
    case color::verde_oscuro:
      return rgb_verde_oscuro;
    case color::texto_ventana:
      return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    case color::ventana:
      return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    case color::texto_boton:
      return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    case color::cara_boton:
      return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  }
  return rgb_verde;
}

// Each look of the layout table: font (points, bold, underlined, faces),
// text and background colours, and the same where the desktop asks for more
// contrast (the strongest pair the theme has).
struct estilo {
  aspecto look;
  double puntos;
  bool negrita, subrayada;
  const char* cara;
  color texto, fondo;
  color texto_contraste, fondo_contraste;
};

// clang-format off
constexpr estilo estilos[] = {
    {aspecto::titular,   15.75, true,  true,  cara_comic, color::verde_oscuro,  color::verde,      color::tema_texto,    color::verde},
    {aspecto::rotulo,    9.75,  true,  false, cara_comic, color::verde_oscuro,  color::verde,      color::tema_texto,    color::verde},
    {aspecto::cabecera,  9.75,  true,  false, cara_comic, color::verde_oscuro,  color::verde,      color::tema_texto,    color::verde},
    {aspecto::caja,      8.25,  false, false, cara_sans,  color::texto_ventana, color::ventana,    color::texto_ventana, color::ventana},
    {aspecto::resultado, 8.25,  false, false, cara_sans,  color::texto_boton,   color::cara_boton, color::texto_ventana, color::ventana},
    {aspecto::leyenda,   8.25,  true,  false, cara_sans,  color::texto_boton,   color::verde,      color::tema_texto,    color::verde},
    {aspecto::creditos,  8.25,  true,  false, cara_sans,  color::texto_boton,   color::verde,      color::tema_texto,    color::verde},
    {aspecto::idioma,    8.25,  true,  false, cara_sans,  color::texto_ventana, color::ventana,    color::texto_ventana, color::ventana},
    {aspecto::boton,     8.25,  false, false, cara_sans,  color::texto_boton,   color::cara_boton, color::texto_boton,   color::cara_boton},
};
// clang-format on

const estilo* estilo_de(aspecto a) {
  for (const estilo& e : estilos)
    if (e.look == a) return &e;
  return nullptr;
}

// Gives a control its look's font; aspecto::ninguno keeps the window's.
void aplicar_fuente(wxWindow* w, aspecto a) {
  if (const estilo* e = estilo_de(a))
    w->SetFont(fuente(e->puntos, e->negrita, e->subrayada, e->cara));
}

// Gives a control its look's colours; the window's ground is `suelo`.
void aplicar_colores(wxWindow* w, aspecto a, const wxColour& suelo, bool contraste,
                     const nativo::colores_tema& tema) {
  const estilo* e = estilo_de(a);
  if (!e) return;
  const color texto = contraste ? e->texto_contraste : e->texto;
  const color fondo = contraste ? e->fondo_contraste : e->fondo;
  w->SetForegroundColour(de_color(texto, tema));
  w->SetBackgroundColour(fondo == color::verde ? suelo : de_color(fondo, tema));
}

// The window's ground with the logo unscaled at the top-left corner of the
// form, painted by `w`, at `lugar` in the form, for the part of it that `w`
// covers, and the pane's focus ring where there is one.
void pintar_fondo(wxWindow* w, const wxBitmap& logo, wxPoint lugar, const suelo_ventana& s) {
  w->SetBackgroundStyle(wxBG_STYLE_PAINT);
  w->Bind(wxEVT_PAINT, [w, logo, lugar, &s](wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(w);
    dc.SetBackground(wxBrush(s.color));
    dc.Clear();
    dc.DrawBitmap(logo, -lugar.x, -lugar.y, true);
    if (s.anillo.IsEmpty()) return;
    dc.SetDeviceOrigin(-lugar.x, -lugar.y);
    dc.SetPen(*wxTRANSPARENT_PEN);
    wxRect borde = s.anillo;
    for (const auto& [ancho, color] :
         {std::pair(ancho_claro, rgb_anillo_claro), std::pair(ancho_oscuro, rgb_anillo_oscuro)}) {
      wxRegion linea(borde);
      linea.Subtract(borde.Deflate(w->FromDIP(ancho)));
      dc.SetBrush(wxBrush(color));
      for (wxRegionIterator i(linea); i; ++i) dc.DrawRectangle(i.GetRect());
    }
  });
}

// A picture area with no picture of its own: it shows the window's
// background beneath it and takes no focus.
class zona : public wxWindow {
 public:
  zona(wxWindow* padre, wxPoint lugar, wxSize tam, const wxBitmap& fondo, const suelo_ventana& s)
      : wxWindow(padre, wxID_ANY, lugar, tam, wxBORDER_NONE) {
    pintar_fondo(this, fondo, lugar, s);
  }
  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusFromKeyboard() const override { return false; }
};

// The form's scroller, for a form larger than the window. The window itself
// follows the focus (into the pane's page too, which wx does not see).
class desplazable : public wxScrolledWindow {
 public:
  // `paso`: the pixels of one scroll unit, a line of text (the wheel
  // scrolls three).
  desplazable(wxWindow* padre, int paso)
      : wxScrolledWindow(padre, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                         wxHSCROLL | wxVSCROLL | wxBORDER_NONE | wxTAB_TRAVERSAL) {
    SetBackgroundColour(rgb_verde);
    SetScrollRate(paso, paso);
    nativo::barras_fijas(this);
  }
  bool ShouldScrollToChildOnFocus(wxWindow*) override { return false; }
};

}  // namespace

contratar::contratar(ganchos g)
    : wxFrame(nullptr, wxID_ANY, de_utf8(titulo_ventana), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE & ~wxMAXIMIZE_BOX),
      ganchos_(std::move(g)) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF)) wxImage::AddHandler(new wxGIFHandler);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  nativo::instalar_estilo();
  // The window manager picks the size it draws: a task bar 24, a switcher 48
  // or more.
  wxIconBundle iconos;
  for (const recurso* r : {&recurso_icono_png, &recurso_icono_48_png, &recurso_icono_256_png}) {
    wxIcon icono;
    icono.CopyFromBitmap(wxBitmap(imagen(*r)));
    iconos.AddIcon(icono);
  }
  SetIcons(iconos);
  SetOwnFont(fuente(8.25, true, false, cara_sans));

  ppp_ = nativo::resolucion_de_texto();
  logo_ = nitida(recurso_logo_gif, recurso_logo_2x_png, GetContentScaleFactor(), factor_de_texto());
  formulario_ = FromDIP(wxSize(a_pixeles(ancho_ventana, ppp_), a_pixeles(alto_ventana, ppp_)));
  // The form keeps its size whatever the window's: where the window is
  // smaller, it scrolls.
  desplazable_ = new desplazable(this, std::lround(20 * factor_de_texto()));
  desplazable_->SetVirtualSize(formulario_);
  fondo_ = new wxPanel(desplazable_, wxID_ANY, wxPoint(0, 0), formulario_, wxTAB_TRAVERSAL);
  suelo_.color = rgb_verde;
  fondo_->SetBackgroundColour(rgb_verde);
  pintar_fondo(fondo_, logo_, wxPoint(0, 0), suelo_);

  for (const elemento& e : disposicion) controles_[static_cast<size_t>(e.nombre)] = crear(e);
  tema_ = std::make_unique<nativo::tema_escritorio>([this] { aplicar_tema(); });
  aplicar_tema();
  // The pane draws no focus of its own: the window rings its place.
  nativo::al_enfocar(ventana(control::WebBrowser1), [this](bool dentro) {
    wxRect anillo = ventana(control::WebBrowser1)->GetRect();
    anillo.Inflate(FromDIP(ancho_claro + ancho_oscuro));
    suelo_.anillo = dentro ? anillo : wxRect();
    fondo_->RefreshRect(anillo);
  });

  for (size_t i = 1; i < orden_foco.size(); ++i)
    ventana(orden_foco[i])->MoveAfterInTabOrder(ventana(orden_foco[i - 1]));

  actualizar_nombres();
  if (con_panel_) {
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& ev) {
      ganchos_.web->al_cerrar();
      ev.Skip();
    });
  }
  if (con_panel_)
    ganchos_.web->nombrar(nombre_del_panel);
  else
    nativo::poner_nombre_accesible(ventana(control::WebBrowser1), nombre_del_panel);
  // Spoken without the title's decoration.
  nativo::poner_nombre_accesible(this, "Bolmira");
  if (!ganchos_.nombre_enlace_logo.empty())
    nativo::hacer_enlace(ventana(control::Image2), ganchos_.nombre_enlace_logo, [this] {
      if (ganchos_.al_pulsar_logo) ganchos_.al_pulsar_logo(*this);
    });

  SetClientSize(formulario_);
}

// The focus leaves the pane as the controls go: the ring is not drawn again.
contratar::~contratar() { nativo::al_enfocar(ventana(control::WebBrowser1), nullptr); }

wxWindow* contratar::crear(const elemento& e) {
  const rectangulo r = en_pixeles(e.izquierda, e.arriba, e.ancho, e.alto, ppp_);
  const wxPoint lugar = FromDIP(wxPoint(r.x, r.y));
  const wxSize tam = FromDIP(wxSize(r.ancho, r.alto));
  const wxString texto = de_utf8(e.texto);
  wxWindow* w = nullptr;

  switch (e.clase) {
    case tipo::etiqueta: {
      const bool centrada = e.look == aspecto::cabecera || e.look == aspecto::creditos;
      long estilo_wx = wxST_NO_AUTORESIZE | (centrada ? wxALIGN_CENTRE_HORIZONTAL : wxALIGN_LEFT);
      auto* t = new wxStaticText(fondo_, wxID_ANY, wxString(), lugar, tam, estilo_wx);
      t->SetLabelText(texto);
      nativo::marcar(t, e.look == aspecto::resultado ? "bolmira-resultado" : "bolmira-etiqueta",
                     std::string(e.id));
      nativo::ajustar_etiqueta(t, centrada);
      w = t;
      break;
    }
    case tipo::zona: {
      auto* z = new zona(fondo_, lugar, tam, logo_, suelo_);
      // The hand grows with the text, its tip (12, 1) with it.
      const double f = factor_de_texto();
      wxImage mano = imagen(recurso_cursor_png);
      if (f != 1.0)
        mano.Rescale(std::lround(mano.GetWidth() * f), std::lround(mano.GetHeight() * f),
                     wxIMAGE_QUALITY_HIGH);
      mano.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, int(std::lround(12 * f)));
      mano.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, int(std::lround(1 * f)));
      z->SetCursor(wxCursor(mano));
      // A click is a press and a release inside the area.
      nativo::al_hacer_clic(z, [this] {
        if (ganchos_.al_pulsar_logo) ganchos_.al_pulsar_logo(*this);
      });
      w = z;
      break;
    }
    case tipo::imagen:
      w = new wxStaticBitmap(fondo_, wxID_ANY,
                             nitida(recurso_retrato_gif, recurso_retrato_2x_png,
                                    GetContentScaleFactor(), factor_de_texto()),
                             lugar, tam);
      nativo::hacer_decorativa(w);
      break;
    case tipo::combo: {
      wxArrayString lista;
      if (e.nombre == control::div)
        for (std::string_view d : divisiones) lista.Add(de_utf8(d));
      if (e.nombre == control::Cidioma)
        for (std::string_view d : lista_idiomas) lista.Add(de_utf8(d));
      auto* c = new wxComboBox(fondo_, wxID_ANY, texto, lugar, tam, lista, wxCB_DROPDOWN);
      nativo::marcar(c, "bolmira-combo", std::string(e.id));
      nativo::preparar_combo(c);
      c->Bind(wxEVT_COMBOBOX, [this, c, n = e.nombre](wxCommandEvent&) {
        if (n == control::div) al_elegir_division(*this);
        if (n == control::Cidioma) al_elegir_idioma(*this);
        nativo::olvidar_eleccion(c);
      });
      c->Bind(wxEVT_KEY_DOWN, [this, n = e.nombre](wxKeyEvent& ev) { elegir_con_flechas(ev, n); });
      w = c;
      break;
    }
    case tipo::caja: {
      auto* t = new wxTextCtrl(fondo_, wxID_ANY, texto, lugar, tam);
      nativo::marcar(t, "bolmira-caja", std::string(e.id));
      nativo::sin_seleccion_al_enfocar(t);
      w = t;
      break;
    }
    case tipo::boton: {
      auto* b = new wxButton(fondo_, wxID_ANY, wxString(), lugar, tam);
      b->SetLabelText(texto);
      nativo::marcar(b, "bolmira-boton", std::string(e.id));
      b->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { al_calcular(*this); });
      w = b;
      break;
    }
    case tipo::navegador: {
      void* widget = ganchos_.web ? ganchos_.web->crear_widget() : nullptr;
      if (!widget) {
        w = new wxPanel(fondo_, wxID_ANY, lugar, tam, wxBORDER_NONE);
        w->SetBackgroundColour(*wxWHITE);
        break;
      }
      con_panel_ = true;
      auto* n = new wxNativeWindow(fondo_, wxID_ANY, static_cast<wxNativeWindowHandle>(widget));
      n->SetSize(wxRect(lugar, tam));
      ganchos_.web->al_tabular([n](bool adelante) {
        n->Navigate(adelante ? wxNavigationKeyEvent::IsForward : wxNavigationKeyEvent::IsBackward);
      });
      w = n;
      break;
    }
  }
  w->SetName(de_utf8(e.id));
  aplicar_fuente(w, e.look);
  return w;
}

void contratar::aplicar_tema() {
  const bool contraste = tema_->pide_contraste();
  const nativo::colores_tema tema = nativo::colores_del_tema(this);
  suelo_.color = contraste ? tema.fondo : rgb_verde;
  tema_->estilo_de_contraste(contraste, tema.texto);
  desplazable_->SetBackgroundColour(suelo_.color);  // shows past the form's end when scrolled
  fondo_->SetBackgroundColour(suelo_.color);
  for (const elemento& e : disposicion) {
    wxWindow* w = ventana(e.nombre);
    aplicar_colores(w, e.look, suelo_.color, contraste, tema);
    if (e.clase == tipo::imagen || e.clase == tipo::zona) w->SetBackgroundColour(suelo_.color);
    w->Refresh();
  }
  desplazable_->Refresh();
}

// A combo box steps through its list with the Up and Down keys, and each step
// is a pick, as a click on the entry would be.
void contratar::elegir_con_flechas(wxKeyEvent& ev, control c) {
  auto* combo = static_cast<wxComboBox*>(ventana(c));
  const int tecla = ev.GetKeyCode();
  if ((tecla != WXK_UP && tecla != WXK_DOWN) || ev.HasAnyModifiers() || combo->GetCount() == 0) {
    ev.Skip();
    return;
  }
  const int actual = combo->FindString(combo->GetValue(), true);
  int nuevo = actual == wxNOT_FOUND ? 0 : actual + (tecla == WXK_DOWN ? 1 : -1);
  if (nuevo < 0 || nuevo >= static_cast<int>(combo->GetCount())) return;
  combo->SetSelection(nuevo);
  wxCommandEvent elegido(wxEVT_COMBOBOX, combo->GetId());
  elegido.SetEventObject(combo);
  elegido.SetInt(nuevo);
  combo->ProcessWindowEvent(elegido);
  // A screen reader does not read a text the program puts in the box.
  nativo::anunciar(this, combo->GetValue().utf8_string());
}

void contratar::actualizar_nombres(std::optional<control> cambiado) {
  for (const rotulado& r : rotulos_accesibles) {
    if (cambiado && r.fila != *cambiado && r.columna != *cambiado) continue;
    const std::string nombre =
        nombre_accesible(leer_texto(r.fila), r.columna == r.fila ? "" : leer_texto(r.columna));
    // A result is named by its row and column like a box; its number is its
    // text, which a screen reader reads after the name.
    nativo::poner_nombre_accesible(ventana(r.caja), nombre);
  }
}

wxSize contratar::tamano_para(wxSize libre) const {
  const dimensiones t = tamano_ventana({formulario_.x, formulario_.y}, {libre.x, libre.y},
                                       wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this),
                                       wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this));
  return {t.ancho, t.alto};
}

wxRect contratar::con_su_rotulo(const wxRect& r) const {
  const wxPoint centro(r.x + r.width / 2, r.y + r.height / 2);
  for (const rotulado& f : rotulos_accesibles) {
    if (!ventana(f.caja)->GetRect().Contains(centro)) continue;
    const wxRect juntos = r.Union(ventana(f.fila)->GetRect());
    const wxSize vista = desplazable_->GetClientSize();
    return juntos.width <= vista.x && juntos.height <= vista.y ? juntos : r;
  }
  return r;
}

void contratar::mostrar_entero(const wxRect& r) {
  int u = 1;
  desplazable_->GetScrollPixelsPerUnit(&u, nullptr);
  const wxSize vista = desplazable_->GetClientSize();
  const wxPoint desde = desplazable_->GetViewStart() * u;
  // The far edge into view, then the near one, in whole units.
  auto eje = [u](int inicio, int largo, int a, int b) {
    inicio = std::max(inicio, (b - largo + u - 1) / u * u);
    return std::min(inicio, a / u * u) / u;
  };
  desplazable_->Scroll(eje(desde.x, vista.x, r.x, r.x + r.width),
                       eje(desde.y, vista.y, r.y, r.y + r.height));
}

void contratar::foco_a_la_vista() {
  wxWindow* f = wxWindow::FindFocus();
  while (f && f->GetParent() != fondo_) f = f->GetParent();
  if (f) mostrar_entero(con_su_rotulo(f->GetRect()));
}

void contratar::mostrar() {
  if (ganchos_.al_cargar) ganchos_.al_cargar(*this);
  // The frame's size is known once the window manager has framed the window:
  // until then the work area's room is all there is.
  SetClientSize(tamano_para(wxGetClientDisplayRect().GetSize()));
  nativo::centrar_con_marco(this, [this](nativo::medida libre) {
    const wxSize t = tamano_para({libre.ancho, libre.alto});
    return nativo::medida{t.x, t.y};
  });
  nativo::seguir_foco(this, fondo_, [this](int x, int y, int ancho, int alto) {
    mostrar_entero(con_su_rotulo({x, y, ancho, alto}));
  });
  // After the view's own handling of its new size (its scroll bars).
  desplazable_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    CallAfter(&contratar::foco_a_la_vista);
  });
  cerrar_con_senales();
  Show();
  ventana(orden_foco.front())->SetFocus();
}

std::string contratar::leer_texto(control c) const {
  wxWindow* w = ventana(c);
  if (auto* t = dynamic_cast<wxTextEntry*>(w)) return t->GetValue().utf8_string();
  if (auto* ctl = dynamic_cast<wxControl*>(w)) return ctl->GetLabelText().utf8_string();
  return w->GetLabel().utf8_string();
}

void contratar::poner_titulo(control c, std::string_view texto) {
  // As text, not markup: an '&' is shown, never taken for an access key.
  if (auto* w = dynamic_cast<wxControl*>(ventana(c))) w->SetLabelText(de_utf8(texto));
  actualizar_nombres(c);
}

void contratar::vaciar_lista(control c) {
  if (auto* combo = dynamic_cast<wxComboBox*>(ventana(c))) {
    combo->Clear();
    combo->ChangeValue(wxString());
  }
}

void contratar::agregar_entrada(control c, std::string_view texto) {
  if (auto* combo = dynamic_cast<wxComboBox*>(ventana(c))) combo->Append(de_utf8(texto));
}

void contratar::navegar(control c, std::string_view direccion) {
  if (c == control::WebBrowser1 && con_panel_) ganchos_.web->navegar(direccion);
}

void contratar::anunciar(std::string_view mensaje) { nativo::anunciar(this, std::string(mensaje)); }

void contratar::abrir_direccion(std::string_view direccion) {
  if (ganchos_.web) ganchos_.web->abrir(direccion);  // its failure shows nothing
}

}  // namespace bolmira
