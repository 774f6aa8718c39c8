// One phone connection: Beast parses each request head and body; this reads
// the body by the route's policy, calls the API, writes the answer and keeps
// the connection or closes it.
#include "desktop/data/phone/link/http_connection.h"

#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/sync/canonical_json.h"
#include "shared/core/util/async/timeout_exception.h"

#include <QSslSocket>

#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>

#include <QCoro/QCoroTask>

#include <limits>

namespace vn::phonelink {

namespace http = boost::beast::http;

namespace {

constexpr size_t kBlock = 16'384;
// A file answer is taken from its source only while the socket holds less
// than this, so a phone that reads slowly never makes the desktop buffer the file.
constexpr qint64 kFileHighWater = 262'144;

QString text(boost::beast::string_view view) { return QString::fromLatin1(view.data(), qsizetype(view.size())); }

}  // namespace

struct HttpConnection::Parser {
  explicit Parser(qint64 maxHeadBytes) {
    parser.header_limit(std::uint32_t(maxHeadBytes));
    // Bodies are capped by the route's policy, not by the parser.
    parser.body_limit((std::numeric_limits<std::uint64_t>::max)());
  }
  http::request_parser<http::buffer_body> parser;
  char block[kBlock];

  // Feeds what the input holds; the body bytes, when `readBody` is set, go
  // to `block`. Returns the body bytes delivered and leaves the error.
  size_t feed(QByteArray& input, bool readBody, boost::system::error_code& ec) {
    auto& body = parser.get().body();
    body.data = readBody ? block : nullptr;
    body.size = readBody ? kBlock : 0;
    // The parser may stop after framing alone (a chunk's size line, its
    // end): feed on until it gives body bytes, ends, fails or wants more.
    while (true) {
      ec = {};
      const size_t used = parser.put(boost::asio::buffer(input.constData(), size_t(input.size())), ec);
      input.remove(0, qsizetype(used));
      const size_t got = readBody ? kBlock - body.size : 0;
      if (got > 0 || ec || used == 0 || parser.is_done() || input.isEmpty() || !parser.is_header_done()) return got;
    }
  }
};

HttpConnection::HttpConnection(QSslSocket* socket, ApiHandler handler, ConnectionLimits limits, QObject* parent)
    : QObject(parent), socket_(socket), handler_(std::move(handler)), limits_(limits) {
  socket->setParent(this);
  // Bytes are taken from the socket only while a request is being read, so a
  // peer that keeps sending while its answer is worked out fills the socket's
  // small buffer and then its own, not this process's memory.
  socket->setReadBufferSize(qint64(kBlock) * 4);
  for (QTimer* timer : {&headTimer_, &idleTimer_, &bodyTimer_, &answerTimer_}) {
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &HttpConnection::cut);
  }
  stallTimer_.setSingleShot(true);
  connect(&stallTimer_, &QTimer::timeout, this, &HttpConnection::onStall);
  connect(socket, &QSslSocket::readyRead, this, &HttpConnection::onReadable);
  connect(socket, &QSslSocket::encryptedBytesWritten, this, &HttpConnection::onWritten);
  connect(socket, &QSslSocket::disconnected, this, &HttpConnection::cut);
  startRequest();
  onReadable();
}

HttpConnection::~HttpConnection() {
  if (requestCounted_) emit requestEnded();
}

void HttpConnection::cut() {
  for (QTimer* timer : {&headTimer_, &idleTimer_, &bodyTimer_, &answerTimer_, &stallTimer_}) timer->stop();
  if (chunk_) {
    chunk_->wanted = nullptr;
    chunk_->fail(std::make_exception_ptr(ChunkBodyFailure("chunk body failed: the connection closed")));
  }
  if (writable_) writable_->complete({});
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
  }
  phase_ = Phase::closing;
  deleteLater();
}

void HttpConnection::startRequest() {
  parser_ = std::make_unique<Parser>(limits_.maxHeadBytes);
  request_ = {};
  mode_ = BodyMode::none;
  received_ = 0;
  kept_.clear();
  over_ = false;
  keepAlive_ = true;
  drainAfter_ = false;
  closeAfter_ = false;
  clientCloses_ = false;
  expectsContinue_ = false;
  continued_ = false;
  chunk_.reset();
  phase_ = Phase::head;
  idleTimer_.start(limits_.idleMs);
}

