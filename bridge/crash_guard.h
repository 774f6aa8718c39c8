// What the rest of the bridge uses of the crash guard.
#pragma once

namespace vn::bridge {

// Writes one line of the given kind to the session log when the guard is
// installed; lines that would exceed the line limit are dropped.
void crashLog(const char* kind, const char* text);

// Gives the calling thread its own signal stack once the guard is installed,
// so a stack overflow on it still reaches the crash handler. Cheap after the
// first call on a thread.
void prepareThreadForCrashes();

}  // namespace vn::bridge
