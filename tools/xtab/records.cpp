// xtab list, export and import: records in and out as UTF-8 text.
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/block.h"
#include "core/stack.h"
#include "platform/file.h"
#include "platform/codepage.h"
#include "rdd/rdd.h"
#include "rtl/dates.h"
#include "rtl/extend.h"
#include "xtab.h"

namespace xrt::xtab {

// Turns table records into text and text back into records. List and export share one record loop,
// which opens the table, settles the columns, applies the deletion and --for filters and hands
// each kept record to a formatter that prints it straight away. Import goes the other way: it
// reads the entire CSV into memory, settles the column names, creates the table if it is absent,
// and checks a row completely before appending it. Table work goes through expressions given to
// Evaluate and through the method table of the current work area, so the table has to be opened
// before CurrentArea is used.
const char* const kListHelp =
    "usage: xtab list [--fields A,B,...] [--for EXPR] [--deleted mark|skip|only] [--csv|--json] TABLE\n"
    "\n"
    "Shows the records, memos included, one line each: the record number, \"*\"\n"
    "for a deleted record, then the fields. --for keeps the records for which\n"
    "the expression (compiled as a program would, fields by name) is .T.;\n"
    "--deleted skip leaves deleted records out, only shows nothing else.\n"
    "Reads through the driver in shared mode: works while other programs use\n"
    "the table.\n";

const char* const kExportHelp =
    "usage: xtab export [--fields A,B,...] [--for EXPR] [--deleted mark|skip|only] [--json] TABLE\n"
    "\n"
    "Writes the records as CSV (a header row of field names; with --deleted\n"
    "mark a last column _DELETED holding \"*\" for deleted records) or, with\n"
    "--json, as an array of objects with _RECNO and _DELETED. UTF-8, memos\n"
    "included; dates as YYYY-MM-DD, logicals as true/false.\n";

const char* const kImportHelp =
    "usage: xtab import CSV --into TABLE [--driver NAME]\n"
    "\n"
    "Appends the rows of a UTF-8 CSV file whose first row names the fields.\n"
    "When TABLE does not exist it is created, each column typed from its\n"
    "values (N numbers, D dates YYYY-MM-DD, L true/false, C text, M text\n"
    "longer than 254). Each value is checked against its field: a row with a\n"
    "value that does not fit (not a number, too wide, not a date, a character\n"
    "with no Windows-1252 form) is rejected whole and reported with its line.\n"
    "A column _DELETED with \"*\" deletes the row's record.\n"
    "Exit code: 0 every row imported, 1 rows rejected or the table failed.\n";

namespace {

// --- Values as text ------------------------------------------------------

enum class Kind { Text, Number, Date, Logical };

struct Column {
  uint16_t index;  // 0-based field index
  std::string name;
  // Starts as Text and is rewritten by ValueText for each record read, so it describes the latest
  // value rather than a fixed field type.
  Kind kind;
};

// Sets kind on every path, because the JSON output decides from it whether a value needs quotes.
std::string ValueText(const Item& v, Kind& kind) {
  switch (v.type) {
    case TY_STRING:
    case TY_MEMO: {
      kind = Kind::Text;
      std::string s(StringBytes(v), v.StringLength());
      // Only character values lose their trailing blanks; memo text is kept as it is. For an
      // all-blank value find_last_not_of gives npos, npos + 1 wraps to 0, and the whole string is
      // erased.
      if (v.type == TY_STRING) s.erase(s.find_last_not_of(' ') + 1);
      return platform::ProgramToUtf8(s);
    }
    case TY_DATE: {
      kind = Kind::Date;
      // Day number zero is the empty date. It becomes empty text but keeps the kind Date, so JSON
      // shows it as "".
      if (v.v.i == 0) return "";
      char key[9] = {};
      DateToKey(v.v.i, key);
      // The key is eight digits, year first: 20240305 becomes 2024-03-05.
      return std::string(key, 4) + "-" + std::string(key + 4, 2) + "-" + std::string(key + 6, 2);
    }
    case TY_LOGICAL: kind = Kind::Logical; return v.v.i ? "true" : "false";
    case TY_WORD:
    case TY_INTEGER:
    case TY_DOUBLE: {
      kind = Kind::Number;
      const Text t = ItemToText(v, true);
      std::string s(t.text, t.length);
      // Drops the blanks that pad a number on the left.
      s.erase(0, s.find_first_not_of(' '));
      return s;
    }
    default: kind = Kind::Text; return "";
  }
}

// Quotes a value only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b becomes "a""b".
std::string Csv(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string Json(const std::string& s) {
  std::string out = "\"";
  // The byte must be unsigned: where char is signed, the bytes of a non-ASCII UTF-8 character
  // would be negative and fall into the control character branch below. As it is, they pass
  // through unchanged.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    }
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", c);
      out += u;
    } else out += static_cast<char>(c);
  }
  return out + "\"";
}

// Changes ASCII letters only, so UTF-8 sequences survive and the result does not depend on the
// locale.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Trims and upper-cases the names and drops empty pieces: "a, b,,c" gives A, B, C. An empty list
// gives no names, which EachRecord takes as all fields.
std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string name = list.substr(start, end - start);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (!name.empty()) out.push_back(Upper(name));
    // After the last piece end is the size of the list, so start goes one past it and the loop
    // stops.
    start = end + 1;
  }
  return out;
}

