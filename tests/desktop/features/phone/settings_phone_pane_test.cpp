// The phone pane offscreen over the demo phone link: its titles and notice,
// the keys, copying, what it speaks and when, the firewall check, the
// refresh, the large QR page, focus that follows the state, the undo and the
// forget dialog, and pictures of every view in both themes.
#include "desktop/features/phone/pairing/large_qr_page.h"
#include "desktop/features/phone/settings_phone_pane.h"
#include "desktop/features/phone/status/paired_phone_view.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "desktop/ui/kit/text/vn_text_scale.h"
#include "tests/desktop/features/phone/phone_screen_fixture.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QImage>
#include <QTest>

#include <map>

namespace vn::phone::testing {
namespace {

using phonelink::PairingNotice;
using phonelink::PhoneJobView;
using sync::WireJobState;

// Drives one pane inside the base fixture's window. Most tests build a `PhoneLinkState` with
// `viewing`, `job` or `paired`, publish it, and then look at the widgets, the calls the link
// recorded and what the announcer was given.
class PaneTest : public PhoneScreenTest {
 protected:
  // Starts the base fixture only if there is no registry yet. A test that has called `start`
  // itself keeps that window, and the arguments given here are then ignored. The window is the
  // pane's parent and owns it.
  void open(platform::VnPlatform platform = platform::VnPlatform::windows, bool dark = false, QSize size = {900, 900}) {
    if (!registry) start(platform, dark, size);
    pane = new SettingsPhonePane(*registry, window.get());
    pane->resize(window->size());
    pane->show();
    showWindow();
  }
  QString title() const { return pane->findChild<QLabel*>(QStringLiteral("pane-title"))->text(); }
  // Lists the accessible names of the toasts still standing; an entry already marked as removed is
  // left out even while its widget exists. The `static_cast` relies on only `VnToastEntry` widgets
  // carrying this object name.
  QStringList toasts() const {
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("vn-toast"))) {
      auto* entry = static_cast<kit::VnToastEntry*>(w);
      if (!entry->removed() && entry->card()) out << entry->card()->accessibleName();
    }
    return out;
  }
  // Lays a view over the given state, filling in only the fields that view needs and leaving the
  // rest alone. `viewing(showingCode, paired())` is therefore a code shown while a phone is
  // already paired.
  static PhoneLinkState viewing(PairingView view, PhoneLinkState s = {}) {
    s.ready = true;
    s.view = view;
    if (view == PairingView::showingCode) {
      s.pairingLink = phonelink::MockPhoneLink::demoLink();
      s.host = QStringLiteral("192.168.1.24");
      // The port that `addressText` leaves out. It overwrites any port in the state passed in, so
      // a test that wants another one sets it afterwards.
      s.port = 53917;
    }
    if (view == PairingView::comparing) {
      s.compareName = QStringLiteral("Ann's Pixel");
      s.compareDigits = QStringLiteral("428019");
    }
    if (view == PairingView::finishing) s.pendingName = QStringLiteral("Ann's Pixel");
    return s;
  }
  // The progress is 42 whatever the state, so a queued or finished job carries it too.
  static PhoneJobView job(const QString& id, WireJobState state, const QString& title = QStringLiteral("Dune")) {
    PhoneJobView j;
    j.jobId = id;
    j.title = title;
    j.state = state;
    j.pct = 42;
    return j;
  }
  // Not owned here. Each `open` points it at a new pane, and tests that open several delete the
  // old one first.
  SettingsPhonePane* pane = nullptr;
};

TEST_F(PaneTest, TheTitleFollowsTheView) {
  open();
  struct Case {
    PairingView view;
    const char* title;
  } cases[] = {
      {PairingView::closed, "Phone"},          {PairingView::starting, "Phone"},
      {PairingView::showingCode, "Scan with Varnolet on your phone"},
      {PairingView::comparing, "Pair a phone"}, {PairingView::finishing, "Pair a phone"},
      {PairingView::noNetwork, "Pair a phone"}, {PairingView::serverError, "Phone"},
  };
  // One pane goes through all the views, so the title has to be renewed on each publish, while the
  // pane's object name stays the same.
  for (const Case& c : cases) {
    publish(viewing(c.view));
    EXPECT_EQ(title(), c.title) << int(c.view);
    EXPECT_EQ(pane->objectName(), "phone-pane");
  }
}

