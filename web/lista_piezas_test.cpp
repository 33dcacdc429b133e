// The web module's library list as the load reads it: trusted only when it
// is this module's, read at once whatever is in its place.
#include "web/lista_piezas.h"

#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace bolmira::web {
namespace {

namespace fs = std::filesystem;

// The build ID of the running program as the loader mapped it: read from
// memory, not from the file.
std::string id_en_memoria() {
  std::string id;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* dato) {
        if (info->dlpi_name && *info->dlpi_name) return 0;  // the program is the first, unnamed
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& s = info->dlpi_phdr[i];
          if (s.p_type != PT_NOTE) continue;
          const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + s.p_vaddr);
          const unsigned char* fin = p + s.p_memsz;
          const size_t a = s.p_align == 8 ? 8 : 4;
          while (p + sizeof(ElfW(Nhdr)) <= fin) {
            const auto* n = reinterpret_cast<const ElfW(Nhdr)*>(p);
            const unsigned char* nombre = p + sizeof *n;
            const unsigned char* datos = nombre + (n->n_namesz + a - 1) / a * a;
            if (n->n_type == NT_GNU_BUILD_ID && std::memcmp(nombre, "GNU", 4) == 0) {
              auto* r = static_cast<std::string*>(dato);
              for (unsigned j = 0; j < n->n_descsz; ++j) {
                char c[3];
                std::snprintf(c, sizeof c, "%02x", datos[j]);
                *r += c;
              }
              return 1;
            }
            p = datos + (n->n_descsz + a - 1) / a * a;
          }
        }
        return 1;
      },
      &id);
  return id;
}

class ListaPiezas : public ::testing::Test {
 protected:
  void SetUp() override {
    char plantilla[] = "/tmp/lista-piezas-XXXXXX";
    ASSERT_NE(mkdtemp(plantilla), nullptr);
    carpeta_ = plantilla;
    // An ELF module with a build ID: this test program itself.
    modulo_ = carpeta_ / "bolmira-web.so";
    fs::copy_file("/proc/self/exe", modulo_);
    id_ = id_de_construccion(modulo_);
  }
  void TearDown() override { fs::remove_all(carpeta_); }

  fs::path lista() const { return carpeta_ / "bolmira-web.piezas"; }
  void escribir(const fs::path& ruta, const std::string& texto) const {
    std::ofstream(ruta) << texto;
  }

  fs::path carpeta_, modulo_;
  std::string id_;
};

TEST_F(ListaPiezas, ElIdDeConstruccionEsElDelPrograma) {
  EXPECT_EQ(id_.size(), 40u);
  EXPECT_EQ(id_, id_en_memoria());
  escribir(carpeta_ / "texto", "not a library\n");
  EXPECT_EQ(id_de_construccion(carpeta_ / "texto"), "");
  EXPECT_EQ(id_de_construccion(carpeta_ / "no-esta"), "");
  EXPECT_EQ(id_de_construccion(carpeta_), "");
}

TEST_F(ListaPiezas, LaDelModuloSeLeeEntera) {
  escribir(lista(), "modulo " + id_ +
                        "\nlocal /lib/libuno.so.1\n\npropio /lib/libflite_voz.so.1\n"
                        "local /carpeta con espacios/libdos.so\n");
  const lista_piezas l = leer_lista_piezas(modulo_);
  ASSERT_TRUE(l.fiable()) << l.error;
  EXPECT_EQ(l.ruta, lista());
  ASSERT_EQ(l.piezas.size(), 3u);
  EXPECT_EQ(l.piezas[0].ruta, "/lib/libuno.so.1");
  EXPECT_FALSE(l.piezas[0].propia);
  EXPECT_EQ(l.piezas[1].ruta, "/lib/libflite_voz.so.1");
  EXPECT_TRUE(l.piezas[1].propia);
  EXPECT_EQ(l.piezas[2].ruta, "/carpeta con espacios/libdos.so");
}

// Each a list the load must not trust, and what it says of it. A FIFO or a
// folder in its place is told at once: reading would block, or fail.
TEST_F(ListaPiezas, LasQueNoSonDeEsteModuloNoSeCreen) {
  struct caso {
    const char* nombre;
    std::string texto;  // the list's text; "(fifo)", "(carpeta)" or "(ninguna)" for those
    std::string dice;
  };
  const caso casos[] = {
      {"ninguna", "(ninguna)", "No such file or directory"},
      {"fifo", "(fifo)", "not a regular file"},
      {"carpeta", "(carpeta)", "not a regular file"},
      {"vacia", "", "no module's build ID on its first line"},
      {"sin cabecera", "local /lib/libuno.so.1\n", "no module's build ID on its first line"},
      {"de otro modulo", "modulo 00ff\nlocal /lib/libuno.so.1\n",
       "another module's: build ID 00ff, the module's " + id_},
      {"linea ajena", "modulo " + id_ + "\nlocal /lib/libuno.so.1\nbinario\n",
       "line 3 is not a library's"},
      {"ruta relativa", "modulo " + id_ + "\nlocal lib/libuno.so.1\n", "line 2 is not a library's"},
      {"clase sin ruta", "modulo " + id_ + "\npropio\n", "line 2 is not a library's"},
      {"demasiado larga", "modulo " + id_ + "\n" + std::string(2 << 20, 'x'),
       "too large to be the list"},
  };
  for (const caso& c : casos) {
    fs::remove_all(lista());
    if (c.texto == "(fifo)")
      ASSERT_EQ(mkfifo(lista().c_str(), 0600), 0);
    else if (c.texto == "(carpeta)")
      fs::create_directory(lista());
    else if (c.texto != "(ninguna)")
      escribir(lista(), c.texto);
    const lista_piezas l = leer_lista_piezas(modulo_);
    EXPECT_FALSE(l.fiable()) << c.nombre;
    EXPECT_EQ(l.error, c.dice) << c.nombre;
    EXPECT_TRUE(l.piezas.empty()) << c.nombre;
  }
}

// A module that is no ELF file, or none at all, has no list to trust.
TEST_F(ListaPiezas, SinModuloNingunaListaSeCree) {
  escribir(lista(), "modulo " + id_ + "\nlocal /lib/libuno.so.1\n");
  escribir(modulo_, "not a library\n");
  EXPECT_EQ(leer_lista_piezas(modulo_).error,
            "another module's: build ID " + id_ + ", the module's none");
  fs::remove(modulo_);
  EXPECT_FALSE(leer_lista_piezas(modulo_).fiable());
}

}  // namespace
}  // namespace bolmira::web
