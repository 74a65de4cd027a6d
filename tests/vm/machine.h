#pragma once
// A machine started in-process from assembly sources, for unit tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "core/call.h"

namespace xrt::test {

class MachineTest : public ::testing::Test {
 protected:
  void TearDown() override;
  // Assembles the sources (link order) and starts the machine with them.
  void Start(const std::vector<std::string>& sources);
  // Calls a public procedure by name with the given arguments pushed by
  // the caller after PushCall; answers the call's status.
  uint16_t Call(const char* name, const std::vector<Item>& args = {});
  // Gives `name` a native function for the test.
  void Define(const char* name, NativeFn fn);
  bool started_ = false;
};

// A folder of this test process's own for "Error.txt" (test processes run
// in parallel), with a trailing "/"; made before any death test forks.
const std::string& TestFolder();

Item Int(int32_t v);
Item Dbl(double v, uint16_t width = 0, uint16_t decimals = 0);
Item Str(const char* s);  // a new string (reachable through the return slot)
Item Logical(bool v);

}  // namespace xrt::test
