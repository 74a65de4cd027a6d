#pragma once
// Compound-index tests: a DBFCDX machine with helpers that reach the order
// slots directly.
#include <string>

#include "cdx/internal.h"
#include "db_fixture.h"

namespace xrt::test {

class CdxTest : public DbTest {
 public:
  WorkArea* A() { return CurrentArea(); }
  DbfArea* D() { return Dbf(CurrentArea()); }
  // Opens table `name` with DBFCDX (exclusive unless shared).
  void Use(const std::string& name, bool shared = false);
  // OrderCreate of tag `tag` on `expr` in `bag` (null: the production file).
  uint16_t Create(const char* bag, const char* tag, const char* expr, bool unique = false);
  // Pending conditions of the next creation.
  void Pending(const char* condition, bool descending = false, bool custom = false, bool additive = true);
  // OrderInfo `code` for an order (a tag name, or a number when it parses
  // as one), with an optional new value given as an expression; answers
  // the result as Eval shows values.
  std::string Info(uint16_t code, const std::string& order = "", const std::string& value = "",
                   const std::string& bag = "");
  uint16_t Focus(const std::string& order, const std::string& bag = "");
  // RECNO of every record in the controlling order from top to bottom.
  std::string Walk();
  std::string WalkBack();
  void Verify();
  std::string Show(const Item& v);
};

}  // namespace xrt::test