// The comparison is exact, so callers pass upper-cased names. Answers -1 when no field matches.
int FieldNamed(const WorkArea* a, const std::string& name) {
  for (uint16_t i = 0; i < a->fieldCount; ++i)
    if (name == a->fields[i].Name()->Name()) return i;
  return -1;
}

// Opens the table in a new area, shared and read-only, and reports a failure to open on stderr
// itself, so the caller only has to give up.
bool OpenShared(const Args& a, const std::string& table, const char* command) {
  const bool server = table.rfind("pg:", 0) == 0;  // a server table
  if (!server && !platform::FileExists(table.c_str())) {
    std::fprintf(stderr, "xtab %s: %s: no such file\n", command, table.c_str());
    return false;
  }
  std::string name = table;
  if (server) {
    name.erase(0, 3);
    // A server table has no file extension: "pg:orders.dbf" opens as orders. The size test keeps a
    // name that is nothing but ".dbf" from becoming empty.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dbf") == 0) name.resize(name.size() - 4);
  }
  const std::string open =
      "DBUSEAREA(.T., " + Literal(DriverFor(a, table)) + ", " + Literal(name) + ", \"XTAB_T\", .T., .T.)";
  // Record order, whatever production file opened with the table.
  if (Evaluate(open)) return Evaluate("ORDSETFOCUS(0)");
  std::fprintf(stderr, "xtab %s: %s cannot be opened: %s\n", command, table.c_str(), LastError().c_str());
  return false;
}