void HttpConnection::onReadable() {
  if (!socket_) return;
  const bool chunkWaits = phase_ == Phase::handling && chunk_ && chunk_->waiting();
  if (phase_ != Phase::head && phase_ != Phase::body && phase_ != Phase::draining && !chunkWaits) return;
  input_ += socket_->readAll();
  if (chunkWaits) {
    sendContinue();
    pullChunk();
    return;
  }
  pump();
}

void HttpConnection::pump() {
  if (phase_ == Phase::head && !input_.isEmpty()) {
    idleTimer_.stop();
    if (!headTimer_.isActive()) headTimer_.start(limits_.headDeadlineMs);
    boost::system::error_code ec;
    parser_->feed(input_, false, ec);
    if (parser_->parser.is_header_done()) {
      onHead();
      return;
    }
    // Anything but "more bytes wanted" is a malformed or oversized head: cut, no answer.
    if (ec && ec != http::error::need_more) cut();
    return;
  }
  if (phase_ == Phase::body) readBody();
  if (phase_ == Phase::draining) drain();
}

void HttpConnection::onHead() {
  headTimer_.stop();
  const auto& head = parser_->parser.get();
  const QString target = text(head.target());
  const qsizetype mark = target.indexOf(u'?');
  request_.method = text(head.method_string());
  request_.path = mark < 0 ? target : target.first(mark);
  request_.query = mark < 0 ? QString() : target.sliced(mark + 1);
  int count = 0;
  for (const auto& field : head) {
    const QString name = text(field.name_string()).toLower();
    const QString value = text(field.value());
    request_.headers[name] = request_.headers.contains(name) ? request_.headers[name] + u',' + value : value;
    ++count;
  }
  // Both framings at once is the shape of request smuggling: cut.
  const bool bothFramings = request_.headers.contains("content-length") && request_.headers.contains("transfer-encoding");
  if (count > limits_.maxHeaderCount || bothFramings) {
    cut();
    return;
  }
  // An HTTP/1.0 client, or one that asks for it, expects the connection to
  // close after the answer.
  clientCloses_ = head.version() < 11 || !parser_->parser.keep_alive();
  expectsContinue_ = head.version() >= 11 &&
                     request_.headers.value(QStringLiteral("expect")).trimmed().compare(u"100-continue", Qt::CaseInsensitive) == 0;
  request_.remote = socket_->peerAddress().isNull() ? QHostAddress(QHostAddress::AnyIPv4) : socket_->peerAddress();
  request_.chunked = parser_->parser.chunked();
  if (const auto length = parser_->parser.content_length(); length && !request_.chunked) {
    request_.contentLength = qint64(std::min<std::uint64_t>(*length, std::uint64_t(INT64_MAX)));
  }
  const qint64 declared = request_.contentLength.value_or(-1);
  const bool hasBody = declared > 0 || request_.chunked;
  mode_ = bodyModeFor(request_.method, request_.path);
  switch (mode_) {
    case BodyMode::none:
      // The body stays unread, so the connection cannot serve another request.
      keepAlive_ = !hasBody;
      closeAfter_ = hasBody;
      serve();
      return;
    case BodyMode::streamChunk: {
      // Only a body of a known, modest length is drained after the answer
      // so that the connection can be kept.
      const bool drainable = !request_.chunked && declared >= 0 && declared <= BodyLimits::kLargestDrainedStream;
      keepAlive_ = drainable;
      drainAfter_ = drainable;
      closeAfter_ = !drainable;
      chunk_ = std::make_shared<ChunkBody>();
      chunk_->wanted = [self = QPointer<HttpConnection>(this)] {
        if (self) self->onReadable();
      };
      request_.chunks = chunk_;
      serve();
      return;
    }
    case BodyMode::jsonSmall:
    case BodyMode::jsonLarge:
      break;
  }
  cap_ = mode_ == BodyMode::jsonSmall ? BodyLimits::kJsonSmallCap : BodyLimits::kJsonLargeCap;
  if (declared > cap_ + BodyLimits::kSlack && mode_ == BodyMode::jsonSmall) {
    cut();
    return;
  }
  if (mode_ == BodyMode::jsonLarge && declared > BodyLimits::kJsonLargeCap) {
    request_.tooLarge = true;
    keepAlive_ = false;
    drainAfter_ = declared <= BodyLimits::kLargestDrainedOverCap;
    closeAfter_ = !drainAfter_;
    serve();
    return;
  }
  phase_ = Phase::body;
  bodyTimer_.start(limits_.bodyReadMs);
  sendContinue();
  readBody();
}

