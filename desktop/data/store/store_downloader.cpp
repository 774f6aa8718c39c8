// The folder downloader: names on disk, chapter fetches with their retries,
// the cover, the import, and the discard of what a stopped download left.
#include "desktop/data/store/store_downloader.h"

#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/store/store_download_failure.h"
#include "shared/core/util/clock/clock_delay.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>

namespace vn::desktopstore {

namespace {

using store::DownloadCancelledException;
using store::StoreDownloadError;

// Downloads a catalogue book into its own folder, chapter by chapter, and hands the files to the
// importer. A download first checks the library, the folder and the chapter list, then registers a
// cancel token under its key; the chapters, the cover and the import follow in that order. Chapter
// files already on disk are not fetched again, so a repeated download continues where the last one
// stopped. The active tokens and the cancelled keys are the shared state, and both entries are
// removed when a download ends, however it ends. Discarding finds folders and files by their names
// alone, so the naming functions and the file pattern have to change together.
constexpr qint64 kMaxChapterBytes = qint64{4} * 1024 * 1024 * 1024;
// The overall limit is this wide because a stalled transfer is caught by the idle timeout; a slow
// one may go on while bytes arrive.
constexpr std::chrono::hours kChapterTotalLimit{24};
// The least shortfall in milliseconds that is tolerated; for long chapters a tenth of the listed
// length takes over.
constexpr qint64 kLengthSlackMs = 2000;

// What the downloader writes into a book folder: numbered chapter files and
// their partial forms. A discard deletes nothing else.
bool isDownloaderFile(const QString& name) {
  // Matches "01 - Intro.mp3" and "01 - Intro.mp3.part", but not "cover.jpg" or "1 - Intro.mp3".
  // The extensions are the ones extensionOf can return: one added there but not here would leave
  // files that discard never removes.
  static const QRegularExpression pattern(
      QStringLiteral(R"(^\d{2,} - .+\.(mp3|m4a|m4b|ogg|opus|flac|wav)(\.part)?$)"));
  return pattern.match(name).hasMatch();
}

// Only the last segment of the path is looked at, so a query string or a dot in a folder name has
// no effect: "/v1.2/Part.MP3?x=1" gives ".mp3". An unlisted or missing extension also gives
// ".mp3".
QString extensionOf(const QString& mp3Url) {
  static const QStringList kept{QStringLiteral(".mp3"), QStringLiteral(".m4a"), QStringLiteral(".m4b"),
                                QStringLiteral(".ogg"), QStringLiteral(".opus"), QStringLiteral(".flac"),
                                QStringLiteral(".wav")};
  const QUrl url(mp3Url);
  if (!url.isValid()) return QStringLiteral(".mp3");
  const QString path = url.path();
  const QString last = path.section(QLatin1Char('/'), -1);
  const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return QStringLiteral(".mp3");
  const QString ext = last.mid(dot).toLower();
  return kept.contains(ext) ? ext : QStringLiteral(".mp3");
}

// Reads errno at the moment of the call, so it has to follow the failed operation with nothing in
// between that could change errno.
[[noreturn]] void throwFileError(const QString& what, const QString& path) {
  throw platform::FileSystemError(what, path, platform::OsError::fromErrno(errno));
}

}  // namespace

QString valueName(StoreDownloadPhase phase) {
  switch (phase) {
    case StoreDownloadPhase::alreadyInLibrary: return QStringLiteral("alreadyInLibrary");
    case StoreDownloadPhase::starting: return QStringLiteral("starting");
    case StoreDownloadPhase::downloading: return QStringLiteral("downloading");
    case StoreDownloadPhase::chapterDownloading: return QStringLiteral("chapterDownloading");
    case StoreDownloadPhase::fetchingCover: return QStringLiteral("fetchingCover");
    case StoreDownloadPhase::saving: return QStringLiteral("saving");
    case StoreDownloadPhase::done: return QStringLiteral("done");
    case StoreDownloadPhase::failed: return QStringLiteral("failed");
  }
  return {};
}

// Makes one path component out of free text. The order matters: cutting can expose a trailing dot
// or space, and removing those can leave nothing, so the fallback comes after both and the device
// check comes last. "What? A/B..." becomes "What A B", and "..." becomes the fallback.
QString safeName(const QString& text, int maxLength, const QString& fallback) {
  QString name = text;
  for (QChar& c : name) {
    const char16_t u = c.unicode();
    // Forbidden characters become spaces and are not deleted, so the words on either side stay
    // apart; simplified() then folds runs of spaces into one.
    if (u < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c)) c = QLatin1Char(' ');
  }
  name = name.simplified();
  if (name.size() > maxLength) name = name.left(maxLength).trimmed();
  static const QRegularExpression trailing(QStringLiteral("[. ]+$"));
  name.remove(trailing);
  if (name.isEmpty()) name = fallback;
  // Windows reserves these names for devices in any letter case, so "Aux" becomes "_Aux".
  static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])$"),
                                         QRegularExpression::CaseInsensitiveOption);
  if (device.match(name).hasMatch()) name.prepend(QLatin1Char('_'));
  return name;
}

