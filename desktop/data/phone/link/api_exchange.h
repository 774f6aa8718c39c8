// The records between the LAN server and the phone API: one request as the
// server read it, and the answer the API gives back.
#pragma once

#include "desktop/data/phone/link/body_stream.h"
#include "shared/core/sync/wire_records.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>

namespace vn::phonelink {

struct ApiRequest {
  QString method;
  QString path;   // as sent, percent-encoding kept, without the query
  QString query;  // undecoded; "" when there is none
  // Lower-cased names; the values of a repeated header joined with ",".
  QMap<QString, QString> headers;
  QHostAddress remote;
  std::optional<QByteArray> body;  // a whole body; none when empty or unread
  std::optional<qint64> contentLength;
  // The streamed body of an upload route; none for every other route.
  std::shared_ptr<ChunkBody> chunks;
  bool chunked = false;
  bool tooLarge = false;  // a large JSON body over its cap, not read

  std::optional<QString> header(const QString& lowerName) const;
};

struct ApiResponse {
  int status = 200;
  std::optional<nlohmann::ordered_json> json;
  std::optional<QByteArray> bytes;
  // A file body of `length` bytes, sent as the phone takes it.
  std::shared_ptr<ByteSource> stream;
  qint64 length = 0;
  std::vector<std::pair<QString, QString>> headers;  // extra headers, in order
  bool close = false;  // close after the answer, leaving an unread body unread
  // The request carried good credentials: its connection is a known phone's.
  bool authenticated = false;

  static ApiResponse ofJson(int status, nlohmann::ordered_json json);
  // The error body {"error": {...}} with the error's status.
  static ApiResponse ofError(const sync::ProtocolError& error, bool close = false);
};

// Strict percent-decoding into UTF-8; none when a sequence is broken.
std::optional<QString> percentDecoded(const QString& text);

using ApiHandler = std::function<QCoro::Task<ApiResponse>(ApiRequest)>;

}  // namespace vn::phonelink
