// Tables on a database server ("pg:NAME", through the PGSQL driver and the
// PG* environment variables or --connect): copying a table with its memos
// and orders between the files and the server, and checking a server
// table.
#include <cstdio>

#include "core/stack.h"
#include "pg/pg.h"
#include "rdd/rdd.h"
#include "xtab.h"

namespace xrt::xtab {

// Copies a table between files and a database server in either direction, and checks tables on the
// server. Copy opens the source, gathers its order definitions, copies the records in record
// order, then reopens the destination to build the orders again and checks it if it is on the
// server. The steps are expressions evaluated one after another against the current work area, so
// each relies on the area the step before left open.
const char* const kCopyHelp =
    "usage: xtab copy SOURCE DESTINATION [INDEX ...] [--driver NAME]\n"
    "\n"
    "Copies a table with its memos, deletion marks and orders. A name\n"
    "\"pg:NAME\" is a table on the server of the PG* environment variables\n"
    "(PGHOST, PGUSER, PGDATABASE, ...), through the PGSQL driver; others are\n"
    "table files. The source's orders are its production compound file or the\n"
    "NTX and compound files named after it; they are made again at the\n"
    "destination (on the server as orders, in files as tags of a production\n"
    "compound file, or NTX files with --driver DBFNTX). Record numbers are\n"
    "kept. An existing destination is replaced. The copy is verified.\n"
    "Exit codes: 0 copied, 1 failed.\n";

// Matches at the very start and in lower case only; any other name is treated as a file.
bool IsServerName(const std::string& name) { return name.rfind("pg:", 0) == 0; }

// Takes names with or without the prefix: "pg:orders.dbf" and "orders" both give orders.
std::string ServerTableName(const std::string& name) {
  std::string s = IsServerName(name) ? name.substr(3) : name;
  if (s.size() > 4 && s.compare(s.size() - 4, 4, ".dbf") == 0) s.resize(s.size() - 4);
  return s;
}

namespace {

bool Step(const std::string& text, const char* what) {
  if (Evaluate(text)) return true;
  std::fprintf(stderr, "xtab copy: %s: %s\n", what, LastError().c_str());
  return false;
}

// Answers "" both when the evaluation fails and when the result is not text. Copy uses that to
// find the end of the order list.
std::string TextOf(const std::string& expression) {
  Item v{};
  if (!Evaluate(expression, &v) || !(v.type & TY_STRING)) return "";
  return std::string(StringBytes(v), v.StringLength());
}

// Holds what is needed to make an order again, since the source is closed by the time the orders
// are created.
struct OrderCopy {
  std::string name, key;
  bool unique;
};

// Answers 2 when the check could not be carried out, 1 when it found problems and 0 otherwise.
// quiet leaves out the success line only; problems are always printed.
int CheckServer(WorkArea* area, const std::string& name, bool quiet) {
  std::vector<std::string> problems;
  uint64_t records = 0;
  const bool read = pg::VerifyTable(area, problems, records);
  for (const std::string& p : problems) std::printf("%s: %s\n", name.c_str(), p.c_str());
  if (!quiet && read && problems.empty())
    std::printf("%s: %llu records, keys and catalog consistent\n", name.c_str(),
                static_cast<unsigned long long>(records));
  return !read ? 2 : problems.empty() ? 0 : 1;
}

}  // namespace

// Opens the table shared and read-only. A failure to open answers 2, the same as a check that
// could not be carried out.
int VerifyServer(const Args& a, const std::string& word) {
  const std::string name = ServerTableName(word);
  if (!Evaluate("DBUSEAREA(.T., 'PGSQL', " + Literal(name) + ", , .T., .T.)")) {
    std::fprintf(stderr, "xtab verify: %s cannot be opened: %s\n", word.c_str(), LastError().c_str());
    return 2;
  }
  const int code = CheckServer(CurrentArea(), word, a.quiet);
  (void)Evaluate("DBCLOSEAREA()");
  return code;
}

int Copy(const Args& a) {
  if (a.words.size() < 2) {
    std::fprintf(stderr, "xtab copy: name a source and a destination\n%s", kCopyHelp);
    return 1;
  }
  const std::string& from = a.words[0];
  const std::string& to = a.words[1];
  const bool fromServer = IsServerName(from), toServer = IsServerName(to);
  Args source = a;
  // --driver applies to the destination, so it is cleared before DriverFor picks the source's
  // driver.
  source.driver.clear();
  const std::string sourceDriver = fromServer ? "PGSQL" : DriverFor(source, from);
  const std::string sourceName = fromServer ? ServerTableName(from) : from;
  if (!Step("DBUSEAREA(.T., " + Literal(sourceDriver) + ", " + Literal(sourceName) + ", 'XSOURCE', .T., .T.)",
            from.c_str()))
    return 1;
  // Index files named on the command line join the source's order list, so the loop below finds
  // them by number like the rest.
  for (size_t i = 2; i < a.words.size(); ++i)
    if (!Step("ORDLISTADD(" + Literal(a.words[i]) + ")", a.words[i].c_str())) return 1;
  std::vector<OrderCopy> orders;
  // Orders are numbered from 1, and the first number without a name ends the list.
  for (int n = 1;; ++n) {
    const std::string number = std::to_string(n);
    const std::string name = TextOf("ORDNAME(" + number + ")");
    if (name.empty()) break;
    // Refused before anything is written, so an existing destination is still untouched at this
    // point.
    if (!TextOf("ORDFOR(" + number + ")").empty()) {
      std::fprintf(stderr, "xtab copy: order %s has a FOR condition, which is not copied\n", name.c_str());
      return 1;
    }
    Item unique{};
    (void)Evaluate("ORDISUNIQUE(" + number + ")", &unique);
    orders.push_back({name, TextOf("ORDKEY(" + number + ")"), unique.type == TY_LOGICAL && unique.v.i != 0});
  }
  // A server destination settles the driver; next comes --driver. Without either, a table with
  // orders gets DBFCDX, which keeps them as tags in one file, and a table without orders gets
  // DBFNTX.
  const std::string driver = toServer ? "PGSQL" : !a.driver.empty() ? a.driver : orders.empty() ? "DBFNTX" : "DBFCDX";
  const std::string target = toServer ? ServerTableName(to) : to;
  // Record order, so that the copy keeps the record numbers.
  if (!Step("ORDSETFOCUS(0)", from.c_str())) return 1;
  if (!Step("__DBCOPY(" + Literal(target) + ", NIL, NIL, NIL, NIL, NIL, NIL, " + Literal(driver) + ")", to.c_str()))
    return 1;
  // Read while the source is still the current area; it is the count shown in the summary.
  uint32_t count = 0;
  (void)CurrentArea()->methods->RecCount(CurrentArea(), &count);
  (void)Evaluate("DBCLOSEAREA()");
  // Reopened for exclusive use and writing, as the orders are about to be created.
  if (!Step("DBUSEAREA(.T., " + Literal(driver) + ", " + Literal(target) + ", 'XTARGET', .F., .F.)", to.c_str()))
    return 1;
  for (const OrderCopy& o : orders) {
    // With DBFCDX no file is named, so the order becomes a tag of the production compound file.
    // Other drivers get the order's own name, which for DBFNTX makes one file for each order.
    const std::string bag = driver == "DBFCDX" ? "NIL" : Literal(o.name);
    if (!Step("ORDCREATE(" + bag + ", " + Literal(o.name) + ", " + Literal(o.key) + ", NIL, " +
                  (o.unique ? ".T." : ".F.") + ")",
              o.name.c_str()))
      return 1;
  }
  if (!a.quiet)
    std::printf("%s -> %s: %u records, %zu orders\n", from.c_str(), to.c_str(), count, orders.size());
  int code = 0;
  // Passes quiet as true because the summary has already been printed; problems still show, and
  // the result becomes the exit code.
  if (toServer) code = CheckServer(CurrentArea(), to, true);
  (void)Evaluate("DBCLOSEAREA()");
  return code;
}

}  // namespace xrt::xtab
