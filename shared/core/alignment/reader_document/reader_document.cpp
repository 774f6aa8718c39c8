// Choosing and decoding a book's reader document.
#include "shared/core/alignment/reader_document/reader_document.h"

#include "shared/core/alignment/jobs/ebook_sync_source_snapshot.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/util/async/worker_task.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace vn::readerdocument {

using ebook::EbookDocument;
using Json = nlohmann::ordered_json;

namespace {

// The byte cap is the decoder's own constant, so parsing here and decoding later share one size
// limit; the other caps keep their defaults.
cappedjson::JsonCaps documentCaps() {
  cappedjson::JsonCaps caps;
  caps.maxBytes = EbookDocument::kMaxBytes;
  return caps;
}

// The whole text of a file; none when it is missing, unreadable or larger
// than any document may be.
std::optional<QByteArray> readDocumentText(const QString& path) {
  QFile file(path);
  // The size is checked before reading, so an oversized file is never loaded into memory.
  if (!file.open(QIODevice::ReadOnly) || file.size() > EbookDocument::kMaxBytes) return std::nullopt;
  QByteArray text = file.readAll();
  // readAll can return part of a file when a read fails, so the error state is checked before the
  // text counts as whole.
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return text;
}

struct ParsedAligned {
  QByteArray text;
  Json root;
};

// Worker: the aligned file's text and its JSON object, none when either fails.
std::optional<ParsedAligned> parseAlignedFile(const QString& path) {
  std::optional<QByteArray> text = readDocumentText(path);
  if (!text) return std::nullopt;
  cappedjson::OrderedJsonReadResult read = cappedjson::readCappedOrderedJson(*text, documentCaps());
  if (!read.ok() || !read.value.is_object()) return std::nullopt;
  // Both forms are kept: the checks read the parsed object, and the decoder later gets the same
  // bytes, so what is decoded is what was checked even if the file changes meanwhile.
  return ParsedAligned{std::move(*text), std::move(read.value)};
}

// The pointer leads into `object` and holds only while that object lives and is not changed; a
// missing key gives null.
const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool isText(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value && value->is_string();
}

// Requires that isText was true for the same key: a missing member would be a null dereference,
// and a value of another type makes get throw.
QString textOf(const Json& object, const char* key) {
  return QString::fromStdString(member(object, key)->get<std::string>());
}

// Version 5, a "sync" object without a publication blocker whose identity,
// hash and e-book path are text, and the same e-book file name as the book's.
bool passesSourceMetadata(const Json& root, const db::Book& book) {
  // The version must be stored as an integer: a 5.0 or "5" is refused just like another version.
  const Json* version = member(root, "version");
  if (!version || !version->is_number_integer() || version->get<std::int64_t>() != kAlignedVersion) return false;
  const Json* sync = member(root, "sync");
  if (!sync || !sync->is_object()) return false;
  // An explicit null counts as no blocker; any other value, even false or an empty string, rejects
  // the file.
  if (const Json* blocker = member(*sync, "publicationBlocker"); blocker && !blocker->is_null()) return false;
  if (!isText(*sync, "sourceIdentity") || !isText(*sync, "ebookHash") || !isText(*sync, "sourceEbookPath")) {
    return false;
  }
  if (!book.ebookPath || book.ebookPath->isEmpty()) return false;
  // Only the last path component is compared, so the book may sit in a different folder from the
  // one recorded when the file was made.
  return storage::lastPathComponent(textOf(*sync, "sourceEbookPath")) == storage::lastPathComponent(*book.ebookPath);
}

QString folderOf(const QString& file) { return QFileInfo(file).absolutePath(); }

// The lambda owns the text, so the worker does not depend on anything the caller keeps alive. The
// same holds for the path in the two wrappers below.
QCoro::Task<EbookDocument> decodeOnWorker(QByteArray text) {
  return async::onWorker([text = std::move(text)] { return EbookDocument::decode(text); });
}

QCoro::Task<std::optional<QByteArray>> hashOnWorker(QString path) {
  return async::onWorker([path = std::move(path)] { return storage::sha256HexOfFile(path); });
}

QCoro::Task<std::optional<ParsedAligned>> parseOnWorker(QString path) {
  return async::onWorker([path = std::move(path)] { return parseAlignedFile(path); });
}

// The aligned read-along file when every check passes; none otherwise.
QCoro::Task<std::optional<EbookDocument>> alignedDocument(std::shared_ptr<const storage::AppPaths> paths, db::Book book,
                                                          QString artifact, std::shared_ptr<db::BookDao> dao) {
  // The checks run from cheap to costly: metadata first, then the chapter query, then hashing the
  // whole e-book, and decoding last. A failed check ends with none, and so does an exception from
  // any step, which lets the caller go on to the plain document.
  try {
    QCoro::Task<std::optional<ParsedAligned>> parsing = parseOnWorker(artifact);
    const std::optional<ParsedAligned> parsed = co_await std::move(parsing);
    if (!parsed || !passesSourceMetadata(parsed->root, book)) co_return std::nullopt;
    // passesSourceMetadata has already proved that "sync" is an object, so at() finds it. The
    // reference points into `parsed`, which must stay in the coroutine frame, unmoved, across the
    // awaits below.
    const Json& sync = parsed->root.at("sync");
    QCoro::Task<std::vector<db::BookChapter>> reading = dao->chaptersFor(book.id);
    const std::vector<db::BookChapter> chapters = co_await std::move(reading);
    // The snapshot is computed anew from the book and its present chapter rows, so a file made for
    // an earlier state of either no longer matches.
    if (!isText(sync, "sourceSnapshot") ||
        textOf(sync, "sourceSnapshot") != alignmentjobs::ebookSyncSourceSnapshot(book, chapters)) {
      co_return std::nullopt;
    }
    const std::optional<QString> ebookFile = paths->resolve(book.ebookPath);
    if (!ebookFile || !QFileInfo(*ebookFile).isFile()) co_return std::nullopt;
    const QString expectedHash = textOf(sync, "ebookHash");
    QCoro::Task<std::optional<QByteArray>> hashing = hashOnWorker(*ebookFile);
    const std::optional<QByteArray> hash = co_await std::move(hashing);
    // The digests are compared as exact text, so the stored one has to use the same letter case as
    // the computed one.
    if (!hash || QString::fromLatin1(*hash) != expectedHash) co_return std::nullopt;
    QCoro::Task<EbookDocument> decoding = decodeOnWorker(parsed->text);
    EbookDocument document = co_await std::move(decoding);
    co_return document;
  } catch (...) {
    // A stale, foreign or broken aligned file is not shown; the plain
    // document takes its place.
    diagnostics::ignoreFailure("reader.alignedDocument");
  }
  co_return std::nullopt;
}

// Worker: the older aligned file as a document without timing.
QByteArray untimedLegacyText(const QString& path) {
  const std::optional<QByteArray> text = readDocumentText(path);
  // An absent, unreadable or oversized file is reported with the one missing-document message,
  // since this is the last place a document is looked for.
  if (!text) throw platform::FileSystemError(QString::fromLatin1(kMissingDocumentMessage), path);
  cappedjson::OrderedJsonReadResult read = cappedjson::readCappedOrderedJson(*text, documentCaps());
  // Text that is no JSON object goes to the decoder, which says what is wrong.
  if (!read.ok() || !read.value.is_object()) return *text;
  Json& root = read.value;
  // Any version but the integer 4 is treated as no document, even when the rest of the object
  // would decode.
  const Json* version = member(root, "version");
  if (!version || !version->is_number_integer() || version->get<std::int64_t>() != kLegacyAlignedVersion) {
    throw platform::FileSystemError(QString::fromLatin1(kMissingDocumentMessage), path);
  }
  if (auto blocks = root.find("blocks"); blocks != root.end() && blocks->is_array()) {
    for (Json& block : *blocks) {
      if (!block.is_object()) continue;
      // Assigning through operator[] also adds a key that was absent, so each block object leaves
      // here with all three fields null.
      block["startMs"] = nullptr;
      block["endMs"] = nullptr;
      block["confidence"] = nullptr;
      auto words = block.find("words");
      if (words == block.end() || !words->is_array()) continue;
      for (Json& word : *words) {
        if (!word.is_object()) continue;
        // Words get numbers where blocks get null: a word with startMs 1200, endMs 1500 and
        // confidence 0.9 becomes -1, -1 and 0.0, and its other fields stay as they were.
        word["startMs"] = -1;
        word["endMs"] = -1;
        word["confidence"] = 0.0;
      }
    }
  }
  // The ordered JSON type keeps the keys in their original order when written back.
  return QByteArray::fromStdString(root.dump());
}

// Worker: the plain document's text, else the untimed older aligned file.
QByteArray fallbackText(const QString& documentFile, const QString& legacyFile) {
  // The presence of the plain file settles the choice: if it exists but cannot be read, this
  // throws instead of turning to the older aligned file.
  if (QFileInfo(documentFile).isFile()) {
    std::optional<QByteArray> text = readDocumentText(documentFile);
    if (!text) throw platform::FileSystemError(QStringLiteral("Cannot read file"), documentFile);
    return *text;
  }
  return untimedLegacyText(legacyFile);
}

}  // namespace

