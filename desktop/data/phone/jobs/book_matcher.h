// Which desktop book a phone book is (a remembered alias, the audio identity,
// or the whole-file hashes), and the desktop book as the phone protocol
// describes it: its chapters as wire chapters, its audio files, its identity,
// its transcript state and its transcript and coverage files. The per-file
// fingerprints and hashes are cached in the job store's identity cache. Bundle
// export and import build their own matcher over a store of the phone folder
// and ask the same questions.
#pragma once

#include "desktop/data/phone/jobs/phone_job_store.h"
#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/db/tables/books.h"
#include "shared/core/library_sync/book_identity.h"
#include "shared/core/sync/job_records.h"
#include "shared/core/sync/transcript_provenance.h"
#include "shared/core/sync/wire_records.h"
#include "shared/core/util/async/shared_task_map.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vn::db {
class BookDao;
}
namespace vn::storage {
class AppPaths;
}

namespace vn::phoneengine {

// One desktop chapter: its row's chapter index and the wire chapter.
struct PcChapter {
  int chapterIndex = 0;
  sync::WireChapter chapter;
  bool operator==(const PcChapter&) const = default;
};

struct MatcherAudioFile {
  QString fileId;
  QString path;
  qint64 size = 0;
  bool operator==(const MatcherAudioFile&) const = default;
};

struct MatchHit {
  QString desktopBookId;
  bool topologyMatch = false;
  std::vector<sync::WireRemoteChapter> desktopChapters;
  sync::TranscriptState transcript;
  bool operator==(const MatchHit&) const = default;
};

struct ChapterTranscriptFacts {
  int chapterIndex = 0;
  bool transcriptValid = false;
  bool coverageReady = false;
  std::optional<sync::TranscriptProvenance> provenance;
};

// A swallowed failure: only the error's type. "BookMatcherFailure: <type>".
struct BookMatcherFailure {
  QString errorType;
  QString toString() const { return QStringLiteral("BookMatcherFailure: ") + errorType; }
};

class BookMatcher {
 public:
  using OnError = std::function<void(const QString& tag, const BookMatcherFailure& failure)>;
  // The per-file work, replaceable so tests can count it.
  struct FileWork {
    std::function<QCoro::Task<QString>(QString path, qint64 durationMs)> fingerprint;
    std::function<QCoro::Task<QString>(QString path)> wholeFileSha;
    static FileWork real();
  };

  // The books' files are looked for in the books folder of `paths`. Without
  // a store the identity cache lives for this matcher only.
  BookMatcher(std::shared_ptr<db::BookDao> dao, std::shared_ptr<const storage::AppPaths> paths,
              std::shared_ptr<PhoneJobStore> store = {}, OnError onError = {}, FileWork work = FileWork::real());

  // The data folder whose books the matcher reads.
  const std::shared_ptr<const storage::AppPaths>& paths() const { return paths_; }

  // A phone book by its identity, its canonical hashes, its chapters and its
  // length; none without identity and hashes (nothing is read then).
  QCoro::Task<std::optional<MatchHit>> matchBook(sync::JobBook book);
  QCoro::Task<std::optional<MatchHit>> match(std::optional<sync::WireIdentity> identity,
                                             std::vector<sync::WireCanonical> canonical,
                                             std::vector<sync::WireChapter> chapters, qint64 durationMs);
  // "none" with 0 when the book is not live.
  QCoro::Task<sync::TranscriptState> transcriptOf(QString bookId);
  QCoro::Task<std::vector<ChapterTranscriptFacts>> chapterTranscriptsOf(QString bookId);
  // Records the book's files with the whole-file hashes the upload already
  // verified (located path → hex) instead of reading them again.
  QCoro::Task<void> seedUploaded(QString bookId, std::map<QString, QString> knownShas);

