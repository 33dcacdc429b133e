// The advertising pane and the publisher link in the real window, against a
// loopback server of the tests' own: one request per start, one opener call
// per click on the logo, and a window that keeps answering whatever the
// server does, with nothing left on disk.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "web/anuncios.h"
#include "window/pruebas/prueba_ventana.h"
#include "window/pruebas/sondas.h"

extern char** environ;

namespace bolmira::prueba {
namespace {

namespace fs = std::filesystem;

// How long the pane may take to ask for its page or draw it: the test
// server's life, so that only a fault, never a loaded machine, reaches it.
constexpr int hasta_la_pagina = 60000;

// The session bus as the test started, before the pane kept it from its web
// processes.
const std::string bus_del_usuario =
    std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";

// The first file called `nombre` in the folders of `camino` that may be run.
std::string en_el_camino(const std::string& nombre, const std::string& camino) {
  for (size_t i = 0, fin; i <= camino.size(); i = fin + 1) {
    fin = std::min(camino.find(':', i), camino.size());
    const std::string ruta = camino.substr(i, fin - i) + "/" + nombre;
    if (fin > i && access(ruta.c_str(), X_OK) == 0) return ruta;
  }
  return nombre;
}

// The test program's own settings, made before main() and so before any
// thread exists (the toolkit's and the pane's threads read the environment):
// where the stand-in opener writes, a variable of the user's own, and the
// stand-in first in PATH, or, with BOLMIRA_SIN_ABRIDOR, no opener to be
// found at all. The folder lasts the whole run; each test starts it empty.
struct ajustes_de_prueba {
  fs::path dir;
  std::string python, camino_original;
  ajustes_de_prueba() {
    char plantilla[] = "/tmp/bolmira-panel-XXXXXX";
    if (!mkdtemp(plantilla)) std::abort();
    dir = plantilla;
    setenv("BOLMIRA_REGISTRO_ABRIR", (dir / "abiertos").c_str(), 1);
    setenv("BOLMIRA_REGISTRO_ENTORNO", (dir / "entorno").c_str(), 1);
    setenv("BOLMIRA_DEL_USUARIO", "1", 1);
    const char* camino = std::getenv("PATH");
    const char* falsos = std::getenv("BOLMIRA_FALSOS");
    camino_original = camino ? camino : "";
    python = en_el_camino("python3", camino_original);
    if (std::getenv("BOLMIRA_SIN_ABRIDOR"))
      setenv("PATH", "/nonexistent", 1);
    else if (falsos)
      setenv("PATH", (std::string(falsos) + ":" + (camino ? camino : "")).c_str(), 1);
  }
  ~ajustes_de_prueba() {
    std::error_code e;
    fs::remove_all(dir, e);
  }
};
const ajustes_de_prueba ajustes;

std::vector<std::string> lineas(const fs::path& archivo) {
  std::vector<std::string> l;
  std::ifstream f(archivo);
  for (std::string s; std::getline(f, s);) l.push_back(s);
  return l;
}

// What a file holds; of a process's file under /proc, what it held up to the
// process's end (a stream's read would throw there).
std::string leido(const fs::path& archivo) {
  std::string s;
  const int fd = open(archivo.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return s;
  char trozo[4096];
  for (ssize_t n; (n = read(fd, trozo, sizeof trozo)) > 0;) s.append(trozo, size_t(n));
  close(fd);
  return s;
}

// A process's parent (0 once it has gone) and the first word of its command
// line.
int padre_de(int pid) {
  const std::string s = leido("/proc/" + std::to_string(pid) + "/stat");
  const auto cierre = s.rfind(')');
  return cierre == std::string::npos ? 0 : std::atoi(s.c_str() + cierre + 4);
}
std::string orden_de(int pid) {
  const std::string s = leido("/proc/" + std::to_string(pid) + "/cmdline");
  return s.substr(0, s.find('\0'));
}

// The processes below this one: WebKit's, bubblewrap and the D-Bus proxies.
std::vector<int> procesos_hijos() {
  std::vector<int> hijos;
  for (const auto& d : fs::directory_iterator("/proc")) {
    const int pid = std::atoi(d.path().filename().c_str());
    if (pid <= 0 || pid == getpid()) continue;
    for (int p = padre_de(pid); p > 1; p = padre_de(p)) {
      if (p == getpid()) {
        hijos.push_back(pid);
        break;
      }
    }
  }
  return hijos;
}

class Panel : public VentanaReal {
 protected:
  void SetUp() override {
    desde_ = depuracion().size();
    vaciar_registros();
  }

  static void vaciar_registros() {
    for (const auto& d : fs::directory_iterator(dir_)) fs::remove_all(d.path());
  }

  // Starts the server in `modo` on a port the kernel hands out ("rechazado":
  // no server at all, on a port nothing listens on; "sin_nombre": a host
  // whose name does not resolve), then the window, whose load step is given
  // the server's address, spaces round it.
  void abrir(const std::string& modo) {
    host_ = "127.0.0.1:";
    if (modo == "rechazado") {
      puerto_ = puerto_sin_servidor();
    } else if (modo == "sin_nombre") {
      host_ = "anuncios.invalid:";
      puerto_ = puerto_sin_servidor();
    } else {
      const std::string script = std::getenv("BOLMIRA_SERVIDOR");
      const std::string registro = (dir_ / "pedidos").string(), listo = (dir_ / "listo").string();
      std::vector<std::string> args{ajustes.python, script, "--puerto",   "0",
                                    "--modo",       modo,   "--registro", registro,
                                    "--listo",      listo,  "--segundos", "60"};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      // The server with the PATH the test was given, whatever the pane's.
      std::vector<std::string> entorno{"PATH=" + ajustes.camino_original};
      for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "PATH=", 5) != 0) entorno.emplace_back(*e);
      std::vector<char*> envp;
      for (auto& e : entorno) envp.push_back(e.data());
      envp.push_back(nullptr);
      ASSERT_EQ(
          posix_spawn(&servidor_, args[0].c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
      ASSERT_TRUE(esperar(
          [&] {
            const auto l = lineas(listo);
            puerto_ = l.empty() ? 0 : std::atoi(l[0].c_str());
            return puerto_ > 0;
          },
          10000))
          << "the test server did not start";
    }
    VentanaReal::SetUp();
    ASSERT_NE(v, nullptr);
  }

  // Whether the pane held its view when the window first drew.
  void preparar(contratar& c) override {
    vista_al_primer_dibujo_.reset();
    sondas::al_primer_dibujo(&c, [this, &c] {
      vista_al_primer_dibujo_ = sondas::tiene_vista_web(c.ventana(control::WebBrowser1));
    });
  }

  ganchos ganchos_de_prueba() override {
    const std::string direccion =
        "  http://" + host_ + std::to_string(puerto_) + "/anuncios.html  ";
    return {[direccion](operaciones& o) { cargar_anuncios(o, direccion); }, abrir_editor, "",
            panel_de_pruebas()};
  }

  static int puerto_sin_servidor() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &largo);
    close(s);
    return ntohs(a.sin_port);
  }