HttpConnection::Feed HttpConnection::feedBody(size_t& got) {
  got = 0;
  if (parser_->parser.is_done()) return Feed::complete;
  boost::system::error_code ec;
  got = parser_->feed(input_, true, ec);
  if (ec && ec != http::error::need_buffer && ec != http::error::need_more) return Feed::failed;
  if (parser_->parser.is_done()) return Feed::complete;
  if (ec == http::error::need_more || (got == 0 && ec != http::error::need_buffer)) return Feed::needMore;
  return Feed::delivered;
}

void HttpConnection::readBody() {
  while (phase_ == Phase::body) {
    size_t got = 0;
    const Feed feed = feedBody(got);
    if (feed == Feed::failed) {
      cut();
      return;
    }
    received_ += qint64(got);
    if (received_ > cap_ + BodyLimits::kSlack) {
      cut();
      return;
    }
    if (received_ > cap_) {
      over_ = true;
      kept_.clear();
    } else {
      kept_.append(parser_->block, qsizetype(got));
    }
    if (feed == Feed::complete) {
      bodyComplete();
      return;
    }
    if (feed == Feed::needMore) return;
  }
}

void HttpConnection::pullChunk() {
  while (chunk_ && chunk_->waiting() && phase_ == Phase::handling) {
    size_t got = 0;
    const Feed feed = feedBody(got);
    if (feed == Feed::failed) {
      cut();
      return;
    }
    if (got > 0) {
      stallTimer_.stop();
      chunk_->deliver(QByteArray(parser_->block, qsizetype(got)));
    }
    if (feed == Feed::complete) {
      stallTimer_.stop();
      chunk_->finish();
      return;
    }
    if (feed == Feed::needMore) {
      // Waiting for the phone; a reader holding a block back never counts.
      if (!stallTimer_.isActive()) stallTimer_.start(limits_.stallMs);
      return;
    }
  }
}

void HttpConnection::onStall() {
  if (chunk_) {
    chunk_->fail(std::make_exception_ptr(
        async::TimeoutException(QStringLiteral("chunk body stalled"), std::chrono::milliseconds(limits_.stallMs))));
  }
  cut();
}

void HttpConnection::sendContinue() {
  if (!expectsContinue_ || continued_ || !socket_) return;
  continued_ = true;
  socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
}

void HttpConnection::bodyComplete() {
  bodyTimer_.stop();
  if (over_) {
    keepAlive_ = false;
    request_.tooLarge = mode_ == BodyMode::jsonLarge;
  } else if (!kept_.isEmpty()) {
    request_.body = kept_;
  }
  serve();
}

void HttpConnection::serve() {
  phase_ = Phase::handling;
  busy_ = true;
  requestCounted_ = true;
  emit requestStarted();
  QCoro::connect(run(), this, [] {});
}

QCoro::Task<void> HttpConnection::run() {
  QPointer<HttpConnection> self(this);
  std::optional<ApiResponse> response;
  try {
    auto task = handler_(request_);
    response = co_await std::move(task);
  } catch (...) {
    // A handler that throws counts as no answer.
    diagnostics::ignoreFailure("phone.http.handler");
  }
  if (!self || phase_ == Phase::closing) co_return;
  if (chunk_) {
    chunk_->wanted = nullptr;
    stallTimer_.stop();
    if (chunk_->ended()) drainAfter_ = false;
    // What the reader left unread is thrown away from here on.
    chunk_->cancel();
  }
  if (!response) {
    failAnswer();
    co_return;
  }
  pending_ = std::move(*response);
  if (pending_->authenticated) emit authenticated();
  // Answered without the body it held back: the client may never send it,
  // so nothing is left to drain and the connection cannot serve another.
  if (pending_->close || (expectsContinue_ && !continued_)) {
    drainAfter_ = false;
    closeAfter_ = true;
  }
  if (drainAfter_) {
    // An over-cap body of a size worth draining is read and thrown away
    // first, so the phone is not cut off while it still sends and can read
    // the answer.
    phase_ = Phase::draining;
    bodyTimer_.start(limits_.stallMs);
    onReadable();
    if (phase_ == Phase::draining) drain();
    co_return;
  }
  answer(*pending_, keepAlive_ && !closeAfter_);
}

