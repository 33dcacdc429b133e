// The pane's web view in its safe form: what a page may not do. Part of the
// web module, used by its view (vista_web.cpp).
#pragma once

#include <webkit2/webkit2.h>

#include "web/interfaz_web.h"

namespace bolmira::web {

// A web view of its own context: ephemeral, sandboxed, bounded in memory,
// drawn in software, and refusing quietly whatever the page asks beyond
// showing itself (dialogs, choosers, printing, fullscreen, downloads,
// attachments, permissions, the clipboard, login prompts). EGL is given back
// to the process (the host's devolver_egl) once the context exists, before
// any web process. The view is floating, as a new GtkWidget is.
WebKitWebView* vista_segura(const bolmira_web_anfitrion& anfitrion);

// The script world of the program's own scripts, apart from the page's.
inline constexpr const char* mundo_propio = "bolmira";

}  // namespace bolmira::web