// Runs `each(record number, deleted)` on every record the options keep, in
// record order. Answers the exit code.
template <typename F>
int EachRecord(const Args& args, const char* command, std::vector<Column>& columns, F&& each) {
  const std::string& table = args.words[0];
  if (!OpenShared(args, table, command)) return 1;
  WorkArea* a = CurrentArea();
  const std::vector<std::string> names = SplitNames(args.fields);
  // Columns come out in the order of --fields, and an unknown name ends the command before any
  // record is read.
  for (const std::string& n : names) {
    const int i = FieldNamed(a, n);
    if (i < 0) {
      std::fprintf(stderr, "xtab %s: %s has no field %s\n", command, table.c_str(), n.c_str());
      return 1;
    }
    // Text is only a starting value; reading a record sets the real kind.
    columns.push_back({static_cast<uint16_t>(i), n, Kind::Text});
  }
  if (names.empty())
    for (uint16_t i = 0; i < a->fieldCount; ++i) columns.push_back({i, a->fields[i].Name()->Name(), Kind::Text});
  Item* condition = nullptr;
  if (!args.forExpr.empty()) {
    std::string text;
    Item block{};
    // The expression is wrapped in a code block so that it is compiled once here and merely
    // evaluated for each record. It is converted from UTF-8 to Windows-1252 first, and text that
    // cannot be converted is refused.
    if (!ToCp1252(args.forExpr, text) || !Evaluate("{|| " + text + "}", &block) || block.type != TY_BLOCK) {
      std::fprintf(stderr, "xtab %s: --for %s: %s\n", command, args.forExpr.c_str(),
                   LastError().empty() ? "not an expression" : LastError().c_str());
      return 1;
    }
    // The block has to outlive this scope's local item while the loop evaluates it;
    // ReleaseHeldItem after the loop ends the hold.
    condition = HoldItem(&block);
  }
  uint32_t total = 0;
  // The driver methods answer nonzero on failure. The total serves the progress bar only; the loop
  // itself runs until end of file.
  if (a->methods->RecCount(a, &total) || a->methods->GoTop(a)) {
    std::fprintf(stderr, "xtab %s: %s: %s\n", command, table.c_str(), LastError().c_str());
    return 1;
  }
  Progress bar(command);
  int code = 0;
  // Counts every record passed, filtered out or not, so that the progress is measured against the
  // full record count.
  for (uint32_t done = 1;; ++done) {
    int16_t eof = 0, deleted = 0;
    if (a->methods->Eof(a, &eof) || eof) break;
    if (a->methods->Deleted(a, &deleted)) { code = 1; break; }
    Item recno{};
    (void)a->methods->RecNo(a, &recno);
    // "skip" drops deleted records, "only" drops the others, and any other setting keeps both.
    // This is decided before --for, so the condition is not evaluated for records already dropped.
    bool keep = !(args.deleted == "skip" && deleted) && !(args.deleted == "only" && !deleted);
    if (keep && condition) {
      if (EvalBlock(*condition, nullptr) != 0) {
        std::fprintf(stderr, "xtab %s: --for: %s\n", command, LastError().c_str());
        code = 1;
        break;
      }
      // A result that is not logical counts as .F., so the record is left out.
      keep = ReturnSlot().type == TY_LOGICAL && ReturnSlot().v.i;
    }
    // The record number may arrive as a double or as an integer, and each is held in its own
    // member of the item. A false answer from the callback stops the loop with exit code 1.
    if (keep && !each(a, recno.type == TY_DOUBLE ? static_cast<uint32_t>(recno.v.d) : static_cast<uint32_t>(recno.v.i),
                      deleted != 0)) {
      code = 1;
      break;
    }
    bar.Step(done, total);
    if (a->methods->Skip(a, 1)) { code = 1; break; }
  }
  if (code && !LastError().empty()) std::fprintf(stderr, "xtab %s: %s\n", command, LastError().c_str());
  if (condition) ReleaseHeldItem(condition);
  (void)Evaluate("DBCLOSEAREA()");
  // Output is buffered, so a full disk may show up only when it is flushed; that turns the exit
  // code into 1 even if every record was read.
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "xtab %s: cannot write the output\n", command);
    return 1;
  }
  return code;
}

// The values of the columns of the current record; false on a read error.
bool Values(WorkArea* a, std::vector<Column>& columns, std::vector<std::string>& out) {
  out.clear();
  for (Column& c : columns) {
    // The field value is pushed on the evaluation stack and must be turned into text before Pop
    // removes it. ValueText also refreshes the column's kind here.
    if (PushFieldValue(a, &a->fields[c.index])) return false;
    out.push_back(ValueText(*stack.top, c.kind));
    Pop();
  }
  return true;
}