// The bracketed id keeps two books with the same title in separate folders. discard builds the
// same ending, with the same limit of 40 and the same fallback, to find the folder again.
QString directoryName(const QString& title, const QString& sourceId) {
  return safeName(title, 70) + QStringLiteral(" [") + safeName(sourceId, 40, QStringLiteral("id")) + QLatin1Char(']');
}

// The number is the zero-based position plus one, padded to the digits of the chapter count but to
// at least two. Position 6 gives "07" among 9 chapters and "007" among 120, so the files sort by
// name in playing order.
QString chapterFileName(const catalog::CatalogChapter& chapter, int position, int chapterCount) {
  const int width = std::max<int>(2, static_cast<int>(QString::number(chapterCount).size()));
  return QString::number(position + 1).rightJustified(width, QLatin1Char('0')) + QStringLiteral(" - ") +
         safeName(chapter.title, 60, QStringLiteral("Chapter")) + extensionOf(chapter.mp3Url);
}

FolderStoreDownloader::FolderStoreDownloader(net::HttpClient& client, std::shared_ptr<StoreBookImporter> importer,
                                             Services services, catalog::ArchiveSettings settings,
                                             std::shared_ptr<clock::Clock> clock, FolderDownloaderTimings timings)
    : client_(client), importer_(std::move(importer)), services_(std::move(services)), settings_(std::move(settings)),
      clock_(std::move(clock)), timings_(timings) {}

// Does nothing for a key without a running download. Two marks are needed: the token stops a
// transfer in progress, while the key in the set is seen by throwIfCancelled between the steps,
// where no request is listening.
void FolderStoreDownloader::cancel(QString key) {
  const auto it = active_.find(key);
  if (it == active_.end()) return;
  cancelled_.insert(key);
  it->second->cancel();
}

void FolderStoreDownloader::throwIfCancelled(const QString& key) const {
  if (cancelled_.count(key)) throw DownloadCancelledException();
}

QCoro::Task<QString> FolderStoreDownloader::download(catalog::CatalogBookDetail detail, std::optional<QString> folder,
                                                     QString key, StoreProgressCallback onProgress) {
  auto finding = services_.findLiveBook(detail.providerId, detail.sourceId);
  const std::optional<QString> existing = co_await std::move(finding);
  // A book already in the library ends here with its existing id, before a folder is required and
  // before anything is written.
  if (existing) {
    onProgress(StoreDownloadProgress::of(1.0, StoreDownloadPhase::alreadyInLibrary));
    co_return *existing;
  }
  if (!folder || folder->trimmed().isEmpty()) {
    throw platform::FileSystemError(QStringLiteral("No downloads folder chosen"), QString());
  }
  if (detail.chapters.empty()) throw StoreDownloadError(QStringLiteral("No chapters to download for ") + detail.title);
  // From here until the erase below, cancel(key) can reach this download, and fetch takes its
  // token from this entry.
  active_[key] = std::make_shared<net::HttpCancelToken>();
  std::exception_ptr error;
  QString bookId;
  try {
    auto running = run(std::move(detail), *folder, key, std::move(onProgress));
    bookId = co_await std::move(running);
  } catch (...) {
    // The error is held back so that both entries are erased on success and on failure alike. A
    // cancelled key left in the set would stop the next download of the same book at its first
    // check.
    error = std::current_exception();
  }
  active_.erase(key);
  cancelled_.erase(key);
  if (error) std::rethrow_exception(error);
  co_return bookId;
}

