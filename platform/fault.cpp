// platform/fault.cpp: the counts and the failing call, read from the environment once.
#include "platform/fault.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Decides for each platform call whether it should fail. The first CallFails has Plan build one
// process-wide plan from the environment, and registers WriteCounts for exit if a count file is
// named. Later calls share that plan and its atomic counters.
constexpr int KindCount = 4;
// In the order of CallKind, whose values index this table and Calls.
const char* const KindNames[KindCount] = {"open", "write", "file", "map"};

struct FailurePlan {
  bool Counting = false;
  int FailingKind = -1;
  unsigned long FailingCall = 0;
  const char* CountFile = nullptr;
  std::atomic<unsigned long> Calls[KindCount] = {};
};

FailurePlan& Plan();

void WriteCounts() {
  FailurePlan& Planned = Plan();
  std::FILE* const Out = std::fopen(Planned.CountFile, "w");
  if (!Out) return;
  for (int Kind = 0; Kind < KindCount; ++Kind)
    std::fprintf(Out, "%s %lu ", KindNames[Kind], Planned.Calls[Kind].load());
  std::fclose(Out);
}

FailurePlan& Plan() {
  static FailurePlan* const Planned = [] {
    // Never deleted, so WriteCounts can still read it at exit.
    auto* Read = new FailurePlan;
    if (const char* Setting = std::getenv("PARTDESC_FAIL_CALL")) {
      for (int Kind = 0; Kind < KindCount; ++Kind) {
        const size_t Length = std::strlen(KindNames[Kind]);
        if (std::strncmp(Setting, KindNames[Kind], Length) == 0 && Setting[Length] == ':') {
          Read->FailingKind = Kind;
          Read->FailingCall = std::strtoul(Setting + Length + 1, nullptr, 10);
        }
      }
    }
    Read->CountFile = std::getenv("PARTDESC_FAIL_CALL_COUNT");
    Read->Counting = Read->FailingKind >= 0 || Read->CountFile;
    if (Read->CountFile) std::atexit(WriteCounts);
    return Read;
  }();
  return *Planned;
}

}  // namespace

bool CallFails(CallKind Kind) {
  FailurePlan& Planned = Plan();
  if (!Planned.Counting) return false;
  const int Which = static_cast<int>(Kind);
  // The count rises before the kind is compared, so calls of other kinds are counted too. With
  // "open:3", the third open fetches 2, and 2 + 1 matches.
  return Planned.Calls[Which].fetch_add(1) + 1 == Planned.FailingCall && Which == Planned.FailingKind;
}

}  // namespace platform
