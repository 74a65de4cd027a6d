// The diagnostic output, the location text and the fatal paths.
#include <cstdio>
#include <cstring>
#include <string>

#include "error/error.h"
#include "core/fatal.h"
#include "platform/file.h"
#include "platform/notice.h"
#include "core/call.h"

namespace xrt {
namespace {

struct OutputState {
  std::string folder;     // with a trailing "/"
  bool firstWrite = true;
};
OutputState output;

}  // namespace

void SetErrorOutputFolder(const std::string& folder) { output.folder = folder; }
void ResetErrorOutput() { output.firstWrite = true; }

void WriteErrorOutput(const char* text, size_t length) {
  std::string path = output.folder + "Error.txt";
  // A link or a non-regular file in the folder is left alone; the report
  // still goes to standard error below.
  platform::FileHandle f = platform::FileOpenReport(path.c_str(), output.firstWrite);
  output.firstWrite = false;
  if (f != platform::kNoFile) {
    (void)platform::FileWrite(f, text, static_cast<uint32_t>(length));
    platform::FileClose(f);
  }
  if (!(length == 2 && text[0] == '\r' && text[1] == '\n'))
    platform::ShowNotice("Error", text, length, platform::kStyleIconError | platform::kStyleSystemModal);
}

void WriteLocation(const char* leading) {
  Item* f = FrameAt(0);
  if (!f) return;
  char name[kFrameNameSize], line[16];
  FrameName(f, name, sizeof name);
  std::snprintf(line, sizeof line, "%u", FrameLine(f));
  ErrorOutput(leading);
  ErrorOutput(name);
  ErrorOutput(" (");
  ErrorOutput(line);
  ErrorOutput(")");
}

void ReportFatalError(uint16_t code) {
  char text[32];
  WriteLocation("\r\n");
  ErrorOutput("  ");
  ErrorOutput("Error no recuperable");
  std::snprintf(text, sizeof text, " %u", code);
  ErrorOutput(text);
  std::string desc = std::string(": ") + StandardDescription(code);
  ErrorOutput(desc.c_str());
  ErrorOutput("\r\n");
  Terminate(1);
}

void ReportRecoveryFailed() {
  ErrorOutput("\r\n");
  ErrorOutput("Fallo en la recuperaci\xF3n de un error");
  WriteLocation(", ");
  Terminate(1);
}

}  // namespace xrt