TEST_F(PaneTest, PairingsThatEndAtCloseAreSaidOnceAboveEveryView) {
  open();
  const QString text =
      "Varnolet can't reach this computer's keyring, so a pairing lasts only until Varnolet closes. You'll pair again "
      "after the next start.";
  PhoneLinkState paired = viewing(PairingView::closed);
  paired.paired = phonelink::PairedPhoneSummary{};
  paired.paired->name = QStringLiteral("Ann's Pixel");
  // The fourth state is a closed view with a paired phone, so the unpaired and the paired card are
  // both covered.
  for (PhoneLinkState s : {viewing(PairingView::closed), viewing(PairingView::showingCode),
                           viewing(PairingView::comparing), paired}) {
    SCOPED_TRACE(int(s.view));
    publish(s);
    EXPECT_FALSE(shown("phone-keyring")) << "a lasting keyring: nothing to say";
    // Each pass goes from lasting to not lasting and then publishes the same state again. The
    // count must stay at one: a rebuild replaces the line and does not stack a second one. The
    // next pass begins with the flag off, which must take the line away.
    s.pairingsEndAtClose = true;
    publish(s);
    ASSERT_TRUE(shown("phone-keyring"));
    EXPECT_EQ(shown("phone-keyring")->accessibleName(), text);
    EXPECT_EQ(pane->findChildren<QWidget*>(QStringLiteral("phone-keyring")).size(), 1);
    publish(s);
    EXPECT_EQ(pane->findChildren<QWidget*>(QStringLiteral("phone-keyring")).size(), 1);
  }
}

TEST_F(PaneTest, TheNoticeBandCarriesItsTextAndDismissSpeaksOncePerAppearance) {
  open();
  struct Case {
    PairingNotice notice;
    const char* text;
  } cases[] = {
      {PairingNotice::idleClosed, "Pairing stopped after 10 minutes. Start again when your phone is ready."},
      {PairingNotice::stopped, "Pairing stopped. Nothing was paired."},
      {PairingNotice::stoppedOnPhone, "Pairing stopped on the phone. Nothing was paired."},
  };
  for (const Case& c : cases) {
    // Cleared for each notice, so the exact comparison below covers this appearance alone.
    announcer->announced.clear();
    PhoneLinkState s = viewing(PairingView::closed);
    s.notice = c.notice;
    publish(s);
    ASSERT_TRUE(shown("phone-notice")) << c.text;
    EXPECT_EQ(shown("phone-notice")->accessibleName(), c.text);
    publish(s);  // the same notice again: not spoken twice
    EXPECT_EQ(announcer->announced, (std::vector<QString>{c.text}));
    auto* dismiss = shown("phone-notice-dismiss");
    ASSERT_TRUE(dismiss);
    EXPECT_EQ(dismiss->accessibleName(), "Dismiss");
    // Dismissing goes through the link: the call is recorded, and after `settle` the band is gone.
    press(QStringLiteral("phone-notice-dismiss"));
    settle();
    // The calls add up over the loop. `c` refers into `cases`, so the pointer difference is its
    // index: the first pass expects 0 + 1 = 1 dismissal and the third 2 + 1 = 3.
    EXPECT_EQ(link->calls().count("dismissNotice"), &c - cases + 1);
    EXPECT_FALSE(shown("phone-notice"));
  }
  // Gone for a build, then back: spoken again.
  announcer->announced.clear();
  // `stopped` was spoken in the second pass, but the band has been dismissed since, so its return
  // counts as a new appearance.
  PhoneLinkState s = viewing(PairingView::closed);
  s.notice = PairingNotice::stopped;
  publish(s);
  EXPECT_EQ(announcer->announced.size(), 1u);
}

TEST_F(PaneTest, EscapeRejectsDuringAComparisonCancelsOtherwiseAndIsLeftAloneWhenClosed) {
  open();
  publish(viewing(PairingView::comparing));
  // The focus is put on the pane itself, so the key goes straight to its own handler and not to
  // whichever control the new view focused.
  pane->setFocus();
  QTest::keyClick(pane, Qt::Key_Escape);
  EXPECT_EQ(link->calls().count("reject"), 1);
  publish(viewing(PairingView::showingCode));
  pane->setFocus();
  QTest::keyClick(pane, Qt::Key_Escape);
  EXPECT_EQ(link->calls().count("close"), 1);
  publish(viewing(PairingView::closed));
  // Sent as an event the test owns, so that its accepted flag can be read afterwards. The two
  // counts must also stay at one.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(pane, &escape);
  EXPECT_FALSE(escape.isAccepted()) << "passed on: the settings close";
  EXPECT_EQ(link->calls().count("close"), 1);
  EXPECT_EQ(link->calls().count("reject"), 1);
}