// Progress runs from 0.01 at the start to 0.85 after the last chapter, then 0.9 for the cover,
// 0.95 for the import and 1.0 at the end.
QCoro::Task<QString> FolderStoreDownloader::run(catalog::CatalogBookDetail detail, QString folder, QString key,
                                                StoreProgressCallback onProgress) {
  const QString bookFolder = QDir(folder).filePath(directoryName(detail.title, detail.sourceId));
  // Cleared first so that an old error code is not reported as the reason if mkpath fails.
  errno = 0;
  if (!QDir().mkpath(bookFolder)) throwFileError(QStringLiteral("Cannot create the book folder"), bookFolder);
  onProgress(StoreDownloadProgress::of(0.01, StoreDownloadPhase::starting));
  const int n = static_cast<int>(detail.chapters.size());
  std::vector<StoreDownloadedFile> files;
  for (int i = 0; i < n; ++i) {
    throwIfCancelled(key);
    const catalog::CatalogChapter& chapter = detail.chapters[static_cast<size_t>(i)];
    // Named by place in the list: a catalogue may number two chapters alike,
    // and a file that exists counts as downloaded.
    const QString target = QDir(bookFolder).filePath(chapterFileName(chapter, i, n));
    // Holds onProgress by reference, which works because this coroutine owns that parameter and
    // awaits the fetch before leaving the loop body.
    auto onBytes = [&onProgress, i, n](qint64 received, qint64 total) {
      // Without a known total the part stays 0, so the bar waits at the start of the chapter while
      // receivedBytes still grows.
      const double part = total >= 1 ? static_cast<double>(received) / static_cast<double>(total) : 0.0;
      StoreDownloadProgress report;
      // Chapters share 0.84 equally, whatever their size. Halfway through the second of four: 0.01
      // + 0.84 * 1.5 / 4 = 0.325. The min keeps a chapter within its share when more arrives than
      // was announced.
      report.fraction = 0.01 + 0.84 * (i + std::min(part, 1.0)) / n;
      report.phase = n == 1 ? StoreDownloadPhase::downloading : StoreDownloadPhase::chapterDownloading;
      report.receivedBytes = received;
      if (total >= 1) report.totalBytes = total;
      report.chapter = i + 1;
      report.chapterCount = n;
      onProgress(report);
    };
    auto fetching = fetch(chapter, target, key, onBytes);
    co_await std::move(fetching);
    // The file is read back from disk because the importer is given its real size and modification
    // time, for downloaded and already present files alike.
    const QFileInfo info(target);
    if (!info.isFile()) throw platform::FileSystemError(QStringLiteral("The chapter file is missing"), target);
    files.push_back({target, info.size(), info.lastModified().toMSecsSinceEpoch()});
  }
  throwIfCancelled(key);
  onProgress(StoreDownloadProgress::of(0.9, StoreDownloadPhase::fetchingCover));
  auto covering = fetchCover(detail.coverUrl);
  const std::optional<std::pair<QByteArray, QString>> cover = co_await std::move(covering);
  // The last point at which a cancel takes effect. The cover request has no token, so a cancel
  // during it is noticed here; once the import has begun, it runs to its end.
  throwIfCancelled(key);
  onProgress(StoreDownloadProgress::of(0.95, StoreDownloadPhase::saving));
  StoreImportRequest request;
  request.detail = detail;
  request.files = std::move(files);
  // A missing cover does not stop the import; the request then simply carries none.
  if (cover) {
    request.coverBytes = cover->first;
    request.coverExtension = cover->second;
  }
  auto importing = importer_->importBook(std::move(request));
  const QString bookId = co_await std::move(importing);
  onProgress(StoreDownloadProgress::of(1.0, StoreDownloadPhase::done));
  co_return bookId;
}

