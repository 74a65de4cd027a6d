#pragma once
// The DBFCDX driver: DBF tables with FPT memos and CDX compound indexes,
// many named tags per file.
#include <string>

#include "rdd/rdd.h"

namespace xrt {

extern const ClassRecord kDbfcdxClass;

// Checks every tag of every compound file open in area a (a DBFCDX area):
// node formats, key order, compression, separators, sibling links, the
// free list, the directory, and that each tag holds exactly the keys of the
// table's records. Answers true when all agree; otherwise `why` (when
// given) says what was found first.
[[nodiscard]] bool CdxVerify(WorkArea* a, std::string* why = nullptr);

}  // namespace xrt