TEST_F(PaneTest, CopyingTheAddressAndTheLink) {
  // Port 53917 is left out and any other is appended. An IPv6 address gets brackets only when a
  // port follows; without them "fd00::7:53918" would read as a longer address.
  EXPECT_EQ(SettingsPhonePane::addressText("192.168.1.24", 53918), "192.168.1.24:53918");
  EXPECT_EQ(SettingsPhonePane::addressText("fd00::7", 53918), "[fd00::7]:53918");
  EXPECT_EQ(SettingsPhonePane::addressText("fd00::7", 53917), "fd00::7");
  EXPECT_EQ(SettingsPhonePane::addressText("192.168.1.24", 53917), "192.168.1.24");
  open();
  test::await(link->openPairingView());
  settle();
  // Starts from the link's current state, so the pairing link it just made is kept and only the
  // port changes.
  PhoneLinkState s = link->current();
  s.port = 53918;
  publish(s);
  // The label spells the port out, while the clipboard gets the host:port form.
  EXPECT_EQ(textOf("phone-address"), "192.168.1.24 · port 53918");
  press(QStringLiteral("phone-copy-address"));
  EXPECT_EQ(QApplication::clipboard()->text(), "192.168.1.24:53918");
  EXPECT_EQ(toasts(), QStringList{"Network address copied."});
  // Copying also makes a "touch" call on the link.
  EXPECT_TRUE(link->calls().contains("touch"));

  press(QStringLiteral("phone-copy-link"));
  // The copied link is the renewed one, not the one the code was showing.
  EXPECT_EQ(QApplication::clipboard()->text(), phonelink::MockPhoneLink::renewedDemoLink());
  EXPECT_TRUE(toasts().contains("Pairing link copied. It works for 15 minutes while Settings stays open."));
  for (const QString& said : announcer->announced) {
    EXPECT_FALSE(said.contains("varnolet://")) << "the link is never spoken";
  }

  // No link to renew: the demo link has none once the code view is left, so
  // a press that reaches the button just then copies nothing.
  QApplication::clipboard()->setText(QStringLiteral("kept"));
  const int before = static_cast<int>(toasts().size());
  // Changes the link without publishing, so the copy button is still on screen although a renewal
  // would now return nothing.
  link->debugSet(viewing(PairingView::comparing));  // the pane has not seen it yet
  auto* copy = dynamic_cast<kit::VnPressable*>(shown("phone-copy-link"));
  ASSERT_NE(copy, nullptr);
  // Pressed directly on the widget, so the stale button is certain to receive it.
  copy->activate();
  settle();
  EXPECT_EQ(QApplication::clipboard()->text(), "kept");
  // Earlier toasts are still in the list, so the count is compared with the one taken before the
  // press, not with zero.
  EXPECT_EQ(static_cast<int>(toasts().size()), before);
}

