// The desktop book as the phone protocol describes it: its chapters as wire
// chapters, its audio files, its transcript and coverage files and its
// identity. Bundle export and import build their own matcher over a store
// of the phone folder and ask the same questions.
#pragma once

#include "desktop/features/phone/engine/phone_job_store.h"
#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/db/tables/books.h"
#include "shared/core/sync/wire_records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vn::db {
class BookDao;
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

class BookMatcher {
 public:
  explicit BookMatcher(std::shared_ptr<db::BookDao> dao, std::shared_ptr<PhoneJobStore> store = {});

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
  };
  // The layout of a book row and its chapter rows (in chapter order).
  static Layout layoutOf(const db::Book& book, const std::vector<db::BookChapter>& rows);

 private:
  QCoro::Task<std::optional<QString>> locate(AudioFileRow file);

  std::shared_ptr<db::BookDao> dao_;
  std::shared_ptr<PhoneJobStore> store_;
};

// A wire chapter id from a stable chapter id: ":" becomes "-", and a text
// that is still no wire id becomes "idx-<index>".
QString wireChapterIdFor(const db::BookChapter& row);

}  // namespace vn::phoneengine
