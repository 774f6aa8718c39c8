// The content routes of the phone protocol.
#include "desktop/data/phone/jobs/phone_content_routes.h"

#include "desktop/data/phone/jobs/phone_job_engine.h"
#include "desktop/data/phone/jobs/pull_errors.h"
#include "desktop/data/phone/jobs/transfer_receiver.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/sync/result_manifest.h"

#include "desktop/data/phone/jobs/phone_refusals.h"

#include "desktop/data/phone/link/body_policy.h"
#include "desktop/data/phone/link/body_stream.h"
#include "desktop/data/phone/link/json_body.h"
#include "desktop/data/phone/link/pairing_controller.h"
#include "shared/core/sync/canonical_json.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/util/async/promise.h"
#include "shared/core/util/async/wait_any.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <set>
#include <stdexcept>

namespace vn::phoneengine {

using phonelink::ApiRequest;
using phonelink::ApiResponse;
using phonelink::PhoneRoute;
using phonelink::RouteHit;
using phonelink::RouteService;
using phonelink::ProtocolRefusal;
using phonelink::refuse;
using sync::PairingErrorCode;
using sync::ProtocolError;
using Code = sync::PairingErrorCode;

namespace {

// Answers the content requests of paired phones. handle() authenticates the caller, turns away
// pending phones and unacceptable bodies, then passes the request to exchange, libraryRoute,
// blobRoute or jobRoute. Job requests are checked first and then wait a limited time for the job
// engine; blobs are looked up in the library before the engine. Refusals are thrown from whatever
// depth finds the problem and unwind out of handle(), while an engine that is not ready gives an
// ordinary 500 answer.
ApiResponse noContent() {
  ApiResponse response;
  response.status = 204;
  return response;
}

// Takes text that is already JSON, so measured() sends the very bytes it has sized and a prepared
// manifest is not encoded again.
ApiResponse preEncoded(const std::string& text) {
  ApiResponse response;
  response.status = 200;
  response.bytes = QByteArray::fromStdString(text);
  response.headers.emplace_back(QStringLiteral("Content-Type"), QStringLiteral("application/json; charset=utf-8"));
  return response;
}

[[noreturn]] void refuseWith(int status, Code code, sync::WireJson details) {
  ProtocolError error(status, code);
  error.details = std::move(details);
  throw ProtocolRefusal(error);
}

// Encodes an answer that grows with the phone's input once, and refuses it
// above 1 MiB instead of sending it.
ApiResponse measured(const sync::WireJson& json) {
  std::string text = sync::compactJson(json);
  // The limit applies to encoded bytes, and an answer of exactly that size still goes out.
  if (qint64(text.size()) > PhoneContentRoutes::kMaxAnswerBytes) {
    refuseWith(413, Code::payloadTooLarge, sync::WireJson{{"limit", "answer"}});
  }
  return preEncoded(text);
}

// A JSON body of a large-body route.
template <class Record>
Record jsonBody(const ApiRequest& request) {
  return phonelink::jsonBodyOf<Record>(request, QStringLiteral("body missing"));
}

// The undecoded query split into form-encoded pairs; none when a pair does
// not decode.
std::optional<std::map<QString, QString>> formPairs(const QString& query) {
  std::map<QString, QString> pairs;
  if (query.isEmpty()) return pairs;
  for (const QString& part : query.split(u'&', Qt::SkipEmptyParts)) {
    // Only the first "=" splits: "a=b=c" is the name "a" with the value "b=c", and a part without
    // "=" is a name with an empty value.
    const qsizetype eq = part.indexOf(u'=');
    QString name = eq < 0 ? part : part.left(eq);
    QString value = eq < 0 ? QString() : part.mid(eq + 1);
    // Plus signs become spaces before percent decoding. The other way round, an encoded plus would
    // be lost: "a%2Bb+c" must give "a+b c".
    const auto decodedName = phonelink::percentDecoded(name.replace(u'+', u' '));
    const auto decodedValue = phonelink::percentDecoded(value.replace(u'+', u' '));
    if (!decodedName || !decodedValue) return std::nullopt;
    pairs.emplace(*decodedName, *decodedValue);  // the first of a repeated name counts
  }
  return pairs;
}

// Accepts ASCII digits only, so no sign, space or digit of another script gets through, and empty
// text fails. The length cap is what keeps the callers' toLongLong() from overflowing: the longest
// cap used here, 16 digits, fits easily in 64 bits.
bool digits(const QString& text, int most) {
  if (text.isEmpty() || text.size() > most) return false;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

// An empty since means the phone sent none. An empty wait means no waiting, which is also what
// "waitMs=0" gives.
struct PollQuery {
  std::optional<qint64> since;
  std::optional<std::chrono::milliseconds> wait;
};

PollQuery pollQuery(const QString& query) {
  const auto pairs = formPairs(query);
  if (!pairs) refuse(Code::badRequest, QStringLiteral("query"));
  PollQuery poll;
  if (const auto it = pairs->find(QStringLiteral("since")); it != pairs->end()) {
    if (!digits(it->second, 16)) refuse(Code::badRequest, QStringLiteral("since"));
    poll.since = it->second.toLongLong();
  }
  if (const auto it = pairs->find(QStringLiteral("waitMs")); it != pairs->end()) {
    if (!digits(it->second, 9)) refuse(Code::badRequest, QStringLiteral("waitMs"));
    const qint64 ms = it->second.toLongLong();
    // A wait that is too long is shortened to kLongestPollMs and not refused, unlike a value that
    // is no number or has more than 9 digits.
    if (ms > 0) poll.wait = std::chrono::milliseconds(std::min(ms, PhoneContentRoutes::kLongestPollMs));
  }
  return poll;
}

// The initial limit is the page size used when the phone names none.
struct PageQuery {
  std::optional<QString> cursor;
  int limit = 50;
};

PageQuery pageQuery(const QString& query) {
  const auto pairs = formPairs(query);
  if (!pairs) refuse(Code::badRequest, QStringLiteral("query"));
  PageQuery page;
  if (const auto it = pairs->find(QStringLiteral("limit")); it != pairs->end()) {
    if (!digits(it->second, 9)) refuse(Code::badRequest, QStringLiteral("limit"));
    const qint64 limit = it->second.toLongLong();
    // Out of range is refused, not clamped: 1 and 200 pass, 0 and 201 do not. The range also makes
    // the cast to int lossless.
    if (limit < 1 || limit > 200) refuse(Code::badRequest, QStringLiteral("limit"));
    page.limit = int(limit);
  }
  if (const auto it = pairs->find(QStringLiteral("cursor")); it != pairs->end()) {
    if (!sync::isValidLibraryCursor(it->second)) refuse(Code::badRequest, QStringLiteral("cursor"));
    page.cursor = it->second;
  }
  return page;
}

// The chunk index of the path: "0", or 1 to 9 digits without a leading zero.
std::optional<qint64> chunkIndex(const QString& text) {
  if (text == u"0") return 0;
  // digits() runs first and rejects empty text, so front() has a character to read. Refusing "07"
  // gives each chunk exactly one spelling in the path.
  if (!digits(text, 9) || text.front() == u'0') return std::nullopt;
  return text.toLongLong();
}

// The cover's type: Content-Type up to its first ";", trimmed, lower-cased.
std::optional<QString> coverType(const ApiRequest& request) {
  const QString full = request.header(QStringLiteral("content-type")).value_or(QString());
  const QString type = full.section(u';', 0, 0).trimmed().toLower();
  if (type == u"image/jpeg" || type == u"image/png" || type == u"image/webp") return type;
  return std::nullopt;
}

// After this returns, contentLength holds a value from 0 to kLargestStreamedBody and chunks is
// set. The streamed cases in jobRoute() dereference contentLength on the strength of that. A
// length of 0 passes here; a case that needs content must check for it.
void checkStreamedBody(const ApiRequest& request) {
  if (request.chunked) throw ProtocolRefusal(ProtocolError(411, Code::badRequest, QStringLiteral("chunked transfer encoding")));
  if (!request.contentLength || *request.contentLength < 0) refuse(Code::badRequest, QStringLiteral("Content-Length missing"));
  if (*request.contentLength > PhoneContentRoutes::kLargestStreamedBody) refuse(Code::chunkTooLarge);
  if (!request.chunks) refuse(Code::badRequest, QStringLiteral("chunk body missing"));
}

// Translates the receiver's outcome into the protocol: success is an empty 204, and the other
// kinds become thrown refusals.
ApiResponse chunkAnswer(const ChunkOutcome& outcome) {
  using Kind = ChunkOutcome::Kind;
  switch (outcome.kind()) {
    // A chunk that is already there counts as success, so a phone that lost the first answer can
    // send it again without harm.
    case Kind::stored:
    case Kind::alreadyStored: return noContent();
    case Kind::storageFull: throw ProtocolRefusal(insufficientStorage(outcome.needBytes(), outcome.freeBytes()));
    case Kind::unknown: refuse(Code::transferUnknown);
    case Kind::gone: refuse(Code::transferGone);
    case Kind::badRequest: refuse(Code::badRequest, QStringLiteral("chunk"));
    case Kind::tooLarge: refuse(Code::chunkTooLarge);
    case Kind::outOfRange: refuse(Code::chunkOutOfRange);
    case Kind::hashMismatch: refuse(Code::chunkHashMismatch);
  }
  // The switch has no default, which lets a compiler warn about a kind added later; this throw
  // catches a value that matches no case.
  throw std::logic_error("chunk outcome");
}

// Like chunkAnswer(), but two refusals carry details the phone needs in order to go on: the id of
// the replacement transfer, or the chunks still to be sent.
ApiResponse commitAnswer(const CommitResult& outcome) {
  using Kind = CommitResult::Kind;
  switch (outcome.kind()) {
    case Kind::committed: return ApiResponse::ofJson(200, sync::commitResponseJson());
    case Kind::unknown: refuse(Code::transferUnknown);
    case Kind::gone: refuse(Code::transferGone);
    case Kind::storageFull: throw ProtocolRefusal(insufficientStorage(outcome.needBytes(), outcome.freeBytes()));
    case Kind::badRequest: refuse(Code::badRequest, QStringLiteral("sha256 is not the declared source hash"));
    case Kind::replaced:
      refuseWith(422, Code::fileHashMismatch,
                 sync::WireJson{{"replacementTransferId", outcome.replacementTransferId().toStdString()}});
    case Kind::incomplete: {
      // If chunks 3 and 7 are absent, the 409 answer carries "missing": [3, 7].
      sync::WireJson missing = sync::WireJson::array();
      for (const qint64 index : outcome.missing()) missing.push_back(index);
      refuseWith(409, Code::transferIncomplete, sync::WireJson{{"missing", missing}});
    }
  }
  throw std::logic_error("commit result");
}

}  // namespace

// Serves a file whole, or from an offset so that a broken download can resume. The content hash in
// quotes is the ETag, so the tag changes exactly when the content does.
ApiResponse blobAnswer(const BlobHandle& handle, const QString& sha256, const ApiRequest& request) {
  const QFileInfo info(handle.file);
  // The length and range headers below are worked out from handle.size. A file that has vanished
  // or changed size since the handle was made would contradict them and is reported as unknown.
  if (!info.isFile() || info.size() != handle.size) refuse(Code::blobUnknown);
  const QString etag = u'"' + sha256 + u'"';
  ApiResponse response;
  response.headers = {{QStringLiteral("Content-Type"), handle.contentType},
                      {QStringLiteral("ETag"), etag},
                      {QStringLiteral("Accept-Ranges"), QStringLiteral("bytes")}};
  // Only an open-ended single range such as "bytes=400-" matches. Forms like "bytes=0-99",
  // "bytes=-100" or a list fall through to the whole file with 200, which HTTP allows. Sixteen
  // digits fit in a qint64.
  static const QRegularExpression openRange(QStringLiteral("^bytes=([0-9]{1,16})-$"));
  const auto range = openRange.match(request.header(QStringLiteral("range")).value_or(QString()));
  // The offset counts only when If-Range names this very content. Without that the whole file is
  // sent, so a phone cannot join the start of one file to the end of another.
  if (range.hasMatch() && request.header(QStringLiteral("if-range")) == etag) {
    const qint64 start = range.captured(1).toLongLong();
    if (start >= handle.size) {
      ApiResponse refused = ApiResponse::ofError(ProtocolError(416, Code::rangeNotSatisfiable));
      refused.headers = {{QStringLiteral("Content-Range"), QStringLiteral("bytes */%1").arg(handle.size)}};
      return refused;
    }
    // With 1000 bytes and a start of 400, the length is 600 and Content-Range reads "bytes
    // 400-999/1000", the end being inclusive.
    response.status = 206;
    response.stream = phonelink::fileByteSource(handle.file, start);
    response.length = handle.size - start;
    response.headers.emplace_back(QStringLiteral("Content-Range"),
                                  QStringLiteral("bytes %1-%2/%3").arg(start).arg(handle.size - 1).arg(handle.size));
    return response;
  }
  response.status = 200;
  response.stream = phonelink::fileByteSource(handle.file);
  response.length = handle.size;
  return response;
}

// Only a reference to the controller is kept, so the controller must outlive this object. A null
// clock is replaced by the system clock.
PhoneContentRoutes::PhoneContentRoutes(phonelink::PairingController& controller, ContentServices services,
                                       std::function<void(std::exception_ptr)> report,
                                       std::shared_ptr<clock::Clock> clock)
    : controller_(controller),
      services_(std::move(services)),
      report_(std::move(report)),
      clock_(clock ? std::move(clock) : clock::systemClock()) {}

// Outside blobRoute(), the handlers use their service without a null check, so a route may be
// handed to handle() only when this is true for its service.
bool PhoneContentRoutes::serves(RouteService service) const {
  switch (service) {
    case RouteService::pairing: return false;
    case RouteService::jobs: return services_.jobs != nullptr;
    case RouteService::library: return services_.library != nullptr;
    // Either one is enough, because blobRoute() checks each service before asking it.
    case RouteService::jobsOrLibrary: return services_.jobs || services_.library;
    case RouteService::progress: return services_.progress != nullptr;
  }
  return false;
}

// Runs while a request is being answered, so an exception from the reporter is swallowed and
// cannot replace the answer. Without a reporter the failure is dropped.
void PhoneContentRoutes::reportFailure(std::exception_ptr error) const {
  if (!report_) return;
  try {
    report_(error);
  } catch (...) {
    diagnostics::ignoreFailure("phone.content.report");
  }
}

// The request is held by reference across the awaits, so it must stay alive until the returned
// task has ended. The gate is filled in step by step and shows its owner how far the request came,
// even when a refusal is thrown.
QCoro::Task<ApiResponse> PhoneContentRoutes::handle(RouteHit hit, const ApiRequest& request,
                                                    phonelink::ApiGate& gate) const {
  // Authentication comes before any look at the body, so a caller without valid credentials learns
  // nothing about size limits or routes.
  phonelink::PairedPhoneRecord caller = controller_.authenticate(request.header(QStringLiteral("authorization")));
  gate.authenticated = true;
  // A pending phone is authenticated but not let through: gate.authenticated is set by now and
  // gate.passed is not.
  if (caller.state == phonelink::PhoneRecordState::pending) refuse(Code::pairNotActive);
  gate.passed = true;
  if (request.tooLarge) refuse(Code::payloadTooLarge);
  if (phonelink::phoneRouteRow(hit.route).body == phonelink::BodyMode::streamChunk) checkStreamedBody(request);
  if (hit.route == PhoneRoute::syncExchange) {
    auto exchanging = exchange(request, std::move(caller));
    co_return co_await std::move(exchanging);
  }
  if (hit.service == RouteService::library) {
    auto answering = libraryRoute(std::move(hit), request, std::move(caller));
    co_return co_await std::move(answering);
  }
  if (hit.route == PhoneRoute::blob) {
    auto answering = blobRoute(std::move(hit), request, caller.phoneId);
    co_return co_await std::move(answering);
  }
  // Takes whatever is left. A route that does not belong there ends in the std::logic_error of
  // jobRoute()'s default case.
  auto answering = jobRoute(std::move(hit), request, caller.phoneId);
  co_return co_await std::move(answering);
}

// Waits until the engine's start has ended or kEngineWaitMs has passed, whichever is first, and
// tells whether the engine can be used. A false result has already been reported where needed, so
// callers only have to answer.
QCoro::Task<bool> PhoneContentRoutes::engineReady() const {
  const auto jobs = services_.jobs;
  async::Promise<std::monostate> late;
  auto timer = clock_->createTimer();
  timer->start(std::chrono::milliseconds(kEngineWaitMs), [late] { late.complete({}); });
  // waitForAny() is given bare pointers, so both gates are held in locals until the wait is over.
  const auto ended = jobs->startEnded().gate();
  const auto lateGate = late.gate();
  auto waiting = async::waitForAny({ended.get(), lateGate.get()});
  co_await std::move(waiting);
  // The engine's own state decides, not the gate that opened. A start that ends in failure opens
  // its gate too, and one that succeeds just as the timer fires still counts.
  if (jobs->started()) co_return true;
  // Every request after a failed or late start meets the same fault: it is
  // reported for the first of them only.
  const bool failed = ended->isOpen();
  // Failed and late have separate flags, so a start first reported as late can still be reported
  // once as failed.
  bool& reported = failed ? failedStartReported_ : lateStartReported_;
  if (!reported) {
    reported = true;
    reportFailure(std::make_exception_ptr(
        std::runtime_error(failed ? "phone job engine start failed" : "phone job engine not started in 10 s")));
  }
  co_return false;
}

// Works in two stages: the switch checks the request and stores the engine call in action, then
// the engine is awaited and action runs. A new route should put its checks before the assignment
// and its engine calls inside the lambda.
QCoro::Task<ApiResponse> PhoneContentRoutes::jobRoute(RouteHit hit, const ApiRequest& request, QString phoneId) const {
  const auto jobs = services_.jobs;
  const QString& id = hit.first;
  // Kept as a flag because the cases answer a malformed id differently: an unknown job, an unknown
  // transfer, or a plain 204.
  const bool validId = sync::isValidWireId(id);
  // Every check runs before the wait for the engine, so a malformed request
  // is refused at once even while the engine starts.
  std::function<QCoro::Task<ApiResponse>()> action;
  switch (hit.route) {
    case PhoneRoute::match: {
      auto body = jsonBody<sync::MatchRequest>(request);
      if (body.items.size() > std::size_t(kMaxMatchItems)) refuseLimit("items");
      // The captures are copies, since the lambda runs only after the switch and its locals are
      // gone.
      action = [jobs, phoneId, body]() -> QCoro::Task<ApiResponse> {
        auto matching = jobs->match(phoneId, body);
        const sync::MatchResponse answer = co_await std::move(matching);
        // The answer grows with the number of items asked about, so its size is checked before it
        // is sent.
        co_return measured(answer.toJson());
      };
      break;
    }
    case PhoneRoute::createJob: {
      auto body = jsonBody<sync::JobCreateRequest>(request);
      action = [jobs, phoneId, body]() -> QCoro::Task<ApiResponse> {
        auto creating = jobs->createJob(phoneId, body);
        const JobCreated made = co_await std::move(creating);
        co_return ApiResponse::ofJson(made.created ? 201 : 200, made.response.toJson());
      };
      break;
    }
    case PhoneRoute::status: {
      if (!validId) refuse(Code::jobUnknown);
      const PollQuery poll = pollQuery(request.query);
      action = [jobs, phoneId, id, poll]() -> QCoro::Task<ApiResponse> {
        auto asking = jobs->status(phoneId, id, poll.since, poll.wait);
        const sync::JobStatus answer = co_await std::move(asking);
        co_return ApiResponse::ofJson(200, answer.toJson());
      };
      break;
    }
    case PhoneRoute::cancel: {
      // No job can exist under a malformed id, so there is nothing to cancel and the phone gets
      // the same 204 as after a real cancel, without waiting for the engine.
      if (!validId) co_return noContent();
      action = [jobs, phoneId, id]() -> QCoro::Task<ApiResponse> {
        auto cancelling = jobs->cancel(phoneId, id);
        co_await std::move(cancelling);
        co_return noContent();
      };
      break;
    }
    case PhoneRoute::result: {
      if (!validId) refuse(Code::jobUnknown);
      action = [jobs, phoneId, id]() -> QCoro::Task<ApiResponse> {
        auto fetching = jobs->result(phoneId, id);
        const sync::ResultManifest answer = co_await std::move(fetching);
        co_return ApiResponse::ofJson(200, answer.toJson());
      };
      break;
    }
    case PhoneRoute::ack: {
      jsonBody<sync::AckRequest>(request);  // read and checked, not passed on
      // The body is checked before the id, so a bad body is refused even when the id is malformed
      // too. A malformed id alone is answered as done, as for cancel.
      if (!validId) co_return noContent();
      action = [jobs, phoneId, id]() -> QCoro::Task<ApiResponse> {
        auto acking = jobs->ack(phoneId, id);
        co_await std::move(acking);
        co_return noContent();
      };
      break;
    }
    case PhoneRoute::transferStatus: {
      if (!validId) refuse(Code::transferUnknown);
      action = [jobs, phoneId, id]() -> QCoro::Task<ApiResponse> {
        // This engine call gives its result directly; it sits in a coroutine only so that it fits
        // the common type of action.
        co_return ApiResponse::ofJson(200, jobs->transferStatus(phoneId, id).toJson());
      };
      break;
    }
    case PhoneRoute::chunk: {
      if (!validId) refuse(Code::transferUnknown);
      const auto index = chunkIndex(hit.second);
      if (!index) refuse(Code::badRequest, QStringLiteral("chunk index"));
      // Valid indexes run from 0 to kMaxChunksPerFile - 1. A well-formed index beyond that is out
      // of range, while text that is no index at all was a bad request above.
      if (*index >= kMaxChunksPerFile) refuse(Code::chunkOutOfRange);
      const QString hash = request.header(QStringLiteral("vn-chunk-sha256")).value_or(QString());
      // The hash header is checked before the body stream is handed on, so a chunk that could not
      // be verified is turned away without being read here.
      if (!sync::isSha256Hex(hash)) {
        refuse(Code::badRequest, QStringLiteral("VN-Chunk-SHA256 missing or not 64 lowercase hex"));
      }
      // The body travels as a stream and is consumed by putChunk(), not collected here. Its length
      // was established by checkStreamedBody().
      action = [jobs, phoneId, id, index = *index, body = request.chunks, length = *request.contentLength,
                hash]() -> QCoro::Task<ApiResponse> {
        auto storing = jobs->putChunk(phoneId, id, index, body, length, hash);
        const ChunkOutcome outcome = co_await std::move(storing);
        co_return chunkAnswer(outcome);
      };
      break;
    }
    case PhoneRoute::commit: {
      if (!validId) refuse(Code::transferUnknown);
      auto body = jsonBody<sync::CommitRequest>(request);
      action = [jobs, phoneId, id, body]() -> QCoro::Task<ApiResponse> {
        auto committing = jobs->commit(phoneId, id, body);
        const CommitResult outcome = co_await std::move(committing);
        co_return commitAnswer(outcome);
      };
      break;
    }
    case PhoneRoute::cover: {
      if (!validId) refuse(Code::jobUnknown);
      const auto type = coverType(request);
      if (!type) refuseLimit("mime");
      const qint64 length = *request.contentLength;
      // Covers have their own limit on top of the general one for streamed bodies.
      if (length > kLargestCover) refuse(Code::payloadTooLarge);
      if (length < 1) refuse(Code::badRequest, QStringLiteral("cover body empty"));
      action = [jobs, phoneId, id, body = request.chunks, length, type = *type]() -> QCoro::Task<ApiResponse> {
        auto putting = jobs->putCover(phoneId, id, body, length, type);
        co_await std::move(putting);
        co_return noContent();
      };
      break;
    }
    default: throw std::logic_error("content route reached the job handler");
  }
  auto waiting = engineReady();
  // engineReady() has reported the cause already, so the phone just gets a 500.
  if (!co_await std::move(waiting)) co_return ApiResponse::ofError(ProtocolError(500, Code::internal));
  // The lambdas are coroutines that read their captures from the closure object. action must
  // therefore live until the awaited task ends, which it does as a local of this coroutine; a
  // temporary closure would leave them dangling.
  auto acting = action();
  co_return co_await std::move(acting);
}

// Runs without waiting for the job engine, so the library stays usable while the engine starts or
// after it failed to.
QCoro::Task<ApiResponse> PhoneContentRoutes::libraryRoute(RouteHit hit, const ApiRequest& request,
                                                          phonelink::PairedPhoneRecord caller) const {
  const auto library = services_.library;
  const QString& bookId = hit.first;
  switch (hit.route) {
    case PhoneRoute::libraryPage: {
      const PageQuery page = pageQuery(request.query);
      auto paging = library->page(caller.phoneId, page.cursor, page.limit);
      const sync::LibraryPage answer = co_await std::move(paging);
      co_return ApiResponse::ofJson(200, answer.toJson());
    }
    case PhoneRoute::libraryCover: {
      // A malformed id, a book without a cover and a file that is missing, empty or too large all
      // fall through to the same refusal below.
      if (sync::isValidWireId(bookId)) {
        auto finding = library->cover(bookId);
        const auto found = co_await std::move(finding);
        if (found) {
          // QFileInfo caches by default, so the length sent below is the size that passed the
          // check.
          const QFileInfo info(found->file);
          if (info.isFile() && info.size() >= 1 && info.size() <= kLargestCover) {
            ApiResponse response;
            response.stream = phonelink::fileByteSource(found->file);
            response.length = info.size();
            response.headers = {{QStringLiteral("Content-Type"), found->contentType},
                                {QStringLiteral("ETag"), u'"' + found->sha256 + u'"'}};
            co_return response;
          }
        }
      }
      refuse(Code::bookUnknown);
    }
    case PhoneRoute::libraryManifest: {
      // Stays empty when the pull can be retried, which leads to the 500 below. Exceptions of
      // other types pass through to the caller.
      std::optional<QByteArray> bytes;
      try {
        auto preparing = library->manifest(caller, bookId);
        bytes = co_await std::move(preparing);
      } catch (const PullRetryable&) {
        // Logged here with its reason; the phone may ask again later.
        reportFailure(std::current_exception());
      }
      if (!bytes) co_return ApiResponse::ofError(ProtocolError(500, Code::internal));
      co_return preEncoded(bytes->toStdString());
    }
    case PhoneRoute::libraryAck: {
      jsonBody<sync::AckRequest>(request);  // read and checked, not passed on
      // The book id only decides whether the call is made; the library is told the phone alone. A
      // malformed id still gets 204.
      if (sync::isValidWireId(bookId)) {
        auto acking = library->ack(caller.phoneId);
        co_await std::move(acking);
      }
      co_return noContent();
    }
    default: throw std::logic_error("content route reached the library handler");
  }
}

// Asks the library first, which needs no waiting, and the job engine only when the library has no
// such blob. The engine is given the phone's id with the hash, the library just the hash.
QCoro::Task<ApiResponse> PhoneContentRoutes::blobRoute(RouteHit hit, const ApiRequest& request, QString phoneId) const {
  const QString sha = hit.first;
  if (!sync::isSha256Hex(sha)) refuse(Code::blobUnknown);
  if (services_.library) {
    auto finding = services_.library->blob(sha);
    if (const auto handle = co_await std::move(finding)) co_return blobAnswer(*handle, sha, request);
  }
  bool engineFailed = false;
  if (services_.jobs) {
    auto waiting = engineReady();
    if (co_await std::move(waiting)) {
      auto finding = services_.jobs->blob(phoneId, sha);
      if (const auto handle = co_await std::move(finding)) co_return blobAnswer(*handle, sha, request);
    } else {
      engineFailed = true;
    }
  }
  // A hash the library has indexed but cannot serve is unknown whatever state the engine is in, so
  // this comes before the engine's failure is considered.
  if (services_.library && services_.library->indexed(sha)) refuse(Code::blobUnknown);
  // The engine might have held this blob, so its failure must not be passed off as an unknown
  // hash, which would tell the phone that the blob does not exist.
  if (engineFailed) co_return ApiResponse::ofError(ProtocolError(500, Code::internal));
  refuse(Code::blobUnknown);
}

// Checks the whole request before the progress service sees any of it, so a request refused here
// has changed nothing there.
QCoro::Task<ApiResponse> PhoneContentRoutes::exchange(const ApiRequest& request, phonelink::PairedPhoneRecord caller) const {
  auto body = jsonBody<sync::SyncExchangeRequest>(request);
  // The id in the body must be the one that was authenticated, so a phone cannot send records in
  // the name of another.
  if (body.deviceId != caller.phoneId) refuse(Code::badRequest, QStringLiteral("deviceId is not the caller"));
  if (body.records.empty()) refuse(Code::badRequest, QStringLiteral("no records"));
  if (body.records.size() > std::size_t(kMaxExchangeRecords)) refuseLimit("records");
  if (body.sessionCount() > kMaxExchangeSessions) refuseLimit("sessions");
  std::set<QString> books;
  for (const auto& record : body.records) {
    // insert() reports false for a book already in the set, so a second record for the same book
    // refuses the entire request.
    if (!books.insert(record.desktopBookId).second) refuse(Code::badRequest, QStringLiteral("desktopBookId listed twice"));
  }
  const QString pairId = caller.pairId;
  auto& controller = controller_;
  // Lets the service ask, during the exchange, whether this pairing still holds. Comparing pairId
  // matters: if the phone was paired anew meanwhile under another id, the old pairing counts as
  // ended. The controller is captured by reference and the id by copy.
  auto stillPaired = [&controller, pairId] { return controller.active() && controller.active()->pairId == pairId; };
  auto exchanging = services_.progress->exchange(caller, std::move(body), controller_.desktopId(), stillPaired);
  const sync::SyncExchangeResponse answer = co_await std::move(exchanging);
  co_return measured(answer.toJson());
}

}  // namespace vn::phoneengine
