// pack and reindex: the new table and index files are written under staged
// names beside the old ones and then replace them together (dbf/replace.cpp),
// so that a run killed at any point leaves the old files or the new ones.
#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/stack.h"
#include "dbf/dbf.h"
#include "platform/file.h"
#include "xtab.h"

namespace xrt::xtab {

const char* const kPackHelp =
    "usage: xtab pack [--driver NAME] TABLE [INDEX ...]\n"
    "\n"
    "Removes the deleted records of TABLE (and their memos), then rebuilds its\n"
    "production compound file (.cdx named like the table) and each index file\n"
    "named (.ntx or .cdx), and says which; index files beside the table that\n"
    "were not named are listed as not updated. The new files are written\n"
    "beside the old ones and replace them together: a pack that is stopped\n"
    "leaves the old table or the new one, never a mix.\n"
    "The table must not be open in any other program: pack refuses with a\n"
    "message when it is.\n"
    "Exit code: 0 packed, 1 refused or failed, 2 a file cannot be read.\n";

const char* const kReindexHelp =
    "usage: xtab reindex [--driver NAME] TABLE [INDEX ...]\n"
    "\n"
    "Rebuilds the table's production compound file (.cdx named like the\n"
    "table) and each index file named (.ntx or .cdx) from the records, through\n"
    "the driver. An NTX file whose header reads is rebuilt even when its pages\n"
    "are damaged; one whose header is damaged is refused (create it again).\n"
    "The rebuilt files are written beside the old ones and replace them\n"
    "together. Keys are compiled in the restricted mode: a key that calls\n"
    "anything but the string, number, date and field functions is refused.\n"
    "The table must not be open in any other program: reindex refuses with a\n"
    "message when it is.\n"
    "Exit code: 0 rebuilt, 1 refused or failed, 2 a file cannot be read.\n";

namespace {

// Gives -1 when the expression fails, which no real count can be; Pack relies on this to refuse a
// commit. A double is cut to a whole number.
long Count(const std::string& expression) {
  Item v{};
  if (!Evaluate(expression, &v)) return -1;
  return v.type == TY_DOUBLE ? static_cast<long>(v.v.d) : static_cast<long>(v.v.i);
}

// A failed expression, a value that is no string and a blank string all give "", which the loops
// over orders take as the end of the list. Trailing blanks are cut off.
std::string Text(const std::string& expression) {
  Item v{};
  if (!Evaluate(expression, &v) || !v.IsString()) return "";
  std::string s(StringBytes(v), v.StringLength());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Asks for the names of order 1, 2 and so on until one comes back empty, so the count is that of
// the orders open in the current area.
long Orders() {
  long n = 0;
  while (!Text("ORDNAME(" + std::to_string(n + 1) + ")").empty()) ++n;
  return n;
}

// Only A to Z change, and the length stays the same. MemoOf depends on that when it cuts the
// extension off by its size.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The result is in lower case and includes the dot: "A/CUST.DBF" gives ".dbf". A dot before the
// last slash belongs to a folder, so "data.d/cust" gives "".
std::string ExtensionOf(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(name.substr(dot));
}

// Tries the lower-case extension first, then the upper-case one: CUST.DBF with a .dbt memo looks
// for CUST.dbt, then CUST.DBT. If neither exists, the lower-case name is returned as the name to
// use.
std::string MemoOf(const std::string& table, uint8_t version) {
  const std::string ext = ExtensionOf(table);
  const std::string stem = table.substr(0, table.size() - ext.size());
  const std::string memo = stem + (version == 0xF5 ? ".fpt" : ".dbt");
  if (platform::FileExists(memo.c_str())) return memo;
  const std::string upper = stem + (version == 0xF5 ? ".FPT" : ".DBT");
  return platform::FileExists(upper.c_str()) ? upper : memo;
}

// Stops at the first failed read or short write and returns false. What was written by then stays
// on disk, so callers must clear it with RemoveStaged. The buffer is static, so two copies must
// not run at the same time.
bool CopyFile(const std::string& from, const std::string& to) {
  platform::FileHandle in = platform::FileOpen(from.c_str(), false);
  if (in == platform::kNoFile) return false;
  platform::FileHandle out = platform::FileCreate(to.c_str());
  bool ok = out != platform::kNoFile;
  static char buffer[1 << 16];
  while (ok) {
    const int64_t n = platform::FileRead(in, buffer, sizeof buffer);
    if (n < 0) ok = false;
    // Zero means end of file and leaves ok true; a negative count has already made it false.
    if (n <= 0) break;
    ok = platform::FileWrite(out, buffer, static_cast<uint32_t>(n)) == n;
  }
  (void)platform::FileClose(in);
  if (out != platform::kNoFile) (void)platform::FileClose(out);
  return ok;
}

// Sets the production-file mark (header byte 28) of a table not open anywhere.
bool MarkProduction(const std::string& table) {
  platform::FileHandle f = platform::FileOpen(table.c_str(), true);
  if (f == platform::kNoFile) return false;
  const uint8_t one = 1;
  // Byte 28 tells the driver to open the production index along with the table. The write happens
  // only if the seek really landed there.
  const bool ok = platform::FileSeek(f, 28, 0) == 28 && platform::FileWrite(f, &one, 1) == 1;
  (void)platform::FileClose(f);
  return ok;
}

// Used both before a run, to clear what a stopped one left, and after a failure. Once
// CommitReplacement has succeeded it must not be called, because the staged files are then the new
// data.
void RemoveStaged(const std::vector<std::string>& files) {
  for (const std::string& f : files) {
    const std::string s = StagedName(f);
    if (platform::FileExists(s.c_str())) (void)platform::FileDelete(s.c_str());
  }
}

// Index files in the table's folder that the run does not rebuild.
std::vector<std::string> OtherIndexes(const std::string& table, const std::vector<std::string>& rebuilt) {
  std::vector<std::string> out;
  // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the folder is empty and
  // "." is read instead.
  const std::string folder = table.substr(0, table.find_last_of('/') + 1);
  if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string path = folder + e->d_name;
      const std::string ext = ExtensionOf(path);
      // Staged copies carry ".xnew." in their names and are skipped, as they belong to a
      // replacement and not to the user.
      if ((ext != ".ntx" && ext != ".cdx") || path.find(".xnew.") != std::string::npos) continue;
      bool known = false;
      for (const std::string& r : rebuilt) known |= Lower(r) == Lower(path);
      if (!known) out.push_back(path);
    }
    closedir(dir);
  }
  return out;
}

// Rebuilds the staged copies of the indexes: over the staged table (opened
// here, its production copy with it) for a pack, or over the real table
// open in the current area for a reindex. Prints one line per order.
bool RebuildStaged(const std::string& driver, const std::string& stagedTable, const std::string& production,
                   const std::vector<std::string>& indexes, const char* command) {
  // An empty staged table name selects the reindex case.
  const bool pack = !stagedTable.empty();
  // The staged table gets an alias of its own, because the original is still open as XTAB_T.
  if (pack && !Evaluate("DBUSEAREA(.T., " + Literal(driver) + ", " + Literal(stagedTable) + ", \"XTAB_N\", .F., .F.)")) {
    std::fprintf(stderr, "xtab %s: %s cannot be opened: %s\n", command, stagedTable.c_str(), LastError().c_str());
    return false;
  }
  std::vector<std::string> added = indexes;
  // In a reindex the real table is open with its order list cleared, so the production copy has to
  // be added by hand. It goes in first. In a pack it came in when the staged table was opened.
  if (!pack && !production.empty()) added.insert(added.begin(), production);
  bool ok = true;
  for (const std::string& i : added) {
    // Counting before the call shows whether a failed ORDLISTADD still added orders, which is the
    // sign that the file's header could be read.
    const long before = Orders();
    if (Evaluate("ORDLISTADD(" + Literal(StagedName(i)) + ")")) continue;
    // A file whose header reads but whose pages are damaged is rebuilt from
    // its header; one whose header does not read cannot be.
    if (Orders() > before) {
      (void)Evaluate("ORDSETFOCUS(0)");
      std::fprintf(stderr, "xtab %s: %s: damaged pages, rebuilt from its header\n", command, i.c_str());
      continue;
    }
    std::fprintf(stderr, "xtab %s: %s: %s\n", command, i.c_str(), LastError().c_str());
    ok = false;
    break;
  }
  // All attached orders are rebuilt in one go and then written out; a failure in either step makes
  // the staged files unfit to commit.
  if (ok && !(Evaluate("ORDLISTREBUILD()") && Evaluate("DBCOMMIT()"))) {
    std::fprintf(stderr, "xtab %s: %s\n", command, LastError().c_str());
    ok = false;
  }
  if (ok) {
    for (long n = 1;; ++n) {
      const std::string o = std::to_string(n);
      std::string name = Text("ORDNAME(" + o + ")");
      if (name.empty()) break;
      // The staged files' names can show up in order and bag names. The five characters of ".xnew"
      // are removed so that the user sees the final ones: "cust.xnew.ntx" prints as "cust.ntx".
      if (Lower(name).size() > 5 && Lower(name).compare(name.size() - 5, 5, ".xnew") == 0) name.resize(name.size() - 5);
      std::string bag = Text("ORDBAGNAME(" + o + ")");
      const size_t staged = Lower(bag).find(".xnew");
      if (staged != std::string::npos) bag.erase(staged, 5);
      std::printf("  order %s in %s rebuilt, %ld keys\n", name.c_str(), bag.c_str(), Count("ORDKEYCOUNT(" + o + ")"));
    }
  }
  // The close stands first in the condition so that it runs even after a failure; the staged files
  // must be closed before they are renamed or deleted. In a reindex the area is the caller's and
  // stays open.
  if (pack) ok = Evaluate("DBCLOSEAREA()") && ok;
  return ok;
}

// What Prepare works out for both commands. An empty production name means that the table has no
// such file on disk.
struct Plan {
  std::string table, production;
  std::vector<std::string> indexes;
  std::string indexDriver;
};

// On false the reason has been printed and both commands return 2. Nothing is opened in a work
// area here.
bool Prepare(const Args& a, const char* command, Plan& p) {
  const std::vector<Target> targets = Targets(a);
  if (targets.size() != 1) {
    std::fprintf(stderr, "xtab %s: name one table, then its index files\n", command);
    return false;
  }
  p.table = targets[0].table;
  p.indexes = targets[0].indexes;
  (void)FinishReplacement(p.table);
  for (const std::string& i : p.indexes)
    if (!platform::FileExists(i.c_str())) {
      std::fprintf(stderr, "xtab %s: %s: no such file\n", command, i.c_str());
      return false;
    }
  p.production = ProductionFileOf(p.table);
  // From here on a nonempty name also means that the file exists, so callers can copy it without
  // asking again.
  if (!p.production.empty() && !platform::FileExists(p.production.c_str())) p.production.clear();
  p.indexDriver = DriverForTarget(a, targets[0]);
  return true;
}

}  // namespace