  void TearDown() override {
    if (v) cerrar_ventana();
    parar_servidor();
    vaciar_registros();
  }

  // Closes the window and waits for its pane's web processes to end with
  // its view (the window's close ends their sandboxes).
  void cerrar_ventana() {
    v->Destroy();
    v = nullptr;
    EXPECT_TRUE(esperar([] { return procesos_web().empty(); }, hasta_la_pagina))
        << "the pane's web processes outlived the window";
  }

  void parar_servidor() {
    if (servidor_ <= 0) return;
    kill(servidor_, SIGTERM);
    waitpid(servidor_, nullptr, 0);
    servidor_ = -1;
  }

  // The web processes below this one (a zombie has ended: no command line).
  static std::vector<int> procesos_web() {
    std::vector<int> web;
    for (const int pid : procesos_hijos())
      if (orden_de(pid).find("WebKitWebProcess") != std::string::npos) web.push_back(pid);
    return web;
  }

  // How many times the debug output has said `texto` since the test began.
  size_t veces_dicho(const std::string& texto) const {
    const std::string d = depuracion();
    size_t n = 0;
    for (size_t i = d.find(texto, desde_); i != std::string::npos; i = d.find(texto, i + 1)) ++n;
    return n;
  }

  int pedidos(const std::string& prefijo) const {
    int n = 0;
    for (const auto& l : lineas(dir_ / "pedidos")) n += l.rfind("GET " + prefijo, 0) == 0;
    return n;
  }
  std::vector<std::string> abiertos() const { return lineas(dir_ / "abiertos"); }

