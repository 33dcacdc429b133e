// The web module's library list (lista_piezas.h): its reading and the build
// ID it is checked by.
#include "web/lista_piezas.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace bolmira::web {

namespace {

// The build writes a few hundred lines; anything much larger is no list.
constexpr off_t tamano_maximo = 1 << 20;

// A file opened for reading that never blocks: a FIFO or a device in the
// list's or the module's place would otherwise hold the load for good.
class archivo {
 public:
  explicit archivo(const std::string& ruta)
      : fd_(open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)),
        error_(fd_ < 0 ? errno : 0) {}
  ~archivo() {
    if (fd_ >= 0) close(fd_);
  }
  archivo(const archivo&) = delete;
  archivo& operator=(const archivo&) = delete;

  // Empty if it is open and a regular file; why not otherwise.
  std::string comprobar(struct stat& st) const {
    if (fd_ < 0) return std::strerror(error_);
    if (fstat(fd_, &st) != 0) return std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return {};
  }
  bool leer(void* destino, size_t n, off_t desde) const {
    return pread(fd_, destino, n, desde) == ssize_t(n);
  }

 private:
  int fd_;
  int error_;  // open's
};

std::string en_hexadecimal(const unsigned char* datos, size_t n) {
  static const char cifras[] = "0123456789abcdef";
  std::string r;
  for (size_t i = 0; i < n; ++i) {
    r += cifras[datos[i] >> 4];
    r += cifras[datos[i] & 0xf];
  }
  return r;
}

// The build ID among the notes of one PT_NOTE segment (in a string: a
// std::vector<unsigned char> of the program's would be exported, a library
// it links using one too).
std::string id_en_notas(const std::string& notas, size_t alineacion) {
  const auto alinear = [alineacion](size_t n) {
    return (n + alineacion - 1) / alineacion * alineacion;
  };
  size_t i = 0;
  while (i + sizeof(ElfW(Nhdr)) <= notas.size()) {
    ElfW(Nhdr) nota;
    std::memcpy(&nota, notas.data() + i, sizeof nota);
    const size_t nombre = i + sizeof nota;
    const size_t datos = nombre + alinear(nota.n_namesz);
    if (nota.n_namesz > notas.size() || nota.n_descsz > notas.size() ||
        datos + nota.n_descsz > notas.size())
      break;
    if (nota.n_type == NT_GNU_BUILD_ID && nota.n_namesz == 4 &&
        std::memcmp(notas.data() + nombre, "GNU", 4) == 0 && nota.n_descsz > 0)
      return en_hexadecimal(reinterpret_cast<const unsigned char*>(notas.data()) + datos,
                            nota.n_descsz);
    i = datos + alinear(nota.n_descsz);
  }
  return {};
}

}  // namespace

std::string id_de_construccion(const std::string& ruta) {
  const archivo f(ruta);
  struct stat st;
  if (!f.comprobar(st).empty()) return {};
  ElfW(Ehdr) cabecera;
  if (!f.leer(&cabecera, sizeof cabecera, 0) ||
      std::memcmp(cabecera.e_ident, ELFMAG, SELFMAG) != 0 ||
      cabecera.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
      cabecera.e_phentsize != sizeof(ElfW(Phdr)))
    return {};
  for (unsigned n = 0; n < cabecera.e_phnum; ++n) {
    ElfW(Phdr) segmento;
    if (!f.leer(&segmento, sizeof segmento, off_t(cabecera.e_phoff + n * sizeof segmento)))
      return {};
    if (segmento.p_type != PT_NOTE || segmento.p_filesz > 1 << 16) continue;
    std::string notas(segmento.p_filesz, '\0');
    if (!f.leer(notas.data(), notas.size(), off_t(segmento.p_offset))) continue;
    const std::string id = id_en_notas(notas, segmento.p_align == 8 ? 8 : 4);
    if (!id.empty()) return id;
  }
  return {};
}

// The list reads "modulo BUILD-ID", then one library a line: "local PATH"
// or "propio PATH" (bound to itself first), the path the rest of the line.
lista_piezas leer_lista_piezas(const std::string& modulo) {
  lista_piezas lista;
  lista.ruta = modulo.substr(0, modulo.rfind('.')) + ".piezas";
  const archivo f(lista.ruta);
  struct stat st;
  if (std::string por_que = f.comprobar(st); !por_que.empty()) {
    lista.error = por_que;
    return lista;
  }
  if (st.st_size > tamano_maximo) {
    lista.error = "too large to be the list";
    return lista;
  }
  std::string texto(size_t(st.st_size), '\0');
  if (!f.leer(texto.data(), texto.size(), 0)) {
    lista.error = "cannot be read whole";
    return lista;
  }
  std::istringstream lineas(texto);
  std::string linea, clase, id;
  if (!std::getline(lineas, linea) || !(std::istringstream(linea) >> clase >> id) ||
      clase != "modulo") {
    lista.error = "no module's build ID on its first line";
    return lista;
  }
  const std::string propio = id_de_construccion(modulo);
  if (id != propio) {
    lista.error = "another module's: build ID " + id + ", the module's " +
                  (propio.empty() ? std::string("none") : propio);
    return lista;
  }
  for (int n = 2; std::getline(lineas, linea); ++n) {
    if (linea.empty()) continue;
    const size_t espacio = linea.find(' ');
    clase = linea.substr(0, espacio);
    const std::string camino = espacio == std::string::npos ? "" : linea.substr(espacio + 1);
    if ((clase != "local" && clase != "propio") || camino.empty() || camino[0] != '/') {
      lista.error = "line " + std::to_string(n) + " is not a library's";
      lista.piezas.clear();
      return lista;
    }
    lista.piezas.push_back({camino, clase == "propio"});
  }
  return lista;
}

}  // namespace bolmira::web
