// The phone toasts over the demo link's events: the pairing toast and its
// undo window, silence while a phone pane is on screen, the failures that
// get no toast, cleaned titles, a late undo, and a removed host.
#include "desktop/features/phone/parts/phone_speech.h"
#include "desktop/features/phone/toasts/phone_toast_host.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "tests/desktop/features/phone/phone_screen_fixture.h"

namespace vn::phone::testing {
namespace {

using phonelink::PhoneJobFailed;
using phonelink::PhoneJobReady;
using phonelink::PhonePaired;
using phonelink::PhoneUnpaired;
using sync::WireJobErrorCode;

// What one toast on screen says to a screen reader, and whether its card holds a widget named
// toast-action, which is the undo button in the pairing toast.
struct Shown {
  QString spoken;
  bool action = false;
};

class ToastTest : public PhoneScreenTest {
 protected:
  // The host takes the registry and the window, so it is made after the base set-up and start().
  // It exists before any test fires an event.
  void SetUp() override {
    PhoneScreenTest::SetUp();
    start();
    host = new PhoneToastHost(*registry, window.get());
    showWindow();
  }
  std::vector<Shown> toasts() const {
    std::vector<Shown> out;
    for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("vn-toast"))) {
      // The cast is unchecked and relies on the object name vn-toast being given to VnToastEntry
      // widgets alone.
      auto* entry = static_cast<kit::VnToastEntry*>(w);
      // Being a child of the window isn't enough to count as a toast. Entries already removed, or
      // with no card, are skipped, so the sizes compared below are those of live toasts.
      if (entry->removed() || !entry->card()) continue;
      out.push_back({entry->card()->accessibleName(), entry->card()->findChild<QWidget*>("toast-action") != nullptr});
    }
    return out;
  }
  QStringList spokenToasts() const {
    QStringList out;
    for (const Shown& s : toasts()) out << s.spoken;
    return out;
  }
  // Hands the event to the link and lets the screen settle, so a test can look at the toasts as
  // soon as this returns.
  void fire(phonelink::PhoneLinkEvent event) {
    link->fire(std::move(event));
    settle();
  }
  PhoneToastHost* host = nullptr;
};

TEST_F(ToastTest, APairingOffersUndoForExactlyTheTimeLeftFromOneSecond) {
  // 900 ms is under the one-second threshold, so the toast appears without its question and
  // button.
  fire(PhonePaired{QStringLiteral("Ann"), QStringLiteral("p"), now.addMSecs(900)});
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0].spoken, "Paired with Ann");
  EXPECT_FALSE(toasts()[0].action) << "0.9 s left: no undo";
  fire(PhonePaired{QStringLiteral("Ann"), QStringLiteral("p"), now.addMSecs(-5000)});
  EXPECT_FALSE(toasts().back().action) << "passed already";
  // Exactly one second is the boundary and still counts as enough time.
  fire(PhonePaired{QStringLiteral("Bo"), QStringLiteral("p"), now.addSecs(1)});
  EXPECT_EQ(toasts().back().spoken, "Paired with Bo. Not your phone? Undo");
  EXPECT_TRUE(toasts().back().action);
  // The same pairing told twice is spoken twice: equal texts are not merged.
  EXPECT_EQ(announcer->announced, (std::vector<QString>{"Paired with Ann", "Paired with Ann",
                                                        "Paired with Bo. Not your phone? Undo"}));
  // It lasts 1 s: gone well before the 4 s of the others.
  ASSERT_TRUE(test::waitUntil([&] { return !spokenToasts().contains("Paired with Bo. Not your phone? Undo"); },
                              std::chrono::milliseconds(2500)));
  // Ann's toasts came first and are still here, so the undo toast went because of its own shorter
  // life and not its turn.
  EXPECT_TRUE(spokenToasts().contains("Paired with Ann"));
}

TEST_F(ToastTest, UndoFromTheToastAndTooLate) {
  fire(PhonePaired{QStringLiteral("Ann"), QStringLiteral("p"), now.addSecs(30)});
  // Set before the press, so the undo request is sent and then turned down.
  link->setUndoAnswer(false);
  for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("toast-action"))) {
    dynamic_cast<kit::VnPressable*>(w)->activate();
  }
  settle();
  // The recorded call shows that the request reached the link. The message therefore comes from
  // the link's answer and not from a check made before asking.
  EXPECT_TRUE(link->calls().contains("undo"));
  EXPECT_TRUE(spokenToasts().contains(
      "Undo is no longer available. To unpair the phone, choose Forget this phone in Settings."));
}

