// platform/fault.h: the layer's calls made to fail on purpose, for tests, on any platform.
#pragma once

namespace platform {

/// The kinds of call a test can make fail, as the system fails them: opening a
/// file, directory or descriptor for want of descriptors; writing for want of
/// space; a step that finishes a file (its mode, flush, name, rename or close)
/// with an I/O error; mapping memory for want of memory.
enum class CallKind { Open, Write, File, Map };

/// Whether this call of Kind is to fail. The calls of each kind are counted
/// from the first; PARTDESC_FAIL_CALL="open:K" (or write, file, map) in the
/// environment makes the K-th fail, and PARTDESC_FAIL_CALL_COUNT=F has
/// "open O write W file F map M", the calls of each kind the process made,
/// written to the file F at exit. For tests only: with neither set, no call
/// fails and nothing is written.
bool CallFails(CallKind Kind);

}  // namespace platform
