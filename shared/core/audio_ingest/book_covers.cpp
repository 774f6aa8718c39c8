// Cover names and ranks, folder searches, extraction with FFmpeg, copies.
#include "shared/core/audio_ingest/book_covers.h"

#include "shared/core/audio_ingest/audio_ingest_service.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/path_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace vn::audioingest {

namespace {

// Gives a book a cover in one of two ways, each ending in a new file under a name from
// newCoverPath. For an image beside the audio, findSidecarCover goes from the audio path to its
// folder, findFolderCover lists that folder, pickFolderCover takes the lowest rank and copyCover
// writes the copy. For an embedded picture, extractEmbeddedCoverForBook picks the name first and
// extractEmbeddedCoverTo runs FFmpeg once or twice through extractOnce. Both ways accept a result
// only when hasBytes finds a non-empty file, and delete the output otherwise.
QString lowerCoverExtension(const QString& name) {
  const QString last = storage::lastPathComponent(name);
  const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? last.mid(dot).toLower() : QString();
}

QString lowerStem(const QString& name) {
  const QString last = storage::lastPathComponent(name);
  // Only a dot after the first character starts an extension, so "Cover.old.JPG" has the stem
  // "cover.old" and ".jpg" is all stem.
  const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
  return (dot > 0 ? last.left(dot) : last).toLower();
}

// A URI of a scheme other than "file"; a one-letter scheme is a drive letter.
bool isNonFileLocator(const QString& path) {
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
  const QRegularExpressionMatch m = scheme.match(path);
  return m.hasMatch() && m.capturedLength(1) > 1 && m.captured(1).toLower() != QLatin1String("file");
}

// A cover name no file has yet.
QString newCoverPath(const storage::AppPaths& paths, const QString& bookId, const QString& extension) {
  // The loop repeats the same call until the name is free, so it relies on bookCover giving a
  // different name each time.
  QString path = paths.bookCover(bookId, extension);
  while (QFileInfo::exists(path)) path = paths.bookCover(bookId, extension);
  return path;
}

bool hasBytes(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.size() > 0;
}

// The copy goes through a temporary name, so a cover never exists half written.
void copyInto(const QString& source, const QString& target) {
  QFile from(source);
  // QFile::copy refuses to replace an existing file, so a target that appears after newCoverPath
  // checked it ends in the exception, not in an overwritten cover.
  if (!from.copy(target)) {
    throw platform::FileSystemError(QStringLiteral("Cannot copy the cover image: ") + from.errorString(), source,
                                    platform::OsError::fromMessage(from.errorString()));
  }
}

// The copy's path, or none when it came out empty; file errors throw.
std::optional<QString> copyCover(const storage::AppPaths& paths, const QString& source, const QString& bookId) {
  const QString name = storage::lastPathComponent(source);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // The extension keeps its letter case here, unlike in lowerCoverExtension; a name without one
  // gets ".jpg".
  const QString extension = dot > 0 ? name.mid(dot) : QString();
  const QString target = newCoverPath(paths, bookId, extension.isEmpty() ? QStringLiteral(".jpg") : extension);
  copyInto(source, target);
  // Copying an empty image succeeds, so the size is checked afterwards and the empty file removed
  // before none is returned.
  if (hasBytes(target)) return target;
  QFile::remove(target);
  return std::nullopt;
}

// One FFmpeg run reduced to a yes or no: an exception from the runner counts as a failed run,
// which lets the caller go on to its second attempt.
QCoro::Task<bool> extractOnce(QStringList arguments, QString output, AudioCommandRunner runner, LeaseHold hold) {
  bool written = false;
  try {
    AudioCommand command{std::move(arguments), false, {}, std::move(hold)};
    QCoro::Task<AudioCommandResult> running = runner(std::move(command));
    const AudioCommandResult result = co_await std::move(running);
    // A successful exit is not enough, since the book would then point at a missing or empty
    // image.
    written = result.success && hasBytes(output);
  } catch (...) {
    written = false;
  }
  // Clears whatever a failed run left, so the next attempt starts without the file and a false
  // result means no output remains.
  if (!written) QFile::remove(output);
  co_return written;
}

}  // namespace

bool isCoverImageName(const QString& name) {
  static const QStringList extensions{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                      QStringLiteral(".webp")};
  return extensions.contains(lowerCoverExtension(name));
}

// Apart from the albumart prefix the stem must match whole: "Folder.PNG" ranks 1, while
// "cover2.jpg" has no rank. "AlbumArt_Large.jpg" ranks 3 and "AlbumArtSmall.jpg" none.
std::optional<int> folderCoverRank(const QString& name) {
  if (!isCoverImageName(name)) return std::nullopt;
  const QString stem = lowerStem(name);
  if (stem == QLatin1String("cover")) return 0;
  if (stem == QLatin1String("folder")) return 1;
  if (stem == QLatin1String("front")) return 2;
  if (stem.startsWith(QLatin1String("albumart"))) {
    if (stem.contains(QLatin1String("small"))) return std::nullopt;
    return 3;
  }
  if (stem == QLatin1String("artwork")) return 4;
  if (stem == QLatin1String("album")) return 5;
  return std::nullopt;
}

