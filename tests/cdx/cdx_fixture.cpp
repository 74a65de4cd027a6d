/*
 * Drives the compound-index code for the tests. Tables are opened through a DBUSEAREA expression,
 * but orders are created, queried and walked by calling the current work area's method table
 * directly, so a test sees the raw status codes. A table must therefore be open before the order
 * helpers are used. Text arguments become Items that are held by a HeldItem, and the calls take
 * their pointers from that holder.
 */
#include "cdx_fixture.h"

#include <cstring>

#include "core/block.h"
#include "core/stack.h"
#include "rdd/rdd.h"

namespace xrt::test {

// The name is pasted into a single-quoted literal, so it must not contain a single quote.
void CdxTest::Use(const std::string& name, bool shared) {
  Ev(std::string("DBUSEAREA(.T., 'DBFCDX', '") + name + "', , " + (shared ? ".T." : ".F.") + ")");
}

uint16_t CdxTest::Create(const char* bag, const char* tag, const char* expr, bool unique) {
  Item text{};
  MakeString(text, expr, static_cast<uint32_t>(std::strlen(expr)));
  HeldItem hold(&text);
  OrderCreateArgs args{bag, tag, unique, nullptr, hold.get()};
  return A()->methods->OrderCreate(A(), &args);
}

void CdxTest::Pending(const char* condition, bool descending, bool custom, bool additive) {
  // Clears earlier settings first, since a null condition leaves conditionText unassigned below.
  ReleasePending();
  auto& p = cdxState.pending;
  p.set = true;
  if (condition) p.conditionText = condition;
  p.descending = descending;
  p.custom = custom;
  p.additive = additive;
}

std::string CdxTest::Show(const Item& v) {
  switch (v.type) {
    case TY_NIL: return "NIL";
    case TY_LOGICAL: return v.v.i ? ".T." : ".F.";
    case TY_INTEGER: return std::to_string(v.v.i);
    // The fraction is cut off: 2.75 shows as 2 and -0.5 as 0.
    case TY_DOUBLE: return std::to_string(static_cast<long long>(v.v.d));
    default:
      // A bit test instead of a case, so string types with further bits set match as well.
      if (v.type & TY_STRING) return std::string(StringBytes(v), v.StringLength());
      return "?";
  }
}

namespace {

// Digits alone make a number and other text a tag name: "12" gives the integer 12, "12A" a string.
// An empty order gives a default Item.
Item OrderItem(const std::string& order) {
  Item it{};
  if (order.empty()) return it;
  if (order.find_first_not_of("0123456789") == std::string::npos) {
    it.type = TY_INTEGER;
    it.v.i = std::stoi(order);
    return it;
  }
  MakeString(it, order.data(), static_cast<uint32_t>(order.size()));
  return it;
}

}  // namespace

std::string CdxTest::Info(uint16_t code, const std::string& order, const std::string& value, const std::string& bag) {
  Item s = OrderItem(order);
  HeldItem holdOrder(&s);
  Item b{};
  if (!bag.empty()) MakeString(b, bag.data(), static_cast<uint32_t>(bag.size()));
  HeldItem holdBag(&b);
  Item v{};
  HeldItem holdValue(&v);
  if (!value.empty()) {
    Item* block = CompileHeld(D(), value);
    EXPECT_TRUE(block && EvalInArea(D(), block)) << value;
    *holdValue.get() = ReturnSlot();
    ReleaseHeld(block);
  }
  OrderInfoArgs args{bag.empty() ? nullptr : holdBag.get(), order.empty() ? nullptr : holdOrder.get(), holdValue.get()};
  const uint16_t status = A()->methods->OrderInfo(A(), code, &args);
  // A refusal comes back as text, for example "status 5", so a test can compare it like a normal
  // answer.
  if (status) return "status " + std::to_string(status);
  return Show(*holdValue.get());
}

uint16_t CdxTest::Focus(const std::string& order, const std::string& bag) {
  Item s = OrderItem(order);
  HeldItem holdOrder(&s);
  Item b{};
  if (!bag.empty()) MakeString(b, bag.data(), static_cast<uint32_t>(bag.size()));
  HeldItem holdBag(&b);
  Item out{};
  HeldItem holdOut(&out);
  // Unlike Info, the order is passed even when empty, as a default Item instead of a null pointer.
  // The Item in out is not looked at; the status is the answer.
  OrderInfoArgs args{bag.empty() ? nullptr : holdBag.get(), holdOrder.get(), holdOut.get()};
  return A()->methods->OrderListFocus(A(), &args);
}

std::string CdxTest::Walk() {
  std::string out;
  WorkArea* a = A();
  EXPECT_EQ(a->methods->GoTop(a), 0);
  // The bound ends the walk if a damaged order runs in a circle. End of file is tested before the
  // first record is added, so an empty order gives an empty string.
  for (int guard = 0; guard < 100000; ++guard) {
    int16_t eof = 0;
    (void)a->methods->Eof(a, &eof);
    if (eof) break;
    if (!out.empty()) out += ' ';
    out += std::to_string(D()->recordNumber);
    if (a->methods->Skip(a, 1)) break;
  }
  return out;
}

std::string CdxTest::WalkBack() {
  std::string out;
  WorkArea* a = A();
  EXPECT_EQ(a->methods->GoBottom(a), 0);
  for (int guard = 0; guard < 100000; ++guard) {
    int16_t bof = 0;
    (void)a->methods->Bof(a, &bof);
    if (bof || !D()->positioned) break;
    std::string n = std::to_string(D()->recordNumber);
    if (!out.empty()) n += ' ';
    // Records are put in front, so the text reads top to bottom like Walk's: visiting 2, 1, 3
    // gives "3 1 2", and the two walks can be compared directly.
    out.insert(0, n);
    if (a->methods->Skip(a, -1)) break;
  }
  return out;
}

void CdxTest::Verify() {
  std::string why;
  EXPECT_TRUE(CdxVerify(A(), &why)) << why;
}

}  // namespace xrt::test