  // After a click on the logo: whether the opener was started with the
  // user's environment (a variable of the test's own) and without the
  // settings the program made for its own drawing.
  void abridor_con_entorno_del_usuario() {
    const fs::path registro = dir_ / "entorno";
    ASSERT_TRUE(esperar([&] { return fs::exists(registro); }));
    const std::vector<std::string> entorno_abridor = lineas(registro);
    auto tiene = [entorno = entorno_abridor](const std::string& nombre) {
      for (const auto& l : entorno)
        if (l.rfind(nombre + "=", 0) == 0) return true;
      return false;
    };
    EXPECT_TRUE(tiene("BOLMIRA_DEL_USUARIO"));
    EXPECT_FALSE(tiene("MESA_SHADER_CACHE_DISABLE"));
    EXPECT_FALSE(tiene("__EGL_VENDOR_LIBRARY_DIRS"));
    // The session bus the pane's web processes do not get is the user's.
    const std::string bus = "DBUS_SESSION_BUS_ADDRESS=" + bus_del_usuario;
    EXPECT_NE(std::find(entorno_abridor.begin(), entorno_abridor.end(), bus), entorno_abridor.end())
        << "the opener lost the session bus";
    EXPECT_FALSE(tiene("dBUS_SESSION_BUS_ADDRESS"));
  }

  // As the screen shows it: the web view draws into an X window of its own.
  wxColour color_en_pantalla(wxPoint p) const {
    const wxImage i = captura(wxRect(p, wxSize(1, 1)));
    if (!i.IsOk()) return {};
    return {i.GetRed(0, 0), i.GetGreen(0, 0), i.GetBlue(0, 0)};
  }

  // The window still answers: a Calculate shows its result.
  void calcular_responde() {
    elegir_con_flechas(control::div, 1);
    elegir_con_flechas(control::categoria, 1);
    escribir(control::maxpf, "100");
    pulsar_calcular();
    EXPECT_EQ(texto(control::resultadopag), "7");
  }

  // Files under HOME and the XDG folders, less what the test display itself
  // made there (its logs and the session's runtime folder).
  static std::vector<std::string> archivos_en_casa() {
    const fs::path casa = std::getenv("HOME");
    std::vector<std::string> hallados;
    for (auto it = fs::recursive_directory_iterator(casa); it != fs::recursive_directory_iterator();
         ++it) {
      const fs::path relativa = fs::relative(it->path(), casa);
      const std::string r = relativa.string();
      if (r == "run") {
        it.disable_recursion_pending();
        continue;
      }
      if (r == "xvfb.log" || r == "bus.log" || r == "Descargas" || r == ".config" ||
          r == ".config/user-dirs.dirs")
        continue;
      hallados.push_back(r);
    }
    return hallados;
  }

  // Whether the debug output has said `texto` since the test began.
  bool dicho(const std::string& texto) const {
    return depuracion().find(texto, desde_) != std::string::npos;
  }
  std::string dicho_en_la_prueba() const { return depuracion().substr(desde_); }

  // The pixels of the pane as the screen shows it that are not the empty
  // pane's white (-1: no capture).
  int puntos_no_blancos() const {
    const wxWindow* p = w(control::WebBrowser1);
    const wxImage i = captura(wxRect(p->GetScreenPosition(), p->GetSize()));
    if (!i.IsOk()) return -1;
    const unsigned char* d = i.GetData();
    int n = 0;
    for (int k = 0; k < i.GetWidth() * i.GetHeight(); ++k)
      n += d[3 * k] != 255 || d[3 * k + 1] != 255 || d[3 * k + 2] != 255;
    return n;
  }