  // Empty when the book is not live.
  QCoro::Task<std::vector<PcChapter>> pcChaptersOf(QString bookId);
  // In layout order; empty when the book is not live. Throws a
  // platform::FileSystemError whose OS error is "not found" ("source
  // unavailable" or "file missing") when a file is not on disk.
  QCoro::Task<std::vector<MatcherAudioFile>> audioFilesOf(QString bookId);
  // The chapter's files; a book without chapter rows falls back to the
  // whole-book files for index 0. None when the book is not live.
  QCoro::Task<std::optional<QString>> transcriptFileOf(QString bookId, int chapterIndex);
  QCoro::Task<std::optional<QString>> sidecarFileOf(QString bookId, int chapterIndex);
  struct ChapterFiles {
    QString transcript;
    QString sidecar;
  };
  // The files of each chapter index given, as the two above give them, with
  // one read of the book for them all (a book may hold thousands of
  // chapters). None when the book is not live.
  QCoro::Task<std::optional<std::map<int, ChapterFiles>>> chapterFilesOf(QString bookId, std::vector<int> chapterIndices);
  // "src1" of the one audio file, or "src-multi1" over several; none when
  // the book is not live or a file cannot be read.
  QCoro::Task<std::optional<sync::WireIdentity>> identityOf(QString bookId);

  struct AudioFileRow {
    QString fileId;
    std::optional<QString> sourceId;
    std::optional<QString> path;
    qint64 durationMs = 0;
  };
  struct Layout {
    bool wholeBook = false;
    std::vector<PcChapter> chapters;
    std::vector<AudioFileRow> files;
    // Each layout file id and the first chapter row that uses it (none for
    // a whole book).
    std::vector<std::pair<QString, db::BookChapter>> fileChapters;
    std::vector<sync::LogicalChapterEntry> table() const;
    std::vector<sync::WireRemoteChapter> remoteChapters() const;
  };
  // The layout of a book row and its chapter rows (in chapter order).
  Layout layoutOf(const db::Book& book, const std::vector<db::BookChapter>& rows) const;

 private:
  struct TranscriptCheck {
    qint64 size = 0;
    qint64 mtimeMs = 0;
    qint64 durationMs = 0;
    bool valid = false;
    std::optional<QString> sha256;
  };
  struct Walked {
    QString fileKey;
    QString src1;
    std::optional<QString> canonicalSha;
  };

  QCoro::Task<std::optional<QString>> locate(AudioFileRow file);
  QCoro::Task<std::optional<Layout>> layoutOfBook(QString bookId);
  QCoro::Task<std::vector<Walked>> walk(QString bookId, Layout layout, bool withSha,
                                        std::map<QString, QString> knownShas = {}, bool alwaysFlush = false);
  QCoro::Task<QString> src1Of(QString bookId, QString fileKey, QString path, qint64 durationMs);
  QCoro::Task<QString> canonicalShaOf(QString bookId, QString fileKey, QString path, qint64 durationMs);
  bool put(const QString& bookId, const QString& fileKey, const QString& src1, std::optional<QString> canonicalSha);
  QCoro::Task<std::optional<sync::WireIdentity>> identityOrNull(QString bookId, Layout layout);
  QCoro::Task<std::optional<std::set<QString>>> shasOrNull(QString bookId, Layout layout);
  QCoro::Task<MatchHit> hitFor(db::Book book, Layout layout, std::vector<sync::RemoteChapterEntry> remote);
  QCoro::Task<sync::TranscriptState> transcriptFor(QString bookId, Layout layout);
  QCoro::Task<std::optional<TranscriptCheck>> checkTranscript(QString file, qint64 durationMs);
  QCoro::Task<std::map<QString, QString>> uploadedFileIds(QString bookId, Layout layout);
  QString chapterTranscriptFile(const QString& bookId, int chapterIndex) const;
  QString chapterSidecarFile(const QString& bookId, int chapterIndex) const;
  QString transcriptFileFor(const QString& bookId, int chapterIndex, bool wholeBook) const;
  void report(std::exception_ptr error) const;

  std::shared_ptr<db::BookDao> dao_;
  std::shared_ptr<const storage::AppPaths> paths_;
  std::shared_ptr<PhoneJobStore> store_;
  OnError onError_;
  FileWork work_;
  async::SharedTaskMap<QString, QString> inFlight_;
  quint64 records_ = 0;
  std::map<QString, TranscriptCheck> checks_;
};

// A wire chapter id from a stable chapter id: ":" becomes "-", and a text
// that is still no wire id becomes "idx-<index>".
QString wireChapterIdFor(const db::BookChapter& row);

}  // namespace vn::phoneengine
