// The analyzer over review items with tags given per file by a probe stand-in
// (which counts its probes), cloud attributes by path and a library lookup
// that answers from a table.
#include "desktop/services/add/review/review_analyzer.h"

#include <QThread>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <map>

#include "desktop/services/add/review/existing_books.h"
#include "desktop/services/add/review/review_set.h"
#include "shared/features/library_import/os_file_info.h"
#include "tests/support/await_task.h"

namespace vn::review {
namespace {

using audioingest::AudioProbe;
using importscanner::ScanCancelToken;
using importscanner::ScanCandidate;
using importscanner::ScanFile;

// A path listed in `online` answers with attributes, and every other path answers nullopt, so a
// test marks a file as cloud-only just by adding its path to the set, before or after the analyzer
// is built.
class CloudInfo : public libraryimport::NoOsFileInfo {
 public:
  std::set<QString> online;
  std::optional<std::uint32_t> attributes(const QString& path) const override {
    return online.count(path) ? std::optional<std::uint32_t>(0x400000) : std::nullopt;
  }
};

// The fingerprint answer depends on its key, but the title answer is the same for any title and
// author. That makes `titleQuestions` the way to see which books got as far as the title lookup.
class TableBooks : public ExistingBooks {
 public:
  std::map<QString, DuplicateInfo> byPrint;
  std::optional<DuplicateInfo> titleAnswer;
  int titleQuestions = 0;
  // Holds the length of the latest title question only; it stays unset when no title was ever
  // asked about.
  std::optional<qint64> askedLength;
  QCoro::Task<std::optional<DuplicateInfo>> byFingerprint(QString fingerprint) override {
    const auto it = byPrint.find(fingerprint);
    co_return it == byPrint.end() ? std::nullopt : std::optional<DuplicateInfo>(it->second);
  }
  QCoro::Task<std::optional<DuplicateInfo>> byTitle(QString, qint64 lengthMs, QString) override {
    ++titleQuestions;
    askedLength = lengthMs;
    co_return titleAnswer;
  }
};

class ReviewAnalyzerTest : public ::testing::Test {
 protected:
  // The callbacks read the fixture's tables when they are called, not when the analyzer is built,
  // so a test may still change `probes` or `prints` afterwards. They capture `this`, so the
  // analyzer must not outlive the fixture.
  ReviewAnalyzer analyzer() {
    return ReviewAnalyzer(
        [this](QString path, audioingest::CancelToken) -> QCoro::Task<AudioProbe> {
          // Recorded before the lookup, so a probe that then throws is counted as well.
          probed.push_back(path);
          const auto it = probes.find(path);
          // A path without an entry in `probes` plays the unreadable file: the probe fails with an
          // exception instead of returning empty tags.
          if (it == probes.end()) throw std::runtime_error("unreadable");
          const AudioProbe probe = it->second;  // a copy: co_return moves what it is given
          co_return probe;
        },
        books, info,
        [this](QString path) -> QCoro::Task<std::optional<QString>> {
          // A file without a print yields nullopt, which leaves the analyzer with the title lookup
          // as its other way to find a duplicate.
          const auto it = prints.find(path);
          co_return it == prints.end() ? std::nullopt : std::optional<QString>(it->second);
        });
  }

  // A book of `count` files of 1000 bytes, each probed as `album` (by index).
  ScanCandidate book(const QString& id, int count, const std::function<QString(int)>& album, qint64 fileMs = 60'000) {
    ScanCandidate c;
    c.id = id;
    c.title = id;
    for (int i = 0; i < count; ++i) {
      ScanFile file;
      // The id becomes the folder, as in "/b/a/0.mp3" for the first file of book "a". Tests rely
      // on this form when they name a file, count a book's probes by prefix or take the index out
      // of the path.
      file.path = QStringLiteral("/b/%1/%2.mp3").arg(id).arg(i);
      file.name = QStringLiteral("%1.mp3").arg(i);
      file.size = 1000;
      c.audio.push_back(file);
      AudioProbe probe;
      probe.album = album(i);
      probe.durationMs = fileMs;
      probe.author = QStringLiteral("Ann Writer");
      // Building a book also registers its tags, so a test changes or erases the entry after
      // `book()` and before the run.
      probes[file.path] = probe;
    }
    return c;
  }

