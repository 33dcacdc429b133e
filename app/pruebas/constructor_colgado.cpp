// For the start-up tests only: a library whose constructor never returns,
// as a broken library update could bring into the web module's load. It
// holds the dynamic loader's lock for the rest of the process's life.
#include <unistd.h>

namespace {
__attribute__((constructor)) void no_volver() {
  for (;;) pause();
}
}  // namespace
