// The phone texts character for character, on both platforms; the relative
// times at their edges; the countdown; the address; the paired line; and
// the job lines by state.
#include "desktop/features/phone/parts/phone_copy.h"
#include "desktop/features/phone/parts/phone_job_lines.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vn::phonescreen {
namespace {

using platform::VnPlatform;
using sync::WireJobState;

// Each row holds one function and its text on both platforms, so a wording changed for one
// computer and forgotten for the other shows up here.
TEST(PhoneCopy, TextsThatNameTheComputerFollowThePlatform) {
  struct Case {
    QString windows;
    QString mac;
    QString (*text)(VnPlatform);
  };
  const Case cases[] = {
      {"This PC isn't on a network Varnolet can use. Connect it to Wi-Fi or plug in a network cable.",
       "This Mac isn't on a network Varnolet can use. Connect it to Wi-Fi or plug in a network cable.",
       &PhoneCopy::noNetwork},
      {"Varnolet couldn't start pairing on this PC. Try again, or restart Varnolet.",
       "Varnolet couldn't start pairing on this Mac. Try again, or restart Varnolet.", &PhoneCopy::serverError},
      {"If your phone can't find this PC", "If your phone can't find this Mac", &PhoneCopy::helpTitle},
      {"Your phone and this PC can share books and transcripts. Books go over your home network.",
       "Your phone and this Mac can share books and transcripts. Books go over your home network.",
       &PhoneCopy::unpairedBody},
      {" will need to pair again before it can send books to this PC.",
       " will need to pair again before it can send books to this Mac.", &PhoneCopy::forgetBodyAfter},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text(VnPlatform::windows), c.windows);
    EXPECT_EQ(c.text(VnPlatform::macos), c.mac);
  }
  // The name goes in the middle part of the line, with nothing before it. The text after it brings
  // its own leading space, so joining the parts needs no separator.
  const NamedLine body = PhoneCopy::forgetBody("Ann", VnPlatform::windows);
  EXPECT_EQ(body.before, "");
  EXPECT_EQ(body.text(), "Ann will need to pair again before it can send books to this PC.");
}

