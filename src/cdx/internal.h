#pragma once
// Private to the DBFCDX driver: the records of open compound files and
// tags, the node codecs, the node cache and file lock, and the steps that
// navigation, maintenance and creation share.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cdx/cdx.h"
#include "dbf/dbf.h"

namespace xrt {

inline constexpr uint32_t kNodeSize = 512;
inline constexpr uint32_t kNoNode = 0xFFFFFFFF;         // an absent sibling
inline constexpr uint32_t kCdxLockOffset = 0x7FFFFFFE;  // the file lock byte
inline constexpr uint16_t kMaxKeyLength = 240;
inline constexpr uint16_t kLeafHeader = 24;             // entry table offset
inline constexpr uint16_t kLeafRoom = kNodeSize - kLeafHeader;  // 488
inline constexpr uint16_t kInteriorHeader = 12;
inline constexpr int kMaxDepth = 1023;                   // node-stack levels
inline constexpr unsigned kMaxFiles = 15;

// Node attribute bits.
inline constexpr uint16_t kAttrRoot = 1, kAttrLeaf = 2;
// Tag option bits.
inline constexpr uint8_t kOptUnique = 0x01, kOptCustom = 0x04, kOptCondition = 0x08, kOptWritten = 0x20,
                         kOptCompound = 0x40, kOptDirectory = 0x80;

// Descent modes.
enum DescentMode : int { kFirst = 1, kLast = 2, kSoft = 4, kExact = 8, kKeyRecord = 16, kInsertPoint = 32 };

// --- Formats (node.cpp, leaf.cpp) -------------------------------------------

// The bit widths of a leaf's entries.
struct LeafWidths {
  uint8_t r = 16, d = 4, t = 4, e = 3;  // record, duplicate, trailing bits; entry bytes
  uint32_t RecordMask() const { return r >= 32 ? 0xFFFFFFFFu : (1u << r) - 1; }
  uint8_t DupMask() const { return static_cast<uint8_t>((1u << d) - 1); }
  uint8_t TrailMask() const { return static_cast<uint8_t>((1u << t) - 1); }
};

// Number of bits needed to write v (0 for 0).
unsigned BitsOf(uint32_t v);
// The widths a tag built over `records` records gets.
LeafWidths BuildWidths(uint16_t keyLength, uint32_t records);
// Widths raised by whole bytes until `record` fits.
LeafWidths WidenFor(LeafWidths w, uint32_t record);

// A leaf decoded into plain keys: count keys of keyLength bytes each.
struct LeafImage {
  uint16_t attributes = kAttrLeaf;
  uint32_t left = kNoNode, right = kNoNode;
  LeafWidths widths;
  uint16_t count = 0;
  std::vector<uint8_t> keys;      // count * keyLength
  std::vector<uint32_t> records;  // count
  const uint8_t* Key(uint16_t i, uint16_t keyLength) const { return keys.data() + size_t{i} * keyLength; }
};

// Decodes a leaf node; false when any field cannot hold (widths, counts,
// compression counts, stored bytes outside the node, free space).
[[nodiscard]] bool DecodeLeaf(const uint8_t* node, uint16_t keyLength, uint8_t pad, LeafImage& out);
// Encodes keys [from, to) of `leaf` with its widths and links into `node`;
// false when they do not fit in one node (node is then undefined).
[[nodiscard]] bool EncodeLeaf(const LeafImage& leaf, uint16_t from, uint16_t to, uint16_t keyLength, uint8_t pad,
                              uint8_t* node);
// Bytes one key occupies in a leaf after `previous` (null: none), entry included.
uint32_t CompressedSize(const uint8_t* previous, const uint8_t* key, uint16_t keyLength, uint8_t pad,
                        const LeafWidths& w);
// Writes an empty leaf with the given attributes and widths.
void EmptyLeaf(uint8_t* node, uint16_t attributes, const LeafWidths& w);

struct InteriorEntry {
  std::vector<uint8_t> key;
  uint32_t record;
  uint32_t child;
};
struct InteriorImage {
  uint16_t attributes = 0;
  uint32_t left = kNoNode, right = kNoNode;
  std::vector<InteriorEntry> entries;
};
[[nodiscard]] bool DecodeInterior(const uint8_t* node, uint16_t keyLength, InteriorImage& out);
// False when the entries do not fit.
[[nodiscard]] bool EncodeInterior(const InteriorImage& in, uint16_t keyLength, uint8_t* node);
inline uint16_t InteriorCapacity(uint16_t keyLength) { return (kNodeSize - kInteriorHeader) / (keyLength + 8); }
inline uint16_t BuildCapacity(uint16_t keyLength) { return 498 / (keyLength + 8); }

inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t GetU32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t GetBE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
inline void PutBE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The decoded tag header and expression block.
struct TagHeader {
  uint32_t root = 0;
  uint32_t freeList = 0;
  uint16_t keyLength = 0;
  uint8_t options = 0;
  bool descending = false;
  std::string keyText, conditionText;
};
[[nodiscard]] bool DecodeTagHeader(const uint8_t* block /* 1024 bytes */, TagHeader& out);
// False when the texts do not fit in the expression block.
[[nodiscard]] bool EncodeTagHeader(const TagHeader& in, uint8_t* block /* 1024 bytes */);

// --- Keys (key.cpp) ---------------------------------------------------------

// Encodes v into out (keyLength bytes, the rest padded); answers the
// significant length, or -1 for a type that has no key form.
int EncodeKey(const Item& v, uint8_t* out, uint16_t keyLength, uint8_t pad);
// Key length a value of this type gives a new tag (0: none).
uint16_t KeyLengthOf(const Item& v);
// Orders keys over n bytes: collation for blank-padded tags, bytes otherwise.
int CompareKeys(uint8_t pad, const uint8_t* a, const uint8_t* b, size_t n);

// --- Runtime records --------------------------------------------------------

struct CdxFile;

struct CdxLevel {
  uint32_t offset;
  uint16_t position;  // interior: 0-based entry; leaf: 1-based key
  uint16_t count;
};

struct CdxTag {
  CdxFile* file = nullptr;
  bool unique = false, descending = false, custom = false;
  int keyField = -1;            // field index of a bare character-field key, else -1
  Item* keyBlock = nullptr;     // held
  Item* conditionBlock = nullptr;  // held, or null
  std::string keyText, conditionText;
  uint8_t options = 0;
  // Scopes.
  Item* topScope = nullptr;     // held, or null
  Item* bottomScope = nullptr;  // held, or null
  std::vector<uint8_t> topKey, topLimit, bottomKey, bottomLimit;
  uint16_t topLength = 0, bottomLength = 0;
  bool emptyRange = false;
  // Position.
  int16_t depth = -1;           // -1: no position
  std::vector<CdxLevel> stack;  // depth + 1 levels in use
  LeafImage leaf;               // the leaf at the stack's top, decoded
  uint32_t currentRecord = 0;   // record of the current key
  uint32_t searchResult = 0;    // record of the first key not less than the last search
  uint32_t hotRecord = 0;       // record whose key currentKey holds (GoHot), 0: none
  std::vector<uint8_t> currentKey, workKey, insertKey, hotKey;
  uint32_t root = 0;
  uint16_t keyLength = 0;
  uint16_t keyType = 0;
  uint8_t pad = ' ';
  char name[11] = {};
  uint32_t headerOffset = 0;
};

struct CdxCachedNode {
  uint8_t changed;
  uint8_t kept;  // the bytes came from the file's kept copy
  uint32_t offset;
  uint8_t bytes[kNodeSize];
  CdxCachedNode* next;
};

struct CdxFile {
  DbfArea* area = nullptr;
  FileHandle handle = kNoFile;
  bool shared = false;
  bool written = false;
  uint16_t lockDepth = 0;
  uint64_t size = 0;            // file size as last learnt (bounds of offsets)
  std::string fullName;
  std::string refused;          // a stored key the restricted mode refused
  char bagName[11] = {};
  CdxTag directory;
  std::vector<CdxTag*> tags;
  uint16_t current = 0;         // index into tags
  uint16_t cacheDepth = 0;
  std::vector<CdxCachedNode*> cacheList;
  std::unordered_map<uint32_t, CdxCachedNode*> cacheIndex;
  // Used alone (not shared), node contents outlive the span: no other
  // process changes the file, and every write of this one goes through the
  // cache or CdxWriteAt, which keep these copies current.
  std::unordered_map<uint32_t, uint32_t> keptIndex;  // node offset -> slot in kept
  std::vector<std::array<uint8_t, kNodeSize>> kept;
  // Per slot of kept, the leaf its bytes decode to, or null: seeks then
  // copy the decoded keys instead of decoding the leaf again.
  struct KeptLeaf {
    uint16_t keyLength;
    uint8_t pad;
    LeafImage image;
  };
  std::vector<std::unique_ptr<KeptLeaf>> keptLeaves;
  size_t keptLeafBytes = 0;     // key bytes held in keptLeaves
  bool fault = false;           // a damaged node was met in this operation
};

// Driver-wide state.
struct CdxDriverState {
  bool readFailed = false;                 // the last ReadNode got fewer than 512 bytes
  std::vector<CdxCachedNode*> pool;        // spare node records
  // Pending conditions of the next creation or rebuild.
  struct Pending {
    bool set = false;
    std::string conditionText;
    Item* conditionBlock = nullptr;  // held
    Item* progressBlock = nullptr;   // held
    int32_t interval = 0;
    bool descending = false, additive = false, custom = false;
  } pending;
};
inline CdxDriverState cdxState;

inline CdxFile* FileAt(DbfArea* d, unsigned i) { return static_cast<CdxFile*>(d->orders[i]); }
// The controlling file and tag, or null.
CdxFile* ControllingFile(DbfArea* d);
CdxTag* ControllingTag(DbfArea* d);

// --- Node cache and file lock (cache.cpp) -----------------------------------
void BeginCacheUse(CdxFile* f);
void EndCacheUse(CdxFile* f);
// Copies the node at offset into buffer; false (and readFailed) when the
// file does not hold 512 bytes there or the offset is not a node's.
[[nodiscard]] bool ReadNode(CdxFile* f, uint32_t offset, uint8_t* buffer);
// ReadNode without the copy: the cached bytes, valid until the span
// closes or the node is written; null as ReadNode fails.
[[nodiscard]] const uint8_t* PeekNode(CdxFile* f, uint32_t offset);
void WriteNode(CdxFile* f, uint32_t offset, const uint8_t* buffer);
// Puts a freshly allocated zero node into the cache without reading it.
void CacheNewNode(CdxFile* f, uint32_t offset);
[[nodiscard]] bool LockCdxFile(DbfArea* d, CdxFile* f, CdxTag* tag);
[[nodiscard]] bool UnlockCdxFile(DbfArea* d, CdxFile* f);
void ReleaseCachePool();
// For a file used alone: decodes the leaf whose bytes (read in this span)
// are `node` into out, from a decoded copy when the node is kept unchanged;
// false when it does not decode.
[[nodiscard]] bool DecodeKeptLeaf(CdxFile* f, uint32_t offset, const uint8_t* node, uint16_t keyLength, uint8_t pad,
                                  LeafImage& out);
// The bracket of one operation: lock when shared, open a cache span.
class CdxSpan {
 public:
  CdxSpan(DbfArea* d, CdxFile* f, CdxTag* tag = nullptr);
  ~CdxSpan();
  bool ok() const { return ok_; }
  CdxSpan(const CdxSpan&) = delete;
  CdxSpan& operator=(const CdxSpan&) = delete;

