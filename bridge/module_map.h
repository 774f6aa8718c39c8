// Reads the process's memory map (/proc/self/maps format) without allocating,
// to name the module an address belongs to from inside a crash handler.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vn::bridge {

// Writes "<file name>+0x<offset from the module's first mapping>" for the
// mapped file holding address, read from mapsFd; false (and "?") when no
// mapped file holds it.
bool describeAddress(int mapsFd, uintptr_t address, char* out, size_t capacity);

// Copies everything readable from one descriptor to another.
void copyAll(int fromFd, int toFd);

}  // namespace vn::bridge
