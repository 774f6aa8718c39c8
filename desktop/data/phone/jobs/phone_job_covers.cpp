// Covers of uploaded phone books.
#include "desktop/data/phone/jobs/phone_job_covers.h"

#include "desktop/data/phone/jobs/phone_job_store.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/storage/folder_listing.h"
#include "shared/core/sync/atomic_replace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace vn::phoneengine {

namespace {

// Puts covers on the books that phones upload. receive checks a picture against its MIME type and
// then, under the book's lock, applies it to an inserted book, keeps it as a pending file while
// the insert is still due, or ignores it. afterInsert takes the same lock once the book is in the
// library and uses the pending file, or else the picture extracted from the audio. The two share
// job->audioCover: afterInsert notes there the file name of an extracted cover, and apply reads it
// to tell whether the present cover may be replaced. sweep clears what interrupted runs left on
// disk.
const QStringList& extensions() {
  static const QStringList all{QStringLiteral(".jpg"), QStringLiteral(".png"), QStringLiteral(".webp")};
  return all;
}

// The length is tested first, so bytes that end too early give false: "WEBP" at offset 8 needs at
// least 12 bytes.
bool runAt(const QByteArray& bytes, qsizetype offset, const QByteArray& run) {
  return bytes.size() >= offset + run.size() && bytes.mid(offset, run.size()) == run;
}

void deleteQuietly(const QString& path) {
  if (QFileInfo(path).isFile()) QFile::remove(path);
}

// A bare file name, as the cover taken from audio is remembered: anything
// that names another folder, or the folder itself, is not one.
bool isBareFileName(const QString& name) {
  // afterInsert stores this name and apply later joins it to the books folder to delete the file,
  // so a name with a separator must not get through.
  return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\');
}

}  // namespace

QString toString(CoverReceipt receipt) {
  switch (receipt) {
    case CoverReceipt::applied: return QStringLiteral("CoverReceipt.applied");
    case CoverReceipt::pending: return QStringLiteral("CoverReceipt.pending");
    case CoverReceipt::refused: return QStringLiteral("CoverReceipt.refused");
    case CoverReceipt::ignored: return QStringLiteral("CoverReceipt.ignored");
  }
  return {};
}

bool coverBytesMatch(const QString& mime, const QByteArray& bytes) {
  if (mime == u"image/jpeg") return runAt(bytes, 0, QByteArray("\xFF\xD8\xFF", 3));
  if (mime == u"image/png") return runAt(bytes, 0, QByteArray("\x89PNG\r\n\x1A\n", 8));
  // Bytes 4 to 7 hold the RIFF length, which differs from file to file and is not compared.
  if (mime == u"image/webp") return runAt(bytes, 0, "RIFF") && runAt(bytes, 8, "WEBP");
  return false;
}

std::optional<QString> coverExtensionFor(const QString& mime) {
  // The indexes rely on the order of the list in extensions(), which is also the order in which
  // pendingOf looks.
  if (mime == u"image/jpeg") return extensions()[0];
  if (mime == u"image/png") return extensions()[1];
  if (mime == u"image/webp") return extensions()[2];
  return std::nullopt;
}

PhoneJobCovers::PhoneJobCovers(PhoneJobCoversParts parts) : parts_(std::move(parts)) {
  // receive and afterInsert use the lock table without a further test, so a missing one has to
  // stop construction.
  if (!parts_.locks) throw std::invalid_argument("PhoneJobCovers needs the per-book lock table");
  if (!parts_.clock) parts_.clock = clock::systemClock();
}

QString PhoneJobCovers::books() const { return parts_.booksFolder(); }

void PhoneJobCovers::report(const QString& tag, std::exception_ptr error) const {
  // Called from catch blocks, so whatever the listener throws is swallowed here. Only the error's
  // type name is passed on, not its message.
  if (!parts_.onError) return;
  try {
    parts_.onError(tag, {diagnostics::AppLog::errorTypeName(error)});
  } catch (...) {
    diagnostics::ignoreFailure("phone.jobs.coverReport");
  }
}