TEST_F(PaneTest, TheFirewallIsCheckedWhenTheCodeFirstShowsAndOncePerGoingOffline) {
  open();
  settle();
  // Opening the pane may ask by itself, so the later counts are measured from here.
  const int atStart = firewallAsked;
  publish(viewing(PairingView::starting));
  publish(viewing(PairingView::showingCode));
  EXPECT_EQ(firewallAsked, atStart + 1) << "the code first shows";
  publish(viewing(PairingView::comparing));
  publish(viewing(PairingView::showingCode));
  publish(viewing(PairingView::finishing));
  publish(viewing(PairingView::showingCode));
  EXPECT_EQ(firewallAsked, atStart + 1) << "not on the way back from comparing or finishing";
  // Unlike comparing and finishing, losing the network breaks the run: when the code comes back
  // the check is made again, for a total of two.
  publish(viewing(PairingView::noNetwork));
  publish(viewing(PairingView::showingCode));
  EXPECT_EQ(firewallAsked, atStart + 2);

  // A paired phone going offline: once, not at every refresh.
  PhoneLinkState s = paired();
  // Seen 60 s ago, which still counts as connected; this gives the starting count for the offline
  // checks.
  s.paired->lastSeen = now.addSecs(-60);
  publish(s);
  const int connected = firewallAsked;
  // Only the clock moves: 60 + 61 = 121 s since the phone was last seen. The same state published
  // again must now read as offline.
  now = now.addSecs(61);  // seen 121 s ago
  publish(s);
  EXPECT_EQ(firewallAsked, connected + 1);
  // 151 s since it was seen, but the phone was already offline at the last publish, so nothing is
  // asked.
  now = now.addSecs(30);
  publish(s);
  EXPECT_EQ(firewallAsked, connected + 1) << "still offline";
  // Being seen again ends the offline spell, so the next 121 s of silence count as a new one and
  // ask once more.
  s.paired->lastSeen = now;
  publish(s);
  now = now.addSecs(121);
  publish(s);
  EXPECT_EQ(firewallAsked, connected + 2) << "offline again after being connected";
}

TEST_F(PaneTest, TheRefreshRunsOnlyWhileThePairedCardShows) {
  open();
  EXPECT_FALSE(pane->refreshing()) << "no phone";
  publish(paired());
  EXPECT_TRUE(pane->refreshing());
  // The phone is still paired, but the code view has taken the card's place, so it is the view and
  // not the pairing that stops the refresh.
  publish(viewing(PairingView::showingCode, paired()));
  EXPECT_FALSE(pane->refreshing()) << "pairing another phone";
  publish(paired());
  EXPECT_TRUE(pane->refreshing());
}

TEST_F(PaneTest, TheLargePageOpensByItselfOncePerPairingForLargeText) {
  // In force before the pane is built, because the pane decides on the large page when the code
  // arrives. The old scale returns at the end of the test.
  kit::ScopedTextScale scale(1.5);
  open();
  test::await(link->openPairingView());
  settle();
  ASSERT_TRUE(pane->largePage()) << "large text";
  // Choosing the smaller view must hold for the rest of this pairing.
  press(QStringLiteral("phone-show-smaller"));
  EXPECT_FALSE(pane->largePage());
  PhoneLinkState s = link->current();
  s.pairingLink = phonelink::MockPhoneLink::renewedDemoLink();  // a new code of the same pairing
  publish(s);
  EXPECT_FALSE(pane->largePage());
  // Leaving the code view ends the pairing, and with it the choice of the smaller page.
  link->closePairingView();
  settle();
  press(QStringLiteral("phone-pair"));
  settle();
  EXPECT_TRUE(pane->largePage()) << "a new pairing decides again";
}

TEST_F(PaneTest, TheLargePageOpensByItselfForADenseCode) {
  // With a quiet zone of four modules on each side, 69 modules become 77 and 240 / 77 is about
  // 3.1, enough for the normal view. One more byte needs the next size: 73 become 81, 240 / 81 is
  // about 2.96, and the large page opens.
  struct Case {
    int bytes;
    bool opens;
  } cases[] = {{331, false}, {332, true}};  // 69 and 73 modules: 240 / 81 is below 3
  for (const Case& c : cases) {
    // Each length gets a fresh window and registry, since the large page opens by itself only once
    // per pairing.
    start();
    open();
    PhoneLinkState s = viewing(PairingView::showingCode);
    s.pairingLink = QString(c.bytes, u'a');
    publish(s);
    EXPECT_EQ(pane->largePage() != nullptr, c.opens) << c.bytes;
    // The pane was built on the registry and sits in the window, so it goes first, then the
    // window, then the registry.
    delete pane;
    settle();
    window.reset();
    registry.reset();
  }
}

