// Decisions of back-end loading that need no loaded library: which processor
// variant wins, and which Vulkan device the environment restricts ggml to.
#pragma once

#include <optional>
#include <vector>

namespace vn::bridge {

// Index of the processor back end to load, given each candidate's score in
// listing order (no value when the library could not be opened or has no
// score). The first candidate above 0 and above every earlier score wins; a
// tie keeps the earlier one. No value when none scores above 0.
std::optional<size_t> pickCpuVariant(const std::vector<std::optional<int>>& scores);

// The device a GGML_VK_VISIBLE_DEVICES value names: a non-negative decimal
// number, optionally followed by spaces or tabs; -1 for anything else
// (missing, a list such as "1,2", a negative number).
int visibleVulkanDevice(const char* value);

}  // namespace vn::bridge
