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
  bool help = false, quiet = false;
};

extern const char* const kInfoHelp;
extern const char* const kListHelp;
extern const char* const kExportHelp;
extern const char* const kImportHelp;
extern const char* const kVerifyHelp;
extern const char* const kPackHelp;

// Each command answers the exit code: 0 done, 1 failed or problems found,
// 2 the file cannot be read at all.
int Info(const Args&);
int List(const Args&);
int Export(const Args&);
int Import(const Args&);
int Verify(const Args&);
int Pack(const Args&);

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
