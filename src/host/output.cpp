// The diagnostic notices of native code.
#include <cstdio>
#include <cstring>
#include <string>

#include "error/error.h"
#include "host/host.h"
#include "platform/codepage.h"
#include "platform/notice.h"
#include "rtl/extend.h"
#include "vm/vm.h"

namespace xrt {
namespace {

void Show(const char* caption, const char* text, size_t length, uint32_t style) {
  platform::ShowNotice(caption, text, length, style);
}

}  // namespace

void NoticeLong(int32_t v) {
  char text[16];
  int n = std::snprintf(text, sizeof text, "%ld", static_cast<long>(v));
  Show("lMsg", text, static_cast<size_t>(n), platform::kStyleTaskModal);
}

void NoticeHex(int32_t v) {
  char text[16];
  // Going through uint32_t keeps a negative value at eight digits even where long has 64 bits: -1
  // shows as FFFFFFFF.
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
