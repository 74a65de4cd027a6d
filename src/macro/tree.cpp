// Parse-tree nodes: making, listing and freeing them; the code buffer.
#include "macro/tree.h"

#include <cstdio>
#include <cstring>

#include "error/error.h"
#include "platform/cage.h"
#include "core/memory.h"

namespace xrt {
namespace {

// Makes, links and frees the tree nodes and grows the pcode buffer. A node owns its text, its
// children and both lists, so freeing a root through FreeExpression and FreeList, which call each
// other, frees the whole tree. A node may therefore hang in only one place.
void FreeList(ExprList& list) {
  for (uint16_t i = 0; i < list.count; ++i) FreeExpression(list.items[i]);
  MemFree(list.items);
  list = ExprList{};
}

}  // namespace

Expression* NewNode(uint8_t kind) {
  // The zeroing is needed: FreeExpression follows the child pointers and lists even when the kind
  // does not use them.
  auto* node = static_cast<Expression*>(MemAllocZero(sizeof(Expression)));
  node->kind = kind;
  return node;
}

void SetText(Expression* node, const char* text, uint32_t length, bool amp) {
  const uint32_t total = length + (amp ? 1u : 0u);
  char* copy = static_cast<char*>(MemAlloc(total + 1));
  if (amp) copy[0] = '&';
  if (length) std::memcpy(copy + (amp ? 1 : 0), text, length);
  copy[total] = '\0';
  // An earlier text is not freed, so set it once per node. The length counts the "&" but not the
  // NUL.
  node->text = copy;
  node->length = total;
}

void ListAppend(ExprList& list, Expression* node) {
  if (list.count == list.capacity) {
    list.capacity = static_cast<uint16_t>(list.capacity + 4);
    list.items = static_cast<Expression**>(
        MemRealloc(list.items, static_cast<uint32_t>(list.capacity * sizeof(Expression*))));
  }
  list.items[list.count++] = node;
}

void FreeExpression(Expression* node) {
  if (!node) return;
  // For an unknown kind only the node itself is freed; its children and texts are left alone.
  if (node->kind == 0 || node->kind > kLastNodeKind) {
    char message[48];
    std::snprintf(message, sizeof message, "FreeExpression() de tipo: %ld", static_cast<long>(node->kind));
    ErrorOutput(message);
    MemFree(node);
    return;
  }
  FreeExpression(node->left);
  FreeExpression(node->right);
  FreeList(node->list);
  FreeList(node->params);
  MemFree(node->text);
  MemFree(node);
}

CodeBuffer::~CodeBuffer() {
  if (data != inline_) MemFree(data);
}

void CodeBuffer::Reserve(uint32_t more) {
  if (capacity - length >= more) return;
  // With 500 of 512 bytes used and 600 more needed, 1024 leaves 524, so it grows to 2048. The data
  // may move, so keep offsets, not pointers.
  uint32_t grown = capacity * 2;
  while (grown - length < more) grown *= 2;
  if (data == inline_) {
    auto* bigger = static_cast<uint8_t*>(MemAlloc(grown));
    std::memcpy(bigger, data, length);
    data = bigger;
  } else {
    data = static_cast<uint8_t*>(MemRealloc(data, grown));
  }
  capacity = grown;
}

void CodeBuffer::OpSymbol(uint8_t op, const void* symbol) {
  Reserve(5);
  data[length++] = op;
  // Stored low byte first, as in PutU16.
  const uint32_t ref = RefOf(symbol);
  for (int i = 0; i < 4; ++i) data[length++] = static_cast<uint8_t>(ref >> (8 * i));
}

void CodeBuffer::Raw(const void* bytes, uint32_t n) {
  Reserve(n);
  if (n) std::memcpy(data + length, bytes, n);
  length += n;
}

}  // namespace xrt
