// Folder creation, per-book file names and re-rooting of stored paths.
#include "shared/core/storage/app_paths.h"

#include "shared/core/storage/path_name.h"

#include "shared/core/platform/platform_caps.h"
#include "shared/core/storage/data_dir_override.h"
#include "shared/core/storage/path_source.h"

#include <QDateTime>
#include <QFile>
#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <stdexcept>

namespace vn::storage {

// Reached through a pointer, so the header needs no mutex. `books` is none until initBooksDir()
// fills it, and both methods that touch it take `lock` first.
struct AppPaths::Remembered {
  std::mutex lock;
  std::optional<QString> books;
};

namespace {

// mkpath also succeeds when the folder already exists, so getters can call this every time and
// only a real failure throws.
QString ensureFolder(const QString& folder) {
  if (!QDir().mkpath(folder)) {
    throw std::runtime_error(("Cannot create the folder " + folder).toStdString());
  }
  return folder;
}

// filePath gives back an absolute `name` unchanged, so `name` has to be relative for the result to
// lie in `folder`.
QString join(const QString& folder, const QString& name) {
  return QDir(folder).filePath(name);
}

}  // namespace

AppPaths::AppPaths(std::shared_ptr<const PathSource> source)
    : source_(std::move(source)), remembered_(std::make_unique<Remembered>()) {}

// Defaulted here because unique_ptr can only delete Remembered where that type is complete.
AppPaths::~AppPaths() = default;

QString AppPaths::appDocumentsRoot() const {
  if (platform::PlatformCaps::forPlatform().desktop) return source_->applicationSupport();
  return source_->documents();
}

QString AppPaths::books() const { return ensureFolder(join(appDocumentsRoot(), QStringLiteral("books"))); }

QString AppPaths::models() const {
  if (auto fromEnv = DataDirOverride::modelsDirFromEnv()) return ensureFolder(*fromEnv);
  std::optional<QString> support;
  // With an overriding source, the models go under its realSupport() rather than the overriding
  // folder; any other source leaves `support` empty and falls back to applicationSupport().
  if (const auto overriding = std::dynamic_pointer_cast<const OverridingPaths>(source_)) {
    support = overriding->realSupport();
  }
  return ensureFolder(join(support.value_or(source_->applicationSupport()), QStringLiteral("varnolet-models")));
}

QString AppPaths::diagnostics() const {
  return ensureFolder(join(source_->applicationSupport(), QStringLiteral("diagnostics")));
}

QString AppPaths::bookTranscript(const QString& bookId) const {
  return join(books(), bookId + QStringLiteral(".transcript.json"));
}

QString AppPaths::chapterTranscript(const QString& bookId, int chapterIndex) const {
  // Both values go into one arg() call, so a "%2" inside the book id is not replaced in a second
  // pass. Book "b7", chapter 3 gives "b7.3.transcript.json".
  return join(books(), QStringLiteral("%1.%2.transcript.json").arg(bookId, QString::number(chapterIndex)));
}

QString AppPaths::bookTranscriptState(const QString& bookId) const {
  return join(books(), bookId + QStringLiteral(".transcript.state.json"));
}

QString AppPaths::chapterTranscriptState(const QString& bookId, int chapterIndex) const {
  return join(books(), QStringLiteral("%1.%2.transcript.state.json").arg(bookId, QString::number(chapterIndex)));
}

QString AppPaths::bookCover(const QString& bookId, const QString& ext) const {
  return join(books(), bookCoverFileName(bookId, ext, QDateTime::currentMSecsSinceEpoch()));
}

QString AppPaths::bookCoverFileName(const QString& bookId, const QString& ext, qint64 nowMs) {
  static std::atomic<qint64> lastMs{0};
  qint64 seen = lastMs.load();
  qint64 next = 0;
  // Takes the clock, or one more than the last number when the clock has not passed it. After
  // 1000, a call at 1000 gets 1001, and one at 900 gets 1002. A failed exchange reloads `seen`, so
  // `next` is worked out again and no two threads get the same number.
  do {
    next = std::max(seen + 1, nowMs);
  } while (!lastMs.compare_exchange_weak(seen, next));
  // `ext` brings its own dot: ".jpg" gives "b7_cover_1001.jpg".
  return QStringLiteral("%1_cover_%2%3").arg(bookId, QString::number(next), ext);
}

QString AppPaths::privateTemp() const {
  const QString temporary = source_->temporary();
  const QString folder = join(temporary, QStringLiteral("varnolet-%1").arg(::getuid()));
  const QByteArray name = QFile::encodeName(folder);
  // mkdir sets the mode as it creates the folder, so there is no moment when others can enter it.
  // EEXIST is accepted here because the checks below judge whatever already has the name.
  if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
    // The first try also fails when the system folder itself is missing. Only that parent is made
    // with mkpath; the private folder still goes through mkdir to get its mode.
    QDir().mkpath(temporary);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
      throw std::runtime_error(("Cannot create the folder " + folder).toStdString());
    }
  }
  struct stat info {};
  // lstat does not follow links, so a link to a folder fails the S_ISDIR test even if its target
  // belongs to the user.
  if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    throw std::runtime_error(("The temporary folder " + folder + " is not the user's own").toStdString());
  }
  // Runs after the owner check, so the mode is changed only on the user's own folder. An existing
  // 0755 leaves 0055 under the mask and is tightened; 0700 leaves 0 and is kept.
  if ((info.st_mode & 0077) != 0 && ::chmod(name.constData(), 0700) != 0) {
    throw std::runtime_error(("The temporary folder " + folder + " cannot be made private").toStdString());
  }
  return folder;
}

QString AppPaths::bookEbookDocument(const QString& bookId) const {
  return join(books(), bookId + QStringLiteral(".ebook.document.json"));
}

QString AppPaths::bookAlignedEbookDocument(const QString& bookId) const {
  return join(books(), bookId + QStringLiteral(".ebook.aligned.json"));
}

QString AppPaths::bookChapterAudio(const QString& bookId, int index, const QString& ext) const {
  // The index is not padded: book "b7", index 3 and ".mp3" give "b7__3.mp3".
  return join(books(), QStringLiteral("%1__%2%3").arg(bookId, QString::number(index), ext));
}

QString AppPaths::initBooksDir() {
  // Done before taking the lock, so no disk work happens under it, and a throw leaves the
  // remembered folder as it was.
  const QString folder = books();
  const std::lock_guard hold(remembered_->lock);
  remembered_->books = folder;
  return folder;
}

std::optional<QString> AppPaths::resolve(const std::optional<QString>& stored) const {
  if (!stored || stored->isEmpty()) return std::nullopt;
  const std::optional<QString> books = rememberedBooksFolder();
  if (!books) return stored;
  const QString name = lastPathComponent(*stored);
  // The separator follows the style of the books folder, not of the stored path. With
  // "/data/books", a stored "C:\old\b7.mp3" becomes "/data/books/b7.mp3".
  const QChar separator = books->contains(u'\\') ? u'\\' : u'/';
  // A folder that already ends in the separator, such as a root, must not get a second one.
  if (books->endsWith(separator)) return *books + name;
  return *books + separator + name;
}

std::optional<QString> AppPaths::rememberedBooksFolder() const {
  const std::lock_guard hold(remembered_->lock);
  return remembered_->books;
}

}  // namespace vn::storage