TEST_F(PaneTest, FocusFollowsTheView) {
  PhoneLinkState s = paired();
  // Set before anything is built, so the pane's very first build already shows the paired card.
  link->debugSet(s);
  start();
  // Another control in the same window holds the focus before the pane exists, to show that
  // opening the pane does not take it. This is why `start` is called here and `open` only adds the
  // pane.
  auto* elsewhere = new QWidget(window.get());
  elsewhere->setFocusPolicy(Qt::StrongFocus);
  showWindow();
  elsewhere->setFocus();
  open();
  settle();
  EXPECT_EQ(QApplication::focusWidget(), elsewhere) << "the first build focuses nothing";
  // From here on each change of view moves the focus to that view's main control.
  publish(viewing(PairingView::showingCode, s));
  EXPECT_TRUE(pane->copyLinkFocus().hasFocus());
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "phone-copy-link");
  publish(s);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "phone-pair-different");

  // With the undo band: Undo, and once the band goes the focus goes on.
  publish(viewing(PairingView::showingCode, s));
  // The undo deadline arrives together with the return to the card, so Undo takes precedence over
  // the button that had the focus last time.
  s.undoUntil = now.addSecs(30);
  publish(s);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "phone-undo");
  // One second past the deadline. The state is the same, but the band is gone on the next build,
  // and the focus must not vanish with it.
  now = now.addSecs(31);
  publish(s);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "phone-pair-different");

  publish(viewing(PairingView::serverError));
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "phone-retry");
  publish(viewing(PairingView::noNetwork));
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "phone-help-action-0") << "Open Wi-Fi settings";
  EXPECT_EQ(shown("phone-help-action-0")->accessibleName(), "Open Wi-Fi settings");
  publish(viewing(PairingView::closed));
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "phone-pair");
}

TEST_F(PaneTest, AFocusedStopThatGoesHandsTheFocusToTheNextJobElseThePreviousElseUndo) {
  PhoneLinkState s = paired();
  // All three jobs can be stopped, and the focus starts on the middle one, so it has a neighbour
  // on both sides.
  s.jobs = {job("a", WireJobState::queued), job("b", WireJobState::processing), job("c", WireJobState::queued)};
  link->debugSet(s);
  open();
  settle();
  ASSERT_TRUE(shown("phone-job-stop-b"));
  shown("phone-job-stop-b")->setFocus(Qt::TabFocusReason);
  s.jobs[1].state = WireJobState::cancelled;  // the job list drops it
  // Only the shorter list is published; the pane has to work out from the missing id where the
  // focus goes.
  s.jobs.erase(s.jobs.begin() + 1);
  publish(s);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "phone-job-stop-c") << "the next";
  // c was the last line, so there is no next one and the focus falls back to a.
  s.jobs.pop_back();
  publish(s);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "phone-job-stop-a") << "the previous";
  // The last job goes in the same publish that brings the undo band, so the band must be there by
  // the time the focus is handed on.
  s.undoUntil = now.addSecs(30);
  s.jobs.clear();
  publish(s);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "phone-undo") << "no job left: Undo";
  // The focus nodes of removed lines are checked after the pending events have run.
  settle();
  EXPECT_TRUE(pane->stopFocusNodes().empty()) << "the nodes of gone lines are dropped";
}

TEST_F(PaneTest, TheUndoIsSpokenOncePerPairingAndALateOneSaysSo) {
  PhoneLinkState s = paired();
  s.undoUntil = now.addSecs(30);
  // Set before opening, so the first build speaks the message and the two publishes after it must
  // stay silent.
  link->debugSet(s);
  open();
  settle();
  publish(s);
  publish(s);
  const std::vector<QString> once{"Paired just now with Ann's Pixel. Not your phone? Undo"};
  EXPECT_EQ(announcer->announced, once);
  // The phone's name and the sentence are unchanged; the deadline alone tells one pairing from
  // another.
  s.undoUntil = now.addSecs(40);  // a new deadline is a new message
  publish(s);
  EXPECT_EQ(announcer->announced.size(), 2u);

  // Makes the link refuse the undo, as it would when the press comes too late, and the pane
  // answers with a toast.
  link->setUndoAnswer(false);
  press(QStringLiteral("phone-undo"));
  settle();
  EXPECT_TRUE(toasts().contains(
      "Undo is no longer available. To unpair the phone, choose Forget this phone in Settings."));
}