// Texts a screen's own test does not already read from the screen.
TEST(PhoneCopy, TextsBuiltFromNamesAndTitles) {
  // These characters are given by code point, so the expected texts do not depend on how the
  // source file is encoded or on telling similar signs apart by eye.
  const QString ellipsis = QString(QChar(0x2026));
  const QString dot = QString(QChar(0x00B7));
  struct Case {
    QString got;
    QString want;
  };
  // An empty name leaves the rest of the sentence as it is, with its space before the ellipsis.
  // The last two rows show that port 53917 is left out of the address while another port, such as
  // 53918, is written after it.
  const Case cases[] = {
      {PhoneCopy::sendUpdate("Pixel"), "Update Varnolet on Pixel to send books."},
      {PhoneCopy::finishing("Pixel").text(), "Finishing pairing with Pixel" + ellipsis},
      {PhoneCopy::finishing("").text(), "Finishing pairing with " + ellipsis},
      {PhoneCopy::pairedJustNow("Pixel").text(), "Paired just now with Pixel."},
      {PhoneCopy::replaces("Pixel").text(), "Pairing a new phone replaces Pixel."},
      {PhoneCopy::checkSameNumbers("Pixel").text(), "Check that Pixel shows the same 6 numbers."},
      {PhoneCopy::getTheApp(), "Don't have the app? Get Varnolet for iPhone or Android at varnolet.app."},
      {PhoneCopy::address("192.168.1.5", 53917), "192.168.1.5"},
      {PhoneCopy::address("h", 53918), "h " + dot + " port 53918"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // Only straight apostrophes.
  for (const Case& c : cases) EXPECT_FALSE(c.got.contains(QChar(0x2019))) << c.got.toStdString();
}

// The comparison covers where each run begins and ends, not just the joined text. The phone's name
// and the words to look for on the phone are emphasised; the full stops and commas around them
// belong to the plain runs.
TEST(PhoneCopy, StepsAreRunsOfPlainAndEmphasisedText) {
  const std::vector<StepRuns> send = PhoneCopy::sendSteps("Pixel");
  // The size must be asserted first, because the lines below index into the vector and a shorter
  // one would be read past its end.
  ASSERT_EQ(send.size(), 2u);
  EXPECT_EQ(send[0], (StepRuns{{"Open Varnolet on ", false}, {"Pixel", true}, {".", false}}));
  EXPECT_EQ(send[1], (StepRuns{{"Tap ", false}, {"+", true}, {", then ", false}, {"From your computer", true}, {".", false}}));
  const std::vector<StepRuns> pairing = PhoneCopy::pairingSteps();
  ASSERT_EQ(pairing.size(), 3u);
  EXPECT_EQ(pairing[0], (StepRuns{{"Open Varnolet on your phone.", false}}));
  EXPECT_EQ(pairing[1], (StepRuns{{"Go to ", false},
                                  {"Profile", true},
                                  {", then ", false},
                                  {"Settings", true},
                                  {", then ", false},
                                  {"Your computer", true},
                                  {".", false}}));
  EXPECT_EQ(pairing[2],
            (StepRuns{{"Tap ", false}, {"Pair a computer", true}, {" and point your phone at this QR code.", false}}));
}

// Each unit is tested on both sides of its limit. Parts of a unit are cut off and not rounded: 59
// minutes and 59 seconds is still "59 minutes ago".
TEST(PhoneCopy, RelativeTimesAtTheirEdges) {
  const QDateTime now = QDateTime::fromString("2025-03-10T12:00:00", Qt::ISODate);
  using namespace std::chrono;
  struct Case {
    // Minutes and hours convert to seconds without loss, so the rows can mix units in one field.
    seconds ago;
    QString want;
  };
  // "yesterday" goes by elapsed time, from 24 up to 48 hours, and not by the calendar. With now at
  // noon, 23 hours 59 minutes ago was 12:01 the day before and still counts in hours. From 48
  // hours a date is given: 40 days before 10 March 2025 is 29 January.
  const Case cases[] = {
      {seconds(-300), "just now"},  // a time in the future
      {seconds(0), "just now"},
      {seconds(59), "just now"},
      {seconds(60), "1 minute ago"},
      {minutes(2), "2 minutes ago"},
      {minutes(59) + seconds(59), "59 minutes ago"},
      {minutes(60), "1 hour ago"},
      {hours(23) + minutes(59), "23 hours ago"},
      {hours(24), "yesterday"},
      {hours(47) + minutes(59), "yesterday"},
      {hours(48), "8 Mar"},
      {hours(24 * 40), "29 Jan"},
  };
  for (const Case& c : cases) {
    // The age is subtracted from now, so the row with -300 becomes a moment five minutes ahead, as
    // from a phone whose clock runs fast.
    EXPECT_EQ(PhoneCopy::relative(now.addSecs(-c.ago.count()), now), c.want) << c.ago.count() << " s";
  }
  EXPECT_EQ(PhoneCopy::lastSeen(now.addSecs(-120), now), "Last seen 2 minutes ago");
}

TEST(PhoneCopy, CountdownAndPairedLine) {
  struct Case {
    int seconds;
    QString want;
  };
  // Minutes are written without padding and seconds with two digits: 65 is 1 minute and 5 seconds,
  // "1:05", and 600 is "10:00".
  for (const Case& c : {Case{0, "Time left 0:00"}, Case{30, "Time left 0:30"}, Case{65, "Time left 1:05"},
                        Case{600, "Time left 10:00"}}) {
    EXPECT_EQ(PhoneCopy::timeLeft(c.seconds), c.want);
  }
  const QDateTime at = QDateTime::fromString("2025-03-03T09:30:00", Qt::ISODate);
  const QString dot = QString(QChar(0x00B7));
  struct Meta {
    std::optional<QString> platform;
    QString want;
  };
  // Only the exact lower-case values get a name of their own. Another spelling or no platform
  // falls back to "Phone", so the line still reads well for a value it does not know.
  for (const Meta& m : {Meta{"android", "Android " + dot + " Paired 3 Mar 2025"},
                        Meta{"ios", "iPhone " + dot + " Paired 3 Mar 2025"},
                        Meta{"Android", "Phone " + dot + " Paired 3 Mar 2025"},  // the comparison is exact
                        Meta{std::nullopt, "Phone " + dot + " Paired 3 Mar 2025"}}) {
    EXPECT_EQ(PhoneCopy::pairedMeta(m.platform, at), m.want);
  }
}

// Builds a job whose title needs cleaning: it has spaces at both ends and U+202E, which reverses
// the direction of the text after it. Left in, that character could turn round the rest of the
// line as well. The expected lines hold a bare "Emma".
phonelink::PhoneJobView job(WireJobState state, int pct = 0, std::optional<QString> stage = std::nullopt) {
  phonelink::PhoneJobView view;
  view.jobId = "j1";
  view.title = QStringLiteral(" Emma") + QChar(0x202E) + " ";
  view.state = state;
  view.pct = pct;
  view.stage = std::move(stage);
  return view;
}

TEST(PhoneJobLine, EachStateHasItsLineAndTheTitleIsCleaned) {
  struct Case {
    phonelink::PhoneJobView job;
    NamedLine want;
  };
  // A queued job has two lines, and the waiting_model stage selects the second. The percentage is
  // kept between 0 and 99, so -4 reads as 0% and 100 as 99%; a job that is still processing does
  // not claim to be complete.
  const Case cases[] = {
      {job(WireJobState::waitingUpload), {"Waiting for ", "Emma", " from your phone"}},
      {job(WireJobState::queued), {"Queued: ", "Emma", " for your phone"}},
      {job(WireJobState::queued, 0, "waiting_model"), {"", "Emma", " starts when the model download finishes"}},
      {job(WireJobState::processing, 37), {"Transcribing ", "Emma", " for your phone, 37%"}},
      {job(WireJobState::processing, 100), {"Transcribing ", "Emma", " for your phone, 99%"}},
      {job(WireJobState::processing, -4), {"Transcribing ", "Emma", " for your phone, 0%"}},
      {job(WireJobState::ready), {"Ready for your phone: ", "Emma", ""}},
      {job(WireJobState::failed), {"Couldn't finish ", "Emma", " for your phone"}},
  };
  for (const Case& c : cases) EXPECT_EQ(phoneJobLine(c.job), c.want) << c.want.text().toStdString();
  // Cancelled and expired jobs have no line, and asking for one throws, so a caller must leave
  // them out first. The first pair is written with its type so that the list's element type can be
  // deduced; the second then needs only braces.
  for (const auto& [state, word] : {std::pair{WireJobState::cancelled, "cancelled"}, {WireJobState::expired, "expired"}}) {
    try {
      phoneJobLine(job(state));
      // Reached only when nothing was thrown. An exception of another type is not caught here and
      // fails the test through the framework.
      ADD_FAILURE() << "a line for a " << word << " job";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), std::string("no line for a ") + word + " job");
    }
  }
}

}  // namespace
}  // namespace vn::phonescreen
