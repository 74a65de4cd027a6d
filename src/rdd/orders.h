#pragma once
// Argument records of the order slots (59-67), shared by the index drivers.
#include <cstdint>

#include "core/item.h"

namespace xrt {

// OrderListFocus, OrderDestroy and OrderInfo.
struct OrderInfoArgs {
  const Item* bagName;    // index file name, or null
  const Item* orderSpec;  // order name (string) or number, or null
  Item* value;            // in: the new value where a code takes one; out: the result
};

// OrderCreate.
struct OrderCreateArgs {
  const char* bagName;       // index file name, or null (the production file)
  const char* orderName;     // tag name, or null
  bool unique;
  const Item* keyBlock;      // compiled key, or null
  const Item* keyExpression; // key expression text (string Item)
};

}  // namespace xrt
