// The phone screens' texts.
#include "desktop/features/phone/parts/phone_copy.h"

#include <QLocale>

namespace vn::phonescreen {

using platform::VnPlatform;
using platform::VnWords;

namespace {

// Puts together the phone screens' sentences from names, times, ports and the platform. Functions
// that return a NamedLine or runs keep the name or the emphasised words apart, so that a view can
// draw them differently; those that return a QString give finished text. Pieces are joined as they
// stand, so each literal carries its own spaces and punctuation. Nothing here keeps state or reads
// the clock: the current time is passed in.
QString pc(VnPlatform platform) { return VnWords::thisComputer(platform); }

// The English locale is fixed, so month names do not follow the system's language. The day is the
// local one: 23:30 UTC on 4 May is 5 May at UTC+2.
QString english(const QDateTime& time, const QString& pattern) {
  return QLocale(QLocale::English).toString(time.toLocalTime().date(), pattern);
}

// The plural is made by adding an "s", so unit must be a singular that allows it: 1 gives "1
// minute ago", 5 gives "5 minutes ago".
QString count(qint64 n, const QString& unit) {
  return n == 1 ? QStringLiteral("1 ") + unit + QStringLiteral(" ago")
                : QString::number(n) + u' ' + unit + QStringLiteral("s ago");
}

}  // namespace

// An empty name is not replaced by another word: the whole text then reads "Finishing pairing with
// …".
NamedLine PhoneCopy::finishing(const QString& phoneName) {
  return {QStringLiteral("Finishing pairing with "), phoneName, QStringLiteral("…")};
}

// Says the same sentence as pairedJustNow and then the undo prompt, so a change of wording belongs
// in both.
QString PhoneCopy::pairedJustNowSpoken(const QString& phoneName) {
  return QStringLiteral("Paired just now with ") + phoneName + QStringLiteral(". ") + pairedToastAction;
}

NamedLine PhoneCopy::pairedJustNow(const QString& phoneName) {
  return {QStringLiteral("Paired just now with "), phoneName, QStringLiteral(".")};
}

QString PhoneCopy::forgetTitle(const QString& phoneName) {
  return QStringLiteral("Forget ") + phoneName + QStringLiteral("?");
}

// The name opens this sentence, so the part before it is empty.
NamedLine PhoneCopy::forgetBody(const QString& phoneName, VnPlatform platform) {
  return {QString(), phoneName, forgetBodyAfter(platform)};
}

// Begins with a space because it follows directly on the phone's name.
QString PhoneCopy::forgetBodyAfter(VnPlatform platform) {
  return QStringLiteral(" will need to pair again before it can send books to ") + pc(platform) + QStringLiteral(".");
}

QString PhoneCopy::unpairedBody(VnPlatform platform) {
  return QStringLiteral("Your phone and ") + pc(platform) +
         QStringLiteral(" can share books and transcripts. Books go over your home network.");
}

QString PhoneCopy::getTheApp(const QString& webAddress) {
  return QStringLiteral("Don't have the app? Get Varnolet for iPhone or Android at ") + webAddress + QStringLiteral(".");
}

QString PhoneCopy::lastSeen(const QDateTime& lastSeen, const QDateTime& now) {
  return QStringLiteral("Last seen ") + relative(lastSeen, now);
}

// The match is exact and case-sensitive: no platform text, or one such as "Android" with a
// capital, leaves the device as "Phone".
QString PhoneCopy::pairedMeta(const std::optional<QString>& platformText, const QDateTime& pairedAt) {
  QString device = QStringLiteral("Phone");
  if (platformText == QStringLiteral("android")) device = QStringLiteral("Android");
  if (platformText == QStringLiteral("ios")) device = QStringLiteral("iPhone");
  return device + QStringLiteral(" · Paired ") + english(pairedAt, QStringLiteral("d MMM yyyy"));
}

QString PhoneCopy::relative(const QDateTime& time, const QDateTime& now) {
  // 59,999 ms gives 0 and 90,000 ms gives 1. A time later than now gives zero or less, and an
  // invalid time gives 0, so both read "just now".
  const qint64 minutes = time.msecsTo(now) / 60'000;  // truncated toward zero
  if (minutes < 1) return QStringLiteral("just now");
  if (minutes < 60) return count(minutes, QStringLiteral("minute"));
  const qint64 hours = minutes / 60;
  if (hours < 24) return count(hours, QStringLiteral("hour"));
  // Counts elapsed hours, not calendar days: 24 to 47 hours read "yesterday", while 23 hours read
  // "23 hours ago" even when midnight lies between. From 48 hours on the date is shown, without a
  // year.
  if (hours / 24 == 1) return QStringLiteral("yesterday");
  return english(time, QStringLiteral("d MMM"));
}

NamedLine PhoneCopy::jobLineTranscribing(const QString& title, int percent) {
  return {QStringLiteral("Transcribing "), title,
          QStringLiteral(" for your phone, ") + QString::number(percent) + QStringLiteral("%")};
}

QString PhoneCopy::helpTitle(VnPlatform platform) { return QStringLiteral("If your phone can't find ") + pc(platform); }

// Each inner list is one step, and the flag of a run marks it as emphasised. Spaces and commas sit
// in the plain runs, so that joining the runs gives the full sentence.
std::vector<StepRuns> PhoneCopy::pairingSteps() {
  return {
      {{QStringLiteral("Open Varnolet on your phone."), false}},
      {{QStringLiteral("Go to "), false},
       {QStringLiteral("Profile"), true},
       {QStringLiteral(", then "), false},
       {QStringLiteral("Settings"), true},
       {QStringLiteral(", then "), false},
       {QStringLiteral("Your computer"), true},
       {QStringLiteral("."), false}},
      {{QStringLiteral("Tap "), false},
       {QStringLiteral("Pair a computer"), true},
       {QStringLiteral(" and point your phone at this QR code."), false}},
  };
}

NamedLine PhoneCopy::replaces(const QString& phoneName) {
  return {QStringLiteral("Pairing a new phone replaces "), phoneName, QStringLiteral(".")};
}

NamedLine PhoneCopy::checkSameNumbers(const QString& phoneName) {
  return {QStringLiteral("Check that "), phoneName, QStringLiteral(" shows the same 6 numbers.")};
}

QString PhoneCopy::timeLeft(int secondsLeft) {
  const int minutes = secondsLeft / 60;
  const int rest = ((secondsLeft % 60) + 60) % 60;
  // Seconds are padded to two digits: 125 gives 2 and 5, shown as "2:05". Minutes do not roll over
  // into hours, so 3600 gives "60:00".
  return QStringLiteral("Time left ") + QString::number(minutes) + u':' +
         QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
}

QString PhoneCopy::noNetwork(VnPlatform platform) {
  return QStringLiteral("This ") + platform::VnWords::computer(platform) +
         QStringLiteral(" isn't on a network Varnolet can use. Connect it to Wi-Fi or plug in a network cable.");
}

// Every platform other than Windows gets the text that names the ports.
QString PhoneCopy::firewallBand(VnPlatform platform) {
  return platform == VnPlatform::windows ? firewallBlocking : firewallBlockingHere;
}

QString PhoneCopy::serverError(VnPlatform platform) {
  return QStringLiteral("Varnolet couldn't start pairing on ") + pc(platform) +
         QStringLiteral(". Try again, or restart Varnolet.");
}

// Takes the chip's own text from the category's info, so the spoken form built on it uses the same
// word as the chip.
QString PhoneCopy::networkWord(firewall::NetworkCategory category) { return firewall::infoOf(category).chipText; }

QString PhoneCopy::networkSpoken(firewall::NetworkCategory category) {
  return networkWord(category) + QStringLiteral(" network");
}

QString PhoneCopy::address(const QString& host, int port) {
  // The first port of the range goes unmentioned; 53920 would add " · port 53920". The same number
  // is written out in firewallBlockingHere, so the two must change together.
  if (port == 53917) return host;
  return host + QStringLiteral(" · port ") + QString::number(port);
}

QString PhoneCopy::placeContinue(const QString& clockText, const QString& phoneName) {
  return QStringLiteral("Continue from ") + clockText + QStringLiteral(" (from ") + phoneName + QStringLiteral(")");
}

QString PhoneCopy::pairedToast(const QString& phoneName) { return QStringLiteral("Paired with ") + phoneName; }

QString PhoneCopy::unpairedToast(const QString& phoneName, VnPlatform platform) {
  return phoneName + QStringLiteral(" is no longer paired with ") + pc(platform);
}

QString PhoneCopy::jobReadyToast(const QString& title) { return QStringLiteral("Ready for your phone: ") + title; }

QString PhoneCopy::jobFailedToast(const QString& title) {
  return QStringLiteral("Couldn't finish ") + title + QStringLiteral(" for your phone");
}

QString PhoneCopy::sendUpdate(const QString& phoneName) {
  return QStringLiteral("Update Varnolet on ") + phoneName + QStringLiteral(" to send books.");
}

// The phone's name is an emphasised run of its own, with the full stop in a plain run after it.
std::vector<StepRuns> PhoneCopy::sendSteps(const QString& phoneName) {
  return {
      {{QStringLiteral("Open Varnolet on "), false}, {phoneName, true}, {QStringLiteral("."), false}},
      {{QStringLiteral("Tap "), false},
       {QStringLiteral("+"), true},
       {QStringLiteral(", then "), false},
       {QStringLiteral("From your computer"), true},
       {QStringLiteral("."), false}},
  };
}

}  // namespace vn::phonescreen