std::optional<QString> PhoneJobCovers::pendingOf(const QString& jobId) const {
  // The id becomes part of a file path below, so it has to pass the wire id check first.
  requireWireId(jobId, QStringLiteral("jobId"));
  for (const QString& extension : extensions()) {
    const QString path = QDir(parts_.coversDir).filePath(jobId + extension);
    if (QFileInfo(path).isFile()) return path;
  }
  return std::nullopt;
}

QString PhoneJobCovers::destFor(const QString& bookId, const QString& extension) const {
  return QDir(books()).filePath(storage::AppPaths::bookCoverFileName(bookId, extension, parts_.clock->nowMs()));
}

// Writes beside the target and then moves into place, so the final name never shows half a
// picture. On failure the temporary file goes and the error reaches the caller. sweep recognises
// leftovers by the ".tmp-" and digits used here.
void PhoneJobCovers::write(const QString& path, const QByteArray& bytes) const {
  const QString tmp = path + QStringLiteral(".tmp-") + QString::number(sync::replaceStampNow());
  try {
    storage::writeFileFlushed(tmp, bytes);
    storage::moveIntoPlace(tmp, path);
  } catch (...) {
    deleteQuietly(tmp);
    throw;
  }
}

void PhoneJobCovers::keepPending(const QString& jobId, const QByteArray& bytes, const QString& extension) {
  // The new picture may have another extension. Were job1.jpg left beside a new job1.png,
  // pendingOf would find the .jpg first and the older picture would win.
  if (const auto old = pendingOf(jobId)) deleteQuietly(*old);
  QDir().mkpath(parts_.coversDir);
  write(QDir(parts_.coversDir).filePath(jobId + extension), bytes);
}

QCoro::Task<CoverReceipt> PhoneJobCovers::receive(std::shared_ptr<PhoneJob> job, QByteArray bytes, QString mime,
                                                  bool wasUploaded) {
  const auto extension = coverExtensionFor(mime);
  // Refused speaks of the picture itself; ignored, below, means that the picture is fine but this
  // job has no use for it.
  if (!extension || !coverBytesMatch(mime, bytes)) co_return CoverReceipt::refused;
  if (!job->desktopBookId || !wasUploaded) co_return CoverReceipt::ignored;
  const QString bookId = *job->desktopBookId;
  auto locked = parts_.locks->run<CoverReceipt>(bookId, [this, job, bytes, ext = *extension]() -> QCoro::Task<CoverReceipt> {
    // Read inside the lock, since afterInsert for the same book takes it too; a test made before
    // waiting could be out of date.
    if (job->bookInsertedAtMs) {
      auto applying = apply(job, bytes, ext);
      co_return co_await std::move(applying);
    }
    if (job->pendingInsert && !isTerminal(job->state)) {
      keepPending(job->jobId, bytes, ext);
      co_return CoverReceipt::pending;
    }
    co_return CoverReceipt::ignored;
  });
  co_return co_await std::move(locked);
}

QCoro::Task<CoverReceipt> PhoneJobCovers::apply(std::shared_ptr<PhoneJob> job, QByteArray bytes, QString extension) {
  const QString bookId = *job->desktopBookId;
  auto finding = parts_.dao->findById(bookId);
  const auto book = co_await std::move(finding);
  if (!book) co_return CoverReceipt::ignored;
  // Only file names are compared: the cover counts as taken from audio while the book's path still
  // ends in the name that afterInsert noted.
  const bool fromAudio = book->coverPath && job->audioCover && QFileInfo(*book->coverPath).fileName() == *job->audioCover;
  if (book->coverPath && !fromAudio) co_return CoverReceipt::ignored;  // the book's own cover stays
  const QString dest = destFor(bookId, extension);
  // The file is in place before the book's row names it.
  write(dest, bytes);
  db::BookMetadataUpdate update;
  update.coverPath = dest;
  auto updating = parts_.dao->updateMetadata(bookId, update);
  co_await std::move(updating);
  if (fromAudio) {
    const QString old = *job->audioCover;
    // The old file goes only after the row points to the new one. The name comparison keeps the
    // cover just written from being deleted if both names are equal.
    if (isBareFileName(old) && old != QFileInfo(dest).fileName()) deleteQuietly(QDir(books()).filePath(old));
    // From now on the cover counts as the book's own, so a second picture from the phone is
    // ignored.
    job->audioCover.reset();
  }
  co_return CoverReceipt::applied;
}

