// The desktop's theme and contrast as the window follows them: whether the
// desktop asks for more contrast (a high-contrast GTK theme, or the Settings
// portal's setting), the theme's own colours, and the style sheet's
// high-contrast part.
#pragma once

#include <wx/colour.h>

#include <functional>
#include <memory>

class wxWindow;

namespace bolmira::nativo {

// The theme's own text and ground colours.
struct colores_tema {
  wxColour texto, fondo;
};
colores_tema colores_del_tema(wxWindow* ventana);

// The desktop's theme watched for as long as this lives.
class tema_escritorio {
 public:
  // Calls `cambio` on the main loop, once for a burst of changes, whenever
  // the GTK theme (its name, its dark variant) or the portal's contrast
  // changes. The portal's setting is asked for here, not waited for, and a
  // portal that is not running is not started.
  explicit tema_escritorio(std::function<void()> cambio);
  ~tema_escritorio();
  tema_escritorio(const tema_escritorio&) = delete;
  tema_escritorio& operator=(const tema_escritorio&) = delete;

  // Whether the desktop asks for more contrast: a high-contrast GTK theme
  // (GTK_THEME over the desktop's setting), or the portal's setting.
  bool pide_contraste() const;
  // The style sheet's high-contrast part, on or off: result borders in the
  // theme's text colour `texto`, not black.
  void estilo_de_contraste(bool contraste, const wxColour& texto);

 private:
  struct estado;
  std::unique_ptr<estado> e_;
};

}  // namespace bolmira::nativo
