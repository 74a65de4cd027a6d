#pragma once
// A machine with the driver modules registered (their INIT procedures run),
// working in a folder of its own; tables are driven through expressions.
#include <string>
#include <vector>

#include "fixture.h"  // tests/macro: Eval
#include "machine.h"

namespace xrt::test {

class DbTest : public MachineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  // Evaluates one expression (in parentheses, so that an assignment is one).
  std::string Ev(const std::string& text) { return Eval("(" + text + ")"); }
  // Evaluates each expression in turn and answers the last value (Eval's
  // notation: "C:abc", "N:7", "L:.T.").
  std::string Run(const std::vector<std::string>& texts);
  // Evaluates text with an error block that records the error and breaks;
  // answers "SUBSYSTEM/genCode/subCode", or "none" when nothing was raised.
  std::string ErrorOf(const std::string& text);
  // The folder's file `name` as bytes.
  std::vector<uint8_t> Bytes(const std::string& name);
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes);
  std::string folder_;
  std::string savedDir_;
};

}  // namespace xrt::test
