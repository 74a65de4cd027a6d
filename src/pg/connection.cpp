// The program's connection setting, connections of the areas and prepared
// statements. Statements are prepared once per connection and run with
// parameters; nothing from outside is pasted into SQL text except through
// QuoteName.
#include <cstring>

#include "pg/internal.h"

namespace xrt::pg {
namespace {

std::string& Text() {
  static std::string text;
  return text;
}

// No notices on the terminal.
void Quiet(void*, const char*) {}

}  // namespace

const std::string& ConnectionText() { return Text(); }
void SetConnectionText(const std::string& text) { Text() = text; }

std::string RedactPassword(const std::string& text) {
  std::string out = text;
  // key = value items: password = 'x' or password=x.
  for (size_t at = 0; (at = out.find("password", at)) != std::string::npos;) {
    size_t p = at + 8;
    while (p < out.size() && out[p] == ' ') ++p;
    if (p >= out.size() || out[p] != '=') {
      at = p;
      continue;
    }
    ++p;
    while (p < out.size() && out[p] == ' ') ++p;
    size_t end = p;
    if (end < out.size() && out[end] == '\'') {
      for (++end; end < out.size() && out[end] != '\''; ++end)
        if (out[end] == '\\') ++end;
      if (end < out.size()) ++end;
    } else {
      while (end < out.size() && out[end] != ' ' && out[end] != '&') ++end;
    }
    out.replace(p, end - p, "***");
    at = p + 3;
  }
  // URIs: scheme://user:password@host
  for (size_t at = 0; (at = out.find("://", at)) != std::string::npos;) {
    const size_t start = at + 3;
    const size_t sign = out.find('@', start);
    const size_t colon = out.find(':', start);
    const size_t slash = out.find('/', start);
    if (sign != std::string::npos && colon != std::string::npos && colon < sign &&
        (slash == std::string::npos || sign < slash))
      out.replace(colon + 1, sign - colon - 1, "***");
    at = start;
  }
  return out;
}

PGconn* Connect(std::string& message) {
  if (!LoadLibpq(message)) return nullptr;
  const std::string& text = Text();
  // A text libpq cannot parse is reported without echoing it (its own
  // message quotes the text, password and all).
  char* parseError = nullptr;
  PQconninfoOption* options = PQconninfoParse(text.c_str(), &parseError);
  if (!options) {
    PQfreemem(parseError);
    message = "the connection string cannot be read";
    return nullptr;
  }
  std::string password;
  for (PQconninfoOption* o = options; o->keyword; ++o)
    if (std::strcmp(o->keyword, "password") == 0 && o->val) password = o->val;
  PQconninfoFree(options);
  PGconn* c = PQconnectdb(text.c_str());
  if (!c || PQstatus(c) != CONNECTION_OK) {
    message = c ? PQerrorMessage(c) : "out of memory";
    if (c) PQfinish(c);
    if (!password.empty())
      for (size_t at; (at = message.find(password)) != std::string::npos;) message.replace(at, password.size(), "***");
    message = RedactPassword(message);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return nullptr;
  }
  // Texts in UTF-8, dates as ISO. The driver's statements are prepared once
  // and are all index walks, which a plan made once serves; replanning
  // each run would cost more than the run.
  PQsetNoticeProcessor(c, Quiet, nullptr);
  PGresult* r = PQexec(c, "SET client_encoding TO 'UTF8'; SET DateStyle TO 'ISO'; SET extra_float_digits TO 3; "
                        "SET plan_cache_mode TO force_generic_plan");
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  if (!ok) {
    message = PQerrorMessage(c);
    PQfinish(c);
    return nullptr;
  }
  return c;
}

Result Run(State& s, const std::string& sql, const std::vector<const char*>& params, bool& ok) {
  auto it = s.prepared.find(sql);
  if (it == s.prepared.end()) {
    std::string name(1, 'x');
    name += std::to_string(s.prepared.size() + 1);
    Result p(PQprepare(s.conn, name.c_str(), sql.c_str(), static_cast<int>(params.size()), nullptr));
    if (PQresultStatus(p.get()) != PGRES_COMMAND_OK) {
      ok = false;
      return p;
    }
    it = s.prepared.emplace(sql, name).first;
  }
  Result r(PQexecPrepared(s.conn, it->second.c_str(), static_cast<int>(params.size()), params.data(), nullptr,
                          nullptr, 0));
  const ExecStatusType st = PQresultStatus(r.get());
  ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
  return r;
}

Result RunPlain(PGconn* c, const std::string& sql, bool& ok) {
  Result r(PQexec(c, sql.c_str()));
  const ExecStatusType st = PQresultStatus(r.get());
  ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
  return r;
}

std::string QuoteName(PGconn* c, const std::string& name) {
  char* q = PQescapeIdentifier(c, name.c_str(), name.size());
  if (!q) return "\"\"";
  std::string out(q);
  PQfreemem(q);
  return out;
}

std::string QuoteLiteral(PGconn* c, const std::string& text) {
  char* q = PQescapeLiteral(c, text.c_str(), text.size());
  if (!q) return "''";
  std::string out(q);
  PQfreemem(q);
  return out;
}

bool EnsureTransaction(State& s, std::string& message) {
  if (s.shared || s.inTransaction) return true;
  bool ok = false;
  Result r = RunPlain(s.conn, "BEGIN", ok);
  if (!ok) {
    message = ServerMessage(s.conn, r.get());
    return false;
  }
  s.inTransaction = true;
  return true;
}

bool CommitTransaction(State& s, std::string& message) {
  if (!s.inTransaction) return true;
  bool ok = false;
  // The sequence follows the records appended under exclusive use, so that
  // the next shared opener numbers after them.
  if (!s.shared) {
    const std::string last = std::to_string(s.lastRecord);
    Result q = Run(s, "SELECT setval(" + std::string("$1::regclass") + ", GREATEST($2::bigint, 1), $2::bigint > 0)",
                   {s.qsequence.c_str(), last.c_str()}, ok);
    if (!ok) {
      message = ServerMessage(s.conn, q.get());
      (void)RunPlain(s.conn, "ROLLBACK", ok);
      s.inTransaction = false;
      return false;
    }
  }
  Result r = RunPlain(s.conn, "COMMIT", ok);
  s.inTransaction = false;
  if (!ok) message = ServerMessage(s.conn, r.get());
  return ok;
}

}  // namespace xrt::pg