QCoro::Task<void> FolderStoreDownloader::fetch(catalog::CatalogChapter chapter, QString target, QString key,
                                               std::function<void(qint64, qint64)> onBytes) {
  const QUrl url(chapter.mp3Url);
  const QFileInfo existing(target);
  // An empty file does not count as downloaded and is fetched again. For a file with content the
  // full size is reported, so that the progress moves past this chapter.
  if (existing.isFile() && existing.size() > 0) {
    onBytes(existing.size(), existing.size());
    co_return;
  }
  const QString address = QString::fromUtf8(url.toEncoded());
  std::optional<StoreDownloadError> lastError;
  // Each pass either returns, throws, or records lastError and goes round again. Throwing is for
  // what another try would not change, such as a 404 or a disk error.
  for (int attempt = 0; attempt < timings_.attempts; ++attempt) {
    throwIfCancelled(key);
    if (attempt > 0) {
      // The first retry waits backoff[0], the second backoff[1], the third and later ones
      // backoff[2].
      auto waiting = clock::sleepFor(clock_, timings_.backoff[static_cast<size_t>(std::min(attempt, 3) - 1)]);
      co_await std::move(waiting);
      // Checked again because the wait is not cut short by a cancel; without this a cancelled
      // download would start one more request.
      throwIfCancelled(key);
    }
    net::DownloadRequest request;
    request.targetPath = target;
    request.http.url = url;
    request.http.headers = {{"User-Agent", settings_.userAgent()}};
    request.http.idleTimeout = timings_.responseTimeout;
    request.http.totalTimeout = kChapterTotalLimit;
    request.http.maxBodyBytes = kMaxChapterBytes;
    // The token is shared with the active_ entry, so cancel(key) reaches this request. The lookup
    // is guarded because at() throws for a key that is not there.
    request.http.cancel = active_.count(key) ? active_.at(key) : std::make_shared<net::HttpCancelToken>();
    // What arrives is held against what the catalogue lists as well as
    // against the answer's own length: a server may send half the file and
    // call it whole. Without a size, the audio's length tells.
    request.declaredSize = chapter.sizeBytes;
    // The audio is measured only when the catalogue gives no size, gives a length above zero, and
    // a measuring service is present.
    if (!chapter.sizeBytes && chapter.durationSecs && *chapter.durationSecs > 0 && services_.audioLengthMs) {
      const qint64 secs = *chapter.durationSecs;
      request.verifyLater = [this, secs](QString part) { return shortOfLength(std::move(part), secs); };
    }
    qint64 lastReceived = 0;
    std::optional<qint64> lastTotal;
    // Captures this attempt's locals by reference; they outlive the request because it is awaited
    // inside the same loop pass.
    request.http.onProgress = [&](const net::HttpProgress& progress) {
      lastReceived = progress.received;
      lastTotal = progress.total;
      // The larger of the two sizes is used. If the server announces 5 MB and the catalogue lists
      // 10 MB, the bar runs to 10 MB and a stop at 5 MB is worded below as a short body.
      if (chapter.sizeBytes) lastTotal = std::max(lastTotal.value_or(0), *chapter.sizeBytes);
      onBytes(progress.received, lastTotal.value_or(0));
    };
    auto downloading = client_.download(std::move(request));
    const net::HttpResult<net::DownloadedFile> result = co_await std::move(downloading);
    if (result.ok()) {
      // Reports the final size as both numbers, so the chapter reaches its full share even when no
      // total was known during the transfer.
      onBytes(result.value().size, result.value().size);
      co_return;
    }
    const net::HttpError& e = result.error();
    switch (e.kind) {
      case net::HttpErrorKind::cancelled: throw DownloadCancelledException();
      case net::HttpErrorKind::httpStatus: {
        const QString text = QStringLiteral("Download failed (%1): %2").arg(e.status).arg(address);
        if (e.status == 416) {
          // A 416 refuses the byte range asked for, which the part file on disk determines. With
          // that file gone, the next attempt begins at the first byte.
          QFile::remove(net::HttpClient::partPathFor(target));
          // Server errors, 408 and 429 may pass with time and are retried after the wait. Other
          // statuses, such as 403 or 404, end the download at once.
          lastError = StoreDownloadError(QStringLiteral("Range not satisfiable (416): ") + address);
        } else if (e.status >= 500 || e.status == 408 || e.status == 429) {
          lastError = StoreDownloadError(text);
        } else {
          throw StoreDownloadError(text);
        }
        break;
      }
      case net::HttpErrorKind::timeout:
        lastError = StoreDownloadError(QStringLiteral("Download timed out: ") + address, true);
        break;
      case net::HttpErrorKind::network:
        // Only the wording depends on this: with a known total and fewer bytes received, the
        // message gives both numbers, otherwise the client's own message is used. Both cases are
        // retried.
        if (lastTotal && *lastTotal > 0 && lastReceived < *lastTotal) {
          lastError = StoreDownloadError(
              QStringLiteral("Short body: got %1 of %2 bytes: %3").arg(lastReceived).arg(*lastTotal).arg(address), true);
        } else {
          lastError = StoreDownloadError(QStringLiteral("Download interrupted (%1): %2").arg(e.message, address), true);
        }
        break;
      case net::HttpErrorKind::offline:
        lastError =
            StoreDownloadError(QStringLiteral("Download interrupted (%1): %2").arg(e.message, address), true, true);
        break;
      case net::HttpErrorKind::checksum:
        // Too little audio: nothing of it is kept, the next attempt starts over.
        lastError = StoreDownloadError(e.message + QStringLiteral(": ") + address, true);
        break;
      case net::HttpErrorKind::file:
        // A file error, such as a full disk, is not retried, and it keeps the system's error code
        // for the caller.
        throw platform::FileSystemError(e.message, target, e.osError);
      default: throw StoreDownloadError(e.message + QStringLiteral(": ") + address);
    }
  }
  // The error of the last attempt is the one reported. The line after it is reached only when the
  // number of attempts is zero or less, as every pass that goes round has set lastError.
  if (lastError) throw *lastError;
  throw StoreDownloadError(QStringLiteral("Download failed after %1 attempts: %2").arg(timings_.attempts).arg(address));
}

