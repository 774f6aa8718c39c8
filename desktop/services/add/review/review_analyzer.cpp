// The review's analysis of each proposed book's files.
#include "desktop/services/add/review/review_analyzer.h"

#include <QThread>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <map>

#include <chrono>
#include <cmath>

#include "desktop/services/add/book_draft/book_draft_builder.h"
#include "desktop/services/add/review/existing_books.h"
#include "desktop/services/add/review/merge_proposals.h"
#include "desktop/services/add/review/review_set.h"
#include "shared/core/audio_ingest/audio_file_names.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/util/text/trimmed.h"
#include "shared/features/library_import/os_file_info.h"

namespace vn::review {

using importscanner::ScanCancelToken;
using importscanner::ScanFile;

namespace {

// Among the first files, the one whose tags speak for the book.
constexpr std::size_t kReadableFileLookahead = 3;
// A split is looked for only in books of at least this many files.
constexpr std::size_t kSplitMinimumFiles = 4;

// A null token means the run cannot be cancelled.
bool cancelled(const ScanCancelToken* cancel) { return cancel && cancel->cancelled(); }

// None stays none, so findSplit can tell an album that was not read from one that differs.
std::optional<QString> lowered(const std::optional<QString>& text) {
  return text ? std::optional<QString>(text->trimmed().toLower()) : std::nullopt;
}

}  // namespace

ReviewAnalyzer::ReviewAnalyzer(Probe probe, std::shared_ptr<ExistingBooks> existing,
                               std::shared_ptr<const libraryimport::OsFileInfo> fileInfo, Fingerprint fingerprint)
    : probe_(std::move(probe)),
      existing_(std::move(existing)),
      fileInfo_(std::move(fileInfo)),
      fingerprint_(std::move(fingerprint)) {}

// Only a text that is a placeholder as a whole is refused: " Unknown Album " gives none, while
// "Unknown Shore" is kept, trimmed and with its own case.
std::optional<QString> ReviewAnalyzer::usable(const std::optional<QString>& text) {
  auto trimmed = text::trimmedOrNone(text);
  if (!trimmed) return std::nullopt;
  // Entries have to be lower case, because the text is lowered before the lookup.
  static const QStringList placeholders{QStringLiteral("unknown album"), QStringLiteral("unknown"),
                                        QStringLiteral("untitled"), QStringLiteral("audiobook"),
                                        QStringLiteral("album")};
  return placeholders.contains(trimmed->toLower()) ? std::nullopt : trimmed;
}

// Without file information every file counts as present on the disk.
bool ReviewAnalyzer::onlineOnly(const QString& path) const {
  return fileInfo_ && libraryimport::isOnlineOnly(fileInfo_->attributes(path));
}

// The pointer leads into the item's own audio list and holds only while that list is unchanged,
// which is why peek copies path and size before it first waits.
const ScanFile* ReviewAnalyzer::readableFile(const ReviewItem& item) const {
  const auto& audio = item.candidate.audio;
  for (std::size_t i = 0; i < audio.size() && i < kReadableFileLookahead; ++i) {
    if (audio[i].size > 0 && !onlineOnly(audio[i].path)) return &audio[i];
  }
  return nullptr;
}

// Takes the map by value so that the coroutine owns the tasks while it waits. The early probe of a
// last file holds a token that reads the caller's raw `cancel` pointer, and that pointer is only
// promised to outlive the run, so analyze must not finish while such a probe is still going.
QCoro::Task<void> ReviewAnalyzer::settle(std::map<int, BookAhead> ahead) {
  for (auto& [index, early] : ahead) {
    for (std::optional<Ahead>* probe : {&early.readable, &early.last}) {
      if (!*probe) continue;
      // The task is moved out and its slot emptied before the wait, so no moved-from task stays
      // behind.
      QCoro::Task<audioingest::AudioProbe> probing = std::move((*probe)->probe);
      probe->reset();
      // A failure is swallowed for each task separately, so that the remaining ones are still
      // waited for.
      try {
        (void)co_await std::move(probing);
      } catch (...) {
        diagnostics::ignoreFailure("add.review.earlyProbe");
      }
    }
    if (early.print) {
      QCoro::Task<std::optional<QString>> printing = std::move(early.print->print);
      early.print.reset();
      try {
        (void)co_await std::move(printing);
      } catch (...) {
        diagnostics::ignoreFailure("add.review.earlyFingerprint");
      }
    }
  }
}

// Whenever anything is started, `readable` is set; analyze relies on this when it decides whether
// to keep the result.
ReviewAnalyzer::BookAhead ReviewAnalyzer::startAhead(const ReviewItem& item, ScanCancelToken* cancel) const {
  BookAhead ahead;
  if (item.isProtected() || item.isUnreadable()) return ahead;
  const ScanFile* readable = readableFile(item);
  if (!readable) return ahead;
  // A QCoro task begins to run when it is called, so the work is under way from here although
  // nothing awaits it yet.
  ahead.readable.emplace(Ahead{readable->path, probe_(readable->path, {})});
  if (fingerprint_) ahead.print.emplace(AheadPrint{readable->path, fingerprint_(readable->path)});
  // The first probe of the split search, the album of the last file.
  const auto& audio = item.candidate.audio;
  // Same minimum as in findSplit, so no last file is probed for a book too short to be split.
  if (audio.size() >= kSplitMinimumFiles && !onlineOnly(audio.back().path)) {
    auto token = std::make_shared<audioingest::AudioIngestCancellationToken>([cancel] { return cancelled(cancel); });
    ahead.last.emplace(Ahead{audio.back().path, probe_(audio.back().path, token)});
  }
  return ahead;
}

// Each book passes through peek, findDuplicate and findSplit in turn, and merges are proposed once
// all are done. The items are held by value, so they stay alive across the waits even if the
// caller drops its list.
QCoro::Task<void> ReviewAnalyzer::analyze(std::vector<std::shared_ptr<ReviewItem>> items, ScanCancelToken* cancel,
                                          Progress onProgress) {
  const int count = static_cast<int>(items.size());
  // The probes and fingerprints of the next books start while this one is
  // looked at, as many books as there are processors; each book still takes
  // its turn in order.
  const int window = std::max(1, QThread::idealThreadCount());
  std::map<int, BookAhead> ahead;
  int probedUpTo = 0;
  for (int i = 0; i < count; ++i) {
    if (cancelled(cancel)) {
      co_await settle(std::move(ahead));
      co_return;
    }
    // `probedUpTo` carries over between turns, so each book is started once. With a window of 4
    // the first turn starts books 0 to 3, the second only book 4.
    for (; probedUpTo < std::min(count, i + window); ++probedUpTo) {
      BookAhead started = startAhead(*items[static_cast<std::size_t>(probedUpTo)], cancel);
      if (started.readable) ahead.emplace(probedUpTo, std::move(started));
    }
    BookAhead early;
    // Taken out of the map, so that a later settle of `ahead` does not meet this book again. A
    // book with nothing started keeps an empty `early`, and the steps below then start their own
    // work.
    if (const auto found = ahead.find(i); found != ahead.end()) {
      early = std::move(found->second);
      ahead.erase(found);
    }
    const auto item = items[static_cast<std::size_t>(i)];
    if (!item->isProtected() && !item->isUnreadable()) {
      // peek has to come first: the other two read `item->peek`, and findDuplicate also uses the
      // title and author it may have filled in.
      co_await peek(item, &early);
      if (!cancelled(cancel)) co_await findDuplicate(item);
      if (!cancelled(cancel)) co_await findSplit(item, cancel, &early);
    }
    std::map<int, BookAhead> unused;
    // Early work that no step took is waited for here, for example the last file's probe when the
    // first file gave no title.
    unused.emplace(i, std::move(early));
    co_await settle(std::move(unused));
    // Protected and unreadable books are marked and reported too, so the progress count reaches
    // the total.
    item->inspected = true;
    if (onProgress) onProgress(item, i + 1, count);
    // A zero-length sleep goes back to the event loop, so the window can repaint and take input
    // between books.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  }
  co_await settle(std::move(ahead));
  if (cancelled(cancel)) co_return;
  // Runs after the loop because it compares the books with each other and needs the titles and
  // authors that peek filled in.
  suggestMerges(items);
  // suggestMerges may change items after their own report, so the last item is reported a second
  // time; the callback must accept that.
  if (!items.empty() && onProgress) onProgress(items.back(), count, count);
}

// Gathers everything in a local PeekInfo and stores it on the item at the end, so a peek seen on
// the item is complete. A failed probe ends it early, while a failed fingerprint or cover preview
// only leaves that field empty.
QCoro::Task<void> ReviewAnalyzer::peek(std::shared_ptr<ReviewItem> item, BookAhead* early) {
  const auto& audio = item->candidate.audio;
  const ScanFile* readable = readableFile(*item);
  if (!readable) {
    item->peek = PeekInfo::nothingReadable();
    co_return;
  }
  const QString path = readable->path;
  const qint64 fileBytes = readable->size;
  std::optional<audioingest::AudioProbe> probed;
  // Work started early for another file (the files changed meanwhile) is
  // left to the caller to wait for, and not used.
  const bool earlyFits = early->readable && early->readable->path == path;
  try {
    auto task = earlyFits ? std::move(early->readable->probe) : probe_(path, {});
    // Emptying the slot tells the caller's settle that this probe has already been used.
    if (earlyFits) early->readable.reset();
    probed = co_await std::move(task);
  } catch (...) {
    diagnostics::ignoreFailure("add.review.probe");
  }
  if (!probed) {
    item->peek = PeekInfo::probeFailure(path);
    co_return;
  }
  const int n = static_cast<int>(audio.size());
  PeekInfo info;
  info.title = usable(audioingest::bookTitleFromProbe(*probed, n));
  const auto [artistAuthor, artistNarrator] = bookdraft::splitAuthorNarrator(text::trimmedOrNone(probed->author));
  info.author = artistAuthor;
  info.narrator = text::trimmedOrNone(probed->narrator);
  // The narrator tag wins; the narrator split from the artist tag only fills a gap.
  if (!info.narrator) info.narrator = artistNarrator;
  // Scales the probed length by size: 3,600,000 ms in a 30 MB file of a 300 MB book gives
  // 36,000,000 ms. It is as good as the files' bitrates are alike. The size test also prevents a
  // division by zero.
  if (n >= 2 && probed->durationMs > 0 && fileBytes > 0) {
    info.estimatedMs = std::llround(static_cast<double>(probed->durationMs) *
                                    static_cast<double>(item->candidate.totalBytes()) / static_cast<double>(fileBytes));
  }
  if (n == 1 && probed->durationMs > 0) info.exactMs = probed->durationMs;
  if (fingerprint_) {
    const bool printFits = early->print && early->print->path == path;
    try {
      auto task = printFits ? std::move(early->print->print) : fingerprint_(path);
      if (printFits) early->print.reset();
      info.fingerprint = co_await std::move(task);
    } catch (...) {
      // The title check still runs without a fingerprint.
      diagnostics::ignoreFailure("add.review.fingerprint");
    }
  }
  if (fingerprint_) {
    QCoro::Task<std::vector<std::pair<QString, QString>>> sorting = repeatsOf(item->files, path, info.fingerprint);
    info.repeats = co_await std::move(sorting);
  }
  info.year = probed->year;
  info.hasCover = probed->hasEmbeddedCover;
  // A preview is made only when the folder holds no picture and none was extracted before.
  if (info.hasCover && coverPreview_ && item->candidate.images.empty() && !item->embeddedCover) {
    try {
      QCoro::Task<std::optional<QString>> previewing = coverPreview_(path);
      item->embeddedCover = co_await std::move(previewing);
    } catch (...) {
      // The made-up cover stands in until the book is added.
      diagnostics::ignoreFailure("add.review.coverPreview");
    }
  }

  // The user may have typed meanwhile: edited fields stay.
  if (!item->titleEdited && info.title) item->title = *info.title;
  if (!item->authorEdited && item->author.isEmpty() && info.author) item->author = *info.author;
  if (!item->narratorEdited && item->narrator.isEmpty() && info.narrator) item->narrator = *info.narrator;
  item->peek = std::move(info);
}

// Reports each repeat together with the first file that has the same fingerprint. The list is a
// copy, so changes to the item during the waits do not disturb the loop.
QCoro::Task<std::vector<std::pair<QString, QString>>> ReviewAnalyzer::repeatsOf(std::vector<ScanFile> files,
                                                                               QString printed,
                                                                               std::optional<QString> print) {
  // Only files that share a size are read.
  std::map<qint64, int> ofSize;
  // Files with equal bytes have equal sizes, so with sizes 10, 10 and 12 the third file is never
  // fingerprinted.
  for (const ScanFile& file : files) ++ofSize[file.size];
  std::map<QString, QString> firstOf;  // fingerprint -> the first file with it
  std::vector<std::pair<QString, QString>> repeats;
  for (const ScanFile& file : files) {
    if (file.size <= 0 || ofSize[file.size] < 2 || onlineOnly(file.path)) continue;
    // Saves reading the peeked file again; if its fingerprint is missing, it is tried once more
    // below.
    std::optional<QString> known = file.path == printed ? print : std::nullopt;
    if (!known) {
      try {
        auto task = fingerprint_(file.path);
        known = co_await std::move(task);
      } catch (...) {
        diagnostics::ignoreFailure("add.review.fileFingerprint");
      }
    }
    // Files with an empty fingerprint would otherwise all count as repeats of one another.
    if (!known || known->isEmpty()) continue;
    // emplace keeps an existing entry, so of three equal files A, B and C the pairs are (B, A) and
    // (C, A).
    const auto [found, first] = firstOf.emplace(*known, file.path);
    if (!first) repeats.emplace_back(file.path, found->second);
  }
  co_return repeats;
}

// A duplicate already set on the item is kept. Where nothing was readable, the peek has neither
// fingerprint nor length, so no lookup is made.
QCoro::Task<void> ReviewAnalyzer::findDuplicate(std::shared_ptr<ReviewItem> item) {
  if (item->duplicate || !item->peek || item->peek->probeFailed || !existing_) co_return;
  // A copy, because the item may change while the lookups are awaited.
  const PeekInfo peek = *item->peek;
  try {
    // The fingerprint is asked first, and a match there ends the search; title and length are the
    // fallback.
    if (peek.fingerprint) {
      auto task = existing_->byFingerprint(*peek.fingerprint);
      auto found = co_await std::move(task);
      if (found) {
        item->duplicate = std::move(found);
        co_return;
      }
    }
    const std::optional<qint64> length = peek.exactMs ? peek.exactMs : peek.estimatedMs;
    // Uses the item's current title, so one the user has edited is what gets compared.
    const QString title = item->title.trimmed();
    if (length && !title.isEmpty()) {
      auto task = existing_->byTitle(item->author, *length, item->title);
      item->duplicate = co_await std::move(task);
    }
  } catch (...) {
    // A failed lookup leaves the book without a duplicate.
    diagnostics::ignoreFailure("add.review.duplicate");
  }
}

// An online-only file, a failed probe and a placeholder album all come back as none; findSplit
// handles them alike.
QCoro::Task<std::optional<QString>> ReviewAnalyzer::albumAt(QString path, ScanCancelToken* cancel) {
  if (onlineOnly(path)) co_return std::nullopt;
  auto token = std::make_shared<audioingest::AudioIngestCancellationToken>([cancel] { return cancelled(cancel); });
  try {
    auto task = probe_(path, token);
    const auto probed = co_await std::move(task);
    co_return usable(probed.album);
  } catch (...) {
    co_return std::nullopt;
  }
}

// Compares the first title with the last file's album and, if they differ, searches by halves for
// the file where the change happens. This presumes a single change along the file order.
QCoro::Task<void> ReviewAnalyzer::findSplit(std::shared_ptr<ReviewItem> item, ScanCancelToken* cancel,
                                            BookAhead* early) {
  // A copy, so that the indexes of the search keep meaning the same files across the waits.
  const auto audio = item->candidate.audio;
  if (audio.size() < kSplitMinimumFiles || !item->peek) co_return;
  const auto peekTitle = text::trimmedOrNone(item->peek->title);
  if (!peekTitle) co_return;
  const QString firstAlbum = peekTitle->toLower();

  std::optional<QString> lastRead;
  if (early->last && early->last->path == audio.back().path) {
    QCoro::Task<audioingest::AudioProbe> probing = std::move(early->last->probe);
    early->last.reset();
    try {
      const audioingest::AudioProbe probed = co_await std::move(probing);
      lastRead = usable(probed.album);
    } catch (...) {
      lastRead.reset();
    }
  } else {
    auto lastTask = albumAt(audio.back().path, cancel);
    lastRead = co_await std::move(lastTask);
  }
  const auto lastAlbum = lowered(lastRead);
  // Albums that differ only by a suffix, such as "saga part 1" and "saga part 2", share the base
  // title "saga" and are not split.
  if (!lastAlbum || *lastAlbum == firstAlbum || baseTitle(*lastAlbum) == baseTitle(firstAlbum)) co_return;

  int low = 0;
  int high = static_cast<int>(audio.size()) - 1;
  // `high` always stands on a file whose album differs, `low` on the first file or one counted
  // with it. With 10 files and a change at index 6, the probes go to 4, 6 and 5 and end with
  // `high` at 6.
  while (high - low > 1) {
    if (cancelled(cancel)) co_return;
    const int mid = (low + high) / 2;
    auto midTask = albumAt(audio[static_cast<std::size_t>(mid)].path, cancel);
    const auto read = co_await std::move(midTask);
    const auto album = lowered(read);
    // A file whose album could not be read counts with the first book, which moves the search
    // toward the end.
    if (album && *album != firstAlbum) {
      high = mid;
    } else {
      low = mid;
    }
  }
  if (high >= 1) {
    // `lastRead` supplies the second title because `lastAlbum` was lowered for comparing only.
    item->splitSuggestion =
        SplitSuggestion{high, item->peek->title.value_or(item->title), *lastRead};
  }
}

}  // namespace vn::review
