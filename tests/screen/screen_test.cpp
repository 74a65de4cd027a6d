// Golden screens: every *.prg of this folder runs in a pseudo-terminal
// (a tmux pane of a private server, TERM=xterm-256color) and follows the
// script of its "//! tty-" directives, in file order:
//
//   //! tty-size: COLSxROWS     the pane's size (default 80x25), before the start
//   //! tty-term: NAME          the program's TERM (default xterm-256color)
//   //! tty-wait: TEXT          waits until the pane shows TEXT (10 s at most)
//   //! tty-keys: KEY ...       tmux key names (Up, F5, Escape, C-c, M-x, ...)
//   //! tty-text: TEXT          TEXT typed as it is
//   //! tty-resize: COLSxROWS   resizes the pane
//   //! tty-screen              waits until the pane is still, captures it
//                               with its colours and compares it with the
//                               next block of CASE.screen (blocks end with
//                               a line "~~~~")
//   //! tty-signal: NAME        sends the signal to the program
//   //! tty-exit: N             the program's expected exit code (default 0)
//   //! tty-modes               the terminal's modes after the end must be
//                               the modes before the start
//   //! tty-hangup              the terminal goes away (the tmux server is
//                               killed: SIGHUP, then EIO); the program must end
//   //! tty-after: F.mod.prg    run after the end in the same folder; its
//   //! tty-after-out: TEXT     standard output must be TEXT (escapes \n ...)
//   //! tty-tool: xdot          runs the dot prompt instead of the program (the
//                               keys then type its lines)
//   //! tty-shell: COMMAND      runs COMMAND with sh in the program's folder and
//                               waits for it; $XRT is the runner, $SRC this folder
//
// The same file is a stream case of the prg suite: its "// expect:" lines
// are the plain-line output with standard output a file and "//! stdin:"
// as the keys. XRT_UPDATE_SCREENS=1 rewrites the .screen files.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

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

struct Step {
  std::string kind, value;
};

std::vector<Step> Script(const std::string& source) {
  std::vector<Step> steps;
  std::istringstream in(source);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("//! tty-", 0) != 0) continue;
    std::string d = line.substr(8);
    size_t colon = d.find(':');
    Step s{d.substr(0, colon), colon == std::string::npos ? "" : d.substr(colon + 1)};
    while (!s.kind.empty() && s.kind.back() == ' ') s.kind.pop_back();
    if (!s.value.empty() && s.value[0] == ' ') s.value.erase(0, 1);
    steps.push_back(s);
  }
  return steps;
}