// Formats "csv" and "json" are named; anything else, including an empty format, gives the plain
// listing. The callback holds columns by reference, because EachRecord fills them only after the
// callback has been made.
int Records(const Args& args, const char* command, const std::string& format) {
  std::vector<Column> columns;
  std::vector<std::string> values;
  bool first = true;
  const bool mark = args.deleted == "mark";
  auto each = [&](WorkArea* a, uint32_t recno, bool deleted) {
    if (!Values(a, columns, values)) return false;
    if (format == "csv") {
      // The header waits for the first kept record, since the column names are not known before
      // EachRecord has opened the table.
      if (first) {
        for (size_t i = 0; i < columns.size(); ++i) std::printf("%s%s", i ? "," : "", columns[i].name.c_str());
        std::printf(mark ? ",_DELETED\n" : "\n");
      }
      for (size_t i = 0; i < values.size(); ++i) std::printf("%s%s", i ? "," : "", Csv(values[i]).c_str());
      std::printf(mark ? ",%s\n" : "\n", deleted ? "*" : "");
    } else if (format == "json") {
      std::printf("%s{\"_RECNO\": %u, \"_DELETED\": %s", first ? "[\n" : ",\n", recno, deleted ? "true" : "false");
      for (size_t i = 0; i < values.size(); ++i) {
        // Numbers and logicals go unquoted. A number whose text holds asterisks, as when a value
        // overflows its width, is not valid JSON and is written as a string.
        const bool bare = (columns[i].kind == Kind::Number && values[i].find('*') == std::string::npos) ||
                          columns[i].kind == Kind::Logical;
        std::printf(", %s: %s", Json(columns[i].name).c_str(),
                    bare ? values[i].c_str() : Json(values[i]).c_str());
      }
      std::printf("}");
    } else {
      std::printf("%7u%s", recno, deleted ? " *" : "  ");
      for (size_t i = 0; i < values.size(); ++i) {
        std::string v;
        // Line breaks are shown as \n and \r so that a record with a multi-line memo still takes
        // one line.
        for (char c : values[i]) {
          if (c == '\n') v += "\\n";
          else if (c == '\r') v += "\\r";
          else v += c;
        }
        std::printf(" %s=%s", columns[i].name.c_str(), v.c_str());
      }
      std::printf("\n");
    }
    // Set only after a record has been written; it selects the header, the separators and the
    // ending printed below.
    first = false;
    return true;
  };
  const int code = EachRecord(args, command, columns, each);
  // Closes the array opened by the first record, or writes an empty one when no record was kept.
  if (format == "json") std::printf(first ? "[]\n" : "\n]\n");
  else if (format == "csv" && first && code == 0) {
    // When no record was kept the callback never wrote the header, so it is written here. After a
    // failure it is left out, as the columns may be incomplete.
    for (size_t i = 0; i < columns.size(); ++i) std::printf("%s%s", i ? "," : "", columns[i].name.c_str());
    std::printf(mark ? ",_DELETED\n" : "\n");
  }
  return code;
}

}  // namespace

int List(const Args& a) { return Records(a, "list", a.format); }
// Unlike list, where an empty format means the plain listing, export falls back to CSV.
int Export(const Args& a) { return Records(a, "export", a.format.empty() ? "csv" : a.format); }

// --- Import --------------------------------------------------------------

namespace {

// Reads CSV rows (RFC 4180: quoted fields, doubled quotes, line breaks
// inside quotes). Each row remembers the line it starts on.
struct CsvRow {
  // A line of the file, not a row count: line breaks inside quotes and blank lines count too, so
  // messages point to the place an editor shows.
  uint32_t line;
  std::vector<std::string> cells;
};

// Splits the text one byte at a time with two flags: quoted while inside quotes, and any once the
// row has held something. Blank lines give no row. Answers false when the file cannot be opened.
bool ReadCsv(const std::string& path, std::vector<CsvRow>& rows) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string text;
  char chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
  std::fclose(f);
  // A UTF-8 byte order mark would otherwise become part of the first column name.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  uint32_t line = 1;
  CsvRow row{1, {}};
  std::string cell;
  // any tells a line holding just "" from a blank one: the first gives a row with one empty cell,
  // the second gives nothing.
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // A doubled quote stands for one quote, and the extra step of i passes over the second:
      // "a""b" is read as a"b.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') cell += '"', ++i;
      else if (c == '"') quoted = false;
      else {
        if (c == '\n') ++line;
        cell += c;
      }
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ',') {
      // Ends a cell but not the row; the last cell is added at the line break, so "a," gives two
      // cells, the second empty.
      row.cells.push_back(cell), cell.clear(), any = true;
    } else if (c == '\n' || c == '\r') {
      // A line feed, a carriage return or the pair ends a row; the pair is taken as one so that
      // the line number rises once.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !cell.empty() || !row.cells.empty()) {
        row.cells.push_back(cell);
        rows.push_back(row);
      }
      cell.clear();
      row = {++line, {}};
      any = false;
    } else {
      cell += c, any = true;
    }
  }
  // Takes in a last row that has no line break after it.
  if (any || !cell.empty() || !row.cells.empty()) {
    row.cells.push_back(cell);
    rows.push_back(row);
  }
  return true;
}

