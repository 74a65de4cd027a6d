#pragma once
// The PostgreSQL client library, loaded at the first connection rather than
// with every program: linked in, it made each start-up load and bind a dozen
// libraries (TLS, Kerberos, LDAP) that most programs never use. Every call
// of the driver goes through the table below (the macros at the end).
#include <libpq-fe.h>

#include <string>

namespace xrt::pg {

#define XRT_LIBPQ_FUNCTIONS(X)                                                                          \
  X(PQclear) X(PQconnectdb) X(PQconninfoFree) X(PQconninfoParse) X(PQerrorMessage) X(PQescapeIdentifier) \
  X(PQescapeLiteral) X(PQexec) X(PQexecPrepared) X(PQfinish) X(PQfreemem) X(PQgetisnull) X(PQgetlength)  \
  X(PQgetvalue) X(PQnfields) X(PQntuples) X(PQprepare) X(PQresultErrorMessage) X(PQresultStatus)         \
  X(PQsetNoticeProcessor) X(PQstatus) X(PQunescapeBytea)

struct Libpq {
#define XRT_LIBPQ_SLOT(name) decltype(&::name) name = nullptr;
  XRT_LIBPQ_FUNCTIONS(XRT_LIBPQ_SLOT)
#undef XRT_LIBPQ_SLOT
};
inline Libpq libpq;

// Loads the library once; false, with the reason in `message`, when it
// cannot be loaded or lacks a function. Nothing else is called before it.
[[nodiscard]] bool LoadLibpq(std::string& message);

}  // namespace xrt::pg

#define PQclear(...) ::xrt::pg::libpq.PQclear(__VA_ARGS__)
#define PQconnectdb(...) ::xrt::pg::libpq.PQconnectdb(__VA_ARGS__)
#define PQconninfoFree(...) ::xrt::pg::libpq.PQconninfoFree(__VA_ARGS__)
#define PQconninfoParse(...) ::xrt::pg::libpq.PQconninfoParse(__VA_ARGS__)
#define PQerrorMessage(...) ::xrt::pg::libpq.PQerrorMessage(__VA_ARGS__)
#define PQescapeIdentifier(...) ::xrt::pg::libpq.PQescapeIdentifier(__VA_ARGS__)
#define PQescapeLiteral(...) ::xrt::pg::libpq.PQescapeLiteral(__VA_ARGS__)
#define PQexec(...) ::xrt::pg::libpq.PQexec(__VA_ARGS__)
#define PQexecPrepared(...) ::xrt::pg::libpq.PQexecPrepared(__VA_ARGS__)
#define PQfinish(...) ::xrt::pg::libpq.PQfinish(__VA_ARGS__)
#define PQfreemem(...) ::xrt::pg::libpq.PQfreemem(__VA_ARGS__)
#define PQgetisnull(...) ::xrt::pg::libpq.PQgetisnull(__VA_ARGS__)
#define PQgetlength(...) ::xrt::pg::libpq.PQgetlength(__VA_ARGS__)
#define PQgetvalue(...) ::xrt::pg::libpq.PQgetvalue(__VA_ARGS__)
#define PQnfields(...) ::xrt::pg::libpq.PQnfields(__VA_ARGS__)
#define PQntuples(...) ::xrt::pg::libpq.PQntuples(__VA_ARGS__)
#define PQprepare(...) ::xrt::pg::libpq.PQprepare(__VA_ARGS__)
#define PQresultErrorMessage(...) ::xrt::pg::libpq.PQresultErrorMessage(__VA_ARGS__)
#define PQresultStatus(...) ::xrt::pg::libpq.PQresultStatus(__VA_ARGS__)
#define PQsetNoticeProcessor(...) ::xrt::pg::libpq.PQsetNoticeProcessor(__VA_ARGS__)
#define PQstatus(...) ::xrt::pg::libpq.PQstatus(__VA_ARGS__)
#define PQunescapeBytea(...) ::xrt::pg::libpq.PQunescapeBytea(__VA_ARGS__)
