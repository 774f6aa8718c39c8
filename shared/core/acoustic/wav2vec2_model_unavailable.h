// Wav2Vec2ModelUnavailable: the acoustic model cannot be had or cannot run;
// the message is English and names why.
#pragma once

#include <stdexcept>

namespace vn::acoustic {

class Wav2Vec2ModelUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vn::acoustic
