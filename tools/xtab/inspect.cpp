// xtab info, verify and pack.
#include <cstdio>

#include "dbf/dbf.h"
#include "platform/codepage.h"
#include "xtab.h"

namespace xrt::xtab {

const char* const kInfoHelp =
    "usage: xtab info TABLE [INDEX ...] ...\n"
    "\n"
    "Shows the table's version, last update, record count from the header and\n"
    "from the file size, header and record length, the fields (name, type,\n"
    "length, decimals), the memo file (type, block size, next free block), the\n"
    "production compound file, and every order of it and of the index files\n"
    "named after the table (.ntx, .cdx): name, file, key, condition, unique and\n"
    "descending flags, key count. Reads only; works on damaged tables too.\n"
    "Exit code 2 when the file cannot be read.\n";

const char* const kVerifyHelp =
    "usage: xtab verify [--quiet] [--driver NAME] TABLE [INDEX ...] ...\n"
    "\n"
    "Checks each table and its memo file: the header against the file size,\n"
    "each field's name, type and length, every field's bytes against its type,\n"
    "every memo reference against the memo file, memo headers, and memos that\n"
    "overlap.\n"
    "Then its production compound file and the index files named after it\n"
    "(.ntx, .cdx): pages and nodes sound, keys in order, separators and\n"
    "compression right, free lists without cycles, every record with exactly\n"
    "the key its expression gives and no key for a record the table lacks.\n"
    "Prints each problem with its place (record, field, block, page, node).\n"
    "Never writes, and works while other programs use the table.\n"
    "\n"
    "  --quiet   print problems only, no summary\n"
    "\n"
    "Exit code: 0 clean, 1 problems found, 2 a file cannot be read at all.\n";


namespace {

// Zero and unknown kinds come out as "none", so callers can pass a table's kind without testing it
// first.
const char* MemoName(char kind) { return kind == 'D' ? "DBT" : kind == 'F' ? "FPT" : "none"; }

// The first recorded problem serves as the reason; the fixed text is used when the report holds
// none.
void Unreadable(const std::string& table, const VerifyReport& r) {
  std::fprintf(stderr, "xtab: %s: %s\n", table.c_str(), r.problems.empty() ? "cannot be read" : r.problems[0].c_str());
}

}  // namespace

// Targets are handled one by one: an unreadable one sets the exit code to 2 and the loop goes on
// to the next. Problems in a table that can be read are printed in the listing and leave the code
// as it was.
int Info(const Args& a) {
  int code = 0;
  for (const Target& target : Targets(a)) {
    const std::string& table = target.table;
    TableFacts f;
    const VerifyReport r = DbfVerifyFiles(table.c_str(), f, false);
    if (r.unreadable) {
      Unreadable(table, r);
      code = 2;
      continue;
    }
    // Whole records that fit behind the header; a trailing part, such as an end-of-file byte, is
    // dropped by the division. With a 97-byte header, 50-byte records and a file of 598 bytes this
    // is 501 / 50 = 10. The guards prevent a division by zero and an unsigned wrap when the file
    // is shorter than its header.
    const uint64_t bySize = f.recordLength && f.fileSize > f.headerLength
                                ? (f.fileSize - f.headerLength) / f.recordLength
                                : 0;
    std::printf("table         %s\n", table.c_str());
    std::printf("version       0x%02X (memo file: %s)\n", f.version, MemoName(f.memoKind));
    // The first date byte counts years from 1900, so 124 prints as 2024.
    std::printf("last update   %04u-%02u-%02u\n", 1900u + f.updated[0], f.updated[1], f.updated[2]);
    std::printf("records       %u in the header, %llu by the file size (%llu bytes)\n", f.recordCount,
                static_cast<unsigned long long>(bySize), static_cast<unsigned long long>(f.fileSize));
    std::printf("header        %u bytes\nrecord        %u bytes\n", f.headerLength, f.recordLength);
    std::printf("fields        %zu\n", f.fields.size());
    for (const TableFacts::Field& field : f.fields)
      std::printf("  %-10s %c %5u %3u\n", platform::ProgramToUtf8(field.name).c_str(), field.type, field.length,
                  field.decimals);
    if (f.memoKind) {
      if (f.memoFound)
        std::printf("memo file     %s: %s, block size %u, next free block %u, %llu bytes\n", f.memoPath.c_str(),
                    MemoName(f.memoKind), f.memoBlockSize, f.memoNextFree,
                    static_cast<unsigned long long>(f.memoFileSize));
      else
        std::printf("memo file     %s (%s): not read\n", f.memoPath.c_str(), MemoName(f.memoKind));
    }
    for (const std::string& p : r.problems) std::printf("problem       %s\n", p.c_str());
    InfoIndexes(a, target);
  }
  return code;
}

namespace {
// VerifyStep is passed as a plain function and has no argument for the bar, so the bar reaches it
// through this pointer. It is valid only while Verify is inside DbfVerifyFiles.
Progress* verifyBar = nullptr;
void VerifyStep(uint64_t done, uint64_t total) { verifyBar->Step(done, total); }

// Supplies PrintProblem with the table name in the same way, and is set and cleared around the
// same call.
const std::string* verifyTable = nullptr;
void PrintProblem(const std::string& problem) { std::printf("%s: %s\n", verifyTable->c_str(), problem.c_str()); }
}  // namespace

// The code only rises from table to table: 0 when nothing was found, 1 for problems, 2 when
// something could not be read. Later tables are still checked after a bad one.
int Verify(const Args& a) {
  int code = 0;
  const std::vector<Target> targets = Targets(a);
  if (!a.words.empty() && IsIndexName(a.words[0])) {
    std::fprintf(stderr, "xtab verify: name the table before its index files\n");
    return 2;
  }
  for (const Target& target : targets) {
    const std::string& table = target.table;
#ifdef XTAB_SERVER
    if (IsServerName(table)) {
      code = std::max(code, VerifyServer(a, table));
      continue;
    }
#endif
    TableFacts f;
    VerifyReport r;
    {
      // The inner block ends the bar's life before the notes and summary are printed, because its
      // destructor wipes the progress line from the terminal.
      Progress bar("verify");
      verifyBar = &bar;
      // Problems are printed as they are found, never gathered.
      verifyTable = &table;
      r = DbfVerifyFiles(table.c_str(), f, true, VerifyStep, PrintProblem);
      verifyTable = nullptr;
      verifyBar = nullptr;
    }
    if (r.unreadable) {
      Unreadable(table, r);
      code = 2;
      continue;
    }
    // The indexes are checked through the driver, on a table it can read.
    std::vector<std::string> indexProblems;
    uint64_t keys = 0;
    const bool indexed = HasIndexes(target);
    // Only the result 2 matters here. Ordinary index problems come back in indexProblems and are
    // counted below.
    if (indexed && VerifyIndexes(a, target, indexProblems, keys) == 2) code = 2;
    for (const std::string& p : indexProblems) std::printf("%s\n", p.c_str());
    // The table's share comes from problemCount, not from the size of r.problems, since
    // PrintProblem has already taken those messages.
    const size_t problems = r.problemCount + indexProblems.size();
    if (!a.quiet) {
      for (const std::string& n : r.notes) std::printf("%s: note: %s\n", table.c_str(), n.c_str());
      std::printf("%s: %zu problem%s; %u records, %u memos", table.c_str(), problems, problems == 1 ? "" : "s",
                  r.recordsChecked, r.memosChecked);
      if (indexed) std::printf(", %llu keys", static_cast<unsigned long long>(keys));
      std::printf(" checked\n");
    }
    // The test for 0 keeps an earlier 2 from being lowered to 1.
    if (problems && code == 0) code = 1;
  }
  return code;
}

// Opens the table in a new work area under the alias XTAB_T, unshared and writable. The area stays
// open on success, and the caller has to close it; Pack selects it again by that alias. On failure
// the message is already printed, so callers just return.
bool OpenExclusive(const Args& a, const std::string& table, const char* command) {
  const std::string open = "DBUSEAREA(.T., " + Literal(DriverFor(a, table)) + ", " + Literal(table) + ", \"XTAB_T\", .F., .F.)";
  if (Evaluate(open)) return true;
  // 32 is the DOS sharing violation: another process holds the file, which deserves advice instead
  // of the raw driver error.
  if (LastOsCode() == 32)
    std::fprintf(stderr, "xtab %s: %s is in use by another program; %s needs the table to itself. "
                 "Close it there and try again.\n", command, table.c_str(), command);
  else
    std::fprintf(stderr, "xtab %s: %s cannot be opened: %s\n", command, table.c_str(), LastError().c_str());
  return false;
}


}  // namespace xrt::xtab
