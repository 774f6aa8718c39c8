// Small pieces every part of the phone link uses: the failure record phone
// code logs instead of a caught error, the error of a server that cannot
// bind, the local-network permission state, and the cleaning of display
// names from phones or the system.
#pragma once

#include "shared/core/services/registry.h"

#include <QAbstractSocket>
#include <QString>
#include <QVariant>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace vn::phonelink {

// What reaches the log in place of a caught error: its type and a fixed
// detail chosen by the code, never the error's own message, so no peer
// input, path or secret is logged.
class PhoneLinkFailure : public std::exception {
 public:
  PhoneLinkFailure(QString errorType, std::optional<QString> detail = std::nullopt);
  // The type of the error `error` holds.
  static PhoneLinkFailure of(std::exception_ptr error, std::optional<QString> detail = std::nullopt);

  const QString& errorType() const { return errorType_; }
  const std::optional<QString>& detail() const { return detail_; }
  // "PhoneLinkFailure(Type)" or "PhoneLinkFailure(Type, detail)".
  QString toString() const;
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  QString errorType_;
  std::optional<QString> detail_;
  std::string text_;
};

// Logs a caught failure under `tag` (which begins "phone.") as a
// PhoneLinkFailure: a PhoneLinkFailure as it is, any other error as its type
// alone (with `detail`, when given). A failure of the logging itself is
// ignored.
void logPhoneLinkFailure(const QString& tag, std::exception_ptr error, std::optional<QString> detail = std::nullopt);
void logPhoneLinkFailure(const QString& tag, const PhoneLinkFailure& failure);

// No candidate port could be bound; the last socket error, if any.
class LanBindException : public std::runtime_error {
 public:
  explicit LanBindException(std::optional<QAbstractSocket::SocketError> socketError);
  const std::optional<QAbstractSocket::SocketError>& socketError() const { return socketError_; }
  // "LanBindException(AddressInUseError)"; "LanBindException(none)" without one.
  QString toString() const;

 private:
  std::optional<QAbstractSocket::SocketError> socketError_;
};

enum class LocalNetworkState { unknown, allowed, denied };

class LocalNetworkNotifier : public services::Notifier<LocalNetworkState> {
 public:
  LocalNetworkNotifier() : Notifier(LocalNetworkState::unknown) {}
  LocalNetworkState allowed();
  LocalNetworkState denied();
};

extern const services::NotifierProvider<LocalNetworkNotifier> localNetworkStateProvider;

// A DNS-SD advertiser's error as a platform channel reports it.
struct ChannelError {
  QString code;
  std::optional<QString> message;
  QVariant details;  // null when absent
};

inline constexpr qint64 kPolicyDeniedCode = -65570;

// Whether an advertising error is the system's local-network privacy
// refusal: -65570 with no digit beside it, or "policy denied" in any case
// with a space, "_" or "-" or nothing between the words.
bool isLocalNetworkPolicyDenied(const ChannelError& error);
// Any other error value: an integer equal to -65570, or a text that matches.
bool isLocalNetworkPolicyDenied(const QVariant& error);

// Removes C0/C1 controls, line and paragraph separators and the invisible
// direction marks, then trims white space (Unicode White_Space and U+FEFF).
QString stripDisplayControls(const QString& text);

inline constexpr int kDisplayNameMaxRunes = 64;

// A one-line text from a phone (a book's title, author or chapter title) as
// a book here keeps it: the library's rule for outside text, after the C1
// controls, the invisible direction marks and the line and paragraph
// separators, which that rule leaves, are gone too.
QString phoneBookLine(const QString& text);

// stripDisplayControls, cut to 64 code points (a surrogate pair is never
// split) and trimmed again; `fallback` when nothing is left.
QString cleanDisplayName(const QString& raw, const QString& fallback);

}  // namespace vn::phonelink
