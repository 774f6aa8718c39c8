// LocalAudioDuplicateService: after a book was added with its audio kept in
// place, removes chapters that play the same audio twice (one content reached
// through two sources), gives the book a fingerprint made from its sources'
// and reports another book of the library, live or soft-deleted, with the
// same fingerprint. Calls for one book while it runs share the running one;
// failures of the database and of fingerprinting reach the caller.
#pragma once

#include "shared/core/db/tables/books.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/async/shared_task_map.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <set>

namespace vn::db {
class BookDao;
}  // namespace vn::db

namespace vn::audio {
class AudioSourceResolver;
}  // namespace vn::audio

namespace vn::libraryimport {

enum class LocalAudioDuplicateKind { none, live, deleted };

struct LocalAudioDuplicateResult {
  LocalAudioDuplicateKind kind = LocalAudioDuplicateKind::none;
  std::optional<db::Book> match;  // the other book, for live and deleted
  bool removedDuplicates = false;

  bool operator==(const LocalAudioDuplicateResult&) const = default;
};

class LocalAudioDuplicateService {
 public:
  LocalAudioDuplicateService(std::shared_ptr<db::BookDao> dao, std::shared_ptr<audio::AudioSourceResolver> resolver);

  QCoro::Task<LocalAudioDuplicateResult> inspect(QString bookId);

 private:
  QCoro::Task<LocalAudioDuplicateResult> inspectNow(QString bookId);
  QCoro::Task<void> releaseUnreferencedSources(std::set<QString> sourceIds);

  std::shared_ptr<db::BookDao> dao_;
  std::shared_ptr<audio::AudioSourceResolver> resolver_;
  async::SharedTaskMap<QString, LocalAudioDuplicateResult> running_;
};

extern const services::Provider<std::shared_ptr<LocalAudioDuplicateService>> localAudioDuplicateServiceProvider;

}  // namespace vn::libraryimport
