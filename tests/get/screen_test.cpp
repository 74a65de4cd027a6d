// Golden screens of the data-entry programs: each *.prg of screens/ runs in
// a tmux pane of 80x25 (TERM=xterm-256color), gets the keys of its
// directives, and the pane (characters and colours, capture-pane -e) is
// compared with the *.screen file beside it. Then the finishing keys are
// sent and the program must end with exit code 0 (the terminal restored).
//
//   //! keys: ARGS      one tmux send-keys call (ARGS split at blanks; a
//                       word in double quotes is sent literally), after
//                       which the screen is let settle
//   //! finish: ARGS    sent after the capture (default: Escape)
//
// XRT_UPDATE_SCREENS=1 writes the captured screens instead of comparing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "golden.h"
#include "platform/process.h"

namespace xrt {
namespace {

namespace fs = std::filesystem;
using golden::Slurp;

constexpr int kTmuxTimeoutMs = 10000;

struct Script {
  std::vector<std::vector<std::string>> keys;
  std::vector<std::string> finish{"Escape"};
};

std::vector<std::string> SplitArgs(const std::string& s) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : s) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

Script ParseScript(const std::string& source) {
  Script s;
  std::istringstream in(source);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("//! keys: ", 0) == 0) s.keys.push_back(SplitArgs(line.substr(10)));
    if (line.rfind("//! finish: ", 0) == 0) s.finish = SplitArgs(line.substr(12));
  }
  return s;
}

class Tmux {
 public:
  explicit Tmux(std::string socket) : socket_(std::move(socket)) {}
  ~Tmux() { Run({"kill-server"}); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  int Run(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::vector<std::string> argv{"tmux", "-L", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string o, e;
    int code = platform::RunProcess(argv, "", o, e, kTmuxTimeoutMs);
    if (out) *out = o;
    return code;
  }

  std::string Capture() {
    std::string out;
    Run({"capture-pane", "-p", "-e", "-t", "t"}, &out);
    return out;
  }

  // Waits until the pane stays the same for a while; answers it.
  std::string Settle() {
    std::string last = Capture();
    auto stable = std::chrono::steady_clock::now();
    auto start = stable;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::string now = Capture();
      auto t = std::chrono::steady_clock::now();
      if (now != last) {
        last = now;
        stable = t;
      } else if (t - stable > std::chrono::milliseconds(400)) {
        return last;
      }
      if (t - start > std::chrono::seconds(10)) return last;
    }
  }

 private:
  std::string socket_;
};

std::vector<std::string> Cases() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(XRT_SCREEN_DIR))
    if (e.path().extension() == ".prg") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ScreenTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ScreenTest, Matches) {
  std::string o, e;
  if (platform::RunProcess({"tmux", "-V"}, "", o, e, kTmuxTimeoutMs) != 0) GTEST_SKIP() << "tmux is not installed";
  fs::path source = fs::path(XRT_SCREEN_DIR) / GetParam();
  std::optional<std::string> text = Slurp(source);
  ASSERT_TRUE(text);
  Script script = ParseScript(*text);

  fs::path dir = fs::temp_directory_path() / ("xrt-screen-" + std::to_string(getpid()) + "-" + source.stem().string());
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(source, dir / source.filename());
  {
    std::ofstream conf(dir / "tmux.conf");
    conf << "set -g default-terminal xterm-256color\nset -g status off\nset -g remain-on-exit on\n"
            "set -g escape-time 0\n";
  }
  Tmux tmux("xrt-get-" + std::to_string(getpid()) + "-" + source.stem().string());
  // The exit code goes to a file: the pane's own status is not always kept.
  std::string command = "cd '" + dir.string() + "' && '" + std::string(XRT_RUNNER_PATH) + "' '" +
                        source.filename().string() + "'; echo $? > exit-code";
  ASSERT_EQ(tmux.Run({"-f", (dir / "tmux.conf").string(), "new-session", "-d", "-s", "t", "-x", "80", "-y", "25",
                      command}),
            0);
  // The program has started once it drew something (under a sanitizer
  // compiling it takes a while); keys sent before would only wait in the
  // pane's input, but a capture would come too early.
  for (int i = 0; i < 200 && tmux.Capture().find_first_not_of(" \n") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  tmux.Settle();
  for (const auto& keys : script.keys) {
    std::vector<std::string> args{"send-keys", "-t", "t"};
    args.insert(args.end(), keys.begin(), keys.end());
    ASSERT_EQ(tmux.Run(args), 0);
    tmux.Settle();
  }
  std::string screen = tmux.Settle();
  fs::path expectedPath = source;
  expectedPath.replace_extension(".screen");
  const char* update = std::getenv("XRT_UPDATE_SCREENS");
  if (update && *update == '1') {
    std::ofstream(expectedPath, std::ios::binary) << screen;
  } else {
    std::optional<std::string> expected = Slurp(expectedPath);
    ASSERT_TRUE(expected) << expectedPath << " is missing (XRT_UPDATE_SCREENS=1 writes it)";
    EXPECT_EQ(screen, *expected);
  }
  std::vector<std::string> args{"send-keys", "-t", "t"};
  args.insert(args.end(), script.finish.begin(), script.finish.end());
  ASSERT_EQ(tmux.Run(args), 0);
  std::optional<std::string> code;
  for (int i = 0; i < 100 && !(code = Slurp(dir / "exit-code")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(code) << "the program did not end";
  EXPECT_EQ(*code, "0\n");
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Golden, ScreenTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string name = fs::path(param.param).stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace xrt
