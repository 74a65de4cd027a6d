// Files replaced together (a pack, a rebuild): the new versions are written
// under staged names beside the old ones, then the list of the files they
// replace; once the list is complete the staged files are renamed over the
// old ones. A process killed at any point leaves the old set (no complete
// list: the staged files are not used) or the new one (a complete list:
// the next opener finishes the renames before it reads the table).
//
// The list file, "<table>.xnew" (text):
//   one line per replaced file: its name, without folder
//   a last line "end"
// Only names of the table's own kinds (.dbf .dbt .fpt .ntx .cdx) without a
// folder part are taken, so a list cannot rename anything else.
#include <cstring>
#include <string>
#include <vector>

#include "dbf/dbf.h"
#include "platform/file.h"

namespace xrt {
namespace {

std::string FolderPart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool AcceptedName(const std::string& name) {
  if (name.empty() || name.size() > 200 || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos || name[0] == '.')
    return false;
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string ext = Lower(name.substr(dot));
  return ext == ".dbf" || ext == ".dbt" || ext == ".fpt" || ext == ".ntx" || ext == ".cdx";
}

std::string ListName(const std::string& table) { return table + ".xnew"; }

// The names of a complete list; false when there is none or it is not complete.
bool ReadList(const std::string& table, std::vector<std::string>& names) {
  const std::string list = ListName(table);
  platform::FileHandle f = platform::FileOpen(list.c_str(), false);
  if (f == platform::kNoFile) return false;
  std::string text;
  char buffer[4096];
  for (;;) {
    const int64_t n = platform::FileRead(f, buffer, sizeof buffer);
    if (n <= 0 || text.size() > (1u << 20)) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  (void)platform::FileClose(f);
  size_t at = 0;
  bool ended = false;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line == "end") {
      ended = at == text.size();
      break;
    }
    if (!AcceptedName(line)) return false;
    names.push_back(line);
  }
  return ended && !names.empty();
}

}  // namespace

std::string StagedName(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  const size_t dot = file.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return file + ".xnew";
  return file.substr(0, dot) + ".xnew" + file.substr(dot);
}

bool CommitReplacement(const std::string& table, const std::vector<std::string>& files) {
  std::string text;
  const std::string folder = FolderPart(table);
  for (const std::string& f : files) {
    std::string name = f.substr(FolderPart(f).size());
    if (FolderPart(f) != folder || !AcceptedName(name)) return false;
    text += name + "\n";
  }
  text += "end\n";
  const std::string list = ListName(table);
  const std::string staged = list + ".part";
  platform::FileHandle h = platform::FileCreate(staged.c_str());
  if (h == platform::kNoFile) return false;
  const bool written = platform::FileWrite(h, text.data(), static_cast<uint32_t>(text.size())) ==
                           static_cast<int64_t>(text.size()) &&
                       platform::FileFlush(h);
  (void)platform::FileClose(h);
  // The list appears whole or not at all.
  if (!written || !platform::FileReplace(staged.c_str(), list.c_str())) {
    (void)platform::FileDelete(staged.c_str());
    return false;
  }
  return true;
}

bool FinishReplacement(const std::string& table) {
  const std::string list = ListName(table);
  if (!platform::FileExists(list.c_str())) return true;
  std::vector<std::string> names;
  const std::string folder = FolderPart(table);
  bool done = true;
  if (ReadList(table, names)) {
    for (const std::string& n : names) {
      const std::string target = folder + n;
      const std::string staged = StagedName(target);
      if (!platform::FileExists(staged.c_str())) continue;  // renamed already
      done &= platform::FileReplace(staged.c_str(), target.c_str());
    }
  }
  if (done) done = platform::FileDelete(list.c_str());
  return done;
}

}  // namespace xrt
