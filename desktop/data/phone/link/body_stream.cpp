// Streamed request bodies and file answers.
#include "desktop/data/phone/link/body_stream.h"

#include <QFile>

namespace vn::phonelink {

// Hands blocks from a producer to one waiting reader, and reads files in blocks for answers. The
// reader loops: it takes a queued block, else rethrows a failure or reports the end, else parks on
// a promise and asks for more. The producer's calls and the reader's cancel change the state first
// and then wake the loop, which checks everything again. Only one waiter is stored, so calls to
// fetch a block must not overlap.
QCoro::Task<std::optional<QByteArray>> ChunkBody::next() {
  auto self = shared_from_this();  // the connection may go while this waits
  while (true) {
    if (!blocks_.empty() && listening_) {
      QByteArray block = std::move(blocks_.front());
      blocks_.pop_front();
      co_return block;
    }
    if (error_) std::rethrow_exception(error_);
    // Queued blocks are checked first, so those delivered before finish() still reach the reader
    // ahead of the end.
    if (done_ || !listening_) co_return std::nullopt;
    async::Promise<std::monostate> waiter;
    waiter_ = waiter;
    waiting_ = true;
    // The waiter is stored before this call because wanted() may deliver at once; the promise is
    // then already completed and the wait is skipped.
    if (wanted) wanted();
    if (!waiter.isCompleted()) co_await waiter.wait();
    waiting_ = false;
  }
}

void ChunkBody::cancel() {
  listening_ = false;
  blocks_.clear();
  wake();
}

void ChunkBody::deliver(QByteArray block) {
  if (!listening_ || block.isEmpty()) return;
  blocks_.push_back(std::move(block));
  wake();
}

void ChunkBody::finish() {
  done_ = true;
  wake();
}

void ChunkBody::fail(std::exception_ptr error) {
  // The first ending wins: a failure after finish() or after an earlier failure changes nothing.
  if (done_ || error_) return;
  error_ = std::move(error);
  blocks_.clear();
  wake();
}

void ChunkBody::wake() {
  waiting_ = false;
  if (waiter_) waiter_->complete({});
  waiter_.reset();
}

namespace {

class FileSource : public ByteSource {
 public:
  FileSource(const QString& path, qint64 offset) : file_(path) {
    if (!file_.open(QIODevice::ReadOnly)) {
      throw std::runtime_error(("Cannot open " + path + ": " + file_.errorString()).toStdString());
    }
    if (offset > 0 && !file_.seek(offset)) {
      throw std::runtime_error(("Cannot seek in " + path + ": " + file_.errorString()).toStdString());
    }
  }
  QCoro::Task<std::optional<QByteArray>> read() override {
    QByteArray block = file_.read(65'536);
    // An empty block can mean the end or a read error; only the file's error state tells them
    // apart.
    if (block.isEmpty() && file_.error() != QFileDevice::NoError) {
      throw std::runtime_error(("Cannot read " + file_.fileName() + ": " + file_.errorString()).toStdString());
    }
    if (block.isEmpty()) co_return std::nullopt;
    co_return block;
  }

 private:
  QFile file_;
};

}  // namespace

std::shared_ptr<ByteSource> fileByteSource(const QString& path, qint64 offset) {
  return std::make_shared<FileSource>(path, offset);
}

}  // namespace vn::phonelink
