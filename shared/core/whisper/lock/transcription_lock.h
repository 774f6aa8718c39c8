// TranscriptionLock: one holder at a time, across every window (process) of
// the application that shares the documents root, transcribes, runs a speed
// test or repairs transcript files.
//
// The lock is an exclusive flock on "transcription.lock" in the documents
// root. flock belongs to the open file description, so a second acquisition
// inside this process fails just as one in another process does, and the
// operating system drops it when the holder's descriptor closes, also when
// the holder crashes: no stale lock ever needs breaking. The file stays
// empty and is never deleted; only the lock on an open descriptor counts.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace vn::whisperlock {

class TranscriptionLock {
 public:
  static constexpr const char* kFileName = "transcription.lock";

  // A held lock on the lock file of `documentsRoot` (AppPaths::appDocumentsRoot),
  // or none when another holder has it. A file-system failure (a documents
  // root that cannot be written) also gives none.
  static QCoro::Task<std::unique_ptr<TranscriptionLock>> tryAcquire(QString documentsRoot);
  // The lock file's path in `documentsRoot`.
  static QString lockFilePath(const QString& documentsRoot);

  // Ends the hold; later calls do nothing. Failures are swallowed.
  QCoro::Task<void> release();
  bool held() const { return fd_ >= 0; }

  // Releases a hold that is still on.
  ~TranscriptionLock();
  TranscriptionLock(const TranscriptionLock&) = delete;
  TranscriptionLock& operator=(const TranscriptionLock&) = delete;

 private:
  explicit TranscriptionLock(int fd) : fd_(fd) {}
  void releaseNow();

  int fd_;
};

}  // namespace vn::whisperlock