TEST_F(ToastTest, WithThePaneOnScreenThereIsNoPairingToastAndTheOthersAreSilent) {
  // No pane is opened here. The speech provider is told that one is on screen, and that alone
  // changes how the host behaves.
  registry->read(phonescreen::phoneSpeechProvider)->paneShown();
  fire(PhonePaired{QStringLiteral("Ann"), QStringLiteral("p"), now.addSecs(30)});
  EXPECT_TRUE(toasts().empty());
  fire(PhoneUnpaired{QStringLiteral("Ann"), QStringLiteral("p"), phonelink::UnpairCause::phone, {}});
  fire(PhoneJobReady{QStringLiteral("Ann"), QStringLiteral("Dune")});
  EXPECT_EQ(spokenToasts(), (QStringList{"Ann is no longer paired with this PC", "Ready for your phone: Dune"}));
  EXPECT_TRUE(announcer->announced.empty()) << "shown, not spoken";
  registry->read(phonescreen::phoneSpeechProvider)->paneGone();
  fire(PhoneJobReady{QStringLiteral("Ann"), QStringLiteral("Emma")});
  // Emma is the single announcement: what was shown silently while the pane was up is not spoken
  // afterwards.
  EXPECT_EQ(announcer->announced, (std::vector<QString>{"Ready for your phone: Emma"}));
}

TEST_F(ToastTest, FailuresCausedOnThisComputerGetNoToastAndTitlesAreCleaned) {
  // A failure code, or none at all, and whether it deserves a toast. A failure without a code is
  // still told.
  struct Case {
    std::optional<WireJobErrorCode> code;
    bool toast;
  } cases[] = {
      {WireJobErrorCode::cancelledOnPc, false}, {WireJobErrorCode::bookDeletedOnPc, false},
      {WireJobErrorCode::storageFull, true},    {WireJobErrorCode::engineFailed, true},
      {WireJobErrorCode::unknown, true},        {std::nullopt, true},
  };
  // A running total, because toasts pile up across the loop: 0, 0, 1, 2, 3, 4. This needs the
  // earlier ones to stay up until the last case.
  size_t expected = 0;
  for (const Case& c : cases) {
    // The title carries outer spaces, a right-to-left override and a bell character. The toast
    // must say plain "Dune".
    fire(PhoneJobFailed{QStringLiteral("Ann"), QStringLiteral(" \u202EDune\u0007 "), c.code});
    if (c.toast) ++expected;
    EXPECT_EQ(toasts().size(), expected) << (c.code ? sync::wireName(*c.code).toStdString() : "none");
  }
  EXPECT_EQ(toasts().back().spoken, "Couldn't finish Dune for your phone");
  fire(PhoneJobReady{QStringLiteral("Ann"), QStringLiteral("\u200F Emma\n")});
  EXPECT_EQ(toasts().back().spoken, "Ready for your phone: Emma");
}

// A book's title takes at most one line of the card: a long one is cut with "…".
TEST_F(ToastTest, ALongTitleIsCutToOneLineOfTheToast) {
  // Ten thousand characters, far more than one line can hold.
  fire(PhoneJobReady{QStringLiteral("Ann"), QStringLiteral("Dune ").repeated(2'000)});
  const QString spoken = toasts().back().spoken;
  EXPECT_TRUE(spoken.startsWith("Ready for your phone: Dune Dune")) << spoken.toStdString();
  EXPECT_TRUE(spoken.endsWith(QChar(0x2026))) << spoken.toStdString();
  // A loose bound, since the exact place of the cut depends on the width of the text as drawn.
  EXPECT_LT(spoken.size(), 200);
  fire(PhoneJobReady{QStringLiteral("Ann"), QStringLiteral("The Left Hand of Darkness")});
  EXPECT_EQ(toasts().back().spoken, "Ready for your phone: The Left Hand of Darkness") << "a title that fits stays whole";
}

TEST_F(ToastTest, ARemovedHostShowsNothing) {
  // Deleted before the event, so a subscription that outlived the host would be caught by the next
  // line. The fixture's pointer must not be used after this.
  delete host;
  fire(PhoneJobReady{QStringLiteral("Ann"), QStringLiteral("Dune")});
  EXPECT_TRUE(toasts().empty());
  EXPECT_TRUE(window->findChildren<QWidget*>(QStringLiteral("phone-toast-host")).isEmpty());
}

}  // namespace
}  // namespace vn::phone::testing
