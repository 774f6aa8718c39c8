// The host the speech models are downloaded from; the network check looks
// the same name up.
#pragma once

#include <QString>

namespace vn::whisper {

inline constexpr char kModelDownloadHost[] = "huggingface.co";
// The model repository's folder of files on that host.
inline constexpr char kModelRepositoryPath[] = "/ggerganov/whisper.cpp/resolve/main/";

// "https://" + host + repository path: a file name appended gives its address.
inline QString modelDownloadBase() {
  return QStringLiteral("https://") + QString::fromLatin1(kModelDownloadHost) +
         QString::fromLatin1(kModelRepositoryPath);
}

}  // namespace vn::whisper