// Builds everything under staged names while the original stays open and locked, then commits. A
// failure before the commit removes the staged files and leaves the table as it was; a failure
// after it must leave them in place.
int Pack(const Args& a) {
  Plan p;
  if (!Prepare(a, "pack", p)) return 2;
  TableFacts facts;
  (void)DbfVerifyFiles(p.table.c_str(), facts, false);
  // The records are read through the plain driver (no index is opened), and
  // copied through the index driver, which makes the memo file of its kind.
  Args plain = a;
  // Setting the driver in a copy of the options makes DriverFor return it at once, whatever the
  // user passed with --driver.
  plain.driver = facts.version == 0xF5 ? "FXDBF" : "DBF";
  if (!OpenExclusive(plain, p.table, "pack")) return 1;
  // LASTREC() counts deleted records too, so the difference from the packed count is the number
  // removed.
  const long before = Count("LASTREC()");
  const std::string staged = StagedName(p.table);
  // The order matters: table, then memo file if any, then the indexes. The copy loop below skips
  // the front entries by position.
  std::vector<std::string> files = {p.table};
  const bool memo = facts.version != 0x03 && facts.version != 0;
  if (memo) files.push_back(MemoOf(p.table, facts.version));
  if (!p.production.empty()) files.push_back(p.production);
  for (const std::string& i : p.indexes) files.push_back(i);
  // Done before the copy, so that leftovers of a stopped run cannot end up in the new set.
  RemoveStaged(files);
  std::string copyDriver = p.indexDriver;
  // With memos, the table's version decides the copy driver instead of the index driver: DBFCDX
  // for 0xF5, to write .fpt, and DBFNTX for the rest, to write .dbt. Without memos the index
  // driver stays.
  if (memo && facts.version == 0xF5 && copyDriver != "DBFCDX") copyDriver = "DBFCDX";
  if (memo && facts.version != 0xF5) copyDriver = "DBFNTX";
  // Copies the records that are not marked deleted from the current area, XTAB_T. Memos travel
  // with their records, so those of deleted records are left behind.
  bool ok = Evaluate("__DBCOPY(" + Literal(staged) + ", {}, {|| !DELETED()}, , , , , " + Literal(copyDriver) + ")");
  if (!ok) std::fprintf(stderr, "xtab pack: %s: %s\n", p.table.c_str(), LastError().c_str());
  // Starts behind the table and memo file, which __DBCOPY has just written: at 2 with a memo file,
  // otherwise at 1. The index copies provide the headers and keys that the rebuild works from.
  for (size_t k = memo ? 2 : 1; ok && k < files.size(); ++k) {
    ok = CopyFile(files[k], StagedName(files[k]));
    if (!ok) std::fprintf(stderr, "xtab pack: %s cannot be copied\n", files[k].c_str());
  }
  // Has to come after the copy of the production file and before RebuildStaged, which opens the
  // staged table and expects its production index to open with it.
  if (ok && !p.production.empty()) ok = MarkProduction(staged);
  long after = -1;
  if (ok) {
    std::printf("%s: ", p.table.c_str());
    if (!p.production.empty() || !p.indexes.empty()) {
      std::printf("\n");
      ok = RebuildStaged(p.indexDriver, staged, p.production, p.indexes, "pack");
    } else {
      std::printf("no index\n");
    }
  }
  // The finished table is opened again, read-only, to count what it really holds. If that fails,
  // after stays -1 and the commit below is refused.
  if (ok && Evaluate("DBUSEAREA(.T., " + Literal(plain.driver) + ", " + Literal(staged) + ", \"XTAB_C\", .F., .T.)")) {
    after = Count("LASTREC()");
    ok = Evaluate("DBCLOSEAREA()");
  }
  // The commit point: from here the new files are the table's.
  ok = ok && after >= 0 && CommitReplacement(p.table, files);
  (void)Evaluate("DBSELECTAREA(\"XTAB_T\")");
  (void)Evaluate("DBCLOSEAREA()");
  if (!ok) {
    RemoveStaged(files);
    std::fprintf(stderr, "xtab pack: %s is unchanged\n", p.table.c_str());
    return 1;
  }
  // The commit has already succeeded, so the staged files are kept here; they hold the new data
  // until they take their final names.
  if (!FinishReplacement(p.table)) {
    std::fprintf(stderr, "xtab pack: %s: the new files could not all take their names; the next open finishes\n",
                 p.table.c_str());
    return 1;
  }
  // With 100 records before and 93 after, this reports 93 kept and 7 removed.
  std::printf("%s: %ld records kept, %ld deleted records removed\n", p.table.c_str(), after, before - after);
  std::vector<std::string> rebuilt = p.indexes;
  if (!p.production.empty()) rebuilt.push_back(p.production);
  for (const std::string& o : OtherIndexes(p.table, rebuilt))
    std::printf("%s: not updated (name it after the table to rebuild it): %s\n", p.table.c_str(), o.c_str());
  return 0;
}

