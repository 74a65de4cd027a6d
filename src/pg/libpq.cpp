// Loading the PostgreSQL client library at the first connection (libpq.h).
#include "pg/libpq.h"

#include "platform/library.h"

namespace xrt::pg {

bool LoadLibpq(std::string& message) {
  static bool loaded = false;
  if (loaded) return true;
#if defined(XRT_LIBPQ_FILE)
  // The library the driver was built against, by its full path: never a
  // file found through a search path.
  const uint32_t lib = platform::LibraryOpen(XRT_LIBPQ_FILE);
  if (!lib) {
    message = "the PostgreSQL client library cannot be loaded: " + platform::LibraryError();
    return false;
  }
  Libpq table;
#define XRT_LIBPQ_BIND(name)                                                                  \
  table.name = reinterpret_cast<decltype(table.name)>(platform::LibrarySymbol(lib, #name)); \
  if (!table.name) {                                                                          \
    message = "the PostgreSQL client library lacks " #name;                                   \
    return false;                                                                             \
  }
  XRT_LIBPQ_FUNCTIONS(XRT_LIBPQ_BIND)
#undef XRT_LIBPQ_BIND
  libpq = table;
#else
#define XRT_LIBPQ_LINKED(name) libpq.name = &::name;
  XRT_LIBPQ_FUNCTIONS(XRT_LIBPQ_LINKED)
#undef XRT_LIBPQ_LINKED
#endif
  loaded = true;
  return true;
}

}  // namespace xrt::pg
