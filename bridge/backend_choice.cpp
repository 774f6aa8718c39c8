// Pure back-end loading decisions.
#include "bridge/backend_choice.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace vn::bridge {

std::optional<size_t> pickCpuVariant(const std::vector<std::optional<int>>& scores) {
  std::optional<size_t> best;
  int bestScore = 0;
  for (size_t i = 0; i < scores.size(); ++i) {
    const int score = scores[i].value_or(0);
    // Scores of none, 3, 5 and 5 pick index 2: starting from 0 drops missing and zero scores, and
    // the strict comparison keeps the first 5.
    if (score > bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

int visibleVulkanDevice(const char* value) {
  if (value == nullptr) return -1;
  char* end = nullptr;
  // strtol reports overflow only through errno and never clears it, so an old error would spoil a
  // good number.
  errno = 0;
  const long number = std::strtol(value, &end, 10);
  if (end == value || errno != 0) return -1;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0' || number < 0 || number > INT_MAX) return -1;
  return static_cast<int>(number);
}

}  // namespace vn::bridge
