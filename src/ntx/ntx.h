#pragma once
// The DBFNTX driver: DBF tables with DBT memos ordered by NTX index files,
// one order per file.
#include <string>

#include "rdd/rdd.h"

namespace xrt {

extern const ClassRecord kDbfntxClass;

// Checks order n (1-based) of a DBFNTX area against its file: every page
// reachable once, counts within capacity, keys in order (equal keys in any
// record order), every child inside the file, the free list a chain of
// distinct pages that the tree does not use, the cached root, free list and
// counter equal to the header's. When `table` is set it also checks that
// the keys are exactly those of the table's records (each record's key
// once, honouring condition and unique). Answers "" when it holds, else
// what broke.
std::string NtxVerify(WorkArea* a, unsigned n, bool table);

}  // namespace xrt
