// Tables as text files: COPY TO ... SDF | DELIMITED and APPEND FROM ...
// SDF | DELIMITED (__DBSDF and __DBDELIM).
//
// SDF: one line per record, each field in its width: character fields as
// stored, numbers right-aligned with their decimals, dates as YYYYMMDD
// (blanks for the empty date), logicals T or F; memo fields are left out.
// DELIMITED: the same values with trailing blanks removed (numbers without
// leading ones), separated by commas, character fields between double
// quotes; WITH c puts them between c instead, WITH BLANK separates the
// fields by one blank and quotes nothing, WITH TAB by a tab. Lines end in
// CR LF and the file in Ctrl-Z, as DOS programs wrote them.
//
// Reading takes LF or CR LF line ends and stops at Ctrl-Z. The whole file
// is read and checked before the first record is appended, so a bad line
// (an SDF line longer than the record, a DELIMITED field whose quote is
// never closed) raises an error and appends nothing.
#include <cstring>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/stack.h"
#include "rdd/generic.h"
#include "rdd/native_args.h"
#include "rtl/collate.h"
#include "rtl/dates.h"
#include "rtl/extend.h"
#include "rtl/files.h"
#include "rtl/messages.h"
#include "rtl/numbers.h"

namespace xrt {
namespace {

constexpr uint32_t kChunk = 1u << 16;

enum class TextKind : uint8_t { Sdf, Delimited, Blank, Tab };

struct TextFormat {
  TextKind kind = TextKind::Sdf;
  char quote = '"';
};

// The fields of a taking part, in table order or in the order named; memo
// fields never take part.
bool ChosenFields(const WorkArea* a, int param, std::vector<uint16_t>& out) {
  const Item* list = ParamRef(param);
  if (list->type == TY_ARRAY && ArrayLength(*list) > 0) {
    for (uint32_t i = 1; i <= ArrayLength(*list); ++i) {
      const Item* e = ArrayAt(*list, i);
      if (!e->IsString()) return false;
      std::string name(StringBytes(*e), e->StringLength());
      UpperCopy(name.data(), name.data(), name.size());
      while (!name.empty() && name.back() == ' ') name.pop_back();
      bool found = false;
      for (uint16_t f = 0; f < a->fieldCount; ++f) {
        if (name == a->fields[f].Name()->Name()) {
          if (a->fields[f].type != TY_MEMO) out.push_back(f);
          found = true;
        }
      }
      if (!found) return false;
    }
    return true;
  }
  for (uint16_t f = 0; f < a->fieldCount; ++f)
    if (a->fields[f].type != TY_MEMO) out.push_back(f);
  return true;
}

// The field's value as text of its kind; `sdf` keeps the full width.
std::string FieldText(const FieldDef& f, const Item& v, bool sdf) {
  std::string s;
  if (v.IsString()) {
    s.assign(StringBytes(v), v.StringLength());
    if (sdf) s.resize(f.length, ' ');
    else s.erase(s.find_last_not_of(' ') + 1);
  } else if (v.type == TY_INTEGER || v.type == TY_DOUBLE) {
    std::vector<char> b(f.length + 1u, ' ');
    FormatDouble(v.type == TY_INTEGER ? v.v.i : v.v.d, f.length, f.decimals, b.data());
    s.assign(b.data(), f.length);
    if (!sdf) s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
  } else if (v.type == TY_DATE) {
    char b[8];
    DateToKey(v.v.i, b);
    s.assign(b, 8);
    if (!sdf && v.v.i <= 0) s.clear();
  } else if (v.type == TY_LOGICAL) {
    s.assign(1, v.v.i ? 'T' : 'F');
  } else if (sdf) {
    s.assign(f.length, ' ');
  }
  return s;
}

uint16_t WriteLine(WorkArea* a, const std::vector<uint16_t>& fields, const TextFormat& format, std::string& out) {
  bool first = true;
  for (uint16_t i : fields) {
    FieldDef& f = a->fields[i];
    Item* base = stack.top;
    if (uint16_t status = PushFieldValue(a, &f)) {
      stack.top = base;
      return status;
    }
    const std::string text = FieldText(f, *stack.top, format.kind == TextKind::Sdf);
    const bool quoted = format.kind == TextKind::Delimited && stack.top->IsString();
    stack.top = base;
    if (!first) {
      if (format.kind == TextKind::Delimited) out += ',';
      else if (format.kind == TextKind::Blank) out += ' ';
      else if (format.kind == TextKind::Tab) out += '\t';
    }
    first = false;
    if (quoted) out += format.quote;
    out += text;
    if (quoted) out += format.quote;
  }
  out += "\r\n";
  return 0;
}

std::string TextParam(int n) {
  const Item* it = ParamRef(n);
  return it->IsString() ? std::string(StringBytes(*it), it->StringLength()) : std::string();
}

// The file name of parameter n with ".txt" when it has no extension.
std::string TextFileName(int n) {
  std::string name = TextParam(n);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return SearchNames(name.c_str(), ".txt", kOpenUseSettings, nullptr).front();
}

uint16_t FileFailure(WorkArea* a, uint16_t genCode, const std::string& name, uint16_t subCode,
                     const std::string& detail) {
  ErrorInfo info;
  info.genCode = genCode;
  info.subCode = subCode;
  info.osCode = detail.empty() ? FileErrorCode() : 0;
  info.flags = EF_DEFAULT;
  info.subSystem = "DBCMD";
  info.filename = name.c_str();
  std::string description;
  if (!detail.empty()) {
    description = std::string(GenCodeText(genCode)) + ": " + detail;
    info.description = description.c_str();
  }
  return AreaError(a, info);
}

TextFormat FormatOf(bool sdf, const std::string& with) {
  TextFormat f;
  if (sdf) return f;
  f.kind = TextKind::Delimited;
  std::string w = with;
  UpperCopy(w.data(), w.data(), w.size());
  while (!w.empty() && w.back() == ' ') w.pop_back();
  if (w == "BLANK") f.kind = TextKind::Blank;
  else if (w == "TAB") f.kind = TextKind::Tab;
  else if (!with.empty()) f.quote = with[0];
  return f;
}

// Writes the records of the scope of params `scopeAt`.. to the text file.
uint16_t Export(WorkArea* a, const std::string& file, const std::vector<uint16_t>& fields, const TextFormat& format,
                int scopeAt) {
  EvalScope s{};
  s.forBlock = OptionalParam(scopeAt);
  s.whileBlock = OptionalParam(scopeAt + 1);
  s.next = OptionalParam(scopeAt + 2);
  s.record = OptionalParam(scopeAt + 3);
  s.rest = OptionalParam(scopeAt + 4);
  std::string out;
  uint16_t status = ForEachInScope(a, s, [&]() -> uint16_t { return WriteLine(a, fields, format, out); });
  if (status) return status;
  out += '\x1a';
  const FileHandle h = FileCreate(file.c_str(), 0);
  if (h == kNoFile) return FileFailure(a, 20, file, 1002, {});
  bool ok = true;
  for (size_t at = 0; ok && at < out.size(); at += kChunk) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kChunk, out.size() - at));
    ok = FileWrite32(h, out.data() + at, n) == n;
  }
  const uint16_t code = FileErrorCode();
  ok = FileClose(h) && ok;
  if (!ok) {
    (void)code;
    return FileFailure(a, 24, file, 1002, {});
  }
  return 0;
}

