// Which of the two colour sets a theme wears.
#pragma once

namespace vn::theme {

enum class Brightness { light, dark };

}  // namespace vn::theme