QCoro::Task<void> PhoneJobCovers::afterInsert(std::shared_ptr<PhoneJob> job, QString firstAudioPath) {
  if (!job->desktopBookId || closed_) co_return;
  const QString bookId = *job->desktopBookId;
  try {
    auto locked = parts_.locks->run<void>(bookId, [this, job, bookId, firstAudioPath]() -> QCoro::Task<void> {
      const auto pending = pendingOf(job->jobId);
      bool keepPendingFile = false;
      auto finding = parts_.dao->findById(bookId);
      const auto book = co_await std::move(finding);
      // close() may have been called during the wait for the lock or the lookup, hence the second
      // test of closed_.
      if (!closed_ && book && !book->coverPath) {
        if (!pending) {
          // A book with a cover template gets no picture from its audio; a pending cover from the
          // phone would still be applied.
          if (!book->coverTemplateId && parts_.extract) {
            std::optional<QString> extracted;
            try {
              auto extracting = parts_.extract(firstAudioPath, bookId);
              extracted = co_await std::move(extracting);
            } catch (...) {
              report(QStringLiteral("phone.jobs.coverArt"), std::current_exception());
            }
            if (extracted && !closed_) {
              db::BookMetadataUpdate update;
              update.coverPath = *extracted;
              auto updating = parts_.dao->updateMetadata(bookId, update);
              co_await std::move(updating);
              // Marks the cover as taken from audio, which lets apply replace it with a picture
              // the phone sends later.
              job->audioCover = QFileInfo(*extracted).fileName();
            }
          }
        } else {
          const QString dest = destFor(bookId, u'.' + QFileInfo(*pending).suffix());
          QFile source(*pending);
          if (!source.open(QIODevice::ReadOnly)) throw std::runtime_error("The pending cover could not be read");
          try {
            write(dest, source.readAll());
          } catch (...) {
            keepPendingFile = true;  // the next start's sweep removes it
            throw;
          }
          if (!closed_) {
            db::BookMetadataUpdate update;
            update.coverPath = dest;
            auto updating = parts_.dao->updateMetadata(bookId, update);
            co_await std::move(updating);
          }
        }
      }
      // Also reached when the book is gone or already has a cover, as the pending picture is of no
      // use then.
      if (pending && !keepPendingFile) deleteQuietly(*pending);
    });
    co_await std::move(locked);
  } catch (...) {
    report(QStringLiteral("phone.jobs.cover"), std::current_exception());
  }
}

QCoro::Task<void> PhoneJobCovers::sweep(std::set<QString> keep) {
  // Book covers a stop cut short while they were written; a failure here
  // only ends this part of the sweep.
  static const QRegularExpression stale(QStringLiteral("^.*_cover_[0-9]+\\.[A-Za-z0-9]+\\.tmp-[0-9]+$"));
  try {
    for (const QString& path : storage::listEntriesMatching(books(), stale, storage::EntryKinds::filesOnly)) {
      // The age limit of one day spares a write that is still going on: a temporary file changed
      // an hour ago stays.
      if (parts_.clock->nowMs() - QFileInfo(path).lastModified().toMSecsSinceEpoch() > kStaleTmpMs) QFile::remove(path);
    }
  } catch (...) {
    diagnostics::ignoreFailure("phone.jobs.coverLeftovers");
  }
  // Pending covers of jobs that no longer wait for their book, and anything
  // else in the covers folder; a link is removed as a link.
  const QDir covers(parts_.coversDir);
  if (!covers.exists()) co_return;
  for (const QFileInfo& entry : covers.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
    const QString name = entry.fileName();
    // The part before the first dot is the job id. "job1.png" and "job1.png.tmp-5" both give
    // "job1", so temporary files need their own test and go even for a job in `keep`.
    if (keep.count(name.section(u'.', 0, 0)) && !name.contains(QStringLiteral(".tmp-"))) continue;
    QFile::remove(entry.filePath());
  }
  co_return;
}

}  // namespace vn::phoneengine
