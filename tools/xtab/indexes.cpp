// The indexes of a table: listing them (info), checking them against the
// table with the drivers' own verifiers (verify), rebuilding them (reindex).
#include <dirent.h>

#include <cstdio>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

#include "cdx/cdx.h"
#include "core/functions.h"
#include "core/stack.h"
#include "core/symbols.h"
#include "dbf/dbf.h"
#include "ntx/ntx.h"
#include "platform/codepage.h"
#include "rtl/extend.h"
#include "xtab.h"

namespace xrt::xtab {


namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Extension(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(name.substr(dot));
}

std::string StripExtension(const std::string& name) {
  const std::string e = Extension(name);
  return name.substr(0, name.size() - e.size());
}

bool Exists(const std::string& path) {
  std::ifstream f(path);
  return f.good();
}

// The production compound file: the table's header says it has one.
std::string ProductionFile(const std::string& table) {
  std::ifstream f(table, std::ios::binary);
  char header[32] = {};
  if (!f.read(header, sizeof header) || header[28] != 1) return "";
  for (const char* e : {".cdx", ".CDX"}) {
    const std::string name = StripExtension(table) + e;
    if (Exists(name)) return name;
  }
  return StripExtension(table) + ".cdx";
}

// The verifier's report, handed from the native function that runs it
// inside an expression (so that an error raised while reading unwinds as
// any other).
std::string verifyText;
bool verifyNtx = false;

const std::vector<std::string>* verifyFiles = nullptr;  // the NTX files, one order each

uint16_t XtabVerifyOrders() {
  WorkArea* a = CurrentArea();
  verifyText.clear();
  if (!a) return 0;
  if (verifyNtx) {
    for (unsigned n = 1; n <= Dbf(a)->orderCount; ++n) {
      const std::string why = NtxVerify(a, n, true);
      if (why.empty()) continue;
      // Each line of the report is one problem; the file it was met in first.
      const std::string file = verifyFiles && n <= verifyFiles->size() ? (*verifyFiles)[n - 1] : "order " + std::to_string(n);
      size_t at = 0;
      while (at <= why.size()) {
        const size_t end = std::min(why.find('\n', at), why.size());
        verifyText += file + ": " + why.substr(at, end - at) + "\n";
        at = end + 1;
      }
    }
  } else {
    std::string why;
    if (!CdxVerify(a, &why)) verifyText = why.empty() ? "the compound file does not verify\n" : why + "\n";
  }
  return 0;
}

void RegisterNatives() {
  static bool done = false;
  if (done) return;
  done = true;
  FindOrCreateSymbol("__XTABVERIFYORDERS")->function = AddNativeFunction(XtabVerifyOrders);
}

std::string Text(const std::string& expression) {
  Item v{};
  if (!Evaluate(expression, &v) || !v.IsString()) return "";
  std::string s(StringBytes(v), v.StringLength());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return platform::ProgramToUtf8(s);
}

bool Logical(const std::string& expression) {
  Item v{};
  return Evaluate(expression, &v) && v.type == TY_LOGICAL && v.v.i;
}

// The orders open in the current area (a compound file holds many).
unsigned OrderCount() {
  unsigned n = 0;
  while (!Text("ORDNAME(" + std::to_string(n + 1) + ")").empty()) ++n;
  return n;
}

// Opens the named index files in the current area; false (reported in
// `problems`, with *unreadable set for a file that cannot be read at all)
// when one fails. A file whose header reads but whose first pages are
// damaged stays in the list (its add fails when the order is positioned):
// no order is left controlling, so that adding the next files does not
// meet the damage again and the verifier can still walk every order.
// *listed (when given) receives the files in the order of the list, and
// *kept those of them whose add failed.
bool AddIndexes(const Target& t, std::vector<std::string>& problems, bool* unreadable,
                std::vector<std::string>* listed = nullptr, std::vector<std::string>* kept = nullptr) {
  bool ok = true;
  for (const std::string& index : t.indexes) {
    const unsigned before = OrderCount();
    if (Evaluate("ORDLISTADD(" + Literal(index) + ")")) {
      if (listed) listed->push_back(index);
      continue;
    }
    problems.push_back(index + ": cannot be opened: " + LastError());
    if (LastOsCode() == 2 || LastOsCode() == 5) *unreadable = true;
    ok = false;
    if (OrderCount() > before) {
      (void)Evaluate("ORDSETFOCUS(0)");
      if (listed) listed->push_back(index);
      if (kept) kept->push_back(index);
    }
  }
  return ok;
}

}  // namespace

std::vector<Target> Targets(const Args& a) {
  std::vector<Target> out;
  for (const std::string& w : a.words) {
    const std::string e = Extension(w);
    if ((e == ".ntx" || e == ".cdx") && !out.empty()) out.back().indexes.push_back(w);
    else out.push_back({w, {}});
  }
  return out;
}

bool IsIndexName(const std::string& name) {
  const std::string e = Extension(name);
  return e == ".ntx" || e == ".cdx";
}

std::string DriverForTarget(const Args& a, const Target& t) {
  if (!a.driver.empty()) return a.driver;
  bool ntx = false, cdx = !ProductionFile(t.table).empty();
  for (const std::string& i : t.indexes) (Extension(i) == ".ntx" ? ntx : cdx) = true;
  if (cdx && !ntx) return "DBFCDX";
  if (ntx) return "DBFNTX";
  return DriverFor(a, t.table);
}

