// Kept copies of redone chapters.
#include "desktop/data/phone/jobs/redo_keeps.h"

#include "desktop/data/phone/jobs/phone_job_store.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/storage/folder_removal.h"
#include "shared/core/sync/atomic_replace.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/whisper/transcript_leftovers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vn::phoneengine {

namespace {

// Sets chapter files aside, deletes the live ones and puts them back on request. A caller runs
// keep first, then wipe, and later restore to undo the redo or drop to let the copies go; wipe
// itself does not check that copies exist. A chapter counts as kept only when its transcript and
// state copies are both there, which load establishes at start through sweep. The object itself
// holds just paths and path functions, so the files on disk are the only record. Deleting also
// covers dangling links, which exists() alone would report as absent.
void dropKeepFile(const QString& path) {
  const QFileInfo info(path);
  if (info.exists() || info.isSymLink()) QFile::remove(path);
}

QString keptTranscript(const QString& folder, int index) {
  return QDir(folder).filePath(QString::number(index) + QStringLiteral(".transcript.json"));
}

QString keptState(const QString& folder, int index) {
  return QDir(folder).filePath(QString::number(index) + QStringLiteral(".state.json"));
}

// A flushed copy through `<target>.tmp`, moved over the target.
QCoro::Task<void> copyFlushed(QString source, QString target) {
  // An interruption can leave this name behind; it does not match sweep's pattern, so the next
  // load deletes it.
  const QString tmp = target + QStringLiteral(".tmp");
  try {
    storage::copyFileFlushed(source, tmp);
  } catch (...) {
    dropKeepFile(tmp);
    throw;
  }
  std::exception_ptr failure;
  try {
    auto replacing = sync::atomicReplace(tmp, target);
    co_await std::move(replacing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    dropKeepFile(tmp);
    std::rethrow_exception(failure);
  }
}

// Puts a kept copy back over a live file: a flushed copy beside the live
// file, moved over it in one step; the temporary never stays behind.
QCoro::Task<void> putBack(QString kept, QString live) {
  // The stamp sets the temporaries of separate attempts apart, and a place beside the live file
  // keeps both on one file system for the move.
  const QString tmp = live + QStringLiteral(".tmp-") + QString::number(sync::replaceStampNow());
  std::exception_ptr failure;
  try {
    storage::copyFileFlushed(kept, tmp);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    try {
      auto replacing = sync::atomicReplace(tmp, live);
      co_await std::move(replacing);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  dropKeepFile(tmp);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

RedoKeeps::RedoKeeps(QString folder, LiveFile transcript, LiveFile coverage, std::function<QString()> booksFolder)
    : folder_(std::move(folder)),
      transcript_(std::move(transcript)),
      coverage_(std::move(coverage)),
      booksFolder_(std::move(booksFolder)) {}

QString RedoKeeps::bookFolder(const QString& bookId) const {
  // Throws before a path is built, so an id that may not name a folder never reaches the file
  // calls.
  requireWireId(bookId, QStringLiteral("bookId"));
  return QDir(folder_).filePath(bookId);
}

QCoro::Task<void> RedoKeeps::keep(QString bookId, int index) {
  const QString folder = bookFolder(bookId);
  QDir().mkpath(folder);
  std::exception_ptr failure;
  try {
    auto copying = copyFlushed(transcript_(bookId, index), keptTranscript(folder, index));
    co_await std::move(copying);
    auto copyingState = copyFlushed(coverage_(bookId, index), keptState(folder, index));
    co_await std::move(copyingState);
    // Both copies lie in the same folder, so one sync covers both new names. It comes last because
    // a wipe may follow as soon as keep has ended.
    storage::syncFolderOf(keptState(folder, index));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    drop(bookId, index);
    std::rethrow_exception(failure);
  }
}

QCoro::Task<void> RedoKeeps::wipe(QString bookId, int index) {
  // Coverage goes first here and comes back last in restore, so a stop in between leaves a
  // transcript without coverage, not coverage for a missing transcript.
  dropKeepFile(coverage_(bookId, index));
  dropKeepFile(transcript_(bookId, index));
  auto cleaning = whisper::deleteTranscriptLeftovers(booksFolder_(), bookId, std::set<int>{index});
  co_await std::move(cleaning);
}

QCoro::Task<void> RedoKeeps::restore(QString bookId, int index) {
  const QString folder = bookFolder(bookId);
  auto transcript = putBack(keptTranscript(folder, index), transcript_(bookId, index));
  co_await std::move(transcript);
  auto state = putBack(keptState(folder, index), coverage_(bookId, index));
  co_await std::move(state);
  // Reached only when both files are back. An error above leaves the copies in place, so restore
  // can run again.
  drop(bookId, index);
}

void RedoKeeps::drop(const QString& bookId, int index) {
  const QString folder = bookFolder(bookId);
  dropKeepFile(keptTranscript(folder, index));
  dropKeepFile(keptState(folder, index));
}

void RedoKeeps::dropBook(const QString& bookId) { storage::removeFolderTree(bookFolder(bookId)); }

std::set<int> RedoKeeps::sweep(const QString& folder) {
  // At most nine digits, so the largest index, 999999999, fits an int. Leading zeros are refused,
  // so two names never mean the same index: 7 matches, 07 does not.
  static const QRegularExpression name(QStringLiteral("^(0|[1-9][0-9]{0,8})\\.(transcript|state)\\.json$"));
  const QDir dir(folder);
  if (!dir.exists()) return {};
  std::map<int, std::pair<QString, QString>> found;  // index → (transcript, state)
  QStringList strays;
  for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    const auto match = name.match(entry.fileName());
    if (entry.isDir() && !entry.isSymLink()) continue;  // only files are ours to judge
    if (!match.hasMatch() || entry.isSymLink() || !entry.isFile()) {
      strays << entry.filePath();
      continue;
    }
    auto& pair = found[match.captured(1).toInt()];
    (match.captured(2) == u"transcript" ? pair.first : pair.second) = entry.filePath();
  }
  std::set<int> complete;
  for (const auto& [index, pair] : found) {
    if (!pair.first.isEmpty() && !pair.second.isEmpty()) {
      complete.insert(index);
    } else {
      // Exactly one side is filled here, since a match made the entry. With 3.transcript.json,
      // 3.state.json and 4.state.json the result is {3}, and 4.state.json is deleted.
      strays << (pair.first.isEmpty() ? pair.second : pair.first);
    }
  }
  for (const QString& stray : strays) dropKeepFile(stray);
  return complete;
}

std::map<QString, std::set<int>> RedoKeeps::load() {
  std::map<QString, std::set<int>> kept;
  const QDir dir(folder_);
  if (!dir.exists()) return kept;
  for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    if (entry.isSymLink() || !sync::isValidWireId(entry.fileName())) continue;  // not ours
    auto indexes = sweep(entry.filePath());
    if (indexes.empty()) {
      storage::removeFolderTree(entry.filePath());
    } else {
      kept[entry.fileName()] = std::move(indexes);
    }
  }
  return kept;
}

}  // namespace vn::phoneengine