// Accepts a sign, digits and at most one point; blanks, exponents and thousands separators are
// refused. The digit counts are what field widths are checked against: "-12.50" gives 2 and 2.
bool ParseNumber(const std::string& s, double& v, uint32_t& intDigits, uint32_t& decimals) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  intDigits = decimals = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') (point ? decimals : intDigits)++;
    else if (s[i] == '.' && !point) point = true;
    else return false;
  }
  // A sign or a point alone is not a number, while "5." and ".5" are.
  if (intDigits + decimals == 0) return false;
  v = std::strtod(s.c_str(), nullptr);
  return true;
}

bool ParseDate(const std::string& s, int32_t& day) {
  std::string d = s;
  // The form with dashes is reduced to eight digits, so YYYYMMDD is accepted as well.
  if (d.size() == 10 && d[4] == '-' && d[7] == '-') d = d.substr(0, 4) + d.substr(5, 2) + d.substr(8, 2);
  if (d.size() != 8) return false;
  for (char c : d)
    if (c < '0' || c > '9') return false;
  const int y = std::atoi(d.substr(0, 4).c_str()), m = std::atoi(d.substr(4, 2).c_str()),
            dd = std::atoi(d.substr(6, 2).c_str());
  if (m < 1 || m > 12 || dd < 1) return false;
  // Converting to a day number and back must give the same day and month, which catches days past
  // the end of a month, such as 30 February.
  day = DayNumber(dd, m, y);
  const CalendarDate back = DateParts(day);
  return back.day == dd && back.month == m;
}

bool ParseLogical(const std::string& s, bool& v) {
  const std::string u = Upper(s);
  if (u == "T" || u == "TRUE" || u == "Y" || u == "YES" || u == ".T.") return v = true, true;
  if (u == "F" || u == "FALSE" || u == "N" || u == "NO" || u == ".F.") return v = false, true;
  return false;
}

// A field for a new table from a column's values.
struct NewField {
  std::string name;
  char type;
  uint32_t length, decimals;
};

// Starts with every type possible and lets each non-empty value rule types out. What is left is
// tried in the order number, date, logical, memo, text. Column counts in the CSV header, _DELETED
// included.
NewField Infer(const std::string& name, const std::vector<CsvRow>& rows, size_t column) {
  bool number = true, date = true, logical = true, any = false;
  // The starting 1 leaves room for the zero before the point in ".5", and gives a column without
  // values a text field of length 1.
  uint32_t intDigits = 1, decimals = 0, longest = 1;
  bool negative = false;
  for (size_t r = 1; r < rows.size(); ++r) {
    // Short rows and empty cells say nothing about the type. Row 0 is the header and is not looked
    // at.
    if (column >= rows[r].cells.size() || rows[r].cells[column].empty()) continue;
    const std::string& v = rows[r].cells[column];
    std::string bytes;
    // Measured in Windows-1252 bytes, the form that is stored: "é" takes two bytes in UTF-8 but
    // one in the field.
    longest = std::max<uint32_t>(longest, ToCp1252(v, bytes) ? static_cast<uint32_t>(bytes.size())
                                                             : static_cast<uint32_t>(v.size()));
    any = true;
    double d;
    uint32_t i, dec;
    if (ParseNumber(v, d, i, dec)) {
      intDigits = std::max(intDigits, i), decimals = std::max(decimals, dec), negative |= v[0] == '-';
    } else number = false;
    int32_t day;
    // At ten characters only the form with dashes passes, so plain eight-digit values are not
    // taken for dates here.
    date &= ParseDate(v, day) && v.size() == 10;
    bool l;
    // Single letters such as Y and N do not make a logical column; they stay text.
    logical &= ParseLogical(v, l) && v.size() > 1;
  }
  // Each part is the largest found in the column, so the width holds any mix of them. With 120.25
  // and -3.5 it is 3 digits, 3 for the point and two decimals, and 1 for the sign: N 7,2.
  const uint32_t width = intDigits + (decimals ? decimals + 1 : 0) + (negative ? 1 : 0);
  // Digits that would need a wider field, such as 20-digit codes, fall through and become text.
  if (any && number && width <= 19) return {name, 'N', width, decimals};
  if (any && date) return {name, 'D', 8, 0};
  if (any && logical) return {name, 'L', 1, 0};
  if (longest > 254) return {name, 'M', 10, 0};
  return {name, 'C', longest, 0};
}

