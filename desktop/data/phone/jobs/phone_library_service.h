// What the phone API asks of the library pull (the desktop books a paired
// phone may browse and download): pages of listable books, a book's cover,
// its bundle manifest, the files of prepared manifests by SHA-256, and the
// acknowledgement of a finished pull. The library pull implements it; the
// content routes call it with the authenticated caller only.
//
// Refusals are sync::ProtocolError values (thrown through
// phonelink::ProtocolRefusal), which the API answers unchanged: a bad limit
// or cursor (400), a phone over the pull roster's limit (403 pullLimit), an
// unknown or refused book (404 bookUnknown), a manifest over 1 MiB (413).
#pragma once

#include "desktop/data/phone/jobs/blob_handle.h"
#include "desktop/data/phone/link/paired_phone_record.h"
#include "shared/core/sync/link/progress_records.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace vn::phoneengine {

// A servable cover of a listed book: its type, the file and its SHA-256
// (lowercase hex), which the API sends as the ETag.
struct LibraryCover {
  QString contentType;
  QString file;
  QString sha256;
  bool operator==(const LibraryCover&) const = default;
};

class PhoneLibraryService {
 public:
  virtual ~PhoneLibraryService() = default;

  // `cursor` as the phone sent it (already checked as a cursor text);
  // `limit` 1 to 200 (the API asks for 50 when the phone named none).
  virtual QCoro::Task<sync::LibraryPage> page(QString phoneId, std::optional<QString> cursor, int limit) = 0;
  // None when the book is unknown, refused or has no servable cover.
  virtual QCoro::Task<std::optional<LibraryCover>> cover(QString bookId) = 0;
  // The manifest JSON (UTF-8) exactly as it is to be sent.
  virtual QCoro::Task<QByteArray> manifest(phonelink::PairedPhoneRecord phone, QString bookId) = 0;
  // A file of a prepared manifest with that SHA-256 that can be served now.
  virtual QCoro::Task<std::optional<BlobHandle>> blob(QString sha256) = 0;
  // True when a prepared manifest named that SHA-256, servable now or not:
  // the API then answers blobUnknown even when job results could not be
  // asked.
  virtual bool indexed(const QString& sha256) const = 0;
  virtual QCoro::Task<void> ack(QString phoneId) = 0;
};

}  // namespace vn::phoneengine
