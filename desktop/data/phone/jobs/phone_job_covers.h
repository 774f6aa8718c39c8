// Covers of the books phones upload: a picture the phone sends for its job
// (kept pending until the book is in the library, then applied), and the
// picture embedded in the first audio file for a book that still has none.
// A phone's cover never replaces a cover the book got in another way, except
// one that was itself taken from the uploaded audio.
#pragma once

#include "desktop/data/phone/jobs/phone_job.h"
#include "shared/core/util/clock/clock.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace vn::storage {
class BookLifecycleLock;
}  // namespace vn::storage

namespace vn::db {
class BookDao;
}

namespace vn::phoneengine {

enum class CoverReceipt { applied, pending, refused, ignored };
QString toString(CoverReceipt receipt);  // "CoverReceipt.applied"

// A failure: only the error's type. "PhoneJobCoverFailure(<type>)".
struct PhoneJobCoverFailure {
  QString errorType;
  QString toString() const { return QStringLiteral("PhoneJobCoverFailure(") + errorType + u')'; }
};

// Whether the bytes begin as a picture of that type must: JPEG FF D8 FF;
// PNG 89 50 4E 47 0D 0A 1A 0A; WebP "RIFF" at 0 and "WEBP" at 8.
bool coverBytesMatch(const QString& mime, const QByteArray& bytes);
// ".jpg", ".png", ".webp"; none for another type.
std::optional<QString> coverExtensionFor(const QString& mime);

struct PhoneJobCoversParts {
  std::shared_ptr<db::BookDao> dao;
  // The managed books folder; required.
  std::function<QString()> booksFolder;
  // The registry's per-book lock table; required.
  std::shared_ptr<storage::BookLifecycleLock> locks;
  QString coversDir;
  // The picture embedded in an audio file, written as a new cover of the
  // book; none when there is none.
  std::function<QCoro::Task<std::optional<QString>>(QString audioPath, QString bookId)> extract;
  std::shared_ptr<clock::Clock> clock;  // none: the wall clock
  std::function<void(const QString& tag, const PhoneJobCoverFailure&)> onError;
};

class PhoneJobCovers {
 public:
  static constexpr qint64 kStaleTmpMs = 86'400'000;

  explicit PhoneJobCovers(PhoneJobCoversParts parts);

  // `wasUploaded`: the job's book came from this phone's upload.
  QCoro::Task<CoverReceipt> receive(std::shared_ptr<PhoneJob> job, QByteArray bytes, QString mime, bool wasUploaded);
  // After the job's book was inserted: its pending cover, or else the
  // picture of its first audio file.
  QCoro::Task<void> afterInsert(std::shared_ptr<PhoneJob> job, QString firstAudioPath);
  // Pending covers of jobs other than `keep` go, and so do cover files
  // left half-written more than a day ago.
  QCoro::Task<void> sweep(std::set<QString> keep);
  void close() { closed_ = true; }
  bool closed() const { return closed_; }

  // covers/<jobId><ext>, looked up as .jpg, .png, .webp.
  std::optional<QString> pendingOf(const QString& jobId) const;

 private:
  QCoro::Task<CoverReceipt> apply(std::shared_ptr<PhoneJob> job, QByteArray bytes, QString extension);
  void keepPending(const QString& jobId, const QByteArray& bytes, const QString& extension);
  QString destFor(const QString& bookId, const QString& extension) const;
  void write(const QString& path, const QByteArray& bytes) const;
  QString books() const;
  void report(const QString& tag, std::exception_ptr error) const;

  PhoneJobCoversParts parts_;
  bool closed_ = false;
};

}  // namespace vn::phoneengine