// Expects an upper-cased name of 1 to 10 characters starting with a letter. _DELETED fails this
// test, so Import lets it pass separately.
bool ValidName(const std::string& n) {
  if (n.empty() || n.size() > 10 || !(n[0] >= 'A' && n[0] <= 'Z')) return false;
  for (char c : n)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

bool CreateTable(const Args& a, const std::string& table, const std::vector<CsvRow>& rows,
                 const std::vector<std::string>& names) {
  // The structure is built one field per expression: a table of many
  // columns would not fit in one.
  bool built = Evaluate("(XTAB_STRUCTURE := {})");
  for (size_t c = 0; c < names.size() && built; ++c) {
    // Marks deletion and is no field. c still counts it, so Infer looks at the right CSV column
    // for the fields after it.
    if (names[c] == "_DELETED") continue;
    const NewField f = Infer(names[c], rows, c);
    std::string field = "AADD(XTAB_STRUCTURE, {" + Literal(f.name) + ",\"";
    field += f.type;
    field += "\"," + std::to_string(f.length) + "," + std::to_string(f.decimals) + "})";
    built = Evaluate(field);
  }
  const std::string driver = a.driver.empty() ? "DBFNTX" : a.driver;
  if (built && Evaluate("DBCREATE(" + Literal(table) + ", XTAB_STRUCTURE, " + Literal(driver) + ")")) return true;
  std::fprintf(stderr, "xtab import: %s cannot be created: %s\n", table.c_str(), LastError().c_str());
  return false;
}

// Checks one cell against its field and stores it; "" when stored, else why not.
std::string Store(WorkArea* a, uint16_t index, const std::string& cell) {
  // Repeats the checks Import makes before appending, with the same wording; a rule changed in one
  // place has to change in the other.
  const FieldDef& f = a->fields[index];
  Item v{};
  std::string bytes;
  switch (f.type) {
    case TY_STRING:
    case TY_MEMO:
      if (!ToCp1252(cell, bytes)) return "has a character with no Windows-1252 form";
      if (f.type == TY_STRING && bytes.size() > f.length)
        return "is longer than the field's " + std::to_string(f.length) + " characters";
      PushStringCopy(bytes.data(), static_cast<uint32_t>(bytes.size()));
      {
        // The status is kept until after Pop, so that the stack is balanced whether or not the
        // write succeeded.
        const uint16_t status = a->methods->PutValue(a, index, stack.top);
        Pop();
        return status ? "cannot be stored: " + LastError() : "";
      }
    case TY_DATE:
      // An empty cell leaves the zero day number, the empty date.
      if (!cell.empty() && !ParseDate(cell, v.v.i)) return "is not a date (YYYY-MM-DD)";
      v.type = TY_DATE;
      break;
    case TY_LOGICAL: {
      bool l = false;
      if (!cell.empty() && !ParseLogical(cell, l)) return "is not a logical (true or false)";
      v.type = TY_LOGICAL;
      v.v.i = l;
      break;
    }
    default: {
      double d = 0;
      uint32_t intDigits = 0, decimals = 0;
      if (!cell.empty() && !ParseNumber(cell, d, intDigits, decimals)) return "is not a number";
      if (decimals > f.decimals) return "has more than the field's " + std::to_string(f.decimals) + " decimals";
      // Counts the field's decimals rather than the cell's, since the field shows all of them. In
      // N 6,2 the value 12.5 needs 2 + 3 = 5 and fits; -1234.5 needs 4 + 3 + 1 = 8 and does not.
      const uint32_t width = std::max(intDigits, 1u) + (f.decimals ? f.decimals + 1 : 0) + (d < 0 ? 1 : 0);
      if (width > f.length) return "is wider than the field's " + std::to_string(f.length) + " characters";
      v.type = TY_DOUBLE;
      v.v.d = d;
      v.width = f.length;
      v.decimals = f.decimals;
    }
  }
  return a->methods->PutValue(a, index, &v) ? "cannot be stored: " + LastError() : "";
}

}  // namespace

