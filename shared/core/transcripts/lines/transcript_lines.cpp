// Reading transcript files into lines.
#include "shared/core/transcripts/lines/transcript_lines.h"

#include "shared/core/db/daos/book_dao.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/transcripts/alignment_pipeline.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vn::transcriptlines {

namespace {

// Never returns, so the checks below can go straight on to use the value they have just tested.
[[noreturn]] void badShape(const QString& file, const char* what) {
  throw std::runtime_error("Transcript file " + file.toStdString() + " is not a list of lines of words: " + what);
}

// Whether the word is kept: its "w" is text that is not empty and not a
// control token; a missing or null "w" counts as empty.
bool keepsWord(const transcripts::TranscriptWord& word, const QString& file) {
  auto w = word.find("w");
  if (w == word.end() || w->is_null()) return false;
  // A "w" of another type rejects the whole file, unlike a missing or null one, which only drops
  // the word.
  if (!w->is_string()) badShape(file, "a word's \"w\" is not text");
  const QString text = QString::fromStdString(w->get<std::string>());
  return !text.isEmpty() && !ebook::isSpecialToken(text);
}

}  // namespace

// Nothing is awaited inside, so the file is read and parsed in one go on the calling thread.
// Failures reach the caller when it awaits the task.
QCoro::Task<TranscriptLines> loadTranscriptLinesFile(QString file) {
  QFile input(file);
  if (!input.open(QIODevice::ReadOnly)) throw platform::FileSystemError(QStringLiteral("Cannot open file"), file);
  // Checked before reading, so an oversized file is never loaded into memory. The parser gets the
  // same limit below.
  if (input.size() > transcripts::kMaxTranscriptFileBytes) badShape(file, "the file is too large");
  const QByteArray text = input.readAll();
  // readAll reports no failure itself and returns what it got, so without this check a partly read
  // file would go on to the parser.
  if (input.error() != QFileDevice::NoError) throw platform::FileSystemError(QStringLiteral("Cannot read file"), file);
  cappedjson::JsonCaps caps;
  caps.maxBytes = transcripts::kMaxTranscriptFileBytes;
  const cappedjson::OrderedJsonReadResult read = cappedjson::readCappedOrderedJson(text, caps);
  // The temporary byte array lives until the call ends, and badShape copies the text into its
  // exception before that.
  if (!read.ok()) badShape(file, read.message.toUtf8().constData());
  if (!read.value.is_array()) badShape(file, "the top level is not a list");
  transcripts::TranscriptWords kept;
  // The lines of the file are flattened into one run of words, so its own line breaks have no
  // effect on what regroup returns. A file of empty lines, or one whose words are all dropped,
  // gives no lines.
  for (const auto& line : read.value) {
    if (!line.is_array()) badShape(file, "a line is not a list");
    for (const auto& word : line) {
      if (!word.is_object()) badShape(file, "a word is not an object");
      if (keepsWord(word, file)) kept.push_back(word);
    }
  }
  TranscriptLines lines;
  for (const transcripts::TranscriptWords& group : transcripts::AlignmentPipeline::regroup(kept)) {
    TranscriptLine line;
    line.words.reserve(group.size());
    // The words are held as key-ordered JSON and are converted to the plain JSON type for
    // WordTiming.
    for (const transcripts::TranscriptWord& word : group) line.words.push_back(ebook::WordTiming::fromJson(nlohmann::json(word)));
    lines.push_back(std::move(line));
  }
  co_return lines;
}

QCoro::Task<std::optional<QString>> chapterTranscriptFileOf(std::shared_ptr<const storage::AppPaths> paths,
                                                            std::shared_ptr<db::BookDao> dao, QString bookId,
                                                            int chapterIndex) {
  const QString chapterFile = paths->chapterTranscript(bookId, chapterIndex);
  if (QFileInfo(chapterFile).isFile()) co_return chapterFile;
  // Only chapter 0 may fall back to the whole-book transcript. For other chapters the answer is
  // given without asking the database.
  if (chapterIndex != 0) co_return std::nullopt;
  QCoro::Task<std::optional<db::Book>> finding = dao->findById(bookId);
  const std::optional<db::Book> book = co_await std::move(finding);
  if (!book) co_return std::nullopt;
  const std::optional<QString> whole = storage::resolvedTranscriptPath(*paths, *book);
  // A path on the book is not enough, as its file may be gone; the loader would then throw instead
  // of showing no lines.
  if (whole && QFileInfo(*whole).isFile()) co_return *whole;
  co_return std::nullopt;
}

}  // namespace vn::transcriptlines