std::optional<QString> pickFolderCover(const QStringList& names) {
  QStringList images;
  for (const QString& name : names) {
    if (isCoverImageName(name)) images.append(name);
  }
  // Code-unit order, so among equal ranks the first in that order wins.
  std::sort(images.begin(), images.end(), [](const QString& a, const QString& b) { return a < b; });
  std::optional<QString> best;
  int bestRank = 0;
  for (const QString& name : images) {
    const std::optional<int> rank = folderCoverRank(name);
    if (!rank) continue;
    // The strict comparison keeps the earlier name on a tie. From "folder.jpg", "cover.jpg" and
    // "Cover.png" the sorted order is "Cover.png", "cover.jpg", "folder.jpg", and "Cover.png" wins
    // with rank 0.
    if (!best || *rank < bestRank) {
      best = name;
      bestRank = *rank;
    }
  }
  return best;
}

// Folder order outweighs rank: an "album.jpg" in the first folder beats a "cover.jpg" in the
// second. Folders that are empty strings, non-file locators or not directories are passed over.
std::optional<QString> findFolderCover(const QStringList& folders) {
  for (const QString& folder : folders) {
    if (folder.isEmpty() || isNonFileLocator(folder)) continue;
    const QFileInfo info(folder);
    if (!info.isDir()) continue;
    QStringList names;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
      names.append(storage::lastPathComponent(entry.filePath()));
    }
    if (const std::optional<QString> picked = pickFolderCover(names)) return QDir(folder).filePath(*picked);
  }
  return std::nullopt;
}

std::optional<QString> findSidecarCover(const QString& audioPath) {
  if (audioPath.isEmpty() || isNonFileLocator(audioPath)) return std::nullopt;
  return findFolderCover({QFileInfo(audioPath).absolutePath()});
}

// The order matters: FFmpeg applies a negative map to the streams mapped before it, so "-0:V" has
// to follow "0:v". extractEmbeddedCoverTo edits this list by position and depends on that pair
// standing right after "0:v".
QStringList embeddedCoverExtractionArguments(const QString& input, const QString& output) {
  // FFmpeg 5.1 has no "disp:" stream specifier: the attached pictures are
  // every video stream less those that are not attached pictures ("V").
  return {QStringLiteral("-y"),      QStringLiteral("-v"),  QStringLiteral("error"), QStringLiteral("-i"),
          input,                     QStringLiteral("-map"), QStringLiteral("0:v"),   QStringLiteral("-map"),
          QStringLiteral("-0:V"),    QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-an"),
          output};
}

QCoro::Task<std::optional<QString>> extractEmbeddedCoverForBook(std::shared_ptr<storage::AppPaths> paths, QString input,
                                                                QString bookId, AudioCommandRunner runner,
                                                                LeaseHold hold) {
  const std::optional<QString> local = localFileInput(input);
  if (!local) co_return std::nullopt;
  QString output;
  // Choosing a name can throw, and callers count on none instead, so the failure is turned into
  // that here.
  try {
    output = newCoverPath(*paths, bookId, QStringLiteral(".jpg"));
  } catch (...) {
    co_return std::nullopt;
  }
  QCoro::Task<bool> extracting = extractEmbeddedCoverTo(*local, output, std::move(runner), std::move(hold));
  if (co_await std::move(extracting)) co_return output;
  co_return std::nullopt;
}

QCoro::Task<bool> extractEmbeddedCoverTo(QString input, QString output, AudioCommandRunner runner, LeaseHold hold) {
  // The runner and the hold are passed as copies because the second attempt needs them again.
  QCoro::Task<bool> first = extractOnce(embeddedCoverExtractionArguments(input, output), output, runner, hold);
  if (co_await std::move(first)) co_return true;
  // The first video stream, for files whose picture is not marked as attached.
  QStringList arguments = embeddedCoverExtractionArguments(input, output);
  const qsizetype map = arguments.indexOf(QStringLiteral("0:v"));
  // "0:v" is at index 6, so indexes 7 and 8 go and the list reads "-map 0:v:0 -frames:v 1". With
  // the negative map left in, a stream not marked as attached would be excluded again.
  arguments.remove(map + 1, 2);  // the "-map -0:V" pair
  arguments[map] = QStringLiteral("0:v:0");
  QCoro::Task<bool> second = extractOnce(std::move(arguments), output, runner, hold);
  co_return co_await std::move(second);
}

std::optional<QString> copyCoverFileForBook(const storage::AppPaths& paths, const QString& sourcePath,
                                            const QString& bookId) {
  try {
    return copyCover(paths, sourcePath, bookId);
  } catch (...) {
    return std::nullopt;
  }
}

// None means that no ranked image was found or that the image was empty; a FileSystemError from
// the copy passes through to the caller.
std::optional<QString> findAndCopySidecarCover(const storage::AppPaths& paths, const QString& input,
                                               const QString& bookId) {
  const std::optional<QString> found = findSidecarCover(input);
  if (!found) return std::nullopt;
  return copyCover(paths, *found, bookId);
}

}  // namespace vn::audioingest
