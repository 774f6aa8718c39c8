// Memory-map lookups for crash reports.
#include "bridge/module_map.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bridge/fixed_text.h"

namespace vn::bridge {
namespace {

constexpr size_t kChunk = 4096;
constexpr size_t kLineMax = 4608;  // address range, flags and a path of up to PATH_MAX

// One parsed line: "start-end perms offset dev inode   path".
struct MapLine {
  uintptr_t start = 0;
  uintptr_t end = 0;
  const char* path = nullptr;  // points into the line; "" for anonymous mappings
};

bool parseHex(const char*& p, uintptr_t& value) {
  value = 0;
  const char* begin = p;
  for (;; ++p) {
    const char c = *p;
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      break;
    value = value * 16 + static_cast<uintptr_t>(digit);
  }
  return p != begin;
}

bool parseLine(const char* line, MapLine& out) {
  const char* p = line;
  if (!parseHex(p, out.start) || *p != '-') return false;
  ++p;
  if (!parseHex(p, out.end)) return false;
  // Skip perms, offset, dev and inode to reach the path (or the end of line).
  for (int field = 0; field < 4; ++field) {
    while (*p == ' ') ++p;
    while (*p != ' ' && *p != '\0') ++p;
  }
  while (*p == ' ') ++p;
  out.path = p;
  return true;
}

const char* baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Feeds complete lines of a descriptor to a visitor; stops when it answers false.
template <typename Visitor>
void forEachLine(int fd, Visitor&& visit) {
  char chunk[kChunk];
  char line[kLineMax];
  size_t used = 0;
  bool overlong = false;
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = chunk[i];
      if (c != '\n') {
        if (used + 1 < sizeof line)
          line[used++] = c;
        else
          overlong = true;
        continue;
      }
      line[used] = '\0';
      const bool keepGoing = overlong || visit(line);
      used = 0;
      overlong = false;
      if (!keepGoing) return;
    }
  }
  if (used > 0 && !overlong) {
    line[used] = '\0';
    visit(line);
  }
}

}  // namespace

bool describeAddress(int mapsFd, uintptr_t address, char* out, size_t capacity) {
  // Mappings of one file are adjacent; the first one is the module's base.
  char currentPath[kLineMax] = "";
  uintptr_t currentBase = 0;
  bool found = false;
  forEachLine(mapsFd, [&](const char* text) {
    MapLine line;
    if (!parseLine(text, line)) return true;
    if (line.path[0] == '\0' || std::strcmp(line.path, currentPath) != 0) {
      FixedText(currentPath, sizeof currentPath).put(line.path);
      currentBase = line.start;
    }
    if (address < line.start || address >= line.end) return true;
    if (line.path[0] == '/') {
      FixedText text(out, capacity);
      text.put(baseName(line.path)).put("+0x").putHex(address - currentBase);
      found = true;
    }
    return false;
  });
  if (!found) FixedText(out, capacity).put("?");
  return found;
}

void copyAll(int fromFd, int toFd) {
  char chunk[kChunk];
  for (;;) {
    const ssize_t n = read(fromFd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    ssize_t done = 0;
    while (done < n) {
      const ssize_t w = write(toFd, chunk + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;
      done += w;
    }
  }
}

}  // namespace vn::bridge
