// xtab browse: the table on the screen, read-only, as BROWSE shows it.
#include <cstdio>

#include "xtab.h"

namespace xrt::xtab {

// Shows one table by handing the runtime three expressions as text: open the area, browse it,
// close it.
const char* const kBrowseHelp =
    "usage: xtab browse TABLE\n"
    "\n"
    "Shows the table's records on the screen, every field a column: the arrows,\n"
    "PgUp/PgDn and Ctrl-PgUp/Ctrl-PgDn move, Ctrl-Left/Ctrl-Right pan, Esc ends.\n"
    "The table is opened shared and read-only; nothing is changed. Records\n"
    "other programs add or change show within a second.\n";

// Answers 2 for wrong usage or a table that does not open, 1 when browsing fails, 0 otherwise.
int Browse(const Args& a) {
  if (a.words.size() != 1) {
    std::fputs(kBrowseHelp, stderr);
    return 2;
  }
  const std::string& table = a.words[0];
  // Literal turns the driver and path into expression text; the last two .T. ask for shared and
  // read-only.
  const std::string open = "DBUSEAREA(.T., " + Literal(DriverFor(a, table)) + ", " + Literal(table) +
                           ", \"XTAB_T\", .T., .T.)";
  if (!Evaluate(open)) {
    std::fprintf(stderr, "xtab browse: %s cannot be opened: %s\n", table.c_str(), LastError().c_str());
    return 2;
  }
  const bool shown = Evaluate("__BROWSEAREA(, , , , .F.)");
  (void)Evaluate("DBCLOSEAREA()");
  if (!shown) {
    std::fprintf(stderr, "xtab browse: %s\n", LastError().c_str());
    return 1;
  }
  return 0;
}

}  // namespace xrt::xtab
