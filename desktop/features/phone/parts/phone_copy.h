// Every text of the phone screens: the phone pane, the pairing views, the
// paired-phone card, the job lines, the bands, the help title, the toasts,
// the place chip and the book page's send-to-phone guide. English only, not
// in the string catalogue. Fixed texts are constants, texts built from
// values are functions; none fails. Apostrophes are straight, the ellipsis
// is U+2026 and the middle dot of " · Paired " and " · port " is U+00B7.
#pragma once

#include "desktop/platform/firewall/network_category.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "shared/core/platform/platform_caps.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace vn::phonescreen {

// A sentence around a name, which screens draw in the medium weight and the
// strong colour; announcements and toasts use the whole text.
struct NamedLine {
  QString before;
  QString name;
  QString after;
  QString text() const { return before + name + after; }
  bool operator==(const NamedLine&) const = default;
};

// One step of a numbered guide: its runs of plain and emphasised text.
using StepRuns = kit::StepRuns;

// Where the small print of the unpaired card sends people for the app.
inline constexpr char kMakerWebAddress[] = "varnolet.app";

struct PhoneCopy {
  // ---- the settings phone pane
  static inline const QString phoneTitle = QStringLiteral("Phone");
  static inline const QString pairAPhone = QStringLiteral("Pair a phone");
  static inline const QString scanTitle = QStringLiteral("Scan with Varnolet on your phone");
  static inline const QString idleClosedNotice =
      QStringLiteral("Pairing stopped after 10 minutes. Start again when your phone is ready.");
  static inline const QString stoppedNotice = QStringLiteral("Pairing stopped. Nothing was paired.");
  static inline const QString stoppedOnPhoneNotice = QStringLiteral("Pairing stopped on the phone. Nothing was paired.");
  static inline const QString dismiss = QStringLiteral("Dismiss");
  static inline const QString pairingsEndAtClose = QStringLiteral(
      "Varnolet can't reach this computer's keyring, so a pairing lasts only until Varnolet closes. You'll pair again "
      "after the next start.");
  static inline const QString firewallBlocking = QStringLiteral("Windows Firewall is blocking phones.");
  // A firewall of this system names no product and says which ports to let in.
  static inline const QString firewallBlockingHere =
      QStringLiteral("This PC's firewall is blocking phones. Let in TCP ports 53917 to 53927.");
  static inline const QString openFirewallSettings = QStringLiteral("Open firewall settings");
  // The firewall band's text on `platform`.
  static QString firewallBand(platform::VnPlatform platform);
  static inline const QString allow = QStringLiteral("Allow");
  static inline const QString addressCopied = QStringLiteral("Network address copied.");
  static inline const QString linkCopied =
      QStringLiteral("Pairing link copied. It works for 15 minutes while Settings stays open.");
  static inline const QString tryAgain = QStringLiteral("Try again");
  static inline const QString cancel = QStringLiteral("Cancel");
  // "Finishing pairing with <name>…"; no name gives an empty name.
  static NamedLine finishing(const QString& phoneName);
  // Spoken when the undo band first shows.
  static QString pairedJustNowSpoken(const QString& phoneName);

  // ---- the paired phone card, the forget dialog, job lines and bands
  static inline const QString pairedPhone = QStringLiteral("Paired phone");
  static inline const QString connectedNow = QStringLiteral("Connected now");
  static inline const QString notYourPhone = QStringLiteral("Not your phone?");
  static inline const QString undo = QStringLiteral("Undo");
  static inline const QString forgetThisPhone = QStringLiteral("Forget this phone");
  static inline const QString phonesThatGetBooks = QStringLiteral("Phones that get books");
  static inline const QString remove = QStringLiteral("Remove");
  static inline const QString stop = QStringLiteral("Stop");
  static inline const QString forget = QStringLiteral("Forget");
  static inline const QString pairYourPhone = QStringLiteral("Pair your phone");
  // The undo band: "Paired just now with <name>."
  static NamedLine pairedJustNow(const QString& phoneName);
  static QString forgetTitle(const QString& phoneName);
  // The forget dialog's body: the name, then forgetBodyAfter.
  static NamedLine forgetBody(const QString& phoneName, platform::VnPlatform platform);
  static QString forgetBodyAfter(platform::VnPlatform platform);
  static QString unpairedBody(platform::VnPlatform platform);
  // The unpaired card's small print, naming the maker's web address.
  static QString getTheApp(const QString& webAddress = QString::fromLatin1(kMakerWebAddress));
  // "Last seen " + relative(lastSeen, now).
  static QString lastSeen(const QDateTime& lastSeen, const QDateTime& now);
  // "Android", "iPhone" or "Phone" (exact platform texts "android", "ios"),
  // then " · Paired " and the date as "d MMM y".
  static QString pairedMeta(const std::optional<QString>& platformText, const QDateTime& pairedAt);
  // "just now", "N minutes ago", "N hours ago", "yesterday", else "d MMM".
  static QString relative(const QDateTime& time, const QDateTime& now);
  static NamedLine jobLineTranscribing(const QString& title, int percent);

