// The probes of one add flow, kept per file.
#include "desktop/services/add/book_draft/probe_memo.h"

#include <QDateTime>
#include <QFileInfo>

namespace vn::bookdraft {

using audioingest::AudioProbe;

// A capacity of 0 is raised to 1, so the probe just kept is not dropped at once.
ProbeMemo::ProbeMemo(Probe probe, std::size_t capacity) : probe_(std::move(probe)), capacity_(std::max<std::size_t>(capacity, 1)) {}

std::optional<QString> ProbeMemo::keyOf(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile()) return std::nullopt;
  return QStringLiteral("%1\n%2\n%3")
      .arg(path, QString::number(info.size()), QString::number(info.lastModified().toMSecsSinceEpoch()));
}

void ProbeMemo::keep(const QString& key, const AudioProbe& probe) {
  // Only a new key joins the queue, so each key stands there once. A replaced probe keeps its old
  // place and is not renewed in age.
  if (kept_.insert_or_assign(key, probe).second) order_.push_back(key);
  while (kept_.size() > capacity_ && !order_.empty()) {
    kept_.erase(order_.front());
    order_.pop_front();
  }
}

QCoro::Task<AudioProbe> ProbeMemo::probe(QString path, audioingest::CancelToken cancel) {
  // The key is taken before the read, so it can be compared with the file's state afterwards.
  const std::optional<QString> before = keyOf(path);
  if (before) {
    if (const auto found = kept_.find(*before); found != kept_.end()) {
      // Copied out, so the caller's probe does not depend on the entry, which may be dropped
      // later.
      AudioProbe copy = found->second;
      co_return copy;
    }
  }
  QCoro::Task<AudioProbe> reading = probe_(path, cancel);
  AudioProbe probed = co_await std::move(reading);
  // Kept only when the file stayed the same while it was read.
  if (before && keyOf(path) == before) keep(*before, probed);
  co_return probed;
}

ProbeMemo::Probe ProbeMemo::over(std::shared_ptr<ProbeMemo> memo) {
  return [memo = std::move(memo)](QString path, audioingest::CancelToken cancel) {
    // The task works on the memo through a plain pointer, so a copy of this function must outlive
    // the probes started with it.
    return memo->probe(std::move(path), std::move(cancel));
  };
}

}  // namespace vn::bookdraft