void HttpConnection::drain() {
  while (phase_ == Phase::draining) {
    size_t got = 0;
    const Feed feed = feedBody(got);
    if (feed == Feed::failed) {
      cut();
      return;
    }
    if (got > 0) bodyTimer_.start(limits_.stallMs);
    if (feed == Feed::needMore) return;
    if (feed == Feed::complete) break;
  }
  if (phase_ != Phase::draining) return;
  bodyTimer_.stop();
  answer(*pending_, keepAlive_ && !closeAfter_);
}

void HttpConnection::failAnswer() {
  answer(ApiResponse::ofError(sync::ProtocolError(500, sync::PairingErrorCode::internal)), false);
}

void HttpConnection::answer(const ApiResponse& response, bool keepAlive) {
  if (!socket_) return;
  keepAlive_ = keepAlive && !clientCloses_;
  QByteArray body;
  std::vector<std::pair<QString, QString>> headers{{"VN-Proto", "1"}};
  if (response.json) {
    body = QByteArray::fromStdString(sync::compactJson(*response.json));
    headers.emplace_back("Content-Type", "application/json");
  } else if (response.bytes) {
    body = *response.bytes;
  }
  const qint64 length = response.stream ? response.length : body.size();
  for (const auto& [name, value] : response.headers) {
    const auto same = [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; };
    std::erase_if(headers, same);
    headers.emplace_back(name, value);
  }
  headers.emplace_back("Content-Length", QString::number(length));
  if (!keepAlive_) headers.emplace_back("Connection", "close");
  const auto reason = http::obsolete_reason(http::int_to_status(unsigned(response.status)));
  QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                   QByteArray(reason.data(), qsizetype(reason.size())) + "\r\n";
  for (const auto& [name, value] : headers) out += name.toLatin1() + ": " + value.toLatin1() + "\r\n";
  out += "\r\n" + body;
  answerTimer_.start(limits_.answerDeadlineMs);
  socket_->write(out);
  if (response.stream) {
    phase_ = Phase::streaming;
    QCoro::connect(pipe(response.stream, response.length), this, [] {});
    return;
  }
  phase_ = Phase::writing;
  QMetaObject::invokeMethod(this, &HttpConnection::onWritten, Qt::QueuedConnection);
}

QCoro::Task<void> HttpConnection::pipe(std::shared_ptr<ByteSource> source, qint64 length) {
  QPointer<HttpConnection> self(this);
  qint64 sent = 0;
  try {
    while (sent < length) {
      while (self && socket_ && phase_ == Phase::streaming &&
             socket_->bytesToWrite() + socket_->encryptedBytesToWrite() >= kFileHighWater) {
        async::Promise<std::monostate> writable;
        writable_ = writable;
        co_await writable.wait();
      }
      if (!self || !socket_ || phase_ != Phase::streaming) co_return;
      auto read = source->read();
      std::optional<QByteArray> block = co_await std::move(read);
      if (!self || !socket_ || phase_ != Phase::streaming) co_return;
      // A source shorter or longer than it said breaks the framing: the
      // head is out, so all that is left is to cut.
      if (!block || sent + block->size() > length) {
        cut();
        co_return;
      }
      // The phone took data, so the file is moving: the idle limit starts over.
      answerTimer_.start(limits_.answerDeadlineMs);
      socket_->write(*block);
      sent += block->size();
    }
  } catch (...) {
    // The head is already sent: a failure can only end the connection.
    if (self) cut();
    co_return;
  }
  phase_ = Phase::writing;
  onWritten();
}

void HttpConnection::onWritten() {
  if (phase_ == Phase::streaming && writable_) {
    auto waiter = std::move(*writable_);
    writable_.reset();
    waiter.complete({});
    return;
  }
  if (phase_ != Phase::writing || !socket_) return;
  if (socket_->bytesToWrite() > 0 || socket_->encryptedBytesToWrite() > 0) return;
  finishExchange();
}

void HttpConnection::finishExchange() {
  answerTimer_.stop();
  busy_ = false;
  requestCounted_ = false;
  emit requestEnded();
  if (!keepAlive_ || closing_) {
    phase_ = Phase::closing;
    socket_->disconnectFromHost();
    return;
  }
  startRequest();
  pump();
  onReadable();
}

void HttpConnection::closeWhenIdle() {
  closing_ = true;
  if (!busy_) cut();
}

}  // namespace vn::phonelink
