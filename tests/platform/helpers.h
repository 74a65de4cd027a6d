#pragma once
// Test helpers: a scratch folder, and child processes that re-run this test
// binary in a chosen role.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "platform/file.h"
#include "platform/process.h"

namespace xrt::platform::test {

// A fresh folder under $TMPDIR (or /tmp), removed with its contents.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/xrt-platform-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // The folder followed by "/" and `name`.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline constexpr const char* kRoleVariable = "XRT_TEST_CHILD_ROLE";
inline constexpr const char* kArgVariable = "XRT_TEST_CHILD_ARG";

struct ChildRole {
  const char* name;
  int (*run)(const char* arg);  // answers the exit code
};

// Constructed at static initialisation, before gtest starts: when this
// process was started by RunChild for one of `roles`, runs that role and
// ends the process with its answer, so the child never enters the suite.
class ChildRoles {
 public:
  ChildRoles(std::initializer_list<ChildRole> roles) {
    const char* wanted = std::getenv(kRoleVariable);
    if (wanted == nullptr) return;
    for (const ChildRole& role : roles) {
      if (std::strcmp(role.name, wanted) != 0) continue;
      const char* arg = std::getenv(kArgVariable);
      const int code = role.run(arg != nullptr ? arg : "");
      std::fflush(nullptr);
      _exit(code);
    }
  }
};

// Runs this test binary as a child in `role` with `arg`; answers its exit
// code as RunProcess does.
inline int RunChild(const char* role, const std::string& arg, std::string& out, std::string& err) {
  setenv(kRoleVariable, role, 1);
  setenv(kArgVariable, arg.c_str(), 1);
  const int code = RunProcess({ExecutablePath()}, "", out, err, 30000);
  unsetenv(kRoleVariable);
  unsetenv(kArgVariable);
  return code;
}

}  // namespace xrt::platform::test
