// The channel this host does not serve.
#include "shared/core/audio/document_access_channel.h"

namespace vn::audio {

DocumentAccessChannel::~DocumentAccessChannel() = default;

QCoro::Task<QVariant> UnservedDocumentAccessChannel::invoke(QString, QVariantMap) {
  throw PlatformChannelError(QStringLiteral("UNAVAILABLE"), std::nullopt);
  co_return QVariant();
}

}  // namespace vn::audio
