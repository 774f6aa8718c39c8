/*
 * Goes through the books under review in order, reads the tags of one audio file for each, fills
 * in fields the user has not edited, and looks for a book that already exists and for a second
 * book mixed into the files. peek has to run first, because findDuplicate and findSplit both work
 * from the result it stores in the item. Probes for later books are started early and kept by book
 * index; each one is awaited, either by peek or by settle. Merges are suggested only after the
 * last book, from the whole list.
 */
#include "desktop/features/add/review/review_analyzer.h"

#include <QThread>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <map>

#include <chrono>
#include <cmath>

#include "desktop/features/add/book_draft/book_draft_builder.h"
#include "desktop/features/add/review/existing_books.h"
#include "desktop/features/add/review/merge_proposals.h"
#include "desktop/features/add/review/review_set.h"
#include "shared/core/audio_ingest/audio_file_names.h"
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

// A null token means the work cannot be cancelled.
bool cancelled(const ScanCancelToken* cancel) { return cancel && cancel->cancelled(); }

// Trims and lower-cases, so albums compare without regard to case; no text stays no text.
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

// Compares the whole trimmed text without regard to case: " Unknown Album " gives nothing, while a
// real title that merely contains "unknown" is kept in its own spelling.
std::optional<QString> ReviewAnalyzer::usable(const std::optional<QString>& text) {
  auto trimmed = text::trimmedOrNone(text);
  if (!trimmed) return std::nullopt;
  static const QStringList placeholders{QStringLiteral("unknown album"), QStringLiteral("unknown"),
                                        QStringLiteral("untitled"), QStringLiteral("audiobook"),
                                        QStringLiteral("album")};
  return placeholders.contains(trimmed->toLower()) ? std::nullopt : trimmed;
}

// Without file info, no file counts as online only.
bool ReviewAnalyzer::onlineOnly(const QString& path) const {
  return fileInfo_ && libraryimport::isOnlineOnly(fileInfo_->attributes(path));
}

// The result points into the item's own file list and is valid only while that list is unchanged.
// With sizes 0, 10 and 20, all local, the second file is chosen; a usable fourth file is never
// considered.
const ScanFile* ReviewAnalyzer::readableFile(const ReviewItem& item) const {
  const auto& audio = item.candidate.audio;
  for (std::size_t i = 0; i < audio.size() && i < kReadableFileLookahead; ++i) {
    if (audio[i].size > 0 && !onlineOnly(audio[i].path)) return &audio[i];
  }
  return nullptr;
}

// Awaits probes whose results are no longer wanted. Each error is swallowed on its own, so one
// failed probe does not keep the rest from being awaited.
QCoro::Task<void> ReviewAnalyzer::settle(std::map<int, Ahead> ahead) {
  for (auto& [index, early] : ahead) {
    QCoro::Task<audioingest::AudioProbe> probing = std::move(early.probe);
    try {
      (void)co_await std::move(probing);
    } catch (...) {
    }
  }
}