// The parameters are taken by value because the coroutine suspends while it still needs them; a
// reference could outlive the caller's argument.
QCoro::Task<ReaderDocument> readReaderDocument(std::shared_ptr<const storage::AppPaths> paths, QString bookId,
                                               std::shared_ptr<db::BookDao> dao) {
  QCoro::Task<std::optional<db::Book>> finding = dao->findById(bookId);
  const std::optional<db::Book> book = co_await std::move(finding);
  const QString documentFile = paths->bookEbookDocument(bookId);
  // A book without a database row skips the aligned file but can still be shown, as the fallback
  // files are found from the id alone.
  if (book && book->ebookAlignmentState != QLatin1String(kReaderOnlyState)) {
    if (const std::optional<QString> artifact = paths->resolve(book->ebookAlignmentArtifactPath)) {
      QCoro::Task<std::optional<EbookDocument>> aligning = alignedDocument(paths, *book, *artifact, dao);
      std::optional<EbookDocument> aligned = co_await std::move(aligning);
      // The folder is that of the plain document's path whichever file was decoded, and that path
      // need not exist.
      if (aligned) co_return ReaderDocument{std::move(*aligned), folderOf(documentFile)};
    }
  }
  const QString legacyFile = paths->bookAlignedEbookDocument(bookId);
  // Choosing, reading and decoding happen in one worker call. Nothing is caught here, so a missing
  // document or a decoding error reaches the caller, unlike a failure of the aligned file.
  QCoro::Task<EbookDocument> decoding = async::onWorker([documentFile, legacyFile] {
    return EbookDocument::decode(fallbackText(documentFile, legacyFile));
  });
  EbookDocument document = co_await std::move(decoding);
  co_return ReaderDocument{std::move(document), folderOf(documentFile)};
}

}  // namespace vn::readerdocument
