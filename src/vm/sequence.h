#pragma once
// BEGIN SEQUENCE recover points and the hooks told about them.
#include <cstdint>

namespace xrt {

enum SequenceEvent : int { SEQ_BEGIN = 1, SEQ_RECOVER = 2, SEQ_END = 3 };
using SequenceHook = void (*)(int event, uintptr_t* state);

inline constexpr int kMaxRecoverPoints = 15;
inline constexpr int kMaxSequenceHooks = 8;

struct RecoverPoint {
  uint16_t level = 0;                  // NestingLevel of the loop that began it
  const uint8_t* recoverAt = nullptr;  // where an unwinding continues
  uint16_t hookCount = 0;
  SequenceHook* hooks = nullptr;       // copy of the hook list at SEQBEGIN
  uintptr_t state = 0;                 // shared by the hooks of this record
};

struct Sequences {
  RecoverPoint points[kMaxRecoverPoints + 1];  // entry 0: empty sentinel
  int active = 0;
  SequenceHook hooks[kMaxSequenceHooks] = {};
  int hookCount = 0;
};
inline Sequences sequences;

// Answers 0 registered, 1 no room.
[[nodiscard]] int RegisterSequenceHook(SequenceHook hook);
// Pushes a recover point for the running loop (fatal 10 past 15).
void BeginSequence(const uint8_t* recoverAt);
// Pops the innermost recover point (fatal 11 when there is none).
void EndSequence();
// The recover address for an unwinding at `level`, or null. A record of an
// inner level that outlived its loop ends the run.
const uint8_t* RecoverPointFor(uint16_t level);
// The hook that restores the stack height at recovery.
void StackTopHook(int event, uintptr_t* state);
void ResetSequences();

}  // namespace xrt
