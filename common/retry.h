// common/retry.h: the one way an input that could not be read for want of memory or descriptors
// is tried again.
#pragma once

#include <functional>
#include <vector>

/// What can be freed for a read that ran short, one step at a time: the
/// loads under way, the documents loaded ahead, the memory held for later.
using FreeingStep = std::function<void()>;

/// Got, the result of a first Attempt, or Attempt's result tried again after
/// each step of Freeing as long as it is a shortage (IsShortage): trying
/// again with nothing freed would fail alike. A result that is still a
/// shortage once every step is taken is for the caller to fail loudly with:
/// an input missing for no fault of its own would make the output wrong.
template <typename Result, typename Try, typename Short>
Result RetryWhenShort(Result Got, const Try& Attempt, const Short& IsShortage,
                      const std::vector<FreeingStep>& Freeing) {
  for (const FreeingStep& Free : Freeing) {
    if (!IsShortage(Got)) break;
    Free();
    Got = Attempt();
  }
  return Got;
}
