// The pane's web view in its safe form: what a page may not do. Used by the
// pane's owner only; every WebKit call of the program is in web/.
#pragma once

#include <webkit2/webkit2.h>

namespace bolmira::web {

class entorno_gl;

// A web view of its own context: ephemeral, sandboxed, bounded in memory,
// drawn in software, and refusing quietly whatever the page asks beyond
// showing itself (dialogs, choosers, printing, fullscreen, downloads,
// attachments, permissions, the clipboard, login prompts). EGL is given back
// to the process (entorno_gl) once the context exists, before any web process.
// The view is floating, as a new GtkWidget is.
WebKitWebView* vista_segura(entorno_gl& gl);

// The script world of the program's own scripts, apart from the page's.
inline constexpr const char* mundo_propio = "bolmira";

}  // namespace bolmira::web
