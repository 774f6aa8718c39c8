// SHA-256 digests as lowercase hex: of a text, and of a file read as a
// stream, so a large file never sits in memory whole. The one digest helper
// of the app; every record digest and file check goes through it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vn::storage {

// A running SHA-256 (OpenSSL's, which uses the processor's SHA instructions
// where there are any): the one streaming digest of files and entries.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void add(const char* data, std::size_t length);
  // 64 lowercase hex digits; the digest is finished by the first call.
  QString hex();

 private:
  void* context_;
  bool finished_ = false;
  QString hex_;
};

// The 64 lowercase hex digits of the SHA-256 of `bytes`.
QString sha256Hex(QByteArrayView bytes);
inline QString sha256Hex(const QByteArray& bytes) { return sha256Hex(QByteArrayView(bytes)); }
inline QString sha256Hex(const std::string& utf8) { return sha256Hex(QByteArrayView(utf8)); }
inline QString sha256Hex(const char* utf8) { return sha256Hex(QByteArrayView(utf8)); }
// The same over the text's UTF-8 (no byte order mark, no terminator).
QString sha256Hex(const QString& text);

struct CanonicalFileHash {
  QString digest;  // SHA-256 of the whole content
  // The size the file system reported before the read began, not the bytes
  // read: a file that grows or shrinks while being hashed still reports the
  // earlier size, so the pair is no proof the digest covers that many bytes.
  qint64 size = 0;

  bool operator==(const CanonicalFileHash&) const = default;
};

// Called after every chunk with the bytes hashed so far and the size taken
// before the read, on the thread that hashes.
using HashProgress = std::function<void(qint64 hashed, qint64 size)>;

// Blocking: call it off the main thread for large files. A metadata or read
// error ends the hash and is thrown as platform::FileSystemError (with its
// operating-system error); no digest is given for a partly read file.
CanonicalFileHash hashFileSha256Now(const QString& path, const HashProgress& onProgress = {});
// The same on a pool thread; the error reaches the awaiting caller.
QCoro::Task<CanonicalFileHash> hashFileSha256(QString path, HashProgress onProgress = {});

// Lower-case hexadecimal SHA-256 of the file's bytes; none when it cannot be
// read to the end. Blocking.
std::optional<QByteArray> sha256HexOfFile(const QString& path);

}  // namespace vn::storage
