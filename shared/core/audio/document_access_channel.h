// The document-access channel ("varnolet/document_access") through which
// phone builds reach Android content URIs and iOS bookmarks. The desktop host
// does not serve it; the resolver's phone source kinds go through it.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>
#include <stdexcept>

namespace vn::audio {

// A failure the platform reported: its code and, when it gave one, a message.
class PlatformChannelError : public std::runtime_error {
 public:
  PlatformChannelError(QString code, std::optional<QString> message)
      : std::runtime_error((message ? code + ": " + *message : code).toStdString()),
        code_(std::move(code)),
        message_(std::move(message)) {}
  const QString& code() const { return code_; }
  const std::optional<QString>& message() const { return message_; }

 private:
  QString code_;
  std::optional<QString> message_;
};

class DocumentAccessChannel {
 public:
  static constexpr char kName[] = "varnolet/document_access";

  virtual ~DocumentAccessChannel();
  // One method call with text arguments; throws PlatformChannelError.
  virtual QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) = 0;
};

// This host answers no document-access call: each fails with a platform
// error that carries no message.
class UnservedDocumentAccessChannel final : public DocumentAccessChannel {
 public:
  QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) override;
};

}  // namespace vn::audio
