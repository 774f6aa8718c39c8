// ProbeMemo: keeps the probes of one add flow so that a file read once (by
// the review's analysis, then by the book's draft) is not read again. A probe
// is kept under the file's path, size and change time, so a file changed in
// between is read anew; files that cannot be looked at, failed probes and
// cancelled ones are never kept. Runs on the main thread.
#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "shared/core/audio_ingest/audio_ingest_cancellation_token.h"
#include "shared/core/audio_ingest/audio_probe.h"

namespace vn::bookdraft {

class ProbeMemo {
 public:
  using Probe = std::function<QCoro::Task<audioingest::AudioProbe>(QString, audioingest::CancelToken)>;

  // Keeps at most `capacity` probes, dropping the oldest first.
  explicit ProbeMemo(Probe probe, std::size_t capacity = 4096);

  // The kept probe of `path`, or a new one through the wrapped probe.
  QCoro::Task<audioingest::AudioProbe> probe(QString path, audioingest::CancelToken cancel);
  // A probe function over `memo`, which it keeps alive.
  static Probe over(std::shared_ptr<ProbeMemo> memo);

  std::size_t size() const { return kept_.size(); }
  void clear() {
    kept_.clear();
    order_.clear();
  }

 private:
  // Path, size and change time; none when the file cannot be looked at.
  static std::optional<QString> keyOf(const QString& path);
  void keep(const QString& key, const audioingest::AudioProbe& probe);

  Probe probe_;
  std::size_t capacity_;
  std::map<QString, audioingest::AudioProbe> kept_;
  std::deque<QString> order_;
};

}  // namespace vn::bookdraft
