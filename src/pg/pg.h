#pragma once
// The PostgreSQL driver (PGSQL): tables kept in a database server behind the
// same method slots as the file drivers. Linking this folder's library into
// a program registers the driver and its functions; nothing else in the
// runtime knows about it.
#include <string>

namespace xrt::pg {

// The program's connection text (a libpq connection string; empty: the PG*
// environment variables alone). Each work area opens its own connection
// with it.
const std::string& ConnectionText();
void SetConnectionText(const std::string& text);

// `text` with every password in it (a password=... item of a connection
// string or the password of a connection URI) replaced by "***".
std::string RedactPassword(const std::string& text);

}  // namespace xrt::pg