  // Every call builds a new analyzer and waits for it to finish; the fixture's `probed` list is
  // not cleared between calls and keeps growing.
  void run(ReviewSet& set, ScanCancelToken* cancel = nullptr, ReviewAnalyzer::Progress progress = {}) {
    auto a = analyzer();
    test::await(a.analyze(set.items, cancel, std::move(progress)));
  }

  std::map<QString, AudioProbe> probes;
  std::map<QString, QString> prints;
  // Paths in the order the probes were started, with repeats kept, so both the order and a double
  // read can be checked.
  std::vector<QString> probed;
  std::shared_ptr<TableBooks> books = std::make_shared<TableBooks>();
  std::shared_ptr<CloudInfo> info = std::make_shared<CloudInfo>();
};

// Book "a" has only its first file in the cloud, "c" has all of its files there, and "u" carries a
// placeholder album. One probe of "a" gives 60,000 ms, which over its 3 files makes an estimate of
// 180,000 ms and no exact length; the single file of "u" gives an exact one.
TEST_F(ReviewAnalyzerTest, PeeksAtTheFirstLocalFileAndFillsWhatTheUserLeftAlone) {
  auto set = ReviewSet::fromScan({book("a", 3, [](int) { return QStringLiteral("Harbor Lights"); }),
                                  book("c", 3, [](int) { return QStringLiteral("Cloud"); }),
                                  book("u", 1, [](int) { return QStringLiteral("unknown ALBUM"); })});
  info->online = {"/b/a/0.mp3", "/b/c/0.mp3", "/b/c/1.mp3", "/b/c/2.mp3"};
  probes["/b/a/1.mp3"].narrator = QStringLiteral(" Reader ");
  // The edit must come before the run: the author found in the tags then stays in `peek` and does
  // not replace the user's text on the item.
  set.setAuthor(*set.items[0], QStringLiteral("My Author"));
  run(set);

  const auto& a = *set.items[0];
  ASSERT_TRUE(a.peek);
  // Book "a" comes first in the set and its 0.mp3 is in the cloud, so the first probe has to be
  // 1.mp3.
  EXPECT_EQ(probed.front(), QStringLiteral("/b/a/1.mp3"));
  EXPECT_EQ(a.title, QStringLiteral("Harbor Lights"));
  EXPECT_EQ(a.author, QStringLiteral("My Author"));
  EXPECT_EQ(a.peek->author, QStringLiteral("Ann Writer"));
  EXPECT_EQ(a.narrator, QStringLiteral("Reader"));
  EXPECT_EQ(a.peek->estimatedMs, 180'000);
  EXPECT_FALSE(a.peek->exactMs);

  const auto& c = *set.items[1];
  // A book with no local file ends with a peek value of its own, apart from a failed probe. It
  // still counts as inspected and keeps its scanned title.
  EXPECT_EQ(c.peek, PeekInfo::nothingReadable());
  EXPECT_FALSE(c.duplicate);
  EXPECT_EQ(c.title, QStringLiteral("c"));
  EXPECT_TRUE(c.inspected);

  const auto& u = *set.items[2];
  EXPECT_FALSE(u.peek->title);  // a placeholder album is no title
  EXPECT_EQ(u.title, QStringLiteral("u"));
  EXPECT_EQ(u.peek->exactMs, 60'000);
  for (const auto& path : probed) EXPECT_FALSE(info->online.count(path)) << path.toStdString();
}

// Four books end in four ways: "p" by its print, "t" by its title, "k" by the scanner's flag, and
// "x" with a failed probe and no lookup.
TEST_F(ReviewAnalyzerTest, DuplicatesByFingerprintThenByTitleAndFailedProbesAreNotLookedUp) {
  auto printed = book("p", 1, [](int) { return QStringLiteral("Printed"); });
  auto titled = book("t", 2, [](int) { return QStringLiteral("Titled"); });
  auto known = book("k", 1, [](int) { return QStringLiteral("Known"); });
  known.flags.insert(importscanner::ScanFlag::alreadyInLibrary);
  auto broken = book("x", 1, [](int) { return QString(); });
  probes.erase(broken.audio[0].path);
  prints[printed.audio[0].path] = QStringLiteral("fp");
  books->byPrint[QStringLiteral("fp")] = DuplicateInfo{DuplicateReason::fingerprint, QStringLiteral("1"), {}, {}};
  // This answer would fit any book that asks, so a wrong title lookup for "p" or "x" would show in
  // the reason, in the duplicate or in the question count.
  books->titleAnswer = DuplicateInfo{DuplicateReason::title, QStringLiteral("2"), {}, {}};
  auto set = ReviewSet::fromScan({printed, titled, known, broken});
  run(set);

  EXPECT_EQ(set.items[0]->duplicate->reason, DuplicateReason::fingerprint);
  EXPECT_EQ(set.items[1]->duplicate->reason, DuplicateReason::title);
  EXPECT_EQ(books->askedLength, 120'000);  // estimated from one of two files
  EXPECT_EQ(set.items[2]->duplicate->reason, DuplicateReason::path);
  EXPECT_TRUE(set.items[3]->peek->probeFailed);
  EXPECT_FALSE(set.items[3]->duplicate);
  // Only "t" reaches the title lookup: "p" is settled by its print, "k" was a duplicate before the
  // run, and "x" has no tags to ask with.
  EXPECT_EQ(books->titleQuestions, 1);
}

TEST_F(ReviewAnalyzerTest, TheCoverInsideTheFilesIsShownWhenNoPictureLiesBesideThem) {
  auto inside = book("m", 1, [](int) { return QStringLiteral("Inside"); });
  auto beside = book("f", 1, [](int) { return QStringLiteral("Beside"); });
  auto bare = book("n", 1, [](int) { return QStringLiteral("Bare"); });
  probes[inside.audio[0].path].hasEmbeddedCover = true;
  probes[beside.audio[0].path].hasEmbeddedCover = true;
  ScanFile picture;
  picture.path = QStringLiteral("/b/f/cover.jpg");
  picture.name = QStringLiteral("cover.jpg");
  beside.images.push_back(picture);
  auto set = ReviewSet::fromScan({inside, beside, bare});
  std::vector<QString> asked;
  // Built by hand and not through `run()`, because the cover preview has to be set on the analyzer
  // before `analyze` starts.
  auto a = analyzer();
  a.setCoverPreview([&asked](QString path) -> QCoro::Task<std::optional<QString>> {
    asked.push_back(path);
    co_return QStringLiteral("/previews/1.jpg");
  });
  test::await(a.analyze(set.items, nullptr, {}));
  // The book "f" has a cover in its files too, but its cover.jpg wins, and "n" has neither, so the
  // preview is asked for once.
  EXPECT_EQ(asked, std::vector<QString>{inside.audio[0].path}) << "only a book whose cover is in its files";
  EXPECT_EQ(set.items[0]->embeddedCover, QStringLiteral("/previews/1.jpg"));
  EXPECT_FALSE(set.items[1]->embeddedCover);
  EXPECT_FALSE(set.items[2]->embeddedCover);
}

// The album changes at index 12 of 20, and the suggestion carries 12, the index of the first file
// of the second book. In the other book the albums differ only by a part suffix, which makes no
// second book.
TEST_F(ReviewAnalyzerTest, SplitFoundByHalvingWithoutProbingEveryFile) {
  auto twoBooks = book("s", 20, [](int i) { return i < 12 ? QStringLiteral("A") : QStringLiteral("B"); });
  auto parts = book("p", 20, [](int i) { return i < 12 ? QStringLiteral("A") : QStringLiteral("A, Part 2"); });
  auto set = ReviewSet::fromScan({twoBooks, parts});
  run(set);
  ASSERT_TRUE(set.items[0]->splitSuggestion);
  EXPECT_EQ(*set.items[0]->splitSuggestion, (SplitSuggestion{12, QStringLiteral("A"), QStringLiteral("B")}));
  EXPECT_FALSE(set.items[1]->splitSuggestion);
  const auto probesOfS = std::count_if(probed.begin(), probed.end(), [](const QString& p) { return p.startsWith("/b/s/"); });
  // The two end files lie 19 apart, so at most 5 halvings (2^5 = 32) close the gap. That makes 7
  // probes at most, where reading every file would take 20.
  EXPECT_LE(probesOfS, 8);
}

TEST_F(ReviewAnalyzerTest, MergesAreProposedAtTheEndAndCancellingStopsBetweenItems) {
  // With an empty album the scanned titles stay, and their part suffixes are what the merge
  // proposal needs.
  const auto album = [](int) { return QString(); };
  auto p1 = book("Harbor Lights, Part 1", 1, album);
  auto p2 = book("Harbor Lights, Part 2", 1, album);
  {
    auto set = ReviewSet::fromScan({p1, p2});
    std::vector<std::pair<int, int>> calls;
    run(set, nullptr, [&](const auto&, int done, int count) { calls.push_back({done, count}); });
    EXPECT_EQ(set.items[0]->mergeWith, QStringList{p2.id});
    // Two items give three calls: one as each item is done, and a last one at the end of the run
    // that repeats the full count.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}, {2, 2}}));
  }
  auto set = ReviewSet::fromScan({p1, p2});
  ScanCancelToken cancel;
  int calls = 0;
  run(set, &cancel, [&](const auto&, int, int) {
    ++calls;
    // Cancelled from within the report on the first item, which is finished by then. The run ends
    // before the second item, and the closing merge proposals and the last report do not happen.
    cancel.cancel();
  });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(set.items[0]->inspected);
  EXPECT_TRUE(set.items[0]->peek);
  EXPECT_FALSE(set.items[1]->inspected);
  EXPECT_TRUE(set.items[0]->mergeWith.isEmpty());
}


// The next books' probes overlap the one being looked at; the books are still
// finished, reported and filled in their order, each file probed once.
TEST_F(ReviewAnalyzerTest, NextBooksAreProbedAheadAndTakenInOrder) {
  std::vector<ScanCandidate> scans;
  for (int i = 0; i < 6; ++i) {
    scans.push_back(book(QStringLiteral("b%1").arg(i), 1, [i](int) { return QStringLiteral("Album %1").arg(i); }));
  }
  auto set = ReviewSet::fromScan(scans);
  int running = 0;
  int most = 0;
  ReviewAnalyzer ahead(
      [&](QString path, audioingest::CancelToken) -> QCoro::Task<AudioProbe> {
        probed.push_back(path);
        // Raised before the sleep and lowered after it, so `most` ends as the largest number of
        // probes that were open at one moment.
        ++running;
        most = std::max(most, running);
        // For "/b/b4/0.mp3" section 2 is "b4", since the part before the leading slash is section
        // 0; dropping the first letter leaves 4.
        const int index = path.section('/', 2, 2).mid(1).toInt();
        // Earlier books take longer, 18 ms for book 0 down to 3 ms for book 5. Probes that run
        // together therefore tend to finish in reverse, and the order of the reports has to come
        // from the analyzer.
        co_await QCoro::sleepFor(std::chrono::milliseconds(3 * (6 - index)));
        --running;
        co_return probes.at(path);
      },
      books, info, {});
  std::vector<int> done;
  test::await(ahead.analyze(set.items, nullptr, [&](const auto& item, int n, int) {
    done.push_back(n);
    EXPECT_TRUE(item->inspected);
  }));
  EXPECT_EQ(done, (std::vector<int>{1, 2, 3, 4, 5, 6, 6}));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(set.items[std::size_t(i)]->title, QStringLiteral("Album %1").arg(i));
  EXPECT_EQ(probed.size(), 6u);
  // An exact match, not a limit: with 4 threads 4 probes must be open at once, with 8 threads all
  // 6. The inner max keeps the expectation at one probe or more.
  EXPECT_EQ(most, std::min(6, std::max(1, QThread::idealThreadCount())));
  EXPECT_EQ(running, 0);
}

// The fingerprints and the split search's first probe (the last file) run
// ahead too: they overlap across books, each file is still read once, and
// the split found is the one of a search made book by book.
TEST_F(ReviewAnalyzerTest, FingerprintsAndTheLastFilesProbeRunAheadOncePerFile) {
  std::vector<ScanCandidate> scans;
  for (int i = 0; i < 4; ++i) {
    scans.push_back(book(QStringLiteral("b%1").arg(i), 6, [i](int f) {
      // Only book 2 changes its album, at file 4 of its 6 files. In the others the last file
      // agrees with the first, so no halving follows.
      return i == 2 && f >= 4 ? QStringLiteral("Sequel") : QStringLiteral("Album %1").arg(i);
    }));
    // Only the first file of each book has a print. The fingerprint callback uses `at`, which
    // throws for any other file.
    prints[scans.back().audio[0].path] = QStringLiteral("print %1").arg(i);
    // Files of one size would be read for repeats as well.
    for (std::size_t f = 0; f < scans.back().audio.size(); ++f) scans.back().audio[f].size += qint64(f);
  }
  auto set = ReviewSet::fromScan(scans);
  int printing = 0;
  int mostPrinting = 0;
  std::vector<QString> printed;
  ReviewAnalyzer ahead(
      [&](QString path, audioingest::CancelToken) -> QCoro::Task<AudioProbe> {
        probed.push_back(path);
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        co_return probes.at(path);
      },
      books, info,
      [&](QString path) -> QCoro::Task<std::optional<QString>> {
        printed.push_back(path);
        ++printing;
        mostPrinting = std::max(mostPrinting, printing);
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        --printing;
        co_return prints.at(path);
      });
  test::await(ahead.analyze(set.items, nullptr, {}));

  // Sorted in a copy, because the order of `probed` is needed again further down; after sorting,
  // two equal neighbours would mean a file probed twice.
  std::vector<QString> sorted = probed;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "no file is probed twice";
  EXPECT_EQ(printed.size(), 4u);
  if (QThread::idealThreadCount() > 1) {
    EXPECT_GT(mostPrinting, 1) << "fingerprints of later books overlap";
  }
  EXPECT_EQ(printing, 0);
  // File 2 is the first halving point of book 2, midway between files 0 and 5. Seeing the last
  // file of b3 before it shows that b3 was read while b2 was still being searched. That needs all
  // four books open at once, hence the check for more than 3 threads.
  const auto lastOfB3 = std::find(probed.begin(), probed.end(), QStringLiteral("/b/b3/5.mp3"));
  const auto midOfB2 = std::find(probed.begin(), probed.end(), QStringLiteral("/b/b2/2.mp3"));
  ASSERT_NE(midOfB2, probed.end());
  if (QThread::idealThreadCount() > 3) {
    EXPECT_LT(lastOfB3, midOfB2) << "a later book's last file is read ahead";
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(set.items[std::size_t(i)]->peek->fingerprint, QStringLiteral("print %1").arg(i));
    EXPECT_EQ(set.items[std::size_t(i)]->splitSuggestion.has_value(), i == 2);
  }
  EXPECT_EQ(*set.items[2]->splitSuggestion, (SplitSuggestion{4, QStringLiteral("Album 2"), QStringLiteral("Sequel")}));
}

}  // namespace
}  // namespace vn::review