// Works like Pack, except that the table itself is neither copied nor replaced: only index files
// are staged, rebuilt over the real records and committed.
int Reindex(const Args& a) {
  Plan p;
  if (!Prepare(a, "reindex", p)) return 2;
  if (p.production.empty() && p.indexes.empty()) {
    std::fprintf(stderr, "xtab reindex: %s has no production file; name its index files (.ntx or .cdx)\n",
                 p.table.c_str());
    return 1;
  }
  // Here the index driver opens the table, since its orders are to be rebuilt in that very area.
  Args chosen = a;
  chosen.driver = p.indexDriver;
  if (!OpenExclusive(chosen, p.table, "reindex")) return 1;
  // The table stays open (to this program alone) until the new files are
  // committed; its own files are closed so that they can be copied.
  std::vector<std::string> files;
  if (!p.production.empty()) files.push_back(p.production);
  for (const std::string& i : p.indexes) files.push_back(i);
  // Leftovers are cleared before new copies are made, as in Pack.
  RemoveStaged(files);
  bool ok = Evaluate("ORDLISTCLEAR()");
  for (const std::string& f : files) {
    if (!ok) break;
    ok = CopyFile(f, StagedName(f));
    if (!ok) std::fprintf(stderr, "xtab reindex: %s cannot be copied\n", f.c_str());
  }
  if (ok) {
    std::printf("%s:\n", p.table.c_str());
    ok = RebuildStaged(p.indexDriver, "", p.production, p.indexes, "reindex");
  }
  (void)Evaluate("ORDLISTCLEAR()");
  // The order list has been cleared just above, so the staged indexes are closed when they are
  // committed, while the table is still held exclusively.
  ok = ok && CommitReplacement(p.table, files);
  (void)Evaluate("DBCLOSEAREA()");
  if (!ok) {
    RemoveStaged(files);
    std::fprintf(stderr, "xtab reindex: the indexes of %s are unchanged\n", p.table.c_str());
    return 1;
  }
  // As in Pack, the staged files stay after a successful commit, even when some could not be
  // renamed yet.
  if (!FinishReplacement(p.table)) {
    std::fprintf(stderr, "xtab reindex: %s: the new files could not all take their names; the next open finishes\n",
                 p.table.c_str());
    return 1;
  }
  return 0;
}

}  // namespace xrt::xtab
