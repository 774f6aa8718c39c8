// The run status's tooltip, quit-prompt lines, menu, equality and the phone
// work rules.
#include "desktop/app/tray/run_status.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace vn::tray {
namespace {

// Flattens the menu to "id:label" strings, with "---" for a separator, so one comparison covers
// order, ids and labels.
QStringList menuText(const RunStatus& status) {
  QStringList out;
  for (const TrayMenuEntry& e : trayMenuFor(status)) out << e.toString();
  return out;
}

QStringList quitTexts(const RunStatus& status) {
  QStringList out;
  for (const QuitItem& item : status.quitItems()) out << item.text;
  return out;
}

TEST(RunStatus, NothingRunning) {
  const RunStatus idle;
  EXPECT_EQ(idle.tooltip(), "Varnolet");
  EXPECT_EQ(menuText(idle), (QStringList{"show:Show Varnolet", "---", "quit:Quit Varnolet"}));
  // An idle status still yields one line of kind idle, so the quit prompt is not left without
  // text.
  ASSERT_EQ(idle.quitItems().size(), 1u);
  EXPECT_EQ(idle.quitItems()[0], (QuitItem{RunKind::idle, "Nothing is running."}));
}

TEST(RunStatus, APausedBookOffersPlayAndIsNotMentioned) {
  RunStatus paused;
  // A title without `playing` means a paused book. It adds the play-pause entry to the menu, but
  // the tooltip and the quit lines treat the app as idle.
  paused.playingTitle = "Moby Dick";
  EXPECT_EQ(menuText(paused), (QStringList{"show:Show Varnolet", "play-pause:Play", "---", "quit:Quit Varnolet"}));
  EXPECT_EQ(paused.tooltip(), "Varnolet");
  EXPECT_EQ(quitTexts(paused), QStringList{"Nothing is running."});

  paused.playing = true;
  // Index 1 is the play-pause entry, right after "show"; the same entry changes its label with the
  // playing state.
  EXPECT_EQ(menuText(paused)[1], "play-pause:Pause");
  EXPECT_EQ(paused.tooltip(), "Varnolet\nPlaying: Moby Dick");
  EXPECT_EQ(quitTexts(paused), QStringList{"Playing Moby Dick. It stops and your place is saved."});
}

TEST(RunStatus, TooltipLines) {
  struct Case {
    const char* what;
    RunStatus status;
    QString want;
  };
  // Starts from a default status and applies one change, so each row states just the fields it
  // depends on.
  auto with = [](auto change) {
    RunStatus s;
    change(s);
    return s;
  };
  const std::vector<Case> cases = {
      {"a title of 40 characters", with([](RunStatus& s) {
         // The outer blanks are trimmed first, leaving 40 characters. That is over the limit of
         // 36, so 33 are kept and three dots bring it back to 36.
         s.playingTitle = "  " + QString("abcdefghij").repeated(4) + " ";
         s.playing = true;
       }),
       "Varnolet\nPlaying: abcdefghijabcdefghijabcdefghijabc..."},
      {"blanks before the cut are removed", with([](RunStatus& s) {
         // The 40 characters are cut to 33, which is 30 letters and 3 blanks; the blanks go before
         // the dots are added, giving 33 characters in the end.
         s.playingTitle = QString(30, u'a') + "    bbbbbb";
         s.playing = true;
       }),
       "Varnolet\nPlaying: " + QString(30, u'a') + "..."},
      {"exactly 36 characters stay", with([&](RunStatus& s) {
         // The limit is inclusive, so 36 characters are shown without dots.
         s.playingTitle = QString(36, u'x');
         s.playing = true;
       }),
       "Varnolet\nPlaying: " + QString(36, u'x')},
      {"transcribing at 0.999", with([](RunStatus& s) {
         // Percentages are rounded down, so 100% does not appear before the work is complete.
         s.transcriptionTitle = "Emma";
         s.transcriptionProgress = 0.999;
       }),
       "Varnolet\nTranscribing 99%: Emma"},
      {"progress above 1", with([](RunStatus& s) {
         // Progress outside 0 to 1 is clamped: 1.7 shows as 100%, and -0.2 in the next row as 0%.
         s.transcriptionTitle = "Emma";
         s.transcriptionProgress = 1.7;
       }),
       "Varnolet\nTranscribing 100%: Emma"},
      {"progress below 0", with([](RunStatus& s) {
         s.transcriptionTitle = "Emma";
         s.transcriptionProgress = -0.2;
       }),
       "Varnolet\nTranscribing 0%: Emma"},
      {"a queued transcription", with([](RunStatus& s) {
         // A waiting job shows no percentage.
         s.transcriptionTitle = "Emma";
         s.transcriptionWaiting = true;
       }),
       "Varnolet\nTranscription waiting: Emma"},
      {"one download with a lead title", with([](RunStatus& s) {
         s.downloads = 1;
         s.downloadTitle = "Dracula";
         s.downloadProgress = 0.42;
       }),
       "Varnolet\nDownloading 42%: Dracula"},
      {"two downloads", with([](RunStatus& s) {
         // With more than one download the count replaces the lead title, even though a title is
         // set.
         s.downloads = 2;
         s.downloadTitle = "Dracula";
         s.downloadProgress = 0.42;
       }),
       "Varnolet\nDownloading 2 books, 42%"},
      {"one download without a title", with([](RunStatus& s) {
         // Without a title the line falls back to the count form, which keeps the word "books"
         // even for 1.
         s.downloads = 1;
         s.downloadProgress = 0.5;
       }),
       "Varnolet\nDownloading 1 books, 50%"},
      {"adding books", with([](RunStatus& s) {
         s.addingTotal = 5;
         s.addingDone = 2;
       }),
       "Varnolet\nAdding books: 2 of 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status.tooltip(), c.want) << c.what;
}

TEST(RunStatus, ALongTooltipIsCutTo124CharactersAndDots) {
  RunStatus s;
  s.playing = true;
  s.playingTitle = QString(36, u'p');
  s.transcriptionTitle = QString(36, u't');
  s.transcriptionProgress = 0.5;
  s.downloads = 1;
  s.downloadTitle = QString(36, u'd');
  s.addingTotal = 10;
  s.addingDone = 3;
  const QString full = "Varnolet\nPlaying: " + QString(36, u'p') + "\nTranscribing 50%: " + QString(36, u't') +
                       "\nDownloading 0%: " + QString(36, u'd') + "\nAdding books: 3 of 10";
  // The full text has 184 characters here, so the cut is certain to apply; this guards the test
  // against shorter wording.
  ASSERT_GE(full.size(), 128);
  const QString tip = s.tooltip();
  EXPECT_EQ(tip.size(), 127);
  // 124 characters plus three dots make 127. The cut falls right after "Downloading 0%", so the
  // download title and the whole adding line are lost.
  EXPECT_EQ(tip, full.left(124) + "...");

  // Blanks at the cut go before the dots.
  RunStatus blanks = s;
  blanks.playingTitle = "pppp";
  blanks.transcriptionTitle = QString(36, u't');
  // The lines up to the 20 letters take 114 characters and the 10 blanks fill positions 115 to
  // 124. The cut thus ends in blanks, which are removed, leaving 114 characters and the dots. The
  // title itself has 36 characters, so it is not shortened beforehand.
  blanks.downloadTitle = QString(20, u'd') + QString(10, u' ') + QString(6, u'd');
  EXPECT_EQ(blanks.tooltip(), "Varnolet\nPlaying: pppp\nTranscribing 50%: " + QString(36, u't') +
                                  "\nDownloading 0%: " + QString(20, u'd') + "...");
}

TEST(RunStatus, QuitLinesInTheirOrderWithTitlesInFull) {
  RunStatus s;
  s.playing = true;
  // Longer than 36 characters, so the tooltip would shorten it; the quit sentences below must show
  // it whole.
  s.playingTitle = "A Very Long Book Title That Is Never Shortened In Sentences";
  s.transcriptionTitle = "Emma";
  // 0.375 becomes 37%, rounded down as in the tooltip.
  s.transcriptionProgress = 0.375;
  s.transcriptionForPhone = true;
  s.phoneWork = {{PhoneWorkKind::waiting, "Persuasion"}, {PhoneWorkKind::receiving, "Ulysses"}};
  s.downloads = 1;
  s.downloadTitle = "Dracula";
  s.downloadProgress = 0.42;
  s.addingTotal = 4;
  s.addingDone = 1;
  std::vector<RunKind> kinds;
  for (const auto& item : s.quitItems()) kinds.push_back(item.kind);
  // The order is fixed by kind, not by the order in which the fields were set: playing is set
  // first but listed last. The two phone entries keep the order they have in phoneWork.
  EXPECT_EQ(kinds, (std::vector<RunKind>{RunKind::transcription, RunKind::phone, RunKind::phone, RunKind::downloads,
                                         RunKind::importing, RunKind::playing}));
  EXPECT_EQ(quitTexts(s),
            (QStringList{
                "Transcribing Emma for your phone, 37% done. It stops now and carries on from here the next time you "
                "open Varnolet.",
                "Transcription of Persuasion for your phone is waiting to start. It starts again the next time you "
                "open Varnolet.",
                "Receiving Ulysses from your phone. It stops now; what has arrived is kept.",
                "Downloading Dracula, 42% done. What is downloaded is kept; resume it in Discover.",
                "Adding books to your library: 1 of 4 done. The rest are added the next time you open Varnolet.",
                "Playing A Very Long Book Title That Is Never Shortened In Sentences. It stops and your place is "
                "saved.",
            }));

  // Without transcriptionForPhone the words "for your phone" are left out, and with three
  // downloads the sentence gives the count and says "resume them".
  RunStatus waiting;
  waiting.transcriptionTitle = "Emma";
  waiting.transcriptionWaiting = true;
  waiting.downloads = 3;
  waiting.downloadProgress = 0.1;
  EXPECT_EQ(quitTexts(waiting),
            (QStringList{"Transcription of Emma is waiting to start. It starts again the next time you open Varnolet.",
                         "Downloading 3 books, 10% done. What is downloaded is kept; resume them in Discover."}));
}

TEST(RunStatus, EqualityAndHashUseWholePercents) {
  RunStatus a;
  a.transcriptionTitle = "Emma";
  // 0.421 and 0.429 are both 42%, so the statuses are equal and must hash alike; 0.43 is 43% and
  // differs. Equality thus changes when the shown percentage does.
  a.transcriptionProgress = 0.421;
  RunStatus b = a;
  b.transcriptionProgress = 0.429;
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  b.transcriptionProgress = 0.43;
  EXPECT_NE(a, b);
  RunStatus c = a;
  // 0.011 and 0.019 are both 1%. The download progress is compared even though `downloads` is
  // still 0.
  c.downloadProgress = 0.011;
  RunStatus d = a;
  d.downloadProgress = 0.019;
  EXPECT_EQ(c, d);
  d.phoneWork = {{PhoneWorkKind::waiting, "x"}};
  EXPECT_NE(c, d);
  RunStatus e = a;
  // An unset title and an empty one are kept apart, so setting "" makes the status unequal.
  e.playingTitle = "";
  EXPECT_NE(a, e) << "an empty title is a title";
}

TEST(PhoneRunWork, TheActiveJobBelongsToThePhoneAndOthersWaitOrArrive) {
  const std::vector<PhoneJobView> jobs = {
      {"j1", "Emma", PhoneJobState::processing, "book-emma"},
      {"j2", "Persuasion", PhoneJobState::queued, "book-persuasion"},
      {"j3", "Ulysses", PhoneJobState::waitingUpload, "book-ulysses"},
      {"j4", "Dracula", PhoneJobState::waitingUpload, "book-dracula"},
      {"j5", "Done", PhoneJobState::ready, "book-done"},
  };
  // The active book matches the processing job j1, so the first result is true and Emma gets no
  // line of her own. Persuasion is queued and waits. Ulysses awaits upload and is in the given
  // set, so it counts as receiving; Dracula awaits upload but is not in the set. The ready job
  // adds nothing.
  const auto [forPhone, work] = phoneRunWork(jobs, {"j3"}, QString("book-emma"));
  EXPECT_TRUE(forPhone);
  EXPECT_EQ(work, (std::vector<PhoneWork>{{PhoneWorkKind::waiting, "Persuasion"}, {PhoneWorkKind::receiving, "Ulysses"}}))
      << "a job waiting for upload with no recent chunk gets no line";

  // With no active book the first result is false, and the processing job still gets no line. An
  // empty set also removes Ulysses, leaving just the queued job.
  const auto [noActive, queuedOnly] = phoneRunWork(jobs, {}, std::nullopt);
  EXPECT_FALSE(noActive);
  EXPECT_EQ(queuedOnly, (std::vector<PhoneWork>{{PhoneWorkKind::waiting, "Persuasion"}}));
}

}  // namespace
}  // namespace vn::tray
