#pragma once
// The table tool's commands and the helpers they share.
#include <cstdint>
#include <string>
#include <vector>

#include "core/item.h"

namespace xrt::xtab {

// The command line after the command word.
struct Args {
  std::vector<std::string> words;  // files, in order
  std::string format;              // "csv", "json" or "" (the command's own)
  std::string fields;              // comma-separated names, "" all
  std::string forExpr;             // condition, "" none
  std::string deleted = "mark";    // mark, skip or only
  std::string into;                // import: the table
  std::string driver;              // "" chosen from the table
  std::string codePage;            // --codepage: the tables' text is in it, read as stored
  bool help = false, quiet = false;
};

extern const char* const kInfoHelp;
extern const char* const kListHelp;
extern const char* const kBrowseHelp;
extern const char* const kExportHelp;
extern const char* const kImportHelp;
extern const char* const kVerifyHelp;
extern const char* const kPackHelp;
extern const char* const kReindexHelp;

// Each command answers the exit code: 0 done, 1 failed or problems found,
// 2 the file cannot be read at all.
int Info(const Args&);
int List(const Args&);
int Browse(const Args&);
int Export(const Args&);
int Import(const Args&);
int Verify(const Args&);
int Pack(const Args&);
int Reindex(const Args&);

// Server tables, named "pg:NAME" (server.cpp; built with the PGSQL driver).
extern const char* const kCopyHelp;
int Copy(const Args&);
bool IsServerName(const std::string& name);
std::string ServerTableName(const std::string& name);  // without "pg:" and ".dbf"
int VerifyServer(const Args&, const std::string& word);

// A table and the index files named after it (words ending .ntx or .cdx).
struct Target {
  std::string table;
  std::vector<std::string> indexes;
};
std::vector<Target> Targets(const Args&);
bool IsIndexName(const std::string& name);
// True when the table has a production compound file or indexes are named.
bool HasIndexes(const Target&);
// The driver for a table and its indexes: --driver, else DBFNTX for NTX
// files, DBFCDX for compound files, else as DriverFor.
std::string DriverForTarget(const Args&, const Target&);
// Checks the target's indexes against the table (read-only, shared);
// appends each problem, adds the keys checked. Answers 2 when a file cannot
// be read at all, else 0.
int VerifyIndexes(const Args&, const Target&, std::vector<std::string>& problems, uint64_t& keys);
// The production compound file the table's header announces ("" none).
std::string ProductionFileOf(const std::string& table);
// Prints the production file and every order the target's files hold.
void InfoIndexes(const Args&, const Target&);
// Opens the table for this process alone; false (reported) when it cannot,
// with the advice a user needs when another program has it open.
bool OpenExclusive(const Args& a, const std::string& table, const char* command);

// Inside the machine: compiles and evaluates an expression; true with its
// value in *out (when given), false when it raised (LastError() says what).
bool Evaluate(const std::string& text, Item* out = nullptr);
const std::string& LastError();
uint32_t LastOsCode();  // osCode of the last error, 0 none
// An expression that gives exactly the bytes of `text`.
std::string Literal(const std::string& text);
bool ToCp1252(const std::string& utf8, std::string& out);
// The driver a table opens with: --driver, else DBFCDX for FPT tables and
// DBFNTX for the others.
std::string DriverFor(const Args& a, const std::string& table);

// A bar on standard error while it is a terminal; nothing otherwise.
class Progress {
 public:
  explicit Progress(const char* label) : label_(label) {}
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void Step(uint64_t done, uint64_t total);

 private:
  const char* label_;
  int shown_ = -1;
};

}  // namespace xrt::xtab