  // ---- phone help
  static QString helpTitle(platform::VnPlatform platform);

  // ---- the pairing view, the QR code and number comparison
  static std::vector<StepRuns> pairingSteps();
  static inline const QString scanHint = QStringLiteral("Use the Varnolet app, not your camera app.");
  static inline const QString comparingInsteadOfSteps =
      QStringLiteral("Comparing numbers with a phone. If you stop, the QR code shows again.");
  static inline const QString copyPairingLink = QStringLiteral("Copy pairing link");
  static inline const QString qrRefreshes = QStringLiteral("This QR code refreshes on its own.");
  static inline const QString newQrCode = QStringLiteral("New QR code");
  static inline const QString showLarger = QStringLiteral("Show larger");
  static inline const QString qrSpoken = QStringLiteral("QR code. Scan it with Varnolet on your phone to pair.");
  static inline const QString networkAddress = QStringLiteral("Network address");
  // The title of the compare row and of the comparison panel.
  static inline const QString compareNumbers = QStringLiteral("Compare numbers");
  static inline const QString addressHint = QStringLiteral("Type it on your phone under Other ways to pair.");
  static inline const QString compareHint = QStringLiteral("It starts on your phone, under Other ways to pair.");
  static inline const QString copyNetworkAddress = QStringLiteral("Copy network address");
  static inline const QString largeQrTitle = QStringLiteral("Scan this QR code with Varnolet on your phone.");
  static inline const QString showSmaller = QStringLiteral("Show smaller");
  static inline const QString pressEscToGoBack = QStringLiteral("Press Esc to go back.");
  static inline const QString compareWhy = QStringLiteral("This makes sure you're pairing with your own phone.");
  static inline const QString tryOnceMore = QStringLiteral("You can try once more. After that, wait 5 minutes.");
  static inline const QString numbersMatch = QStringLiteral("Numbers match");
  static inline const QString dontMatch = QStringLiteral("Don't match");
  static inline const QString oneMinuteLeft = QStringLiteral("1 minute left.");
  static inline const QString thirtySecondsMoreTime = QStringLiteral("30 seconds left. Choose More time if you need it.");
  static inline const QString thirtySecondsLeft = QStringLiteral("30 seconds left.");
  static inline const QString stillChecking = QStringLiteral("Still checking?");
  static inline const QString moreTime = QStringLiteral("More time");
  static inline const QString localNetworkBand = QStringLiteral(
      "Varnolet needs to use your local network to find your phone. Turn on Varnolet in System Settings > Privacy & "
      "Security > Local Network.");
  static inline const QString openSystemSettings = QStringLiteral("Open System Settings");
  // "Pairing a new phone replaces <name>."
  static NamedLine replaces(const QString& phoneName);
  // "Check that <name> shows the same 6 numbers."
  static NamedLine checkSameNumbers(const QString& phoneName);
  // "Time left m:ss"; minutes without a leading zero.
  static QString timeLeft(int secondsLeft);
  static QString noNetwork(platform::VnPlatform platform);
  static QString serverError(platform::VnPlatform platform);
  // "Public", "Private" or "Domain", as the network chip shows it.
  static QString networkWord(firewall::NetworkCategory category);
  // The chip's word + " network".
  static QString networkSpoken(firewall::NetworkCategory category);
  // The host alone on the first port of the range (53917), else
  // host + " · port " + port.
  static QString address(const QString& host, int port);

  // ---- the place chip
  static inline const QString keepMyPlace = QStringLiteral("Keep my place");
  static QString placeContinue(const QString& clockText, const QString& phoneName);

  // ---- toasts
  static inline const QString pairedToastAction = QStringLiteral("Not your phone? Undo");
  // While pairing waits on the keyring that keeps this computer's pairing key.
  static inline const QString waitingForKeyring = QStringLiteral(
      "Opening the keyring that keeps this computer's pairing key. If a password window is open, enter your "
      "password there to go on.");
  static inline const QString undoTooLate =
      QStringLiteral("Undo is no longer available. To unpair the phone, choose Forget this phone in Settings.");
  static QString pairedToast(const QString& phoneName);
  static QString unpairedToast(const QString& phoneName, platform::VnPlatform platform);
  static QString jobReadyToast(const QString& title);
  static QString jobFailedToast(const QString& title);

  // ---- the book page
  // "Update Varnolet on <name> to send books."
  static QString sendUpdate(const QString& phoneName);
  // The send-to-phone guide's two steps.
  static std::vector<StepRuns> sendSteps(const QString& phoneName);
};

}  // namespace vn::phonescreen
