// For the start-up tests only: a library whose constructor never returns,
// as a broken library update could bring into the web module's load. It
// holds the dynamic loader's lock for the rest of the process's life. With
// COLGADO_RASTROS set to a folder, it first leaves behind in the process what
// such a library may, for a start again not to hand on: a descriptor without
// close-on-exec (on FOLDER/descriptor), a child (its PID in FOLDER/hijo)
// and SIGWINCH ignored.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

void dejar_rastros(const std::string& carpeta) {
  static_cast<void>(open((carpeta + "/descriptor").c_str(), O_RDONLY | O_CREAT, 0600));
  pid_t hijo = 0;
  char programa[] = "sleep", tiempo[] = "600";
  char* argv[] = {programa, tiempo, nullptr};
  if (posix_spawnp(&hijo, programa, nullptr, nullptr, argv, environ) == 0) {
    if (FILE* f = std::fopen((carpeta + "/hijo").c_str(), "we")) {
      std::fprintf(f, "%d\n", int(hijo));
      std::fclose(f);
    }
  }
  std::signal(SIGWINCH, SIG_IGN);
}

__attribute__((constructor)) void no_volver() {
  if (const char* carpeta = std::getenv("COLGADO_RASTROS")) dejar_rastros(carpeta);
  for (;;) pause();
}

}  // namespace
