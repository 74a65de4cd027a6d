// A shared object that, when loaded, leaves the file "loaded.marker" in the
// current folder: the proof that something loaded it.
#include <cstdio>

__attribute__((constructor)) static void LeaveMarker() {
  if (FILE* f = std::fopen("loaded.marker", "w")) std::fclose(f);
}
