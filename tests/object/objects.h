#pragma once
// Helpers for tests of classes and error objects: values kept alive, sends
// and calls from native code, and a recording stand-in for the error block.
#include <cstdio>
#include <string>
#include <vector>

#include "error/error.h"
#include "machine.h"
#include "platform/notice.h"
#include "core/array.h"
#include "core/gc.h"
#include "core/memory.h"
#include "core/stack.h"
#include "core/symbols.h"

namespace xrt::test {

// Holds a copy of the value until the machine is released (a collector root).
inline Item Keep(const Item& it) {
  HoldItem(&it);
  return it;
}

inline Item KeptStr(const char* s) { return Keep(Str(s)); }

inline Item Array(const std::vector<Item>& elements) {
  NewArray(static_cast<uint32_t>(elements.size()));
  Item a = Keep(ReturnSlot());
  for (size_t i = 0; i < elements.size(); ++i) *ArrayAt(a, static_cast<uint32_t>(i + 1)) = elements[i];
  return a;
}

// A block object whose record names `module` as its module (it never runs).
inline Item FakeBlock(uint32_t module = 0) {
  GcRecord* r = NewGcObject(GC_BLOCK);
  auto* b = static_cast<BlockRecord*>(MemAllocZero(sizeof(BlockRecord)));
  b->module = module;
  r->data = RefOf(b);
  Item it{};
  it.type = TY_BLOCK;
  it.v.ref = RefOf(r);
  return Keep(it);
}

// A string's bytes, or "<type 0xNNNN>" for any other value.
inline std::string Text(const Item& it) {
  if (it.IsString()) return std::string(StringBytes(it), it.StringLength());
  char other[24];
  std::snprintf(other, sizeof other, "<type 0x%04X>", it.type);
  return other;
}

// Sends `message` to `self` as SEND does; the result (kept) goes to *result.
inline uint16_t Send(const char* message, const Item& self, const std::vector<Item>& args = {},
                     Item* result = nullptr) {
  PushSymbol(FindOrCreateSymbol(message));
  PushItem(self);
  for (const Item& a : args) PushItem(a);
  uint16_t status = CallProtocol(static_cast<uint16_t>(args.size()), CallKind::Send);
  if (result) *result = status == 0 ? Keep(*stack.top) : Item{};
  Pop();
  return status;
}

// The answer to a message that must succeed.
inline Item Answer(const char* message, const Item& self, const std::vector<Item>& args = {}) {
  Item r{};
  EXPECT_EQ(Send(message, self, args, &r), 0) << message;
  return r;
}

// Stands in for the error block: records each error object and answers a
// chosen value with a chosen status.
struct RecordingHandler {
  static inline Item answer{};
  static inline uint16_t status = 0;
  static inline int calls = 0;
  static inline Item object{};

  static void Install(const Item& value) {
    answer = value;
    status = 0;
    calls = 0;
    object = Item{};
    if (!errors.errorBlock) errors.errorBlock = HoldItem(nullptr);
    *errors.errorBlock = FakeBlock();
    errors.makeErrorObject = MakeErrorObject;
    errors.evalErrorBlock = Eval;
  }
  static uint16_t Eval(const Item&, const Item& obj) {
    ++calls;
    object = Keep(obj);
    ReturnSlot() = answer;
    return status;
  }
};

}  // namespace xrt::test
