// The views the phone pane is built from, offscreen: which jobs get a line
// and a Stop button, the paired card's status and bands, the pull phones,
// the pairing view's parts by view and width, the address row, the help
// rows by platform and firewall verdict, the local-network band, and the
// pictures.
#include "desktop/data/phone/link/phone_link_names.h"
#include "desktop/features/phone/help/phone_help.h"
#include "desktop/features/phone/pairing/pairing_art.h"
#include "desktop/features/phone/pairing/pairing_view.h"
#include "desktop/features/phone/parts/open_windows_settings.h"
#include "desktop/features/phone/parts/phone_bands.h"
#include "desktop/features/phone/parts/phone_focus.h"
#include "desktop/features/phone/status/paired_phone_view.h"
#include "desktop/features/phone/status/phone_status_views.h"
#include "desktop/features/updates/about_version_row.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/access/vn_semantics.h"
#include "tests/desktop/features/phone/phone_screen_fixture.h"

#include <QAccessible>

#include <set>

namespace vn::phone::testing {
namespace {

using phonelink::PhoneJobView;
using sync::WireJobState;

// This lies exactly 24 hours before kNow, so the age limit for failures and the moment of pairing
// fall on the same second. Moving either constant shifts what the rows below stand for: kNow minus
// 24 * 3600 seconds is kPaired itself.
const QDateTime kPaired = QDateTime(QDate(2026, 4, 30), QTime(10, 0), Qt::UTC);
// The same instant as the fixture's default `now`, so jobs dated from either one agree. Fixed UTC
// times keep the limits free of the machine's clock and time zone.
const QDateTime kNow = QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);

// Builds a job with as little as a case needs. A running job has no end time, so `ended` is empty
// by default, and so are the book and the acknowledgement. The card tests read the title "Dune"
// back out of accessible names, so changing it breaks them.
PhoneJobView jobOf(const char* id, WireJobState state, std::optional<QDateTime> ended = std::nullopt,
                   std::optional<QString> book = std::nullopt, bool acked = false) {
  PhoneJobView j;
  j.jobId = QString::fromLatin1(id);
  j.title = QStringLiteral("Dune");
  j.state = state;
  j.terminalAt = ended;
  j.desktopBookId = book;
  j.acked = acked;
  return j;
}

// Each row moves one fact across a limit. A failure 86,399 seconds old keeps its line and one
// 86,400 seconds old loses it. A failure also gives way to a later ready job, even of another
// book, and to a newer job for its own book. An unacknowledged ready job still counts as
// unfinished: it has a line and can be stopped.
TEST(PhoneJobLinesTest, WhichJobsHaveALineAndWhichCanBeStopped) {
  struct Case {
    const char* what;
    std::vector<PhoneJobView> jobs;
    std::vector<QString> shown;
    std::vector<QString> stoppable;
  } cases[] = {
      {"ready, acknowledged", {jobOf("a", WireJobState::ready, kNow.addSecs(-60), {}, true)}, {}, {}},
      {"ready, not yet acknowledged", {jobOf("a", WireJobState::ready, kNow.addSecs(-60))}, {"a"}, {"a"}},
      {"ended a second before this pairing",
       {jobOf("a", WireJobState::ready, kPaired.addSecs(-1)), jobOf("b", WireJobState::failed, kPaired.addSecs(-1))},
       {},
       {}},
      {"running ones", {jobOf("a", WireJobState::waitingUpload), jobOf("b", WireJobState::queued),
                        jobOf("c", WireJobState::processing)}, {"a", "b", "c"}, {"a", "b", "c"}},
      {"failed within 24 h", {jobOf("a", WireJobState::failed, kNow.addSecs(-24 * 3600 + 1))}, {"a"}, {}},
      {"failed exactly 24 h ago", {jobOf("a", WireJobState::failed, kNow.addSecs(-24 * 3600))}, {}, {}},
      {"failed without an end time", {jobOf("a", WireJobState::failed)}, {"a"}, {}},
      {"a later ready job of another book",
       {jobOf("a", WireJobState::failed, kNow.addSecs(-600), QStringLiteral("b1")),
        jobOf("b", WireJobState::ready, kNow.addSecs(-60), QStringLiteral("b2"))},
       {"b"},
       {"b"}},
      {"a newer job for the same book, whatever its state",
       {jobOf("a", WireJobState::failed, kNow.addSecs(-600), QStringLiteral("b1")),
        jobOf("b", WireJobState::queued, std::nullopt, QStringLiteral("b1"))},
       {"b"},
       {"b"}},
      {"cancelled and expired", {jobOf("a", WireJobState::cancelled), jobOf("b", WireJobState::expired)}, {}, {}},
  };
  // Both functions get the full job list, so the stoppable ids are worked out from the raw jobs
  // and not from the visible lines. The ids are compared as vectors, which makes their order part
  // of the expectation.
  for (const Case& c : cases) {
    std::vector<QString> shown;
    for (const PhoneJobView& j : visiblePhoneJobs(c.jobs, kNow, kPaired)) shown.push_back(j.jobId);
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_EQ(stoppablePhoneJobIds(c.jobs, kNow, kPaired), c.stoppable) << c.what;
  }
}

// The limit is inclusive: 120 seconds still counts as connected and 121 does not. A summary
// without a last-seen time is not connected, whatever the clock says.
TEST(PhoneStatusTest, ConnectedUpTo120SecondsSinceLastSeen) {
  phonelink::PairedPhoneSummary phone;
  EXPECT_FALSE(phoneConnected(phone, kNow)) << "never seen";
  phone.lastSeen = kNow.addSecs(-120);
  EXPECT_TRUE(phoneConnected(phone, kNow));
  phone.lastSeen = kNow.addSecs(-121);
  EXPECT_FALSE(phoneConnected(phone, kNow));
}

// Sets up a paired card with recording actions. The focus nodes are members, and TearDown deletes
// the window with its child cards before members are destroyed, so the nodes outlive each card
// that was given them.
class CardTest : public PhoneScreenTest {
 protected:
  // Needs start() first, since it uses the registry and the window. The window owns the returned
  // card, though a test may delete it sooner. The card gets the state by value, so later changes
  // to the test's `s` reach it only through setInputs. The window itself stays hidden here, which
  // is why tests ask isVisibleTo and not isVisible.
  PairedPhoneView* card(PhoneLinkState s, firewall::FirewallState fw = {}, bool undo = false, int width = 800) {
    auto* v = new PairedPhoneView(*registry, {s, fw, now, undo}, pairNode, undoNode, actions(), window.get());
    v->resize(width, v->sizeHint().height());
    v->show();
    settle();
    return v;
  }
  // Fills in each callback the card tests may reach. Those that matter to a test append the id
  // they were given to a list; the others do nothing.
  PairedPhoneActions actions() {
    PairedPhoneActions a;
    a.allowFirewall = [] {};
    a.pairAgain = [] {};
    a.forget = [] {};
    a.undo = [] {};
    a.copyAddress = [](QString) {};
    a.stop = [this](QString id) { stopped << id; };
    a.removePullPhone = [this](QString id) { removed << id; };
    // Hands out one node per job id, made on the first request and reused after that. The map
    // holds pointers, so a returned reference stays valid when more jobs are added.
    a.stopFocus = [this](const QString& id) -> FocusNode& {
      auto& node = stops[id];
      if (!node) node = std::make_unique<FocusNode>(QStringLiteral("Stop"));
      return *node;
    };
    return a;
  }
  FocusNode pairNode{QStringLiteral("Pair a phone (paired)")};
  FocusNode undoNode{QStringLiteral("Undo")};
  std::map<QString, std::unique_ptr<FocusNode>> stops;
  QStringList stopped, removed;
};

// The firewall is blocked in all three rows, so the last-seen time alone decides whether the band
// shows. At 120 seconds the phone counts as connected and the band stays away. At 121 it appears,
// and the age reads as two whole minutes.
TEST_F(CardTest, TheStatusRowAndTheFirewallBandFollowTheLastSeenTime) {
  start();
  struct Case {
    const char* what;
    std::optional<qint64> seenSecsAgo;
    bool statusRow;
    const char* status;
    bool band;
  } cases[] = {
      {"seen 120 s ago", 120, true, "Connected now", false},
      {"seen 121 s ago", 121, true, "Last seen 2 minutes ago", true},
      {"never seen", std::nullopt, false, "", true},
  };
  for (const Case& c : cases) {
    PhoneLinkState s = paired();
    // Without a value the summary keeps its empty last-seen time, which is the "never seen" row:
    // no status line at all, but the band is there.
    if (c.seenSecsAgo) s.paired->lastSeen = now.addSecs(-*c.seenSecsAgo);
    PairedPhoneView* v = card(s, blockedFirewall());
    auto* status = v->findChild<QWidget*>(QStringLiteral("phone-status"));
    EXPECT_EQ(status != nullptr, c.statusRow) << c.what;
    if (status) {
      EXPECT_EQ(status->accessibleName(), c.status) << c.what;
    }
    auto* band = v->findChild<QWidget*>(QStringLiteral("phone-firewall"));
    // A band that was never built and one that is built but hidden both count as no band, so the
    // card is free to do either.
    EXPECT_EQ(band && band->isVisibleTo(v), c.band) << c.what;
    EXPECT_EQ(v->findChild<QLabel*>(QStringLiteral("phone-paired-name"))->text(), "Ann's Pixel");
    // Deleting a child widget also takes it out of its parent's list, so the window does not
    // delete it a second time and the next row starts without an old card.
    delete v;
  }
}

TEST_F(CardTest, JobLinesStopAndUpdateInPlace) {
  start();
  PhoneLinkState s = paired();
  PhoneJobView running = jobOf("j1", WireJobState::processing);
  // A job can report 100 percent while it is still processing. The line caps it, so 100 is read
  // out as 99% until the state itself changes.
  running.pct = 100;
  // The failure is a minute old, well inside the 24 hours, so j2 does have a line; the missing
  // Stop button comes from its state.
  s.jobs = {running, jobOf("j2", WireJobState::failed, now.addSecs(-60))};
  PairedPhoneView* v = card(s);
  auto* line = v->findChild<QWidget*>(QStringLiteral("phone-job-j1"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->accessibleName(), "Transcribing Dune for your phone, 99%") << "a running job never shows 100";
  EXPECT_NE(v->findChild<QWidget*>(QStringLiteral("phone-job-stop-j1")), nullptr);
  EXPECT_EQ(v->findChild<QWidget*>(QStringLiteral("phone-job-stop-j2")), nullptr) << "a failure has no Stop";
  // The cast result is used unchecked because the button's presence was established just above.
  dynamic_cast<kit::VnPressable*>(v->findChild<QWidget*>(QStringLiteral("phone-job-stop-j1")))->activate();
  EXPECT_EQ(stopped, QStringList{"j1"});
  // at() throws if the card never asked for this job's node, so the line checks both that the node
  // was requested and that it was tied to the Stop button.
  EXPECT_EQ(stops.at("j1")->control()->objectName(), "phone-job-stop-j1");

  s.jobs[0].pct = 50;
  v->setInputs({s, {}, now, false});
  // Comparing addresses proves that the row was updated and not rebuilt. The next check depends on
  // it, since `line` would dangle if the row had been replaced.
  EXPECT_EQ(v->findChild<QWidget*>(QStringLiteral("phone-job-j1")), line) << "the same row, updated";
  EXPECT_EQ(line->accessibleName(), "Transcribing Dune for your phone, 50%");
  s.jobs.clear();
  v->setInputs({s, {}, now, false});
  // settle() also delivers deferred deletes. A row released with deleteLater would otherwise still
  // be found by its key.
  settle();
  EXPECT_EQ(v->findChild<QWidget*>(QStringLiteral("phone-job-j1")), nullptr);
}

TEST_F(CardTest, PullPhonesShowOnlyWhenThereAreSomeAndTheirNamesAreCleaned) {
  start();
  // With no pull phones the factory returns null rather than an empty widget, so callers have to
  // allow for a missing list.
  EXPECT_EQ(makePullPhonesList({}, [](QString) {}, window.get()), nullptr) << "not even its heading";
  PhoneLinkState s = paired();
  // The name carries a right-to-left override and a space in front and a line break behind.
  // Cleaning must remove all three and leave "Bo's iPad".
  s.pullPhones = {{QStringLiteral("p2"), QStringLiteral("\u202E Bo's iPad\n"), now, now}};
  PairedPhoneView* v = card(s);
  ASSERT_NE(v->findChild<QWidget*>(QStringLiteral("pull-phones")), nullptr);
  ASSERT_NE(v->findChild<QWidget*>(QStringLiteral("pull-phone-p2")), nullptr);
  dynamic_cast<kit::VnPressable*>(v->findChild<QWidget*>(QStringLiteral("pull-phone-remove-p2")))->activate();
  EXPECT_EQ(removed, QStringList{"p2"});
  EXPECT_EQ(phonelink::stripDisplayControls(s.pullPhones[0].name), "Bo's iPad");
}

// Port 53917 is left out of the text, while 53918 is spelled out after the host. The last row
// passes a network category but no host, and then neither the chip nor the address nor the copy
// button appears.
TEST_F(CardTest, TheAddressRowShowsWhatItHas) {
  start();
  struct Case {
    const char* what;
    std::optional<QString> host;
    int port;
    std::optional<firewall::NetworkCategory> category;
    const char* address;
    bool chip;
  } cases[] = {
      {"the first port", QStringLiteral("192.168.1.24"), 53917, firewall::NetworkCategory::public_, "192.168.1.24", true},
      {"another port", QStringLiteral("192.168.1.24"), 53918, std::nullopt, "192.168.1.24 · port 53918", false},
      {"no host", std::nullopt, 53917, firewall::NetworkCategory::private_, nullptr, false},
  };
  for (const Case& c : cases) {
    // Declared before the row and inside the loop, so the callback's reference stays valid until
    // the row is deleted at the end of the pass.
    QString copied;
    QWidget* row = makeNetworkAddressRow(c.host, c.port, c.category, [&copied](QString h) { copied = h; }, true, false,
                                         window.get());
    // The row keeps its key even without a host, so it can still be found as a step when it has no
    // address to show.
    EXPECT_EQ(row->objectName(), "phone-way-1");
    auto* address = row->findChild<QLabel*>(QStringLiteral("phone-address"));
    // A missing label and a null expectation both become an empty string, so one comparison covers
    // presence and text. The expected text is read as UTF-8 because of the middle dot.
    EXPECT_EQ(address ? address->text() : QString(), c.address ? QString::fromUtf8(c.address) : QString()) << c.what;
    EXPECT_EQ(row->findChild<QWidget*>(QStringLiteral("phone-network-category")) != nullptr, c.chip) << c.what;
    auto* copy = dynamic_cast<kit::VnPressable*>(row->findChild<QWidget*>(QStringLiteral("phone-copy-address")));
    EXPECT_EQ(copy != nullptr, c.host.has_value()) << c.what;
    if (copy) {
      EXPECT_EQ(copy->accessibleName(), "Copy network address");
      copy->activate();
      EXPECT_EQ(copied, *c.host);
    }
    delete row;
  }
}

// Holds the two focus nodes the pairing view borrows. As with the card, the window and its
// children are gone before these members are destroyed.
class PairingViewTest : public PhoneScreenTest {
 protected:
  // Needs start() first. Besides building the view it shows and activates the window and lets
  // pending events run, so layout and visibility are settled on return. The window owns the
  // result.
  PairingViewBody* body(PhoneLinkState s, firewall::FirewallState fw = {}, int width = 800) {
    PairingActions a;
    a.allowFirewall = [] {};
    a.cancel = [] {};
    a.newQrCode = [] {};
    a.showLarger = [] {};
    a.copyLink = [] {};
    a.copyAddress = [](QString) {};
    a.match = [] {};
    a.differ = [] {};
    a.moreTime = [] {};
    auto* b = new PairingViewBody(*registry, s, fw, copyNode, helpNode, a, window.get());
    b->resize(width, 900);
    b->show();
    showWindow();
    return b;
  }
  // Checks each widget with the key, because a hidden one may share its name with the visible one
  // and a plain findChild might return the wrong one. Visibility is judged relative to `root`,
  // whatever the state of the windows above it.
  static bool has(QWidget* root, const char* key) {
    for (QWidget* w : root->findChildren<QWidget*>(QString::fromLatin1(key))) {
      if (w->isVisibleTo(root)) return true;
    }
    return false;
  }
  // Puts a state into the given view and keeps what else it held, such as a paired phone.
  static PhoneLinkState in(PairingView view, PhoneLinkState s = {}) {
    s.view = view;
    // A link and a host are filled in for the code view alone. The other views get no comparison
    // code, phone name or port, and the test of left-out values relies on that.
    if (view == PairingView::showingCode) {
      s.pairingLink = phonelink::MockPhoneLink::demoLink();
      s.host = QStringLiteral("192.168.1.24");
    }
    return s;
  }
  FocusNode copyNode{QStringLiteral("Copy pairing link")};
  FocusNode helpNode{QStringLiteral("Open Wi-Fi settings")};
};

TEST_F(PairingViewTest, EachViewHasItsParts) {
  start();
  struct Case {
    PairingView view;
    bool cancel, firewallBand, ways, helpOpen, qr, compare, finishing, noNetwork;
  } cases[] = {
      {PairingView::showingCode, true, true, true, false, true, false, false, false},
      {PairingView::comparing, true, false, false, false, false, true, false, false},
      {PairingView::finishing, true, false, false, false, false, false, true, false},
      {PairingView::noNetwork, false, false, false, true, false, false, false, true},
  };
  for (const Case& c : cases) {
    // Each view gets the same paired phone and the same blocked firewall, so the differences
    // between rows come from the view alone. The firewall band, for one, is expected just while
    // the code is showing.
    PairingViewBody* b = body(in(c.view, paired()), blockedFirewall());
    // The rows have no text of their own, so the view's number identifies a failing one.
    const int v = int(c.view);
    EXPECT_EQ(has(b, "phone-cancel"), c.cancel) << v;
    EXPECT_EQ(has(b, "phone-firewall"), c.firewallBand) << v;
    EXPECT_EQ(has(b, "phone-ways"), c.ways) << v;
    EXPECT_EQ(has(b, "phone-help-row-0"), c.helpOpen) << v;
    EXPECT_EQ(has(b, "phone-qr"), c.qr) << v;
    EXPECT_EQ(has(b, "phone-compare"), c.compare) << v;
    EXPECT_EQ(has(b, "phone-finishing"), c.finishing) << v;
    EXPECT_EQ(has(b, "phone-problem"), c.noNetwork) << v;
    EXPECT_TRUE(has(b, "phone-replace-banner")) << v << ": a paired phone is named in every view";
    delete b;
  }
}

TEST_F(PairingViewTest, WhatTheLinkLeavesOutIsShownPlainly) {
  start();
  // No port: the first port, shown as the bare host. No code or name in a
  // comparison: "000000", read digit by digit, and an empty name.
  PairingViewBody* b = body(in(PairingView::showingCode));
  EXPECT_EQ(b->findChild<QLabel*>(QStringLiteral("phone-address"))->text(), "192.168.1.24");
  // The same body is moved from view to view through setInputs, so this also covers the switch
  // between views and not just a fresh build.
  b->setInputs(in(PairingView::comparing), {});
  settle();
  auto* digits = b->findChild<QWidget*>(QStringLiteral("phone-sas-digits"));
  ASSERT_NE(digits, nullptr);
  // The spaced digits make a screen reader say each one; written as "000000" it might be read as a
  // single number.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(digits)->text(QAccessible::Name), "0 0 0, 0 0 0");
  // The sentence's label has no key that the test uses, so every label is searched and one match
  // is enough.
  bool phoneNamed = false;
  for (QLabel* l : b->findChildren<QLabel*>()) phoneNamed |= l->accessibleName() == "Check that Phone shows the same 6 numbers.";
  EXPECT_TRUE(phoneNamed) << "a name with nothing readable left reads as Phone";
  b->setInputs(in(PairingView::finishing), {});
  settle();
  EXPECT_EQ(b->findChild<QLabel*>(QStringLiteral("phone-finishing"))->accessibleName(), "Finishing pairing with \u2026");
}

// The block is already known while comparing but has no band there. It must show up when the code
// view returns, along with the state of any allow that is running.
TEST_F(PairingViewTest, AFirewallBlockWhileComparingShowsWhenTheCodeReturns) {
  start();
  PairingViewBody* b = body(in(PairingView::comparing), blockedFirewall());
  EXPECT_FALSE(has(b, "phone-firewall"));
  b->setInputs(in(PairingView::showingCode), blockedFirewall(true));
  settle();
  EXPECT_TRUE(has(b, "phone-firewall"));
  auto* allow = dynamic_cast<kit::VnButtonBase*>(b->findChild<QWidget*>(QStringLiteral("phone-firewall-allow")));
  ASSERT_NE(allow, nullptr);
  EXPECT_TRUE(allow->busy()) << "an allow runs: not pressable";
  b->setInputs(in(PairingView::showingCode), blockedFirewall(false));
  settle();
  // Looked up again because the update may have replaced the button, and settle() would then have
  // deleted the old one.
  allow = dynamic_cast<kit::VnButtonBase*>(b->findChild<QWidget*>(QStringLiteral("phone-firewall-allow")));
  EXPECT_FALSE(allow->busy());
  EXPECT_TRUE(allow->isActionable());
}

TEST_F(PairingViewTest, StepsAndSlotSideBySideFrom640) {
  start();
  // 640 is the smallest width that goes side by side. The width is asserted first, since a minimum
  // size that forced the view wider would make the check meaningless.
  PairingViewBody* b = body(in(PairingView::showingCode), {}, 640);
  ASSERT_EQ(b->width(), 640);
  EXPECT_TRUE(b->sideBySide());
  // Both positions are mapped into the body, because x() and y() are relative to each widget's own
  // parent and could not be compared.
  EXPECT_GT(b->slot()->mapTo(b, QPoint()).x(), b->stepsColumn()->mapTo(b, QPoint()).x());
  b->resize(639, 900);
  // Lets the layout run after the resize, before positions are read.
  settle();
  EXPECT_FALSE(b->sideBySide());
  EXPECT_LT(b->slot()->mapTo(b, QPoint()).y(), b->stepsColumn()->mapTo(b, QPoint()).y()) << "the slot on top";
  grab(b, "pairing-stacked");
}

// On Windows a known firewall verdict, blocked or allowed, removes row 2. On a Mac a known
// local-network answer, allowed or denied, removes row 1. The other platform's answer has no
// effect: Windows with local network denied and a Mac with a blocked firewall both keep all five
// rows.
TEST_F(PairingViewTest, TheHelpLeavesOutTheQuestionTheAppCanAnswer) {
  struct Case {
    platform::VnPlatform platform;
    firewall::FirewallVerdict verdict;
    phonelink::LocalNetworkState local;
    std::vector<int> rows;
  } cases[] = {
      {platform::VnPlatform::windows, firewall::FirewallVerdict::unknown, phonelink::LocalNetworkState::denied,
       {0, 1, 2, 3, 4}},
      {platform::VnPlatform::windows, firewall::FirewallVerdict::blocked, phonelink::LocalNetworkState::unknown,
       {0, 1, 3, 4}},
      {platform::VnPlatform::windows, firewall::FirewallVerdict::allowed, phonelink::LocalNetworkState::unknown,
       {0, 1, 3, 4}},
      {platform::VnPlatform::macos, firewall::FirewallVerdict::blocked, phonelink::LocalNetworkState::unknown,
       {0, 1, 2, 3, 4}},
      {platform::VnPlatform::macos, firewall::FirewallVerdict::unknown, phonelink::LocalNetworkState::allowed,
       {0, 2, 3, 4}},
      {platform::VnPlatform::macos, firewall::FirewallVerdict::unknown, phonelink::LocalNetworkState::denied,
       {0, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    // Each pass gets a new registry, so the local-network answer starts unset. The firewall object
    // belongs to the fixture and survives, which is why its verdict is put afresh in every pass.
    start(c.platform);
    firewall->put({{c.verdict, std::nullopt}, false});
    if (c.local == phonelink::LocalNetworkState::allowed) registry->notifier(phonelink::localNetworkStateProvider)->allowed();
    if (c.local == phonelink::LocalNetworkState::denied) registry->notifier(phonelink::localNetworkStateProvider)->denied();
    FocusNode node(QStringLiteral("Open Wi-Fi settings"));
    // The window owns the help and is reset at the end of the pass, before `node` goes out of
    // scope, so the help does not outlive the node it was given.
    auto* help = new PhoneHelp(*registry, true, &node, window.get());
    EXPECT_EQ(help->shownRows(), c.rows) << int(c.platform) << " " << firewall::verdictName(c.verdict).toStdString();
    // Rows left out do not renumber the rest: with {0, 2, 3, 4} the keys still end in 2, 3 and 4,
    // so a key names the same question in each case.
    for (int row : c.rows) {
      EXPECT_NE(help->findChild<QWidget*>(QStringLiteral("phone-help-row-") + QString::number(row)), nullptr)
          << "rows keep their indexes";
    }
    // The window goes first, as in TearDown, so no widget outlives the registry it was built with.
    // start() assigns the registry before the window and would otherwise do this the other way
    // round.
    window.reset();
    registry.reset();
  }
}

TEST_F(PairingViewTest, HelpRowsUnfoldOneAtATimeAndOpenTheirSettings) {
  QStringList opened;
  start();
  // The registry from start() has no override for the settings opener, so it is replaced by one
  // that records the requested page. The help below is built on this one.
  registry = std::make_unique<services::Registry>(std::vector<services::Override>{
      platform::vnPlatformProvider.overrideWithValue(platform::VnPlatform::windows),
      firewall::windowsFirewallStateProvider.overrideWith([this](services::Ref&) { return firewall; }),
      phonescreen::openWindowsSettingsProvider.overrideWithValue(
          phonescreen::OpenWindowsSettings([&opened](QString page) -> QCoro::Task<void> {
            opened << page;
            co_return;
          })),
  });
  // Built on the stack although it has a parent: it is destroyed when the test body ends, before
  // TearDown resets the window, so it is not deleted twice. The `false` makes it start folded.
  PhoneHelp help(*registry, false, nullptr, window.get());
  help.show();
  // Finds the widget by key on every press and keeps no pointer, since unfolding a row can replace
  // the lines.
  auto tap = [&help](const char* key) {
    dynamic_cast<kit::VnPressable*>(help.findChild<QWidget*>(QString::fromLatin1(key)))->activate();
    settle();  // the old lines go
  };
  EXPECT_FALSE(help.open());
  tap("phone-help");
  EXPECT_TRUE(help.open());
  EXPECT_EQ(help.expandedRow(), 0) << "the first row starts unfolded";
  // Assistive tools must hear the heading as a button that is expanded, not as plain text.
  QAccessibleInterface* head = QAccessible::queryAccessibleInterface(help.findChild<QWidget*>(QStringLiteral("phone-help")));
  EXPECT_EQ(head->role(), QAccessible::Button);
  EXPECT_TRUE(head->state().expanded);
  tap("phone-help-row-0");
  EXPECT_EQ(help.expandedRow(), std::nullopt) << "pressed again: folded";
  tap("phone-help-row-2");
  EXPECT_EQ(help.expandedRow(), 2);
  tap("phone-help-row-4");
  EXPECT_EQ(help.expandedRow(), 4) << "the unfold moves";
  tap("phone-help-action-4");
  EXPECT_EQ(opened, QStringList{"ms-settings:network-vpn"});
}

TEST_F(PairingViewTest, OnLinuxTheHelpNamesNoWindowsPageAndShowsOnlyButtonsThisDesktopCanOpen) {
  using desktopplatform::SettingsPage;
  std::vector<SettingsPage> opened;
  // The opener below captures this set by reference, so changing the set later changes which pages
  // the desktop claims it can open.
  std::set<SettingsPage> installed{SettingsPage::network};
  // start() supplies a window, then its registry is swapped for one whose openers record or fail.
  // If the Linux help ever used the Windows opener, ADD_FAILURE would fail the test at that point.
  auto linuxRegistry = [&] {
    start(platform::VnPlatform::linuxDesktop);
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        platform::vnPlatformProvider.overrideWithValue(platform::VnPlatform::linuxDesktop),
        firewall::windowsFirewallStateProvider.overrideWith([this](services::Ref&) { return firewall; }),
        phonescreen::openWindowsSettingsProvider.overrideWithValue(
            phonescreen::OpenWindowsSettings([](QString) -> QCoro::Task<void> {
              ADD_FAILURE() << "a Windows settings page on Linux";
              co_return;
            })),
        phonescreen::systemSettingsOpenerProvider.overrideWithValue(phonescreen::SystemSettingsOpener{
            [&installed](SettingsPage page) { return installed.count(page) > 0; },
            [&opened](SettingsPage page) { opened.push_back(page); }}),
    });
  };
  linuxRegistry();
  const auto& rows = PhoneHelp::rowsFor(platform::VnPlatform::linuxDesktop);
  for (const HelpRow& row : rows) {
    for (const QString& text : {row.question, row.body, row.action}) {
      EXPECT_FALSE(text.contains("Windows") || text.contains("Wi-Fi settings")) << text.toStdString();
    }
    // A page on each row gives the help something to ask the opener about before it offers a
    // button.
    EXPECT_TRUE(row.page.has_value()) << row.question.toStdString();
  }
  FocusNode node(QStringLiteral("Open network settings"));
  auto* help = new PhoneHelp(*registry, true, &node, window.get());
  help->show();
  auto tap = [&help](const QString& key) {
    dynamic_cast<kit::VnPressable*>(help->findChild<QWidget*>(key))->activate();
    settle();
  };
  // Linux has four questions, not five. The firewall row, index 1, is there because no verdict has
  // been put yet.
  EXPECT_EQ(help->shownRows(), (std::vector<int>{0, 1, 2, 3})) << "the firewall's answer is not known";
  // Row 0 starts unfolded, so its action button exists without a press.
  auto* first = help->findChild<QWidget*>(QStringLiteral("phone-help-action-0"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->accessibleName(), "Open network settings");
  tap(QStringLiteral("phone-help-action-0"));
  EXPECT_EQ(opened, std::vector<SettingsPage>{SettingsPage::network});
  // The row is unfolded before its button is looked for. That way the missing button comes from
  // the installed set, which holds just the network page, and not from a folded row.
  tap(QStringLiteral("phone-help-row-1"));
  EXPECT_EQ(help->expandedRow(), 1);
  EXPECT_EQ(help->findChild<QWidget*>(QStringLiteral("phone-help-action-1")), nullptr)
      << "no firewall settings program here: no button";
  tap(QStringLiteral("phone-help-row-3"));
  EXPECT_EQ(help->findChild<QWidget*>(QStringLiteral("phone-help-action-3")), nullptr) << "no VPN settings here";

  // The verdict changes while the help is open, so this covers a live update and not just the rows
  // chosen at build time.
  firewall->put({{firewall::FirewallVerdict::allowed, std::nullopt}, false});
  settle();
  EXPECT_EQ(help->shownRows(), (std::vector<int>{0, 2, 3})) << "the firewall row goes once the check answers";
  // Removes the first help while `node` still exists, and clears the way for a second registry.
  window.reset();
  registry.reset();

  // Must be set before the new help is built, so that it sees all three pages as available.
  installed = {SettingsPage::network, SettingsPage::vpn, SettingsPage::firewall};
  // The firewall object is shared and still holds the allowed verdict from above. Unknown brings
  // the full set of rows back.
  firewall->put({{firewall::FirewallVerdict::unknown, std::nullopt}, false});
  linuxRegistry();
  PhoneHelp all(*registry, true, nullptr, window.get());
  all.show();
  dynamic_cast<kit::VnPressable*>(all.findChild<QWidget*>(QStringLiteral("phone-help-row-3")))->activate();
  settle();
  auto* vpn = all.findChild<QWidget*>(QStringLiteral("phone-help-action-3"));
  ASSERT_NE(vpn, nullptr);
  dynamic_cast<kit::VnPressable*>(vpn)->activate();
  settle();
  // The list still holds the network page from the first round, so it is the last entry that
  // counts.
  EXPECT_EQ(opened.back(), SettingsPage::vpn);
}

// Runs once without and once with a program for the firewall page. The band and its text are the
// same both times; the settings button is the one difference.
TEST_F(PairingViewTest, OnLinuxTheFirewallBandNamesThePortsAndOffersOnlyASettingsProgramThatIsHere) {
  using desktopplatform::SettingsPage;
  std::vector<SettingsPage> opened;
  for (const bool installed : {false, true}) {
    start(platform::VnPlatform::linuxDesktop);
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        platform::vnPlatformProvider.overrideWithValue(platform::VnPlatform::linuxDesktop),
        firewall::windowsFirewallStateProvider.overrideWith([this](services::Ref&) { return firewall; }),
        phonescreen::systemSettingsOpenerProvider.overrideWithValue(phonescreen::SystemSettingsOpener{
            [installed](SettingsPage page) { return installed && page == SettingsPage::firewall; },
            [&opened](SettingsPage page) { opened.push_back(page); }}),
    });
    PairingViewBody* b = body(in(PairingView::showingCode), blockedFirewall());
    ASSERT_TRUE(has(b, "phone-firewall")) << installed;
    bool named = false;
    for (QLabel* l : b->findChild<QWidget*>(QStringLiteral("phone-firewall"))->findChildren<QLabel*>()) {
      EXPECT_FALSE(l->text().contains("Windows")) << l->text().toStdString();
      // The range starts at the port the address row leaves out and covers eleven ports, 53917 to
      // 53927. If the port range changes, this sentence has to change with it.
      named |= l->text() == "This PC's firewall is blocking phones. Let in TCP ports 53917 to 53927.";
    }
    EXPECT_TRUE(named);
    EXPECT_FALSE(has(b, "phone-firewall-allow")) << "no allow runs from here on Linux";
    auto* settings = b->findChild<QWidget*>(QStringLiteral("phone-firewall-settings"));
    EXPECT_EQ(settings != nullptr, installed) << "a button only when a program serves it";
    if (settings) {
      EXPECT_EQ(settings->accessibleName(), "Open firewall settings");
      dynamic_cast<kit::VnPressable*>(settings)->activate();
      settle();
      // The list lives outside the loop, but the pass without a program has no button to press, so
      // exactly one entry is expected after the second.
      EXPECT_EQ(opened, std::vector<SettingsPage>{SettingsPage::firewall});
    }
    window.reset();
    registry.reset();
  }
}

// Two conditions must hold together: the platform is a Mac and the local network is denied.
// Windows with a denial and a Mac without one both yield null.
TEST_F(PairingViewTest, TheLocalNetworkBandShowsOnlyOnMacWhileDenied) {
  start(platform::VnPlatform::windows);
  registry->notifier(phonelink::localNetworkStateProvider)->denied();
  EXPECT_EQ(makeLocalNetworkBand(*registry, window.get()), nullptr) << "Windows: always empty";
  QList<QUrl> opened;
  // A new registry also drops the denial set above, so the Mac part starts from an unset answer.
  start(platform::VnPlatform::macos);
  registry = std::make_unique<services::Registry>(std::vector<services::Override>{
      platform::vnPlatformProvider.overrideWithValue(platform::VnPlatform::macos),
      updates::urlOpenerProvider.overrideWithValue(updates::UrlOpener([&opened](QUrl url) -> QCoro::Task<bool> {
        opened << url;
        co_return false;
      })),
  });
  EXPECT_EQ(makeLocalNetworkBand(*registry, window.get()), nullptr) << "not denied";
  // The factory decides from the state at the moment of the call: the call before this line
  // returned null, the same call after it returns a band.
  registry->notifier(phonelink::localNetworkStateProvider)->denied();
  QWidget* band = makeLocalNetworkBand(*registry, window.get());
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(band->objectName(), "phone-local-network");
  // A live region is announced by screen readers when it appears, without the user moving focus to
  // it.
  EXPECT_TRUE(kit::isLiveRegion(band));
  dynamic_cast<kit::VnPressable*>(band->findChild<QWidget*>(QStringLiteral("phone-local-network-open")))->activate();
  settle();
  EXPECT_EQ(opened, QList<QUrl>{QUrl("x-apple.systempreferences:com.apple.preference.security?Privacy_LocalNetwork")});
}

// The waiting text exists from the start but is hidden, and appears after a delay. A quick start
// therefore shows no flash of text.
TEST_F(PhoneScreenTest, ABusyStartSaysItWaitsForTheKeyring) {
  start();
  showWindow();
  QWidget* busy = makePairingBusy(window.get());
  busy->show();
  auto* text = busy->findChild<QLabel*>(QStringLiteral("phone-busy-text"));
  ASSERT_NE(text, nullptr) << "the spinner is not alone";
  EXPECT_FALSE(text->isVisibleTo(busy)) << "a quick start shows only the ring";
  // Runs until the label appears instead of sleeping for a fixed time, so the test does not depend
  // on the exact delay.
  ASSERT_TRUE(test::waitUntil([&] { return text->isVisibleTo(busy); })) << "a slow one says what it waits for";
  EXPECT_TRUE(text->text().contains("keyring"));
  EXPECT_TRUE(kit::isLiveRegion(text)) << "and is read out";
}

TEST_F(PhoneScreenTest, ThePicturesFollowTheTheme) {
  // The SVG text is checked directly, without drawing it, so a changed path, dash pattern or
  // colour is caught whatever the renderer does.
  const QString connecting = pairingArtSvg(PairingScene::connecting, false);
  EXPECT_TRUE(connecting.contains("viewBox=\"0 0 360 200\""));
  EXPECT_TRUE(connecting.contains("M168 122 C150 128 146 100 170 96 C196 92 200 122 226 122"));
  EXPECT_TRUE(connecting.contains("stroke-dasharray=\"2 7\""));
  EXPECT_TRUE(connecting.contains("r=\"4.2\""));
  EXPECT_TRUE(pairingArtSvg(PairingScene::success, true).contains("#A86C55")) << "the dark spark";
  EXPECT_FALSE(pairingArtSvg(PairingScene::hero, false).contains("#F2A085")) << "no star in the hero scene";
  EXPECT_TRUE(inkUnderlineSvg(true).contains("#EDE3D3"));
  std::vector<QImage> pictures;
  for (const bool dark : {false, true}) {
    start(platform::VnPlatform::windows, dark);
    // On the stack with the window as parent: the picture is destroyed at the end of the pass,
    // before the next start() replaces the window under it.
    PairingArt art(PairingScene::success, 360, window.get());
    // The width is given as 360 and the height follows from the 360 by 200 view box.
    EXPECT_EQ(art.size(), QSize(360, 200));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&art);
    // The picture is decoration, so it reports itself as invisible to assistive tools even though
    // it is drawn.
    EXPECT_TRUE(a->state().invisible);
    pictures.push_back(grab(&art, dark ? QStringLiteral("art-success-dark") : QStringLiteral("art-success-light")));
    NoNetworkSlot slot(QStringLiteral("This PC isn't on a network Varnolet can use."), window.get());
    const QImage box = grab(&slot, dark ? QStringLiteral("no-network-dark") : QStringLiteral("no-network-light"));
    // A grabbed image is measured in device pixels, so this equals the widget's size at a pixel
    // ratio of 1.
    EXPECT_EQ(box.size(), QSize(262, 262));
  }
  // Index 0 is the light picture and 1 the dark one, in loop order. Equal images would mean that
  // the art ignores the theme.
  EXPECT_NE(pictures[0], pictures[1]);
}

}  // namespace
}  // namespace vn::phone::testing