// Answers 2 when --into is missing or the CSV cannot be opened, 1 when the header, the table or a
// row fails, and 0 when every row went in.
int Import(const Args& a) {
  const std::string& csv = a.words[0];
  if (a.into.empty()) {
    std::fprintf(stderr, "xtab import: --into TABLE is missing\n%s", kImportHelp);
    return 2;
  }
  std::vector<CsvRow> rows;
  if (!ReadCsv(csv, rows)) {
    std::fprintf(stderr, "xtab import: %s cannot be read\n", csv.c_str());
    return 2;
  }
  if (rows.empty()) {
    std::fprintf(stderr, "xtab import: %s has no header row\n", csv.c_str());
    return 1;
  }
  std::vector<std::string> names;
  for (const std::string& n : rows[0].cells) {
    std::string name = Upper(n);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (name != "_DELETED" && !ValidName(name)) {
      std::fprintf(stderr, "xtab import: %s, line 1: \"%s\" is not a field name\n", csv.c_str(), n.c_str());
      return 1;
    }
    // Two columns of one name would write to the same field, the later over the earlier.
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      std::fprintf(stderr, "xtab import: %s, line 1: column %s appears twice\n", csv.c_str(), name.c_str());
      return 1;
    }
    // Positions here match the cells of each row; all later loops depend on that.
    names.push_back(name);
  }
  // The extra one allows for a _DELETED column, which takes no field.
  if (names.size() > 2046 + 1) {
    std::fprintf(stderr, "xtab import: %s has %zu columns; a table holds at most 2046 fields\n", csv.c_str(),
                 names.size());
    return 1;
  }
  std::string table = a.into;
  // Looks for a point only from the last slash on, so that one in a directory name does not count:
  // "out.d/items" becomes "out.d/items.dbf".
  if (table.find('.', table.find_last_of('/') == std::string::npos ? 0 : table.find_last_of('/')) == std::string::npos)
    table += ".dbf";
  if (!platform::FileExists(table.c_str()) && !CreateTable(a, table, rows, names)) return 1;
  // Shared as for reading, but the last .F. opens the table for writing.
  const std::string open = "DBUSEAREA(.T., " + Literal(DriverFor(a, table)) + ", " + Literal(table) + ", \"XTAB_T\", .T., .F.)";
  if (!Evaluate(open)) {
    std::fprintf(stderr, "xtab import: %s cannot be opened: %s\n", table.c_str(), LastError().c_str());
    return 1;
  }
  WorkArea* area = CurrentArea();
  // Field index for each CSV column, with -1 for _DELETED. It is completed before the first row,
  // so an unknown column stops the import with nothing appended.
  std::vector<int> fields;
  int deletedColumn = -1;
  for (size_t c = 0; c < names.size(); ++c) {
    if (names[c] == "_DELETED") {
      deletedColumn = static_cast<int>(c);
      fields.push_back(-1);
      continue;
    }
    fields.push_back(FieldNamed(area, names[c]));
    if (fields.back() < 0) {
      std::fprintf(stderr, "xtab import: %s has no field %s (column %zu of %s)\n", table.c_str(), names[c].c_str(),
                   c + 1, csv.c_str());
      (void)Evaluate("DBCLOSEAREA()");
      return 1;
    }
  }
  uint32_t imported = 0, rejected = 0;
  bool stopped = false;  // an append or a write failed: the rest was not imported
  Progress bar("import");
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    std::string why;
    // Check every cell before appending, so that a rejected row leaves nothing.
    if (row.cells.size() != names.size()) {
      // The counts must agree before any cell is looked at, because the loops below index the row
      // by column.
      why = std::to_string(row.cells.size()) + " values for " + std::to_string(names.size()) + " columns";
    } else {
      for (size_t c = 0; c < names.size() && why.empty(); ++c) {
        if (fields[c] < 0) continue;
        const FieldDef& f = area->fields[fields[c]];
        std::string bytes;
        double d;
        uint32_t i, dec;
        int32_t day;
        bool l;
        const std::string& cell = row.cells[c];
        std::string problem;
        // An empty cell fits every field. The storing loop passes over it too, so the field keeps
        // what the append gave it.
        if (cell.empty()) continue;
        if (f.type == TY_STRING || f.type == TY_MEMO) {
          if (!ToCp1252(cell, bytes)) problem = "has a character with no Windows-1252 form";
          else if (f.type == TY_STRING && bytes.size() > f.length)
            problem = "is longer than the field's " + std::to_string(f.length) + " characters";
        } else if (f.type == TY_DATE) {
          if (!ParseDate(cell, day)) problem = "is not a date (YYYY-MM-DD)";
        } else if (f.type == TY_LOGICAL) {
          if (!ParseLogical(cell, l)) problem = "is not a logical (true or false)";
        } else if (!ParseNumber(cell, d, i, dec)) {
          problem = "is not a number";
        } else if (dec > f.decimals) {
          problem = "has more than the field's " + std::to_string(f.decimals) + " decimals";
        } else if (std::max(i, 1u) + (f.decimals ? f.decimals + 1 : 0) + (d < 0 ? 1 : 0) > f.length) {
          problem = "is wider than the field's " + std::to_string(f.length) + " characters";
        }
        // Setting why ends the loop, so a row is reported with its first unfit value only.
        if (!problem.empty()) why = "field " + names[c] + ": \"" + cell + "\" " + problem;
      }
    }
    if (why.empty()) {
      if (!Evaluate("DBAPPEND()")) {
        std::fprintf(stderr, "xtab import: %s: %s\n", table.c_str(), LastError().c_str());
        stopped = true;
        break;
      }
      for (size_t c = 0; c < names.size() && why.empty(); ++c) {
        if (fields[c] >= 0 && !row.cells[c].empty()) {
          const std::string failed = Store(area, static_cast<uint16_t>(fields[c]), row.cells[c]);
          if (!failed.empty()) why = "field " + names[c] + ": " + failed;
        }
      }
      // Only a cell that is exactly "*" deletes the record, and the mark is set after the values
      // are stored.
      if (deletedColumn >= 0 && row.cells[deletedColumn] == "*") (void)Evaluate("DBDELETE()");
      if (!why.empty()) {
        // A store failed after the append: the write itself failed; stop.
        std::fprintf(stderr, "xtab import: %s, line %u: %s\n", csv.c_str(), row.line, why.c_str());
        ++rejected;
        break;
      }
      ++imported;
    } else {
      std::fprintf(stderr, "xtab import: %s, line %u rejected: %s\n", csv.c_str(), row.line, why.c_str());
      ++rejected;
    }
    bar.Step(r, rows.size() - 1);
  }
  bool closed = Evaluate("DBCOMMIT()");
  // The close stands first in the expression so that it runs even when the commit failed; either
  // failure leaves closed false.
  closed = Evaluate("DBCLOSEAREA()") && closed;
  if (!closed) std::fprintf(stderr, "xtab import: %s: %s\n", table.c_str(), LastError().c_str());
  std::printf("%s: %u row(s) imported, %u rejected\n", table.c_str(), imported, rejected);
  if (stopped)
    std::fprintf(stderr, "xtab import: stopped at line %u; the rows after it were not imported\n",
                 imported + rejected + 2);
  return rejected || stopped || !closed ? 1 : 0;
}

}  // namespace xrt::xtab
