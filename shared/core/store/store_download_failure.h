// Every way a catalogue download can go wrong, reduced to one of six kinds,
// each with one fixed message that tells the user what to do. Only the kind
// is stored; whether a failed download may be resumed follows from it.
#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

namespace vn::store {

enum class StoreFailureKind { offline, network, diskFull, folder, unavailable, unknown };
QString valueName(StoreFailureKind kind);
std::optional<StoreFailureKind> failureKindNamed(const QString& name);

struct StoreDownloadFailure {
  StoreFailureKind kind = StoreFailureKind::unknown;
  QString message;

  static StoreDownloadFailure ofKind(StoreFailureKind kind);
  // Any thrown value; typed errors are read by type, code and kind first.
  static StoreDownloadFailure classify(const std::exception_ptr& error);
  static StoreDownloadFailure classify(const QString& text);
  bool resumable() const { return kind != StoreFailureKind::unavailable; }
  // Kind alone: the message always follows from it.
  bool operator==(const StoreDownloadFailure& other) const { return kind == other.kind; }
};

// A download's own failure with its English text ("Download failed (404):
// <URL>", "Short body: ..."). `transport` marks a failed exchange (time-out,
// dropped connection); `hostUnreachable` one that never reached the host, so
// its kind does not depend on how the platform words that.
class StoreDownloadError : public std::runtime_error {
 public:
  explicit StoreDownloadError(const QString& message, bool transport = false, bool hostUnreachable = false)
      : std::runtime_error(message.toStdString()), transport_(transport), hostUnreachable_(hostUnreachable) {}
  bool transport() const { return transport_; }
  bool hostUnreachable() const { return hostUnreachable_; }

 private:
  bool transport_;
  bool hostUnreachable_;
};

// The cancellation signal of a download stopped by its queue.
class DownloadCancelledException : public std::exception {
 public:
  const char* what() const noexcept override { return "DownloadCancelledException"; }
};

}  // namespace vn::store