  static inline const fs::path& dir_ = ajustes.dir;
  size_t desde_ = 0;  // the debug output's length as the test began
  std::optional<bool> vista_al_primer_dibujo_;
  pid_t servidor_ = -1;
  int puerto_ = 0;
  std::string host_;
};

TEST_F(Panel, LaPaginaSePideUnaVezPorArranque) {
  abrir("normal");
  ASSERT_TRUE(esperar([&] { return pedidos("/anuncios.html") == 1; }, hasta_la_pagina));
  elegir_con_raton(control::div, 1);
  elegir_con_raton(control::categoria, 0);
  pulsar_calcular();
  elegir_con_raton(control::Cidioma, 1);
  clic(control::Image2);
  clic(control::Image2);
  // The window has handled it all once the opener has the two clicks; a
  // request that must not come has no event of its own: it is watched for.
  ASSERT_TRUE(esperar([&] { return abiertos().size() == 2; }));
  EXPECT_FALSE(esperar([&] { return pedidos("/") > 1; }, 1500)) << "the page was asked for again";
  EXPECT_EQ(pedidos("/anuncios.html"), 1);
  EXPECT_EQ(pedidos("/"), 1) << "the pane asked for more than its page";
}

// A second window of the same process loads its own page, on the sandbox
// trial the first one took: one trial a run.
TEST_F(Panel, UnaPruebaDelSandboxPorProceso) {
  abrir("normal");
  ASSERT_TRUE(esperar([&] { return pedidos("/anuncios.html") == 1; }, hasta_la_pagina));
  cerrar_ventana();
  VentanaReal::SetUp();
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(esperar([&] { return pedidos("/anuncios.html") == 2; }, hasta_la_pagina))
      << "the second window's pane did not load its page";
  // Since the test program started: the trial runs as the pane is prepared.
  const std::string todo = depuracion(), dicha = "the web sandbox runs here";
  int veces = 0;
  for (size_t i = todo.find(dicha); i != std::string::npos; i = todo.find(dicha, i + 1)) ++veces;
  EXPECT_EQ(veces, 1) << "the sandbox was tried " << veces << " times";
}

// The view comes after the window's first paint, so that the first frame
// never waits for it: also in a window made once the module is loaded.
TEST_F(Panel, LaVistaLlegaTrasElPrimerDibujo) {
  abrir("normal");
  EXPECT_EQ(vista_al_primer_dibujo_, std::optional<bool>(false));
  ASSERT_TRUE(esperar([&] { return pedidos("/anuncios.html") == 1; }, hasta_la_pagina));
  cerrar_ventana();
  VentanaReal::SetUp();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(vista_al_primer_dibujo_, std::optional<bool>(false))
      << "the second window's view was there before the window drew";
  EXPECT_TRUE(esperar([&] { return pedidos("/anuncios.html") == 2; }, hasta_la_pagina));
}

// The name the window gives the pane before its view exists reaches the
// page: its root element is a document named after the pane.
TEST_F(Panel, LaPaginaLlevaElNombreDelPanel) {
  abrir("nombre");
  ASSERT_TRUE(esperar([&] { return pedidos("/nombre?") == 1; }, hasta_la_pagina))
      << "the page never reported its name";
  EXPECT_EQ(pedidos("/nombre?Anuncios&rol=document"), 1);
}

TEST_F(Panel, ElLogoAbreElEditorEnCadaClic) {
  abrir("normal");
  clic(control::Image2);
  ASSERT_TRUE(esperar([&] { return abiertos().size() == 1; }));
  clic(control::Image2, wxPoint(2, 2));
  clic(control::Image2, wxPoint(168, 72));  // the last pixel of the area
  ASSERT_TRUE(esperar([&] { return abiertos().size() == 3; }));
  // A double click is two clicks.
  sim.MouseMove(w(control::Image2)->ClientToScreen(wxPoint(80, 40)));
  asentar(30);
  sim.MouseDblClick();
  ASSERT_TRUE(esperar([&] { return abiertos().size() == 5; }));
  for (const auto& a : abiertos()) EXPECT_EQ(a, "http://www.example.com");

  clic(control::Image1);
  clic(control::Image2, wxPoint(175, 30));  // beside the logo
  clic(control::Image2, wxPoint(30, 80));   // below it
  clic(control::titulo);
  // A last click on the logo: the window says each start of the opener as
  // it makes it, in the clicks' order, so none of those four opened once
  // this one's is said as the sixth.
  const std::string abre = "opening http://www.example.com with the desktop's opener";
  clic(control::Image2);
  ASSERT_TRUE(esperar([&] { return veces_dicho(abre) >= 6; })) << dicho_en_la_prueba();
  EXPECT_EQ(veces_dicho(abre), 6u) << "a click beside the logo opened the site";
  EXPECT_TRUE(esperar([&] { return abiertos().size() == 6; }));
}

TEST_F(Panel, ElAbridorRecibeElEntornoDelUsuario) {
  abrir("normal");
  clic(control::Image2);
  abridor_con_entorno_del_usuario();
}

// The page is drawn in the pane (its pale yellow background) by a web process
// that has EGL, while the window's own process never loads an EGL driver.
TEST_F(Panel, LaPaginaSeDibujaSinEglEnLaVentana) {
  abrir("pintada");
  // The page tells the server once it has drawn its first frame, however
  // long a loaded machine takes to start the web process.
  ASSERT_TRUE(esperar([&] { return pedidos("/pintada") == 1; }, hasta_la_pagina))
      << "the page never drew a frame (requests: " << pedidos("/") << ")";
  const wxPoint fondo = w(control::WebBrowser1)->ClientToScreen(wxPoint(60, 400));
  EXPECT_TRUE(
      esperar([&] { return color_en_pantalla(fondo) == wxColour(0xff, 0xff, 0xdd); }, 15000))
      << "the page was drawn but is not on the screen; the pane shows "
      << color_en_pantalla(fondo).GetAsString();
  const std::string mapas = leido("/proc/self/maps");
  EXPECT_EQ(mapas.find("libEGL_mesa"), std::string::npos) << "an EGL driver was loaded";
}

// On a linked picture the context menu offers copying its addresses and
// nothing else: no opening, saving or downloading; the page stays.
TEST_F(Panel, ElMenuDelPanelSoloCopia) {
  abrir("menu");
  const wxPoint p = w(control::WebBrowser1)->ClientToScreen(wxPoint(100, 300));
  ASSERT_TRUE(
      esperar([&] { return color_en_pantalla(p) == wxColour(0xff, 0xff, 0xdd); }, hasta_la_pagina))
      << "the page was not drawn";
  sim.MouseMove(p);
  asentar();
  sim.MouseClick(wxMOUSE_BTN_RIGHT);
  std::vector<std::string> entradas;
  ASSERT_TRUE(esperar([&] { return !(entradas = sondas::entradas_de_menu()).empty(); }, 5000))
      << "no context menu";
  EXPECT_EQ(entradas, (std::vector<std::string>{"Copy Link Location", "Copy Image Address"}));
  tecla(WXK_ESCAPE);
  EXPECT_TRUE(esperar([&] { return sondas::entradas_de_menu().empty(); }));
  EXPECT_EQ(pedidos("/"), 1);
}

// A double click on the ad's link hands its address to the opener once, the
// debug output says the second half was dropped, and the ad stays.
TEST_F(Panel, UnDobleClicEnElAnuncioAbreUnaVez) {
  abrir("menu");
  const wxPoint p = w(control::WebBrowser1)->ClientToScreen(wxPoint(100, 300));
  ASSERT_TRUE(esperar([&] { return color_en_pantalla(p) == wxColour(0xff, 0xff, 0xdd); }, 15000))
      << "the page was not drawn";
  sim.MouseMove(p);
  asentar();
  sim.MouseDblClick();
  // Both halves decided: the first handed to the opener, the second dropped.
  ASSERT_TRUE(esperar([&] { return !abiertos().empty() && dicho("dropped: the same click's"); }))
      << dicho_en_la_prueba();
  EXPECT_EQ(abiertos(),
            std::vector<std::string>{"http://127.0.0.1:" + std::to_string(puerto_) + "/destino"});
  EXPECT_EQ(pedidos("/destino"), 0) << "the pane loaded the ad's page itself";
  EXPECT_EQ(color_en_pantalla(p), wxColour(0xff, 0xff, 0xdd)) << "the ad is gone";
}

// Run with BOLMIRA_SIN_ABRIDOR (web/CMakeLists.txt): where the desktop has no
// opener, each click on the logo says so in the debug output, and tries
// again, with no message window; the window goes on answering.
TEST_F(Panel, SinAbridorCadaClicLoDice) {
  if (!std::getenv("BOLMIRA_SIN_ABRIDOR")) GTEST_SKIP() << "runs with no opener to be found";
  abrir("normal");
  const std::string no_arranca =
      "the desktop's opener could not start for http://www.example.com: ";
  clic(control::Image2);
  ASSERT_TRUE(esperar([&] { return veces_dicho(no_arranca) == 1; })) << dicho_en_la_prueba();
  clic(control::Image2);
  ASSERT_TRUE(esperar([&] { return veces_dicho(no_arranca) == 2; })) << dicho_en_la_prueba();
  EXPECT_EQ(wxTopLevelWindows.size(), 1u) << "a message window appeared";
  calcular_responde();
}

TEST_F(Panel, LaVistaWebCorreEnElSandbox) {
  abrir("normal");
  ASSERT_TRUE(esperar([&] { return pedidos("/anuncios.html") == 1; }, hasta_la_pagina));
  // Every WebKitWebProcess below this program runs inside bubblewrap.
  int procesos_web = 0;
  for (const int pid : procesos_hijos()) {
    if (orden_de(pid).find("WebKitWebProcess") == std::string::npos ||
        orden_de(pid).find("bwrap") != std::string::npos)
      continue;
    bool en_bwrap = false;
    for (int p = padre_de(pid); p > 1 && p != getpid(); p = padre_de(p))
      en_bwrap = en_bwrap || orden_de(p).find("bwrap") != std::string::npos;
    ++procesos_web;
    EXPECT_TRUE(en_bwrap) << "web process " << pid << " runs outside the sandbox";
  }
  EXPECT_GE(procesos_web, 1);
}

// WebKit's 4.1 API is built on libsoup 3, and libsoup 2 in the same process
// aborts it (Debian 12 has both): neither the window's process nor any of
// WebKit's maps libsoup 2, while the web and network processes, which make
// the page's requests, map libsoup 3.
TEST_F(Panel, NingunProcesoCargaLibsoup2) {
  abrir("normal");
  ASSERT_TRUE(esperar([&] { return pedidos("/anuncios.html") == 1; }, hasta_la_pagina));
  std::vector<int> procesos = procesos_hijos();
  procesos.push_back(getpid());
  std::vector<std::string> con_libsoup3;
  for (const int pid : procesos) {
    const std::string mapas = leido("/proc/" + std::to_string(pid) + "/maps");
    const std::string nombre = fs::path(orden_de(pid)).filename();
    EXPECT_EQ(mapas.find("/libsoup-2.4.so"), std::string::npos)
        << nombre << " (" << pid << ") maps libsoup 2";
    if (mapas.find("/libsoup-3.0.so") != std::string::npos) con_libsoup3.push_back(nombre);
  }
  for (const char* proceso : {"WebKitWebProcess", "WebKitNetworkProcess"})
    EXPECT_TRUE(std::find(con_libsoup3.begin(), con_libsoup3.end(), proceso) != con_libsoup3.end())
        << proceso << " maps no libsoup 3";
}

TEST_F(Panel, PermisosYVentanasNuevasRechazados) {
  abrir("permisos");
  ASSERT_TRUE(esperar(
      [&] {
        return pedidos("/resultado?ventana") == 1 && pedidos("/resultado?geo") == 1 &&
               pedidos("/resultado?notif") == 1 && pedidos("/resultado?cam") == 1;
      },
      hasta_la_pagina));
  EXPECT_EQ(pedidos("/resultado?geo=ok"), 0);
  EXPECT_EQ(pedidos("/resultado?notif=granted"), 0);
  EXPECT_EQ(pedidos("/resultado?cam=ok"), 0);
  EXPECT_EQ(pedidos("/anuncios.html?nueva"), 0) << "a new window loaded a page";
  EXPECT_TRUE(dicho("dropped: a window the page asked for without a click"))
      << dicho_en_la_prueba();
  EXPECT_EQ(wxTopLevelWindows.size(), 1u);
  calcular_responde();
  cerrar_ventana();
  EXPECT_EQ(archivos_en_casa(), std::vector<std::string>{}) << "web data left on disk";
}

// Every fault of the ad server, each a row: once the pane has met it (a
// debug line says so, or the server's answer is drawn, or a server that
// never answers has the request), the window answers, and nothing is
// downloaded or left under HOME.
struct fallo_del_servidor {
  const char* modo;
  enum { linea, dibujo, pedido } senal;
  const char* dice;  // the debug line of `linea`
};
const fallo_del_servidor fallos_del_servidor[] = {
    {"rechazado", fallo_del_servidor::linea, "the pane's page cannot be loaded"},
    {"mudo", fallo_del_servidor::pedido, nullptr},
    {"404", fallo_del_servidor::dibujo, nullptr},
    {"grande", fallo_del_servidor::dibujo, nullptr},
    {"bucle", fallo_del_servidor::linea, "the pane's page cannot be loaded"},
    {"adjunto", fallo_del_servidor::linea, "not shown: sent as an attachment"},
};

class FallosDelServidor : public Panel, public ::testing::WithParamInterface<fallo_del_servidor> {};

TEST_P(FallosDelServidor, LaVentanaSigue) {
  const fallo_del_servidor& f = GetParam();
  abrir(f.modo);
  EXPECT_TRUE(esperar(
      [&] {
        switch (f.senal) {
          case fallo_del_servidor::linea:
            return dicho(f.dice);
          case fallo_del_servidor::dibujo:
            return puntos_no_blancos() > 0;
          case fallo_del_servidor::pedido:
            return pedidos("/anuncios.html") >= 1;
        }
        return false;
      },
      hasta_la_pagina))
      << "the pane never met the fault: " << dicho_en_la_prueba();
  calcular_responde();
  EXPECT_TRUE(v->IsShown());
  cerrar_ventana();
  EXPECT_TRUE(fs::is_empty(std::string(std::getenv("HOME")) + "/Descargas")) << "a download landed";
  EXPECT_EQ(archivos_en_casa(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Servidor, FallosDelServidor, ::testing::ValuesIn(fallos_del_servidor),
                         [](const auto& i) { return std::string("modo_") + i.param.modo; });

// A page that cannot be loaded at all leaves the pane as the empty pane
// looks (no error page of the engine's), and the debug output says why.
TEST_F(Panel, UnaPaginaQueNoCargaDejaElPanelVacio) {
  for (const char* modo : {"rechazado", "sin_nombre"}) {
    SCOPED_TRACE(modo);
    abrir(modo);
    ASSERT_TRUE(
        esperar([&] { return dicho("cannot be loaded") || puntos_no_blancos() > 0; }, 15000))
        << "neither a debug line nor anything drawn";
    // An error page of the engine's would come after the failure; nothing
    // says it will not: it is watched for.
    EXPECT_FALSE(esperar([&] { return puntos_no_blancos() != 0; }, 500))
        << "the pane shows more than the empty pane";
    EXPECT_TRUE(dicho("the pane's page cannot be loaded")) << dicho_en_la_prueba();
    calcular_responde();
    cerrar_ventana();
    parar_servidor();
  }
}

// What the ad server answers, with any status, is shown as it comes.
TEST_F(Panel, UnaRespuestaDeErrorSeMuestra) {
  abrir("404");
  EXPECT_TRUE(esperar([&] { return puntos_no_blancos() > 0; }, 15000))
      << "the server's 404 page was not shown";
  EXPECT_FALSE(dicho("cannot be loaded"));
}

}  // namespace
}  // namespace bolmira::prueba

namespace bolmira::prueba {
namespace {

// Run by tools/sin_bwrap.sh: where the sandbox cannot start, the pane stays
// empty and the rest of the window works.
TEST_F(Panel, SinSandboxElPanelQuedaVacio) {
  if (!std::getenv("BOLMIRA_SIN_SANDBOX")) GTEST_SKIP() << "runs under tools/sin_bwrap.sh";
  abrir("normal");
  // The trial's verdict: from then on no view is made, and no page asked for.
  ASSERT_TRUE(
      esperar([&] { return depuracion().find("the pane stays empty") != std::string::npos; },
              hasta_la_pagina))
      << dicho_en_la_prueba();
  EXPECT_EQ(pedidos("/"), 0) << "a page was loaded without its sandbox";
  calcular_responde();
  clic(control::Image2);
  EXPECT_TRUE(esperar([&] { return abiertos().size() == 1; }));
  abridor_con_entorno_del_usuario();
}

}  // namespace
}  // namespace bolmira::prueba
