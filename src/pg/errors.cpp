// Server failures become errors of the error system here, and only here:
// the server's message (never a password) as description, the driver's
// name as subsystem, the genCode programs test.
#include "error/error.h"
#include "pg/internal.h"

namespace xrt::pg {

std::string ServerMessage(PGconn* c, const PGresult* r) {
  std::string m;
  if (r && PQresultErrorMessage(r)[0]) m = PQresultErrorMessage(r);
  else if (c && PQstatus(c) != CONNECTION_OK) m = std::string("connection lost: ") + PQerrorMessage(c);
  else if (c) m = PQerrorMessage(c);
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  const size_t line = m.find('\n');
  if (line != std::string::npos) m.resize(line);
  if (m.empty()) m = "the server did not answer";
  return RedactPassword(m);
}

uint16_t Raise(WorkArea* a, uint16_t genCode, uint16_t subCode, const std::string& message, uint16_t flags,
               uint16_t osCode, const char* operation) {
  ErrorInfo info;
  info.genCode = genCode;
  info.subCode = subCode;
  info.flags = flags;
  info.osCode = osCode;
  const std::string text = RedactPassword(message);
  info.description = text.empty() ? nullptr : text.c_str();
  info.operation = operation;
  State* s = a ? reinterpret_cast<PgArea*>(a)->s : nullptr;
  info.filename = s && !s->displayName.empty() ? s->displayName.c_str() : nullptr;
  if (!a) {
    info.subSystem = "PGSQL";
    return RaiseForAction(info);
  }
  return AreaError(a, info);
}

}  // namespace xrt::pg
