// The library of BookLibraryFixture with a loaded job store over its phone
// folder, and a matcher that counts its file work: what the matcher and the
// result snapshots are tested over.
#pragma once

#include "desktop/data/phone/jobs/book_matcher.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/transcripts/transcript_coverage.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/book_library.h"


#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vn::phoneengine::testing {

using vn::test::await;

// Gives each test a job store loaded from the phone folder under the test directory, and a matcher
// built over that store and the base fixture's dao and paths. The matcher runs the real
// fingerprint and whole-file hash functions through wrappers that count their calls, and its
// failures are collected as text. A test writes transcript files with transcribe, asks through
// matchBy or hitBook, and compares the counters to see how much file work an answer cost.
class LibraryFixture : public vn::test::BookLibraryFixture {
 protected:
  void SetUp() override {
    BookLibraryFixture::SetUp();
    store = std::make_shared<PhoneJobStore>(dir.filePath("phone"));
    await(store->load());
    matcher = makeMatcher();
  }

  // The real functions are copied out before the members are replaced, so a wrapper calls the
  // original and not itself. The wrappers and the failure callback hold this, so a matcher made
  // here must not outlive the fixture. Matchers made by further calls share the same counters and
  // failure list.
  std::unique_ptr<BookMatcher> makeMatcher() {
    BookMatcher::FileWork work = BookMatcher::FileWork::real();
    auto print = work.fingerprint;
    auto sha = work.wholeFileSha;
    work.fingerprint = [this, print](QString path, qint64 ms) {
      ++prints;
      return print(std::move(path), ms);
    };
    work.wholeFileSha = [this, sha](QString path) {
      ++hashes;
      return sha(std::move(path));
    };
    return std::make_unique<BookMatcher>(dao, paths, store, [this](const QString& tag, const BookMatcherFailure& f) {
      failures << tag + ": " + f.toString();
    }, work);
  }

  // Chapter `index` transcribed over `ms`; a valid transcript unless `broken`.
  void transcribe(const QString& id, int index, qint64 ms, bool complete = true, bool broken = false) {
    // The broken text still parses as JSON; what is wrong is its content, an empty word with a
    // start of -5.
    write(paths->chapterTranscript(id, index),
          broken ? QByteArray("[[{\"w\":\"\",\"s\":-5}]]")
                 : QByteArray(R"([[{"w":"Hello","s":0,"e":400,"c":1.0},{"w":"there","s":450,"e":900,"c":1.0}]])"));
    auto coverage = transcripts::TranscriptCoverage::empty("canon", ms, 0, "src", "separateFiles", ms);
    // An incomplete chapter is covered only for its first half: with ms = 60000 the completed span
    // is 0 to 30000.
    coverage = coverage.markCompleted(0, complete ? ms : ms / 2);
    write(paths->chapterTranscriptState(id, index), QByteArray::fromStdString(coverage.toJson().dump()));
  }
  std::optional<MatchHit> matchBy(std::optional<sync::WireIdentity> identity, qint64 durationMs,
                                  std::vector<sync::WireCanonical> canonical = {}, std::vector<sync::WireChapter> chapters = {}) {
    return await(matcher->match(std::move(identity), std::move(canonical), std::move(chapters), durationMs));
  }
  std::optional<QString> hitBook(std::optional<sync::WireIdentity> identity, qint64 durationMs) {
    const auto hit = matchBy(std::move(identity), durationMs);
    return hit ? std::optional(hit->desktopBookId) : std::nullopt;
  }

  std::shared_ptr<PhoneJobStore> store;
  std::shared_ptr<storage::BookLifecycleLock> locks = std::make_shared<storage::BookLifecycleLock>();
  std::unique_ptr<BookMatcher> matcher;
  int prints = 0;
  int hashes = 0;
  QStringList failures;
};

}  // namespace vn::phoneengine::testing
