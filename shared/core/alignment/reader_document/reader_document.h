// ReaderDocument: the e-book document a reader shows for a book and the
// folder of the book's e-book document file; and readReaderDocument, which
// picks and decodes it.
#pragma once

#include "shared/core/ebook/ebook_document.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace vn::db {
class BookDao;
}
namespace vn::storage {
class AppPaths;
}

namespace vn::readerdocument {

inline constexpr char kMissingDocumentMessage[] = "E-book reader document is missing.";
// The alignment state under which the reader shows only the plain document.
inline constexpr char kReaderOnlyState[] = "reader_only";
inline constexpr std::int64_t kAlignedVersion = 5;
inline constexpr std::int64_t kLegacyAlignedVersion = 4;

struct ReaderDocument {
  ebook::EbookDocument document;
  QString folder;

  bool operator==(const ReaderDocument&) const = default;
};

// The aligned read-along file of the book's alignment job when it passes
// every check (version 5, no publication blocker, the same e-book file name,
// the book's current source snapshot, the e-book's SHA-256); otherwise
// "<bookId>.ebook.document.json"; otherwise the older "<bookId>.ebook.aligned.json"
// of version 4 with its timing stripped. Reading, parsing, hashing and
// decoding run on worker threads. Throws platform::FileSystemError with
// kMissingDocumentMessage when there is no document, and the decoder's error
// for a document that does not decode.
// The files are looked for in the books folder of `paths`.
QCoro::Task<ReaderDocument> readReaderDocument(std::shared_ptr<const storage::AppPaths> paths, QString bookId,
                                               std::shared_ptr<db::BookDao> dao);

}  // namespace vn::readerdocument