// The lines of a text file (line ends removed, stopping at Ctrl-Z).
bool ReadLines(const std::string& file, std::vector<std::string>& lines) {
  const FileHandle h = OpenWithSearch(file.c_str(), nullptr, kOpenUseSettings, nullptr, nullptr);
  if (h == kNoFile) return false;
  std::string all;
  std::vector<char> chunk(kChunk);
  for (;;) {
    const uint32_t n = FileRead32(h, chunk.data(), kChunk);
    if (n == kFileFailed32) {
      (void)FileClose(h);
      return false;
    }
    all.append(chunk.data(), n);
    if (n < kChunk) break;
  }
  (void)FileClose(h);
  all = all.substr(0, all.find('\x1a'));
  size_t start = 0;
  while (start < all.size()) {
    size_t nl = all.find('\n', start);
    if (nl == std::string::npos) nl = all.size();
    std::string line = all.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = nl + 1;
  }
  return true;
}

// Splits a DELIMITED line into its values; false when a quote is not closed.
bool SplitDelimited(const std::string& line, const TextFormat& format, std::vector<std::string>& values) {
  const char separator = format.kind == TextKind::Blank ? ' ' : format.kind == TextKind::Tab ? '\t' : ',';
  size_t i = 0;
  for (;;) {
    std::string v;
    if (format.kind == TextKind::Delimited && i < line.size() && line[i] == format.quote) {
      const size_t close = line.find(format.quote, i + 1);
      if (close == std::string::npos) return false;
      v = line.substr(i + 1, close - i - 1);
      i = close + 1;
      while (i < line.size() && line[i] != separator) ++i;  // anything after the quote is dropped
    } else {
      const size_t end = std::min(line.find(separator, i), line.size());
      v = line.substr(i, end - i);
      i = end;
    }
    values.push_back(std::move(v));
    if (i >= line.size()) return true;
    ++i;  // the separator
  }
}