TEST_F(PaneTest, TheForgetDialogForgetsOnlyWhenConfirmed) {
  link->debugSet(paired());
  open();
  settle();
  // The confirming case has to come last: the recorded "forget" call stays in the list, so any
  // case after it would find it there.
  struct Case {
    const char* what;
    std::function<void(QWidget* dialog)> answer;
    bool forgets;
  } cases[] = {
      {"cancel", [this](QWidget*) { press(QStringLiteral("phone-forget-cancel")); }, false},
      {"escape", [](QWidget*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }, false},
      {"outside",
       [](QWidget* dialog) { QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(2, 2)); }, false},
      {"forget", [this](QWidget*) { press(QStringLiteral("phone-forget-confirm")); }, true},
  };
  for (const Case& c : cases) {
    press(QStringLiteral("phone-forget"));
    settle();
    QWidget* dialog = shown("phone-forget-dialog");
    ASSERT_TRUE(dialog) << c.what;
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("library-dialog-title"))->text(), "Forget Ann's Pixel?");
    // Cancel has the focus when the dialog opens, so a stray Enter does not forget the phone. The
    // escape case also sends its key to this focused button.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "phone-forget-cancel") << c.what;
    if (QString(c.what) == "forget") grab(window.get(), "forget-dialog");
    c.answer(dialog);
    // Lets the dialog close before the next case presses the button that opens it.
    settle();
    EXPECT_FALSE(shown("phone-forget-dialog")) << c.what;
    EXPECT_EQ(link->calls().contains("forget"), c.forgets) << c.what;
  }
}

TEST_F(PaneTest, PairingStartsFromTheUnpairedCardAndTheProblemView) {
  open();
  press(QStringLiteral("phone-pair"));
  EXPECT_EQ(link->calls().count("open"), 1);
  publish(viewing(PairingView::serverError));
  EXPECT_EQ(shown("phone-problem")->accessibleName(),
            "Varnolet couldn't start pairing on this PC. Try again, or restart Varnolet.");
  press(QStringLiteral("phone-retry"));
  EXPECT_EQ(link->calls().count("open"), 2);
  // The retry has asked the link to open, so the problem view is put back before its Cancel is
  // pressed.
  publish(viewing(PairingView::serverError));
  press(QStringLiteral("phone-cancel"));
  EXPECT_EQ(link->calls().count("close"), 1);
}

TEST_F(PaneTest, LinkEventsAreSpokenWhileThePaneIsShown) {
  open();
  link->fire(phonelink::PhoneUnpaired{QStringLiteral("Ann"), QStringLiteral("p"), phonelink::UnpairCause::forget, {}});
  // The spaces around the title and the invisible left-to-right mark U+200E are gone from the
  // spoken text, which says just "Dune".
  link->fire(phonelink::PhoneJobReady{QStringLiteral("Ann"), QStringLiteral("  Dune\u200E ")});
  // These two failures differ only in their error code, and the pair must yield one spoken line,
  // so four events give three announcements.
  link->fire(phonelink::PhoneJobFailed{QStringLiteral("Ann"), QStringLiteral("Emma"), sync::WireJobErrorCode::cancelledOnPc});
  link->fire(phonelink::PhoneJobFailed{QStringLiteral("Ann"), QStringLiteral("Emma"), sync::WireJobErrorCode::storageFull});
  settle();
  EXPECT_EQ(announcer->announced, (std::vector<QString>{"Ann is no longer paired with this PC",
                                                        "Ready for your phone: Dune", "Couldn't finish Emma for your phone"}));
}

TEST_F(PaneTest, ASwitchOfThemeDrawsThePaneAgainInTheNewColours) {
  open();
  publish(viewing(PairingView::showingCode, paired()));
  // A missing label gives an invalid colour, so the comparison fails plainly instead of reading
  // through a null pointer.
  auto colourOf = [this](const char* key) {
    auto* label = qobject_cast<QLabel*>(shown(QString::fromLatin1(key)));
    return label ? label->palette().color(QPalette::WindowText) : QColor();
  };
  auto* copy = shown("phone-copy-link");
  ASSERT_TRUE(copy);
  // Focused before the switch: drawing the pane again may replace the button, so the last check
  // looks for its name and not for the same widget.
  copy->setFocus();
  EXPECT_EQ(colourOf("pane-title"), desktoptheme::VnPalette::light().textPrimary);
  // Installed on the window alone; nothing is published, so the pane has to notice the change of
  // theme by itself.
  desktoptheme::installVnTheme(window.get(), desktoptheme::buildVnTheme(desktoptheme::VnPalette::dark()));
  settle();
  EXPECT_EQ(colourOf("pane-title"), desktoptheme::VnPalette::dark().textPrimary);
  const QImage picture = grab(pane, QStringLiteral("pane-code-switched-dark"));
  // Two pixels in from the bottom right corner, which samples the canvas and not a control.
  EXPECT_EQ(QColor(picture.pixel(picture.width() - 2, picture.height() - 2)).lightness() < 60, true)
      << "the dark canvas shows through";
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "phone-copy-link") << "the focus stays on its control";
}