 private:
  DbfArea* d_;
  CdxFile* f_;
  bool ok_;
};

// Raw file access (headers, builds).
[[nodiscard]] bool CdxReadAt(CdxFile* f, uint64_t offset, void* bytes, uint32_t n);
[[nodiscard]] bool CdxWriteAt(CdxFile* f, uint64_t offset, const void* bytes, uint32_t n);
// Node allocation and freeing through the free list of the file header.
[[nodiscard]] bool AllocateNode(CdxFile* f, uint32_t* offset);
void FreeNode(CdxFile* f, uint32_t offset);

// --- Navigation (seek.cpp) --------------------------------------------------
void ForgetPosition(CdxTag* t);
// Descends from the root; answers a record as described by the mode (0 none).
uint32_t Descend(CdxTag* t, const uint8_t* key, uint16_t n, int mode, uint32_t record);
// Steps n keys along the leaf chain (negative: back); answers the record, 0
// when it leaves the tag (the tag then has no position).
uint32_t Step(CdxTag* t, int32_t n);
// The key of record r into out; false when evaluating the key failed.
[[nodiscard]] bool RecordKey(CdxTag* t, uint8_t* out);
// Evaluates the tag's condition for the current record (true without one).
bool ConditionHolds(CdxTag* t);
// Re-establishes the tag on record r; answers the record it stands on.
uint32_t Reestablish(CdxTag* t, uint32_t r);
// Raises the corruption error of f (genCode 32, subCode 1012) when a damaged
// node was met, and clears the mark; answers the status.
uint16_t ReportFault(DbfArea* d, CdxFile* f);
void MarkFault(CdxFile* f);

uint16_t CdxGoTop(WorkArea* a);
uint16_t CdxGoBottom(WorkArea* a);
uint16_t CdxGoTo(WorkArea* a, uint32_t n);
uint16_t CdxSeek(WorkArea* a, uint16_t soft, const Item* key, uint16_t last);
uint16_t CdxSkipRaw(WorkArea* a, int32_t n);
uint16_t CdxForceRelation(WorkArea* a);
// Key position and key count of the controlling tag (OrderInfo 3 and 26).
uint32_t KeyPosition(DbfArea* d, CdxTag* t);
uint32_t KeyCount(DbfArea* d, CdxTag* t);
void SetScope(CdxTag* t, bool top, const Item* v);
void ClearScope(CdxTag* t, bool top);
bool InScope(CdxTag* t, const uint8_t* key);

// --- Key maintenance (maintain.cpp) -----------------------------------------
// Inserts insertKey with record r; false after a damaged node.
bool InsertCdxKey(CdxTag* t, uint32_t r);
// Deletes the key at the stack's top (after a kKeyRecord descent).
bool DeleteCdxKey(CdxTag* t);
uint16_t CdxGoHot(WorkArea* a);
uint16_t CdxGoCold(WorkArea* a);
uint16_t CdxAppend(WorkArea* a, uint16_t releaseLocks);

// --- Files and tags (files.cpp, build.cpp) ----------------------------------
[[nodiscard]] uint16_t OpenCdxFile(DbfArea* d, const std::string& fullName, const char* bag, bool retry,
                                   CdxFile** out);
void ReleaseCdxFile(CdxFile* f);
void ReleaseTag(CdxTag* t);
void ReleasePending();
// Builds the tag's tree from the table starting at *next (a node position);
// answers the root and leaves *next after the last node written. False when
// the build was stopped or failed.
[[nodiscard]] bool BuildTag(DbfArea* d, CdxTag* t, uint32_t* next, uint32_t* root, uint16_t* status);
// Fills the directory tag record of a file.
void InitDirectory(CdxFile* f);
// Writes a new empty directory (header at 0, zero block, empty root leaf).
[[nodiscard]] bool WriteEmptyDirectory(CdxFile* f);
// Bag name of a file name: name part, upper case, at most 10 characters.
std::string BagNameOf(const char* fileName);
// Compiles text into a held block; null on failure.
Item* CompileHeld(DbfArea* d, const std::string& text);
// Evaluates a held block with the area selected; false on failure. The
// value is in the return slot.
[[nodiscard]] bool EvalInArea(DbfArea* d, const Item* block);
uint16_t CdxRaise(DbfArea* d, uint16_t genCode, uint16_t subCode, const char* filename, uint16_t flags = 0,
                  uint16_t osCode = 0, uint16_t tries = 0);

uint16_t CdxOrderListAdd(WorkArea* a, const Item* name);
uint16_t CdxOrderListClear(WorkArea* a);
uint16_t CdxOrderListFocus(WorkArea* a, void* info);
uint16_t CdxOrderListRebuild(WorkArea* a);
uint16_t CdxOrderCondition(WorkArea* a);
uint16_t CdxOrderCreate(WorkArea* a, void* info);
uint16_t CdxOrderDestroy(WorkArea* a, void* info);
uint16_t CdxOrderInfo(WorkArea* a, uint16_t code, void* info);
uint16_t CdxOpen(WorkArea* a, OpenInfo* info);
uint16_t CdxClose(WorkArea* a);
uint16_t CdxPack(WorkArea* a);
uint16_t CdxZap(WorkArea* a);
uint16_t CdxFlush(WorkArea* a);
uint16_t CdxSort(WorkArea* a, void* info);

// Resolves {bag name, order (a name or a number)} to a file index and a tag index; false
// when none.
bool ResolveOrder(DbfArea* d, const Item* bag, const Item* spec, unsigned* file, unsigned* tag);

// The super table (FXDBF), saved when the driver loads.
extern RddMethodTable cdxSuper;

}  // namespace xrt
