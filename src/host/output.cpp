// QOUT, OUTERR and the diagnostic notices of native code.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "error/error.h"
#include "host/host.h"
#include "platform/codepage.h"
#include "platform/notice.h"
#include "platform/text.h"
#include "rtl/extend.h"
#include "vm/vm.h"

namespace xrt {
namespace {

Text ArgumentText(int n) {
  const Item& it = *Deref(vm.frame + 1 + n);
  if (it.IsString()) {
    const char* s = StringBytes(it);
    return Text{s, static_cast<uint32_t>(strnlen(s, it.StringLength()))};
  }
  return ItemToText(it, true);
}

void Show(const char* caption, const char* text, size_t length, uint32_t style) {
  platform::ShowNotice(caption, text, length, style);
}

// The values of one call joined into one text, a blank between them.
std::string JoinedArguments() {
  std::string line;
  for (int n = 1; n <= vm.pcount; ++n) {
    if (n > 1) line += ' ';
    Text t = ArgumentText(n);
    line.append(t.text, t.length);
  }
  return line;
}

}  // namespace

// QOUT shows its values as one line; QQOUT shows them where the current
// line goes on (the console sink ends that line at the next QOUT).
uint16_t QOUT() {
  if (vm.pcount > 0) {
    const std::string line = JoinedArguments();
    Show("QOUT", line.data(), line.size(), platform::kStyleOk);
  }
  Poll();
  return 0;
}

uint16_t QQOUT() {
  if (vm.pcount > 0) {
    const std::string text = JoinedArguments();
    Show("QQOUT", text.data(), text.size(), platform::kStyleOk);
  }
  Poll();
  return 0;
}

uint16_t ACCEPT() {
  if (vm.pcount >= 1) {
    Text t = ArgumentText(1);
    Show("QQOUT", t.text, t.length, platform::kStyleOk);
  }
  std::string line;
  if (!std::getline(std::cin, line)) line.clear();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::string text;
  size_t bad = 0;
  if (!platform::Utf8ToProgram(line, text, bad)) text = line.substr(0, bad);
  ReturnString(text.data(), static_cast<uint32_t>(text.size()));
  return 0;
}

uint16_t WAIT() {
  const char* prompt = "Press any key to continue...";
  if (vm.pcount >= 1) {
    Text t = ArgumentText(1);
    Show("QQOUT", t.text, t.length, platform::kStyleOk);
  } else {
    Show("QQOUT", prompt, std::strlen(prompt), platform::kStyleOk);
  }
  std::string line;
  if (!std::getline(std::cin, line)) line.clear();
  ReturnString(line.data(), line.empty() ? 0u : 1u);
  return 0;
}

uint16_t OUTERR() {
  for (int n = 1; n <= vm.pcount; ++n) {
    if (n > 1) ErrorOutput(" ", 1);
    const Item& it = *Deref(vm.frame + 1 + n);
    Text t = it.IsString() ? Text{StringBytes(it), it.StringLength()} : ItemToText(it, true);
    ErrorOutput(t.text, t.length);
  }
  return 0;
}

void NoticeLong(int32_t v) {
  char text[16];
  int n = std::snprintf(text, sizeof text, "%ld", static_cast<long>(v));
  Show("lMsg", text, static_cast<size_t>(n), platform::kStyleTaskModal);
}

void NoticeHex(int32_t v) {
  char text[16];
  int n = std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(static_cast<uint32_t>(v)));
  Show("hMsg", text, static_cast<size_t>(n), platform::kStyleTaskModal);
}

void NoticeDouble(double v, int decimals) {
  char text[64];
  int n = std::snprintf(text, sizeof text, "%30.*f", decimals, v);
  Show("dMsg", text, static_cast<size_t>(n), platform::kStyleTaskModal);
}

void NoticeText(const char* text) { Show("szMsg", text, std::strlen(text), platform::kStyleTaskModal); }

void NoticePointer(const void* p) {
  char text[32];
  int n = std::snprintf(text, sizeof text, "%p", p);
  Show("pMsg", text, static_cast<size_t>(n), platform::kStyleTaskModal);
}

}  // namespace xrt