TEST_F(PaneTest, PicturesOfEveryViewInBothThemes) {
  for (const bool dark : {false, true}) {
    // Started here directly so that both themes get a window of their own, tall enough for the
    // fullest view.
    start(platform::VnPlatform::windows, dark, {900, 1000});
    open(platform::VnPlatform::windows, dark, {900, 1000});
    const QString theme = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
    // The busiest card: a phone seen 30 s ago, three jobs in different states, a pulling phone and
    // a running undo.
    PhoneLinkState withPhone = paired();
    withPhone.paired->lastSeen = now.addSecs(-30);
    withPhone.host = QStringLiteral("192.168.1.24");
    withPhone.port = 53918;
    withPhone.jobs = {job("j1", WireJobState::processing), job("j2", WireJobState::ready, QStringLiteral("Emma")),
                      job("j3", WireJobState::waitingUpload, QStringLiteral("Persuasion"))};
    withPhone.pullPhones = {{QStringLiteral("phone-1"), QStringLiteral("Ann's Pixel"), now, now}};
    withPhone.undoUntil = now.addSecs(20);
    // An allowed verdict for the ordinary pictures; the blocked one gets its own picture after the
    // loop.
    firewall->put({{firewall::FirewallVerdict::allowed, firewall::NetworkCategory::private_}, false});
    struct Shot {
      const char* name;
      PhoneLinkState state;
    };
    PhoneLinkState compare = viewing(PairingView::comparing);
    // With 25 s left, time that can be extended and two stops already, the comparison is drawn
    // with its extra parts.
    compare.compareDeadline = now.addSecs(25);
    compare.canExtendCompare = true;
    compare.compareStops = 2;
    // `viewing` sets the host and port anew, so this picture has port 53917 and not the 53918 set
    // above. The undo and the jobs are taken out, leaving a code shown beside a paired phone.
    PhoneLinkState code = viewing(PairingView::showingCode, withPhone);
    code.undoUntil.reset();
    code.jobs.clear();
    const Shot shots[] = {
        {"unpaired", viewing(PairingView::closed)}, {"starting", viewing(PairingView::starting)},
        {"code", code},                            {"compare", compare},
        {"finishing", viewing(PairingView::finishing)}, {"no-network", viewing(PairingView::noNetwork)},
        {"problem", viewing(PairingView::serverError)}, {"paired", withPhone},
    };
    // Each view draws on the theme's canvas, and no two views look the same.
    std::map<QByteArray, std::string> seen;
    for (const Shot& shot : shots) {
      publish(shot.state);
      const QImage picture = grab(pane, QStringLiteral("pane-") + shot.name + theme);
      ASSERT_FALSE(picture.isNull()) << shot.name;
      // The same corner as in the theme test: below 60 of 255 counts as a dark canvas, above 200
      // as a light one.
      const int canvas = QColor(picture.pixel(picture.width() - 2, picture.height() - 2)).lightness();
      EXPECT_TRUE(dark ? canvas < 60 : canvas > 200) << shot.name << " canvas lightness " << canvas;
      const QByteArray bytes(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes());
      // When the hash is already there, `emplace` inserts nothing and returns the earlier entry,
      // so `at->second` names the view that this one matches.
      const auto [at, fresh] = seen.emplace(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256), shot.name);
      EXPECT_TRUE(fresh) << shot.name << " looks exactly like " << at->second;
    }
    firewall->put(blockedFirewall());
    // Published without a paired phone. This picture is saved only and does not take part in the
    // comparison.
    publish(viewing(PairingView::showingCode));
    grab(pane, QStringLiteral("pane-code-firewall") + theme);
    // Taken down in the same order as for the dense codes, so that the next theme starts with
    // nothing left over.
    delete pane;
    settle();
    window.reset();
    registry.reset();
  }
}

}  // namespace
}  // namespace vn::phone::testing