bool HasIndexes(const Target& t) { return !t.indexes.empty() || !ProductionFile(t.table).empty(); }

int VerifyIndexes(const Args& a, const Target& t, std::vector<std::string>& problems, uint64_t& keys) {
  RegisterNatives();
  const std::string driver = DriverForTarget(a, t);
  const std::string production = driver == "DBFCDX" ? ProductionFile(t.table) : "";
  if (!production.empty() && !Exists(production)) {
    problems.push_back(production + ": the table names a production file that does not exist");
    return 2;
  }
  // Shared and read-only: nothing is written, and other programs may go on.
  if (!Evaluate("DBUSEAREA(.T., " + Literal(driver) + ", " + Literal(t.table) + ", \"XTAB_T\", .T., .T.)")) {
    problems.push_back((production.empty() ? t.table : production) + ": cannot be opened through " + driver + ": " +
                       LastError());
    return LastOsCode() == 2 || LastOsCode() == 5 ? 2 : 1;
  }
  bool unreadable = false;
  std::vector<std::string> listed, refused;
  (void)AddIndexes(t, refused, &unreadable, &listed);
  // The verifier walks every order in the list, those whose first pages the
  // driver refused too: their report says where the damage is. A file
  // whose header the driver refused is left out; the others are checked.
  if (!listed.empty() || !production.empty()) {
    verifyNtx = driver == "DBFNTX";
    verifyFiles = &listed;
    if (!Evaluate("__XTABVERIFYORDERS()")) {
      problems.push_back(t.table + ": the indexes cannot be read: " + LastError());
    } else {
      size_t at = 0;
      while (at < verifyText.size()) {
        const size_t end = verifyText.find('\n', at);
        std::string line = verifyText.substr(at, end - at);
        // The tags of the production file are named by tag only.
        if (!production.empty() && driver == "DBFCDX" && t.indexes.empty()) line = production + ": " + line;
        problems.push_back(line);
        at = end + 1;
      }
    }
    verifyFiles = nullptr;
    for (unsigned n = 1; n <= OrderCount(); ++n) {
      Item v{};
      if (Evaluate("ORDKEYCOUNT(" + std::to_string(n) + ")", &v))
        keys += v.type == TY_DOUBLE ? static_cast<uint64_t>(v.v.d) : static_cast<uint64_t>(v.v.i);
    }
  }
  // A file the driver refused: its own problems said where, or the refusal.
  for (const std::string& r : refused) {
    const std::string file = r.substr(0, r.find(": cannot be opened"));
    bool told = false;
    for (const std::string& p : problems) told |= p.compare(0, file.size() + 2, file + ": ") == 0;
    if (!told) problems.push_back(r);
  }
  (void)Evaluate("DBCLOSEAREA()");
  if (unreadable) return 2;
  return 0;
}

void InfoIndexes(const Args& a, const Target& t) {
  const std::string driver = DriverForTarget(a, t);
  const std::string production = driver == "DBFCDX" ? ProductionFile(t.table) : "";
  if (!production.empty()) std::printf("production    %s\n", production.c_str());
  if (HasIndexes(t)) {
    if (!Evaluate("DBUSEAREA(.T., " + Literal(driver) + ", " + Literal(t.table) + ", \"XTAB_T\", .T., .T.)")) {
      std::printf("indexes       not read: %s\n", LastError().c_str());
      return;
    }
    std::vector<std::string> problems;
    bool unreadable = false;
    (void)AddIndexes(t, problems, &unreadable);
    for (const std::string& p : problems) std::printf("index         %s\n", p.c_str());
    const unsigned count = OrderCount();
    std::printf("orders        %u\n", count);
    for (unsigned n = 1; n <= count; ++n) {
      const std::string o = std::to_string(n);
      Item keys{};
      (void)Evaluate("ORDKEYCOUNT(" + o + ")", &keys);
      const long long k = keys.type == TY_DOUBLE ? static_cast<long long>(keys.v.d) : keys.v.i;
      const std::string cond = Text("ORDFOR(" + o + ")");
      std::printf("  %-10s %s: key %s%s%s%s%s, %lld keys\n", Text("ORDNAME(" + o + ")").c_str(),
                  Text("ORDBAGNAME(" + o + ")").c_str(), Text("ORDKEY(" + o + ")").c_str(),
                  cond.empty() ? "" : ", for ", cond.c_str(), Logical("ORDISUNIQUE(" + o + ")") ? ", unique" : "",
                  Logical("ORDDESCEND(" + o + ")") ? ", descending" : "", k);
    }
    (void)Evaluate("DBCLOSEAREA()");
  }
  // Index files beside the table that were not named (an NTX file does not
  // say which table it orders).
  std::string folder = t.table.substr(0, t.table.find_last_of('/') + 1);
  std::string others;
  if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string path = folder + e->d_name;
      if (!IsIndexName(path) || path == production) continue;
      bool named = false;
      for (const std::string& i : t.indexes) named |= i == path;
      if (!named) others += std::string(others.empty() ? "" : " ") + e->d_name;
    }
    closedir(dir);
  }
  if (!others.empty()) std::printf("other indexes %s (name them after the table to see them)\n", others.c_str());
}

std::string ProductionFileOf(const std::string& table) { return ProductionFile(table); }

}  // namespace xrt::xtab