// Returns nothing when the file is accepted and a message when it is too short.
QCoro::Task<std::optional<QString>> FolderStoreDownloader::shortOfLength(QString part, qint64 catalogueSecs) {
  std::optional<qint64> heldMs;
  try {
    auto measuring = services_.audioLengthMs(part);
    heldMs = co_await std::move(measuring);
  } catch (...) {
    // A length nobody could measure is no reason to refuse the file; the
    // import reads it again.
    diagnostics::ignoreFailure("store.audioLength");
  }
  const qint64 listedMs = catalogueSecs * 1000;
  // Catalogue lengths are rounded and sometimes loose: only a file that
  // falls well short of its listing is taken for a cut one.
  if (!heldMs || *heldMs >= listedMs - std::max<qint64>(kLengthSlackMs, listedMs / 10)) co_return std::nullopt;
  co_return QStringLiteral("Short body: the file holds %1 s of audio of the %2 s the catalogue lists")
      .arg(static_cast<double>(*heldMs) / 1000.0, 0, 'f', 1)
      .arg(catalogueSecs);
}

// Tried once and allowed to fail: a failed request, a status other than 200, an empty body or a
// type that is not an image all give no cover, and the download goes on.
QCoro::Task<std::optional<std::pair<QByteArray, QString>>> FolderStoreDownloader::fetchCover(QString url) {
  if (url.isEmpty()) co_return std::nullopt;
  net::HttpRequest request;
  request.url = QUrl(url);
  request.headers = {{"User-Agent", settings_.userAgent()}};
  request.totalTimeout = timings_.coverTimeout;
  request.idleTimeout = timings_.coverTimeout;
  auto sending = client_.send(std::move(request));
  const net::HttpResult<net::HttpResponse> result = co_await std::move(sending);
  if (!result.ok() || result.value().status != 200 || result.value().body.isEmpty()) co_return std::nullopt;
  const QString type = QString::fromLatin1(result.value().header("content-type")).toLower();
  // A missing content type is let through, and the extension below then becomes ".jpg"; a type
  // that is present must contain "image".
  if (!type.isEmpty() && !type.contains(QLatin1String("image"))) co_return std::nullopt;
  co_return std::make_pair(result.value().body,
                           type.contains(QLatin1String("png")) ? QStringLiteral(".png") : QStringLiteral(".jpg"));
}

// Removes what a stopped download left behind, in every folder whose name ends with this book's
// id. Without a configured, existing downloads folder it does nothing.
QCoro::Task<void> FolderStoreDownloader::discard(store::StoreItemRef ref) {
  const std::optional<QString> folder = services_.downloadFolder();
  if (!folder || !QFileInfo(*folder).isDir()) co_return;
  const QString suffix = QStringLiteral(" [") + safeName(ref.sourceId, 40, QStringLiteral("id")) + QLatin1Char(']');
  // Symbolic links are left out here and among the files below, so nothing outside the downloads
  // folder is deleted through a link.
  const QFileInfoList books = QDir(*folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  for (const QFileInfo& book : books) {
    // Matched by the id at the end and not by the title, so the folder is found under whatever
    // title it was created with.
    if (!book.fileName().endsWith(suffix)) continue;
    // Starts as true and returns to true on an error: when the library cannot be asked, the folder
    // is treated as in use and its finished chapters stay.
    bool used = true;
    try {
      auto asking = services_.libraryUsesDirectory(book.absoluteFilePath());
      used = co_await std::move(asking);
    } catch (...) {
      used = true;
    }
    QDir dir(book.absoluteFilePath());
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden)) {
      if (!isDownloaderFile(file.fileName())) continue;
      // In a folder the library uses, only partial files go; in an unused one the finished
      // chapters go as well.
      if (used && !file.fileName().endsWith(QLatin1String(".part"))) continue;
      QFile::remove(file.absoluteFilePath());
    }
    // Hidden and system entries count too, so a folder holding anything the downloader did not
    // write is kept.
    if (dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
      QDir().rmdir(book.absoluteFilePath());
    }
  }
}

}  // namespace vn::desktopstore
