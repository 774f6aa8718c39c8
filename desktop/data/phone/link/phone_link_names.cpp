// The phone link's failure records, bind error, local-network state and
// display-name rules.
#include "desktop/data/phone/link/phone_link_names.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/util/text/outside_text.h"

#include <QMetaEnum>
#include <QRegularExpression>

namespace vn::phonelink {

namespace {

// The controls no outside text keeps, and on screen also the C1 controls,
// the invisible direction marks and the line and paragraph separators.
bool isStripped(char32_t c) {
  // The C1 range takes in U+0085, so that line break is removed here although isWhiteSpace also
  // lists it.
  if (text::isOutsideControl(c) || (c >= 0x80 && c <= 0x9F)) return true;
  return c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029;
}

// The characters removed on screen that outside text in general may keep.
bool isDisplayMark(char32_t c) { return isStripped(c) && !text::isOutsideControl(c); }

// A fixed list, so trimming does not depend on Qt's own idea of a space. It is applied only at the
// ends of a text; inner spaces stay.
bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Trims white space from the ends, one UTF-16 unit at a time: every such
// character is in the basic plane.
QString trimWhiteSpace(const QString& text, bool leading) {
  // The kept part is the half-open range from..to. For a text of white space only, from runs up to
  // to, the second loop does nothing and the slice is empty.
  qsizetype from = 0;
  qsizetype to = text.size();
  while (leading && from < to && isWhiteSpace(text[from].unicode())) ++from;
  while (to > from && isWhiteSpace(text[to - 1].unicode())) --to;
  return text.sliced(from, to - from);
}

bool textMatches(const QString& text) {
  // The digit guards keep longer numbers out: "error -65570." matches, "-655701" and "1-65570" do
  // not. Both patterns are static, so they are compiled once.
  static const QRegularExpression code(QStringLiteral("(?<![0-9])-65570(?![0-9])"));
  // At most one separator is accepted and no word boundary is needed: "PolicyDenied" and
  // "policy_denied" match, "policy  denied" with two spaces does not.
  static const QRegularExpression words(QStringLiteral("policy[ _-]?denied"), QRegularExpression::CaseInsensitiveOption);
  return code.match(text).hasMatch() || words.match(text).hasMatch();
}

// Goes by the stored type, not by whether the value converts: the text "-65570" is no integer here
// and is left to textMatches.
bool isInteger(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Long:
      return true;
    default:
      return false;
  }
}

}  // namespace

// text_ is built by toString() from the other two members, so it must stay declared after them. It
// is kept as a member because what() returns a pointer into it.
PhoneLinkFailure::PhoneLinkFailure(QString errorType, std::optional<QString> detail)
    : errorType_(std::move(errorType)), detail_(std::move(detail)), text_(toString().toStdString()) {}

PhoneLinkFailure PhoneLinkFailure::of(std::exception_ptr error, std::optional<QString> detail) {
  return PhoneLinkFailure(diagnostics::AppLog::errorTypeName(error), std::move(detail));
}

QString PhoneLinkFailure::toString() const {
  return QStringLiteral("PhoneLinkFailure(") + errorType_ + (detail_ ? QStringLiteral(", ") + *detail_ : QString()) +
         u')';
}

void logPhoneLinkFailure(const QString& tag, std::exception_ptr error, std::optional<QString> detail) {
  try {
    try {
      // Rethrowing is the way to learn what the pointer holds. A null pointer must not be
      // rethrown, so it skips to the general case below.
      if (error) std::rethrow_exception(error);
    } catch (const PhoneLinkFailure& failure) {
      // The failure keeps its own detail; the `detail` given to this call is not used.
      logPhoneLinkFailure(tag, failure);
      return;
    } catch (...) {
    }
    // Still inside the outer try, because building the record can itself throw.
    logPhoneLinkFailure(tag, PhoneLinkFailure::of(error, std::move(detail)));
  } catch (...) {
    // Logging must never take the phone link down with it.
  }
}