// The items are shared and held by the coroutine, but the cancel token is a raw pointer and must
// stay valid until the task ends.
QCoro::Task<void> ReviewAnalyzer::analyze(std::vector<std::shared_ptr<ReviewItem>> items, ScanCancelToken* cancel,
                                          Progress onProgress) {
  const int count = static_cast<int>(items.size());
  // The probes of the next books start while this one is looked at, as many
  // as there are processors; each book still takes its turn in order.
  const int window = std::max(1, QThread::idealThreadCount());
  std::map<int, Ahead> ahead;
  int probedUpTo = 0;
  for (int i = 0; i < count; ++i) {
    if (cancelled(cancel)) {
      co_await settle(std::move(ahead));
      co_return;
    }
    // probedUpTo only moves forward, so no book is probed ahead twice. With a window of 4 and ten
    // books, the first turn starts books 0 to 3, and the second adds only book 4.
    for (; probedUpTo < std::min(count, i + window); ++probedUpTo) {
      const ReviewItem& next = *items[static_cast<std::size_t>(probedUpTo)];
      if (next.isProtected() || next.isUnreadable()) continue;
      if (const ScanFile* readable = readableFile(next)) {
        ahead.emplace(probedUpTo, Ahead{readable->path, probe_(readable->path, {})});
      }
    }
    std::optional<Ahead> early;
    if (const auto found = ahead.find(i); found != ahead.end()) {
      // Taken out of the map before use, so a later settle of the map cannot await the same probe
      // again.
      early.emplace(std::move(found->second));
      ahead.erase(found);
    }
    const auto item = items[static_cast<std::size_t>(i)];
    if (!item->isProtected() && !item->isUnreadable()) {
      co_await peek(item, std::move(early));
      if (!cancelled(cancel)) co_await findDuplicate(item);
      if (!cancelled(cancel)) co_await findSplit(item, cancel);
    } else if (early) {
      // The book became protected or unreadable after its probe had started, so the probe is only
      // waited for.
      std::map<int, Ahead> unused;
      unused.emplace(i, std::move(*early));
      co_await settle(std::move(unused));
    }
    // Also set for skipped books and for one whose later checks were cut short by a cancel; the
    // loop then stops at its next turn.
    item->inspected = true;
    if (onProgress) onProgress(item, i + 1, count);
    // A sleep of zero gives the event loop a turn between books.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  }
  co_await settle(std::move(ahead));
  if (cancelled(cancel)) co_return;
  suggestMerges(items);
  // Progress is reported once more after the merge suggestions, so a listener gets a call when
  // they are in place. A cancelled run and an empty list end without it.
  if (!items.empty() && onProgress) onProgress(items.back(), count, count);
}

// Uses the early probe when it was made for the file that is chosen now, and starts a new one
// otherwise.
QCoro::Task<void> ReviewAnalyzer::peek(std::shared_ptr<ReviewItem> item, std::optional<Ahead> early) {
  const auto& audio = item->candidate.audio;
  const ScanFile* readable = readableFile(*item);
  if (!readable) {
    if (early) {
      std::map<int, Ahead> unused;
      unused.emplace(0, std::move(*early));
      co_await settle(std::move(unused));
    }
    item->peek = PeekInfo::nothingReadable();
    co_return;
  }
  // Path and size are copied because the pointer into the file list may not hold across the waits
  // below.
  const QString path = readable->path;
  const qint64 fileBytes = readable->size;
  std::optional<audioingest::AudioProbe> probed;
  // A probe started early for another file (the files changed meanwhile)
  // is waited for and not used.
  if (early && early->path != path) {
    std::map<int, Ahead> unused;
    unused.emplace(0, std::move(*early));
    early.reset();
    co_await settle(std::move(unused));
  }
  // A thrown error leaves the probe empty, which is then recorded as a probe failure.
  try {
    auto task = early ? std::move(early->probe) : probe_(path, {});
    probed = co_await std::move(task);
  } catch (...) {
  }
  if (!probed) {
    item->peek = PeekInfo::probeFailure();
    co_return;
  }
  const int n = static_cast<int>(audio.size());
  PeekInfo info;
  info.title = usable(audioingest::bookTitleFromProbe(*probed, n));
  const auto [artistAuthor, artistNarrator] = bookdraft::splitAuthorNarrator(text::trimmedOrNone(probed->author));
  info.author = artistAuthor;
  info.narrator = text::trimmedOrNone(probed->narrator);
  // A narrator tag wins over a narrator split out of the author tag.
  if (!info.narrator) info.narrator = artistNarrator;
  // Scales the probed file's duration by bytes, which assumes a similar bit rate throughout:
  // 60,000 ms in a 10 MB file of a 30 MB book gives 180,000 ms.
  if (n >= 2 && probed->durationMs > 0 && fileBytes > 0) {
    info.estimatedMs = std::llround(static_cast<double>(probed->durationMs) *
                                    static_cast<double>(item->candidate.totalBytes()) / static_cast<double>(fileBytes));
  }
  if (n == 1 && probed->durationMs > 0) info.exactMs = probed->durationMs;
  if (fingerprint_) {
    try {
      auto task = fingerprint_(path);
      info.fingerprint = co_await std::move(task);
    } catch (...) {
      // The title check still runs without a fingerprint.
    }
  }
  info.year = probed->year;
  info.hasCover = probed->hasEmbeddedCover;

  // The user may have typed meanwhile: edited fields stay.
  if (!item->titleEdited && info.title) item->title = *info.title;
  // Author and narrator are filled only while empty, whereas a title found in the tags replaces an
  // unedited one.
  if (!item->authorEdited && item->author.isEmpty() && info.author) item->author = *info.author;
  if (!item->narratorEdited && item->narrator.isEmpty() && info.narrator) item->narrator = *info.narrator;
  item->peek = std::move(info);
}

// Tries the fingerprint first and falls back to author, length and title. A duplicate already set
// is kept.
QCoro::Task<void> ReviewAnalyzer::findDuplicate(std::shared_ptr<ReviewItem> item) {
  if (item->duplicate || !item->peek || item->peek->probeFailed || !existing_) co_return;
  // A copy, so the values stay the same across the waits even if the item's peek is replaced.
  const PeekInfo peek = *item->peek;
  try {
    if (peek.fingerprint) {
      auto task = existing_->byFingerprint(*peek.fingerprint);
      auto found = co_await std::move(task);
      if (found) {
        item->duplicate = std::move(found);
        co_return;
      }
    }
    // The exact length is preferred to the estimate; a book with neither gets no title check.
    const std::optional<qint64> length = peek.exactMs ? peek.exactMs : peek.estimatedMs;
    const QString title = item->title.trimmed();
    if (length && !title.isEmpty()) {
      auto task = existing_->byTitle(item->author, *length, item->title);
      item->duplicate = co_await std::move(task);
    }
  } catch (...) {
    // A failed lookup leaves the book without a duplicate.
  }
}

// Gives nothing for an online-only file, which is not probed at all, for a failed probe and for a
// placeholder album.
QCoro::Task<std::optional<QString>> ReviewAnalyzer::albumAt(QString path, ScanCancelToken* cancel) {
  if (onlineOnly(path)) co_return std::nullopt;
  // The probe's token asks the scan's token each time, so the raw pointer must outlive the probe.
  auto token = std::make_shared<audioingest::AudioIngestCancellationToken>([cancel] { return cancelled(cancel); });
  try {
    auto task = probe_(path, token);
    const auto probed = co_await std::move(task);
    co_return usable(probed.album);
  } catch (...) {
    co_return std::nullopt;
  }
}

// Finds the first file of a second book by halving the range, which relies on the files lying in
// two unbroken runs.
QCoro::Task<void> ReviewAnalyzer::findSplit(std::shared_ptr<ReviewItem> item, ScanCancelToken* cancel) {
  const auto audio = item->candidate.audio;
  if (audio.size() < kSplitMinimumFiles || !item->peek) co_return;
  const auto peekTitle = text::trimmedOrNone(item->peek->title);
  if (!peekTitle) co_return;
  const QString firstAlbum = peekTitle->toLower();

  // The last file is read first: if it belongs to the same book, a single probe ends the search.
  auto lastTask = albumAt(audio.back().path, cancel);
  const auto lastRead = co_await std::move(lastTask);
  const auto lastAlbum = lowered(lastRead);
  if (!lastAlbum || *lastAlbum == firstAlbum || baseTitle(*lastAlbum) == baseTitle(firstAlbum)) co_return;

  int low = 0;
  int high = static_cast<int>(audio.size()) - 1;
  // The file at low counts as the first book and the one at high as the second. With eight files,
  // the last three from another album, mid is 3, 5 and 4, and high ends at 5, the index where the
  // second book starts.
  while (high - low > 1) {
    if (cancelled(cancel)) co_return;
    const int mid = (low + high) / 2;
    auto midTask = albumAt(audio[static_cast<std::size_t>(mid)].path, cancel);
    const auto read = co_await std::move(midTask);
    const auto album = lowered(read);
    // A file without a readable album counts as part of the first book.
    if (album && *album != firstAlbum) {
      high = mid;
    } else {
      low = mid;
    }
  }
  if (high >= 1) {
    item->splitSuggestion =
        SplitSuggestion{high, item->peek->title.value_or(item->title), *lastRead};
  }
}

}  // namespace vn::review
