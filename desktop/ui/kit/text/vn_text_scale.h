// The user's text size as one factor over the designed sizes (1.0 = as
// designed). Layouts that measure text read it here, so a page that sizes
// rows or decides between one line and two agrees with every other page.
#pragma once

#include <QtGlobal>

namespace vn::kit {

// The current factor; 1.0 until something sets it.
double textScale();
// Sets the factor for the whole window; a value that is not finite or not
// above zero is taken as 1.0.
void setTextScale(double scale);
// A designed size at the current factor.
qreal scaledText(qreal size);

// Sets the factor for a scope and puts the previous one back at its end.
class ScopedTextScale {
 public:
  explicit ScopedTextScale(double scale);
  ~ScopedTextScale();
  ScopedTextScale(const ScopedTextScale&) = delete;
  ScopedTextScale& operator=(const ScopedTextScale&) = delete;

 private:
  double previous_;
};

}  // namespace vn::kit