class Tmux {
 public:
  explicit Tmux(std::string socket) : socket_(std::move(socket)) {}
  ~Tmux() { Run({"kill-server"}); }
  int Run(std::vector<std::string> args, std::string* out = nullptr) {
    std::vector<std::string> argv = {"tmux", "-L", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string o, e;
    int code = platform::RunProcess(argv, "", o, e, 10000);
    if (out) *out = o;
    return code;
  }
  std::string Capture() {
    std::string out;
    Run({"capture-pane", "-e", "-p", "-t", "s"}, &out);
    return out;
  }
  std::string Format(const char* f) {
    std::string out;
    Run({"display-message", "-p", "-t", "s", f}, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

 private:
  std::string socket_;
};

bool HaveTmux() {
  std::string out, err;
  return platform::RunProcess({"tmux", "-V"}, "", out, err, 5000) == 0;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string Capture(Tmux& tmux, bool still) {
  std::string last = tmux.Capture();
  if (!still) return last;
  Sleep(150);
  for (int i = 0; i < 100; ++i) {
    Sleep(60);
    std::string now = tmux.Capture();
    if (now == last) return now;
    last = now;
  }
  return last;
}

std::vector<std::string> Blocks(const std::string& text) {
  std::vector<std::string> blocks(1);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line == "~~~~") {
      blocks.emplace_back();
      continue;
    }
    blocks.back() += line + "\n";
  }
  if (blocks.back().empty()) blocks.pop_back();
  return blocks;
}

class ScreenTest : public testing::TestWithParam<std::string> {};

TEST_P(ScreenTest, Runs) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed (./x installs it)";
  const fs::path folder = XRT_SCREEN_DIR;
  const std::string name = GetParam();
  std::optional<std::string> source = golden::Slurp(folder / name);
  ASSERT_TRUE(source);
  const std::vector<Step> steps = Script(*source);
  const fs::path screenFile = folder / (fs::path(name).stem().string() + ".screen");
  const std::vector<std::string> expected = Blocks(golden::Slurp(screenFile).value_or(""));
  const bool update = std::getenv("XRT_UPDATE_SCREENS") != nullptr;

  golden::TempDir tmp("xrt-screen");
  ASSERT_FALSE(tmp.path().empty());
  const fs::path dir = tmp.path();
  fs::copy_file(folder / name, dir / name);
  std::string size = "80x25", term = "xterm-256color";
  int exitCode = 0;
  bool modes = false, hangup = false;
  std::string after, afterOut, tool;
  for (const Step& s : steps) {
    if (s.kind == "size") size = s.value;
    if (s.kind == "term") term = s.value;
    if (s.kind == "exit") exitCode = std::atoi(s.value.c_str());
    if (s.kind == "modes") modes = true;
    if (s.kind == "hangup") hangup = true;
    if (s.kind == "after") after = s.value;
    if (s.kind == "after-out") afterOut += golden::Unescape(s.value);
    if (s.kind == "tool" && s.value == "xdot") tool = XRT_XDOT_PATH;
  }
  if (!after.empty()) fs::copy_file(folder / after, dir / after);
  const std::string cols = size.substr(0, size.find('x')), rows = size.substr(size.find('x') + 1);
  // The shell notes the modes before and after, and the program's id.
  const std::string command = "cd '" + dir.string() + "' && stty -a > before.txt && (TERM=" + term + " '" +
                              (tool.empty() ? std::string(XRT_RUNNER_PATH) + "' " + name : tool + "'") +
                              " < /dev/tty & echo $! > pid.txt; wait $!; echo $? > code.txt; stty -a > after.txt)";
  Tmux tmux("xrt-screen-" + std::to_string(getpid()) + "-" + fs::path(name).stem().string());
  ASSERT_EQ(tmux.Run({"new-session", "-d", "-s", "s", "-x", cols, "-y", rows, "sh", "-c", command + "; sleep 60"}), 0);
  tmux.Run({"set-option", "-t", "s", "status", "off"});
  tmux.Run({"resize-window", "-t", "s", "-x", cols, "-y", rows});

  auto pid = [&] {
    for (int i = 0; i < 200; ++i) {
      if (auto p = golden::Slurp(dir / "pid.txt"); p && !p->empty()) return std::atoi(p->c_str());
      Sleep(25);
    }
    return 0;
  };
  std::string captured;
  size_t block = 0;
  for (const Step& s : steps) {
    if (s.kind == "wait") {
      bool seen = false;
      for (int i = 0; i < 200 && !seen; ++i) {
        seen = tmux.Capture().find(s.value) != std::string::npos;
        if (!seen) Sleep(50);
      }
      ASSERT_TRUE(seen) << "waited for \"" << s.value << "\"; the pane shows:\n" << tmux.Capture();
    } else if (s.kind == "keys") {
      std::vector<std::string> args = {"send-keys", "-t", "s"};
      std::istringstream words(s.value);
      for (std::string w; words >> w;) args.push_back(w);
      tmux.Run(args);
      Sleep(30);
    } else if (s.kind == "text") {
      tmux.Run({"send-keys", "-t", "s", "-l", s.value});
      Sleep(30);
    } else if (s.kind == "resize") {
      tmux.Run({"resize-window", "-t", "s", "-x", s.value.substr(0, s.value.find('x')), "-y",
                s.value.substr(s.value.find('x') + 1)});
    } else if (s.kind == "shell") {
      std::string out, err;
      const int code = platform::RunProcess({"sh", "-c", "cd '" + dir.string() + "' && export XRT='" + XRT_RUNNER_PATH +
                                                             "' SRC='" + folder.string() + "' && " + s.value},
                                            "", out, err, 30000);
      ASSERT_EQ(code, 0) << s.value << ": " << err;
    } else if (s.kind == "signal") {
      const int p = pid();
      ASSERT_GT(p, 0);
      std::string out, err;
      platform::RunProcess({"kill", "-" + s.value, std::to_string(p)}, "", out, err, 5000);
    } else if (s.kind == "hangup") {
      const int p = pid();
      ASSERT_GT(p, 0);
      tmux.Run({"kill-server"});
      bool gone = false;
      for (int i = 0; i < 400 && !gone; ++i) {
        gone = kill(p, 0) != 0;
        if (!gone) Sleep(25);
      }
      ASSERT_TRUE(gone) << "the program did not end when its terminal went away";
    } else if (s.kind == "screen") {
      const std::string shot = Capture(tmux, true);
      captured += shot + "~~~~\n";
      if (!update) {
        ASSERT_LT(block, expected.size()) << "no expected screen " << block + 1 << " in " << screenFile << "; captured:\n" << shot;
        EXPECT_EQ(shot, expected[block]) << "screen " << block + 1;
      }
      ++block;
    }
  }
  if (!after.empty()) {
    std::string out, err;
    const int code = platform::RunProcess({XRT_RUNNER_PATH, (dir / after).string()}, "", out, err, 30000, dir.string());
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(out, afterOut) << err;
  }
  if (hangup) return;  // the shell went with the terminal
  // The end: the shell writes the exit code.
  std::optional<std::string> code;
  for (int i = 0; i < 400 && !(code = golden::Slurp(dir / "code.txt")); ++i) Sleep(25);
  ASSERT_TRUE(code) << "the program did not end; the pane shows:\n" << tmux.Capture();
  EXPECT_EQ(std::atoi(code->c_str()), exitCode);
  if (modes) {
    std::optional<std::string> modesAfter;
    for (int i = 0; i < 200 && !(modesAfter = golden::Slurp(dir / "after.txt")); ++i) Sleep(25);
    Sleep(50);
    modesAfter = golden::Slurp(dir / "after.txt");
    EXPECT_EQ(modesAfter.value_or(""), golden::Slurp(dir / "before.txt").value_or("")) << "the terminal's modes changed";
  }
  if (update) {
    std::ofstream(screenFile, std::ios::binary) << captured;
  } else {
    EXPECT_EQ(block, expected.size()) << "screens left unchecked";
  }
}

INSTANTIATE_TEST_SUITE_P(Tty, ScreenTest, testing::ValuesIn(golden::DiscoverPrograms(XRT_SCREEN_DIR, ".prg", ".mod.prg")),
                         golden::TestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ScreenTest);

}  // namespace
}  // namespace xrt
