// The progress of one model download, and the state the download controller
// publishes to the screens.
#pragma once

#include "shared/core/prefs/engine_models/engine_model.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace vn::whisper {

// One event of a download.
struct ModelDownload {
  double fraction = 0;   // 0 to 1; 0 while the total is unknown
  qint64 received = 0;   // counting the bytes already on disk when resuming
  qint64 total = 0;      // the received count while the total is unknown
  bool finished = false;
  std::optional<QString> error;

  bool operator==(const ModelDownload&) const = default;
};

struct ModelDownloadState {
  std::optional<EngineModel> model;  // of the last download
  bool downloading = false;
  double progress = 0;
  qint64 receivedBytes = 0;
  qint64 totalBytes = 0;
  bool installed = false;
  std::optional<QString> error;  // the user-facing text of the last failure

  bool operator==(const ModelDownloadState&) const = default;

  // The fields a copy changes; every other field keeps its value, except the
  // error, which is cleared unless given.
  struct Changes {
    std::optional<std::optional<EngineModel>> model{};
    std::optional<bool> downloading{};
    std::optional<double> progress{};
    std::optional<qint64> receivedBytes{};
    std::optional<qint64> totalBytes{};
    std::optional<bool> installed{};
    std::optional<QString> error{};
  };
  ModelDownloadState copyWith(const Changes& changes) const {
    ModelDownloadState next = *this;
    if (changes.model) next.model = *changes.model;
    if (changes.downloading) next.downloading = *changes.downloading;
    if (changes.progress) next.progress = *changes.progress;
    if (changes.receivedBytes) next.receivedBytes = *changes.receivedBytes;
    if (changes.totalBytes) next.totalBytes = *changes.totalBytes;
    if (changes.installed) next.installed = *changes.installed;
    next.error = changes.error;
    return next;
  }
};

}  // namespace vn::whisper