// The Item a text value gives a field of that kind, made in v (which the
// caller holds: a new string is reachable only through it).
void ValueFor(const FieldDef& f, std::string text, Item& v) {
  v = Item{};
  if (f.type == TY_DATE) {
    v.type = TY_DATE;
    const size_t lead = text.find_first_not_of(' ');
    text.erase(0, lead == std::string::npos ? text.size() : lead);
    v.v.i = text.size() >= 8 ? KeyToDate(text.data(), 8) : 0;
  } else if (f.type == TY_LOGICAL) {
    v.type = TY_LOGICAL;
    const size_t lead = text.find_first_not_of(' ');
    const char c = lead == std::string::npos ? 'F' : text[lead];
    v.v.i = c == 'T' || c == 't' || c == 'Y' || c == 'y';
  } else if (f.type == TY_STRING) {
    text.resize(std::min<size_t>(text.size(), f.length));
    MakeString(v, text.data(), static_cast<uint32_t>(text.size()));
  } else {
    v = ValItem(text.data(), static_cast<uint32_t>(text.size()));
  }
}

uint16_t Import(WorkArea* a, const std::string& file, const std::vector<uint16_t>& fields, const TextFormat& format) {
  std::vector<std::string> lines;
  if (!ReadLines(file, lines)) return FileFailure(a, 21, file, 1001, {});
  size_t recordWidth = 0;
  for (uint16_t i : fields) recordWidth += a->fields[i].length;
  // Every line is split and checked first.
  std::vector<std::vector<std::string>> rows;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    std::vector<std::string> values;
    if (format.kind == TextKind::Sdf) {
      if (line.size() > recordWidth)
        return FileFailure(a, 32, file, 1003, std::string(MessageText(Msg::SdfLineTooLong)) + " (" + std::to_string(n + 1) + ")");
      size_t at = 0;
      for (uint16_t i : fields) {
        const size_t len = a->fields[i].length;
        values.push_back(at < line.size() ? line.substr(at, len) : std::string());
        at += len;
      }
    } else if (!SplitDelimited(line, format, values)) {
      return FileFailure(a, 32, file, 1003, std::string(MessageText(Msg::DelimitedQuote)) + " (" + std::to_string(n + 1) + ")");
    }
    rows.push_back(std::move(values));
  }
  for (const std::vector<std::string>& values : rows) {
    if (uint16_t status = a->methods->Append(a, true)) return status;
    for (size_t k = 0; k < fields.size() && k < values.size(); ++k) {
      const FieldDef& f = a->fields[fields[k]];
      HeldItem hold(nullptr);
      ValueFor(f, values[k], *hold.get());
      if (uint16_t status = a->methods->PutValue(a, fields[k], hold.get())) return status;
    }
  }
  return 0;
}

// __DBSDF(lExport, cFile, aFields, bFor, bWhile, nNext, nRecord, lRest)
uint16_t DBSDF() {
  WITH_AREA(a);
  std::vector<uint16_t> fields;
  if (!(ParamInfo(2) & PT_CHARACTER) || !ChosenFields(a, 3, fields)) return Done(ArgumentError("DBCMD", 1005, 0));
  const std::string file = TextFileName(2);
  const bool exporting = (ParamInfo(1) & PT_LOGICAL) && ParamLogical(1);
  const TextFormat format = FormatOf(true, {});
  return Done(exporting ? Export(a, file, fields, format, 4) : Import(a, file, fields, format));
}

// __DBDELIM(lExport, cFile, cWith, aFields, bFor, bWhile, nNext, nRecord, lRest)
uint16_t DBDELIM() {
  WITH_AREA(a);
  std::vector<uint16_t> fields;
  if (!(ParamInfo(2) & PT_CHARACTER) || !ChosenFields(a, 4, fields)) return Done(ArgumentError("DBCMD", 1005, 0));
  const std::string file = TextFileName(2);
  const bool exporting = (ParamInfo(1) & PT_LOGICAL) && ParamLogical(1);
  const TextFormat format = FormatOf(false, TextParam(3));
  return Done(exporting ? Export(a, file, fields, format, 5) : Import(a, file, fields, format));
}

constexpr NativeDef kNatives[] = {
    {"__DBSDF", DBSDF},
    {"__DBDELIM", DBDELIM},
};

}  // namespace

std::span<const NativeDef> RddTextNatives() { return kNatives; }

}  // namespace xrt