void logPhoneLinkFailure(const QString& tag, const PhoneLinkFailure& failure) {
  try {
    diagnostics::AppLog::error(tag, failure);
  } catch (...) {
  }
}

// what() is the bare name; the socket error appears only in toString().
LanBindException::LanBindException(std::optional<QAbstractSocket::SocketError> socketError)
    : std::runtime_error("LanBindException"), socketError_(socketError) {}

QString LanBindException::toString() const {
  if (!socketError_) return QStringLiteral("LanBindException(none)");
  // valueToKey gives null for a value without an enumerator, which then reads as
  // UnknownSocketError.
  const char* key = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(*socketError_);
  return QStringLiteral("LanBindException(%1)").arg(key ? QLatin1String(key) : QLatin1String("UnknownSocketError"));
}

LocalNetworkState LocalNetworkNotifier::allowed() {
  setState(LocalNetworkState::allowed);
  return state();
}

LocalNetworkState LocalNetworkNotifier::denied() {
  setState(LocalNetworkState::denied);
  return state();
}

const services::NotifierProvider<LocalNetworkNotifier> localNetworkStateProvider{
    "localNetworkStateProvider", [](services::Ref&) { return std::make_shared<LocalNetworkNotifier>(); }};

bool isLocalNetworkPolicyDenied(const ChannelError& error) {
  // An integer in details settles the question alone: with details 5 the answer is false even if
  // the code says "policy denied".
  if (isInteger(error.details)) return error.details.toLongLong() == kPolicyDeniedCode;
  if (textMatches(error.code)) return true;
  if (error.message && textMatches(*error.message)) return true;
  // Details that have no text form convert to an empty string, which matches neither pattern.
  return !error.details.isNull() && error.details.isValid() && textMatches(error.details.toString());
}

bool isLocalNetworkPolicyDenied(const QVariant& error) {
  if (!error.isValid() || error.isNull()) return false;
  if (isInteger(error)) return error.toLongLong() == kPolicyDeniedCode;
  return textMatches(error.toString());
}

QString stripDisplayControls(const QString& text) {
  QString kept;
  kept.reserve(text.size());
  // Every stripped character is in the basic plane, so surrogates pass as they are.
  for (QChar c : text) {
    // Characters are dropped, not replaced by a space, so "a", U+2028, "b" becomes "ab".
    if (!isStripped(c.unicode())) kept += c;
  }
  // Trimming comes after the removal, since a mark can hide a space from it: U+200E, space, "Anna"
  // first becomes " Anna", then "Anna".
  return trimWhiteSpace(kept, true);
}

QString phoneBookLine(const QString& text) {
  QString kept;
  kept.reserve(text.size());
  for (QChar c : text) {
    // Controls that isOutsideControl names are kept at this point, so that bookLineText applies
    // its own rule to them.
    if (!isDisplayMark(c.unicode())) kept += c;
  }
  return text::bookLineText(kept);
}

QString cleanDisplayName(const QString& raw, const QString& fallback) {
  QString name = stripDisplayControls(raw);
  // units counts UTF-16 units while the loop counts code points. For 63 letters, an emoji and more
  // text, the loop stops after 64 code points with units at 65, just past the emoji's second half.
  // A lone surrogate counts as one.
  qsizetype units = 0;
  for (int runes = 0; units < name.size() && runes < kDisplayNameMaxRunes; ++runes) {
    units += name[units].isHighSurrogate() && units + 1 < name.size() && name[units + 1].isLowSurrogate() ? 2 : 1;
  }
  // The cut may fall right after a space, so the end is trimmed again; the start was trimmed
  // already.
  if (units < name.size()) name = trimWhiteSpace(name.first(units), false);
  // The fallback is returned as given, neither stripped nor cut.
  return name.isEmpty() ? fallback : name;
}

}  // namespace vn::phonelink
