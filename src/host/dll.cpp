#include "host/dll.h"

#include <map>
#include <string>
#include <vector>

#include "platform/cage.h"
#include "platform/library.h"
#include "rtl/extend.h"
#include "core/array.h"
#include "core/stack.h"
#include "vm/vm.h"

namespace xrt {
namespace {

template <class Fn>
Fn Export(uint32_t module, const char* name) {
  return reinterpret_cast<Fn>(platform::LibrarySymbol(module, name));
}

// True when n bytes at cage reference `ref` lie in committed cage memory, so
// reading them cannot fault. Anything a library hands back is checked so.
bool Readable(uint32_t ref, uint64_t n) { return ref != 0 && ref + n <= platform::CageCommittedBytes(); }

// The handle is any number the program passed: the word may be misaligned
// or lie in a block header, so it is peeked at, never loaded through a
// uint32_t pointer. The caller checked that it is readable.
uint32_t WordAt(uint32_t ref, uint32_t index) {
  uint32_t word = 0;
  platform::CagePeek(ref + 4 * index, &word, sizeof word);
  return word;
}

// --- Copying a result -----------------------------------------------------
// The copy is made in two passes: the first reads the whole value into plain
// C++ memory (nothing is allocated in the cage, so no collection can free
// what is being read); the second makes the runtime's strings and arrays.

struct Node {
  Item item{};                     // scalars as they came; type of the rest
  std::string bytes;               // a string's contents
  std::vector<uint32_t> elements;  // an array's elements, as node indexes
};

bool IsScalar(uint16_t type) {
  switch (type) {
    case TY_NIL: case TY_WORD: case TY_INTEGER: case TY_DOUBLE: case TY_DATE: case TY_LOGICAL:
      return true;
    default:
      return false;
  }
}

class Snapshot {
 public:
  explicit Snapshot(const Item& root) {
    Add(root);
    for (size_t k = 0; k < nodes_.size(); ++k) {
      if (nodes_[k].item.type == TY_ARRAY) ReadElements(k);
    }
  }
  const std::vector<Node>& nodes() const { return nodes_; }

 private:
  // Appends a node for `item` (an array already seen gives its node).
  uint32_t Add(const Item& item) {
    Node n;
    if (IsScalar(item.type)) {
      n.item = item;
    } else if (item.IsString() && !(item.type & ~TY_MEMO)) {
      const uint32_t len = item.StringLength();
      if (Readable(item.v.ref, sizeof(GcRecord)) && (len == 0 || Readable(item.Record()->data, len))) {
        n.item.type = item.type;
        if (len) n.bytes.assign(static_cast<const char*>(platform::CagePtr(item.Record()->data)), len);
      }
    } else if (item.type == TY_ARRAY && Readable(item.v.ref, sizeof(GcRecord))) {
      auto seen = arrays_.find(item.v.ref);
      if (seen != arrays_.end()) return seen->second;
      const GcRecord* r = item.Record();
      if (r->count == 0 || (r->count <= kArrayMaxCount && Readable(r->data, uint64_t{r->count} * sizeof(Item)))) {
        n.item.type = TY_ARRAY;
        n.item.v.ref = item.v.ref;  // the source, read by ReadElements
        arrays_[item.v.ref] = static_cast<uint32_t>(nodes_.size());
      }
    }
    nodes_.push_back(std::move(n));
    return static_cast<uint32_t>(nodes_.size() - 1);
  }

  void ReadElements(size_t k) {
    const GcRecord* r = nodes_[k].item.Record();
    const uint32_t count = r->count;
    const Item* e = r->Elements();
    std::vector<uint32_t> elements(count);
    for (uint32_t i = 0; i < count; ++i) elements[i] = Add(e[i]);
    nodes_[k].elements = std::move(elements);  // Add may have moved nodes_
  }

  std::vector<Node> nodes_;
  std::map<uint32_t, uint32_t> arrays_;  // source record -> node
};

// Makes node k's value. An array is made once, with NIL elements, and queued
// so that its elements are filled in later.
Item Build(const std::vector<Node>& nodes, uint32_t k, std::vector<Item>& made, std::vector<uint32_t>& queue) {
  const Node& n = nodes[k];
  if (n.item.type == TY_ARRAY) {
    if (made[k].type == TY_ARRAY) return made[k];
    NewArray(static_cast<uint32_t>(n.elements.size()));
    made[k] = ReturnSlot();
    queue.push_back(k);
    return made[k];
  }
  if (IsScalar(n.item.type)) return n.item;
  Item s;
  MakeString(s, n.bytes.data(), static_cast<uint32_t>(n.bytes.size()));
  s.type = n.item.type;
  return s;
}

}  // namespace

void CopyDllResult(const Item* result) {
  ReturnNil();
  if (!result) return;
  const Snapshot snapshot(*result);
  const std::vector<Node>& nodes = snapshot.nodes();
  std::vector<Item> made(nodes.size(), Item{});
  std::vector<uint32_t> queue;
  Item root = Build(nodes, 0, made, queue);
  if (root.type != TY_ARRAY) {
    ReturnSlot() = root;
    return;
  }
  // Every array made is reachable from the held root once it is stored in
  // its parent, which happens before the next allocation.
  HeldItem held(&root);
  for (size_t q = 0; q < queue.size(); ++q) {
    const uint32_t k = queue[q];
    for (size_t i = 0; i < nodes[k].elements.size(); ++i) {
      Item value = Build(nodes, nodes[k].elements[i], made, queue);
      StoreElement(*ArrayAt(made[k], static_cast<uint32_t>(i + 1)), value);
    }
  }
  ReturnSlot() = root;
}

uint16_t DllSymbol() {
  const auto module = static_cast<uint32_t>(ParamLong(1));
  const char* name = ParamString(2);
  auto getSymbol = module && name ? Export<DllGetSymbolFn>(module, kDllGetSymbol) : nullptr;
  if (!getSymbol) {
    ReturnLong(0);
    return 0;
  }
  ReturnLongAsDouble(static_cast<int32_t>(getSymbol(name)));
  return 0;
}

uint16_t DllCall() {
  const auto module = static_cast<uint32_t>(ParamLong(1));
  const auto symbol = static_cast<uint32_t>(ParamLong(2));
  ReturnNil();
  if (!module || !symbol) return 0;
  auto putSymbol = Export<DllPutSymbolFn>(module, kDllPutSymbol);
  auto putItem = Export<DllPutItemFn>(module, kDllPutItem);
  auto run = Export<DllDoFn>(module, kDllDo);
  auto getEval = Export<DllGetEvalFn>(module, kDllGetEval);
  // The handle is looked at only for a library that could run it.
  if (!putSymbol || !putItem || !run || !getEval) return 0;
  if (!Readable(symbol, 16) || WordAt(symbol, 3) == 0) return 0;
  putSymbol(symbol);
  const uint16_t count = vm.pcount > 2 ? vm.pcount - 2 : 0;
  for (uint16_t i = 1; i <= count; ++i) putItem(vm.frame + 3 + i);  // parameter 2 + i
  run(count);
  CopyDllResult(getEval());
  return 0;
}

uint16_t DllLoad() {
  ReturnLong(static_cast<int32_t>(platform::LibraryOpen(ParamString(1))));
  return 0;
}

uint16_t DllUnload() {
  const auto module = static_cast<uint32_t>(ParamLong(1));
  SetReturnLogical(module && platform::LibraryClose(module));
  return 0;
}

uint16_t DllError() {
  const std::string& text = platform::LibraryError();
  ReturnString(text.data(), static_cast<uint32_t>(text.size()));
  return 0;
}

}  // namespace xrt
