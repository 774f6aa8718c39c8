// Download failure kinds from texts and typed errors, and the journal's text
// in the preference store.
#include "shared/core/store/store_download_failure.h"
#include "shared/core/store/store_download_journal.h"

#include "shared/core/catalog/catalog_errors.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/prefs/preference_store.h"
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

namespace vn::store {
namespace {

using vn::test::await;

TEST(StoreDownloadFailureTest, TextsSortIntoTheirKinds) {
  const QString url = "https://archive.test/download/x/1.mp3";
  // Only a three-digit status in parentheses counts: "error503" and "(5034)" say nothing. With two
  // statuses the first decides, so "(404) then (503)" is unavailable. 503 and 429 may pass and
  // count as network trouble, whereas 401 and 416 stay unknown. Words about a full disk outrank a
  // status, as "disk full (503)" shows.
  const std::vector<std::pair<QString, StoreFailureKind>> cases{
      {"Download failed (404): " + url, StoreFailureKind::unavailable},
      {"Download failed (503): " + url, StoreFailureKind::network},
      {"Download failed (429): " + url, StoreFailureKind::network},
      {"Download failed (401): " + url, StoreFailureKind::unknown},
      {"Range not satisfiable (416): " + url, StoreFailureKind::unknown},
      {"Download timed out: " + url, StoreFailureKind::network},
      {"Short body: got 1 of 2 bytes: " + url, StoreFailureKind::network},
      {"error503 in (5034)", StoreFailureKind::unknown},
      {"failed (404) then (503)", StoreFailureKind::unavailable},
      {"No chapters to download for the book", StoreFailureKind::unavailable},
      {"Download interrupted (Failed host lookup: x): " + url, StoreFailureKind::offline},
      {"failed", StoreFailureKind::unknown},
      {"disk full (503)", StoreFailureKind::diskFull},
  };
  for (const auto& [text, kind] : cases) {
    EXPECT_EQ(StoreDownloadFailure::classify(text).kind, kind) << text.toStdString();
  }
  // make_exception_ptr keeps the type it is given, so errors must be passed here as their own
  // class and not through a base reference.
  auto kindOf = [](auto error) { return StoreDownloadFailure::classify(std::make_exception_ptr(error)).kind; };
  platform::OsError full;
  // Neither message mentions space, so the system code alone has to lead to diskFull.
  full.windowsCode = 112;
  full.message = "Cannot write";
  EXPECT_EQ(kindOf(platform::FileSystemError("Cannot write", "/x", full)), StoreFailureKind::diskFull);
  platform::OsError denied;
  // The same outer message as above with another code: a refused write is a matter of the chosen
  // folder.
  denied.windowsCode = 5;
  denied.message = "Access denied";
  EXPECT_EQ(kindOf(platform::FileSystemError("Cannot write", "/x", denied)), StoreFailureKind::folder);
  // With no system error attached, a file system error falls back to the folder kind.
  EXPECT_EQ(kindOf(platform::FileSystemError("No downloads folder chosen", "")), StoreFailureKind::folder);
  EXPECT_EQ(kindOf(catalog::StoreContentUnavailableException()), StoreFailureKind::unavailable);
  EXPECT_EQ(kindOf(StoreDownloadError("Download interrupted (Host x.invalid not found): u", true, true)),
            StoreFailureKind::offline);
  // The offline kind set by the HTTP layer is kept and does not turn into plain network trouble.
  EXPECT_EQ(kindOf(catalog::CatalogNetworkError({net::HttpErrorKind::offline, "Host x.invalid not found"})),
            StoreFailureKind::offline);
  EXPECT_EQ(StoreDownloadFailure::ofKind(StoreFailureKind::diskFull).message,
            "There is not enough free space on this PC to finish the download. Free some space and resume: what "
            "was downloaded is kept.");
  // Resuming cannot bring back a book the source no longer offers, but a folder can be chosen
  // anew.
  EXPECT_FALSE(StoreDownloadFailure::ofKind(StoreFailureKind::unavailable).resumable());
  EXPECT_TRUE(StoreDownloadFailure::ofKind(StoreFailureKind::folder).resumable());
}

TEST(StoreDownloadJournalTest, TheCompactListRoundTripsAndBadTextRestoresNothing) {
  auto prefs = prefs::PreferenceStore::inMemory({});
  PrefsStoreDownloadJournal journal(prefs);
  // One entry without a failure and one with, since the two are written differently.
  StoreDownloadJournalEntry a{{"librivox", "tales_1"}, "Tales", "Ann", "https://h/c", 1700000000123, std::nullopt};
  StoreDownloadJournalEntry b{{"internet_archive", "x"}, "X", "", "", 5, StoreFailureKind::diskFull};
  await(journal.save({a, b}));
  // Empty texts are written out, while "f" is left out altogether when there is no failure. This
  // text is what stays in the user's preferences, so a changed key or order of fields shows up
  // here.
  EXPECT_EQ(prefs->getString(PrefsStoreDownloadJournal::kKey),
            R"([{"p":"librivox","s":"tales_1","t":"Tales","a":"Ann","c":"https://h/c","at":1700000000123},)"
            R"({"p":"internet_archive","s":"x","t":"X","a":"","c":"","at":5,"f":"diskFull"}])");
  EXPECT_EQ(journal.load(), (std::vector<StoreDownloadJournalEntry>{a, b}));
  // An empty list removes the preference; it does not store "[]".
  await(journal.save({}));
  EXPECT_FALSE(prefs->getString(PrefsStoreDownloadJournal::kKey).has_value());

  // Small damage is repaired entry by entry: a null author becomes empty, 12.9 is cut to 12, an
  // unknown failure name reads as unknown, a failure that is not text counts as none, and a
  // missing time is 0. The bare 3 is skipped, leaving two entries.
  const auto parsed = PrefsStoreDownloadJournal::parse(
      R"([{"p":"librivox","s":"a","t":"A","a":null,"at":12.9,"f":"meteor"},3,{"p":"librivox","s":"b","t":"B","f":7}])");
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0].author, "");
  EXPECT_EQ(parsed[0].startedAtMs, 12);
  EXPECT_EQ(parsed[0].failure, StoreFailureKind::unknown);
  EXPECT_FALSE(parsed[1].failure.has_value());
  EXPECT_EQ(parsed[1].startedAtMs, 0);
  // The last text has one good entry and one whose id is a number. That empties the whole list,
  // the good entry included, unlike the stray 3 above.
  for (const char* bad : {"", "not json", "{}", R"([{"p":"librivox","s":"a","t":"A"},{"p":"librivox","s":1,"t":"B"}])"}) {
    EXPECT_TRUE(PrefsStoreDownloadJournal::parse(bad).empty()) << bad;
  }
}

}  // namespace
}  // namespace vn::store
