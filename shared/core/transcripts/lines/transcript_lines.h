// TranscriptLine and the transcript loader: finding a chapter's transcript
// file and reading it into display lines, regrouped by the same rule the
// engine applies before it writes.
#pragma once

#include "shared/core/ebook/word_timing.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vn::db {
class BookDao;
}

namespace vn::storage {
class AppPaths;
}

namespace vn::transcriptlines {

struct TranscriptLine {
  std::vector<ebook::WordTiming> words;
  bool operator==(const TranscriptLine&) const = default;
};
using TranscriptLines = std::vector<TranscriptLine>;

// The transcript file (a JSON list of lines of word objects) as lines: words
// without text or with a control token as their text are dropped, and the
// rest regrouped. Throws platform::FileSystemError when the file cannot be
// read, std::runtime_error for JSON of another shape.
QCoro::Task<TranscriptLines> loadTranscriptLinesFile(QString file);

// "<bookId>.<chapterIndex>.transcript.json" in the books folder of `paths`
// when it exists; for chapter 0 only, else the book's whole-book transcript
// when it exists; else none.
QCoro::Task<std::optional<QString>> chapterTranscriptFileOf(std::shared_ptr<const storage::AppPaths> paths,
                                                            std::shared_ptr<db::BookDao> dao, QString bookId,
                                                            int chapterIndex);

}  // namespace vn::transcriptlines
