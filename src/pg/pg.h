#pragma once
// The PostgreSQL driver (PGSQL): tables kept in a database server behind the
// same method slots as the file drivers. Linking this folder's library into
// a program registers the driver and its functions; nothing else in the
// runtime knows about it.
#include <cstdint>
#include <string>
#include <vector>

namespace xrt {
struct WorkArea;
}

namespace xrt::pg {

// The program's connection text (a libpq connection string; empty: the PG*
// environment variables alone). Each work area opens its own connection
// with it.
const std::string& ConnectionText();
void SetConnectionText(const std::string& text);

// `text` with every password in it (a password=... item of a connection
// string or the password of a connection URI) replaced by "***".
std::string RedactPassword(const std::string& text);

// Checks the server table open in area `a` (a PGSQL area): record numbers
// unique and positive, the sequence ahead of them, every order's catalog
// row with its key column, and every key column equal to its expression
// evaluated on the record. Appends each problem (UTF-8 text); answers false
// when the table could not be read at all.
bool VerifyTable(WorkArea* a, std::vector<std::string>& problems, uint64_t& records);
// True when `a` is an area of this driver.
bool IsServerArea(const WorkArea* a);

}  // namespace xrt::pg
