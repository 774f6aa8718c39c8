// Streaming SHA-256 of files and the hex digest of texts.
#include "shared/core/storage/file_digest.h"

#include "shared/core/platform/file_system_error.h"
#include "shared/core/util/async/worker_task.h"

#include <QFile>

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace vn::storage {

namespace {

// Feeds bytes to an OpenSSL digest context and gives the result as hex, for data in memory and for
// files. Files are read in chunks of at most 1 MiB by hashFileSha256Now, which the other two file
// functions call: one runs it on a worker, the other turns its file errors into an empty answer.
constexpr std::size_t kChunkBytes = 1 << 20;

[[noreturn]] void digestFail(const QString& what, const QString& path, int error) {
  throw platform::FileSystemError(what, path, platform::OsError::fromErrno(error));
}

// Closes the descriptor on every way out.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (!context_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void Sha256::add(const char* data, std::size_t length) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data, length);
}

QString Sha256::hex() {
  // An OpenSSL context can be finalised only once, so the text is kept and later calls return the
  // same digest.
  if (!finished_) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &length);
    hex_ = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
    finished_ = true;
  }
  return hex_;
}

QString sha256Hex(QByteArrayView bytes) {
  Sha256 hash;
  hash.add(bytes.data(), std::size_t(bytes.size()));
  return hash.hex();
}

// The temporary UTF-8 array lives until the end of this full expression, so the view stays valid
// during the hash.
QString sha256Hex(const QString& text) { return sha256Hex(QByteArrayView(text.toUtf8())); }

CanonicalFileHash hashFileSha256Now(const QString& path, const HashProgress& onProgress) {
  const QByteArray name = QFile::encodeName(path);
  struct stat status {};
  if (::stat(name.constData(), &status) != 0) digestFail(QStringLiteral("Cannot read file status"), path, errno);
  const qint64 size = status.st_size;
  Descriptor file{::open(name.constData(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) digestFail(QStringLiteral("Cannot open file"), path, errno);

  Sha256 hash;
  std::vector<char> buffer(kChunkBytes);
  qint64 hashed = 0;
  for (;;) {
    // A read may return less than the buffer holds, so only a result of 0 ends the loop. With full
    // reads, a file of 2,500,000 bytes reports progress at 1,048,576, 2,097,152 and 2,500,000; an
    // empty file reports none.
    const ssize_t got = ::read(file.fd, buffer.data(), buffer.size());
    if (got < 0) {
      // A signal interrupted the read before it took any bytes, so repeating it loses nothing.
      if (errno == EINTR) continue;
      digestFail(QStringLiteral("Cannot read file"), path, errno);
    }
    if (got == 0) break;
    hash.add(buffer.data(), std::size_t(got));
    hashed += got;
    if (onProgress) onProgress(hashed, size);
  }
  return {hash.hex(), size};
}

QCoro::Task<CanonicalFileHash> hashFileSha256(QString path, HashProgress onProgress) {
  // The lambda owns the path and the callback, so neither depends on the caller's variables while
  // the worker runs.
  return async::onWorker(
      [path = std::move(path), onProgress = std::move(onProgress)] { return hashFileSha256Now(path, onProgress); });
}

std::optional<QByteArray> sha256HexOfFile(const QString& path) {
  try {
    return hashFileSha256Now(path).digest.toLatin1();
  } catch (const platform::FileSystemError&) {
    // Only file errors become an empty answer; a failure to set up the digest still reaches the
    // caller as an exception.
    return std::nullopt;
  }
}

}  // namespace vn::storage
