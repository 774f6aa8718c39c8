// The host the speech models are downloaded from; the network check looks
// the same name up.
#pragma once

namespace vn::whisper {

inline constexpr char kModelDownloadHost[] = "huggingface.co";

}  // namespace vn::whisper
