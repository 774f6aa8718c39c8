// BgJob: one running background job as a progress display shows it.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace vn::background {

enum class BgKind { download, transcribe, ebook, model };

using BgCallback = std::function<void()>;

// Immutable: every update builds a new one with the next sequence value.
struct BgJob {
  BgKind kind = BgKind::download;
  QString title;
  std::optional<QString> coverPath;
  QString route;              // "/book/<id>" or "/home"
  BgCallback cancelAction;    // stops (cancels or pauses) the job; may be empty
  BgCallback onRetry;         // restarts a failed job; may be empty
  BgCallback onTimeout;       // the platform ended the job's background time; may be empty
  qint64 sequence = 0;        // order of the last update; the highest is shown
};

// The optional parts of an upsert.
struct BgJobExtras {
  std::optional<QString> coverPath;
  BgCallback onRetry;
  BgCallback onTimeout;
};

}  // namespace vn::background
