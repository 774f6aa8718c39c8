// The gate and the pairing routes of the phone protocol.
#include "desktop/data/phone/link/phone_api.h"

#include "desktop/data/phone/link/discovery.h"
#include "desktop/data/phone/link/json_body.h"
#include "desktop/data/phone/link/pairing_controller.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/sync/link/pairing_proofs.h"
#include "shared/core/sync/link/pairing_records.h"
#include "shared/core/sync/wire_errors.h"

#include <QRegularExpression>

#include <cctype>
#include <limits>
#include <stdexcept>

namespace vn::phonelink {

using sync::PairingErrorCode;
using sync::ProtocolError;
using Code = sync::PairingErrorCode;

namespace {

ApiResponse ok(const sync::WireJson& json) { return ApiResponse::ofJson(200, json); }

ApiResponse noContent() {
  ApiResponse response;
  response.status = 204;
  return response;
}

// "VN-Proto": a decimal integer, trimmed, sign allowed.
void checkProto(const ApiRequest& request) {
  // A missing header becomes an empty string, fails this pattern and is refused as badRequest,
  // just like text such as "1.0".
  static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
  const QString value = request.header(QStringLiteral("vn-proto")).value_or(QString()).trimmed();
  if (!integer.match(value).hasMatch()) refuse(Code::badRequest, QStringLiteral("VN-Proto missing or not a number"));
  bool fits = false;
  qint64 proto = value.toLongLong(&fits);
  // The pattern sets no limit on length, so a number beyond qint64 is clamped to the end its sign
  // points to. "99999999999999999999" becomes the largest value and still counts as a newer phone
  // instead of a malformed header.
  if (!fits) proto = value.startsWith(u'-') ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
  if (proto == sync::kPhoneProtoVersion) return;
  ProtocolError error(426, Code::upgradeRequired);
  // `who` names the side that is behind, and `minVersion` is the higher of the two versions. If
  // the desktop speaks N, a phone at N-1 gets "phone" with N, and a phone at N+1 gets "desktop"
  // with N+1.
  error.who = proto < sync::kPhoneProtoVersion ? QStringLiteral("phone") : QStringLiteral("desktop");
  error.minVersion = proto < sync::kPhoneProtoVersion ? sync::kPhoneProtoVersion : proto;
  throw ProtocolRefusal(error);
}

// A JSON body of a pairing route.
template <class Record>
Record body(const ApiRequest& request) {
  return jsonBodyOf<Record>(request, QStringLiteral("body missing or too large"));
}

// Validity is checked on the decoded text, so an escaped id is judged by what it stands for. Both
// a bad escape and a malformed id give none, and the caller decides what that means.
std::optional<QString> pathSessionId(const QString& capture) {
  const auto decoded = percentDecoded(capture);
  if (!decoded || !sync::isValidSasSessionId(*decoded)) return std::nullopt;
  return decoded;
}

}  // namespace

PhoneApi::PhoneApi(PairingController& controller, std::function<void(std::exception_ptr)> report,
                   std::shared_ptr<const ContentRoutes> content)
    : controller_(controller), report_(std::move(report)), content_(std::move(content)) {}

// The request and the gate live in this coroutine's frame because answer() and route() hold them
// by reference across their suspensions. The gate is read only after the await, when the route has
// finished setting it.
QCoro::Task<ApiResponse> PhoneApi::handle(ApiRequest request) const {
  ApiGate gate;
  auto answering = answer(request, gate);
  ApiResponse response = co_await std::move(answering);
  response.authenticated = gate.passed || gate.authenticated;
  co_return response;
}

QCoro::Task<ApiResponse> PhoneApi::answer(const ApiRequest& request, ApiGate& gate) const {
  // Only a content route that authenticated its caller keeps the connection
  // on a refusal.
  try {
    const QHostAddress caller = unmapIpv4(request.remote);
    // The source is checked before the version, so a caller from elsewhere learns nothing about
    // the protocol version.
    if (!sync::isLocalSource(caller)) refuse(Code::sourceNotLocal);
    checkProto(request);
    auto routed = route(request, caller, gate);
    // The await must stay inside the try: a refusal thrown after the route has suspended surfaces
    // here, and returning the task unawaited would let it escape the handlers below.
    co_return co_await std::move(routed);
  } catch (const ProtocolRefusal& refusal) {
    const ProtocolError& error = refusal.error();
    // Refusals under 500 and insufficientStorage reach the phone as they are. Other server errors,
    // such as the controller's 500 "identity not bound", are reported and replaced by the plain
    // internal error at the end.
    if (error.status < 500 || error.code == Code::insufficientStorage) co_return ApiResponse::ofError(error, !gate.passed);
    if (report_) {
      // An exception from the report callback would otherwise leave this handler and fail the
      // whole request without an answer.
      try {
        report_(std::current_exception());
      } catch (...) {
        diagnostics::ignoreFailure("phone.api.report");
      }
    }
  } catch (...) {
    if (report_) {
      try {
        report_(std::current_exception());
      } catch (...) {
        diagnostics::ignoreFailure("phone.api.report");
      }
    }
  }
  co_return ApiResponse::ofError(ProtocolError(500, Code::internal), !gate.passed);
}

QCoro::Task<ApiResponse> PhoneApi::route(const ApiRequest& request, QHostAddress caller, ApiGate& gate) const {
  const auto hit = findPhoneRoute(request.method, request.path);
  if (!hit) refuse(Code::notFound);
  if (hit->service != RouteService::pairing) {
    // An unattached service gets the same refusal as an unknown path.
    if (!content_ || !content_->serves(hit->service)) refuse(Code::notFound);
    auto handled = content_->handle(*hit, request, gate);
    co_return co_await std::move(handled);
  }
  switch (hit->route) {
    case PhoneRoute::pair: {
      // Token pairing needs only an open window, not a shown view. The check precedes the body, so
      // a closed window is refused without parsing it.
      if (!controller_.windowOpen()) refuse(Code::pairWindowClosed, QStringLiteral("pairing is closed"));
      auto pair = body<sync::PairRequest>(request);
      // One route serves two flows: a body with a token redeems it, and one without is the reveal
      // step of the number comparison.
      if (pair.token) {
        auto paired = controller_.pairWithToken(std::move(pair), caller);
        co_return ok((co_await std::move(paired)).toJson());
      }
      auto revealed = controller_.revealSas(std::move(pair), caller);
      co_return ok((co_await std::move(revealed)).toJson());
    }
    case PhoneRoute::sasStart: {
      // Starting a comparison also needs the view, since that is where the user sees the digits.
      if (!controller_.windowOpen() || !controller_.viewShown()) {
        refuse(Code::pairWindowClosed, QStringLiteral("pairing is closed"));
      }
      auto started = controller_.startSas(body<sync::SasStartRequest>(request), caller);
      co_return ok((co_await std::move(started)).toJson());
    }
    case PhoneRoute::sasStep: {
      const auto id = pathSessionId(hit->first);
      if (hit->second == "extend") {
        if (!id) refuse(Code::sasSessionUnknown, QStringLiteral("no such session"));
        co_return ok(controller_.extendSas(*id).toJson());
      }
      // An abort with a malformed id still answers 204 and never reaches the controller, whereas
      // an extend with one is refused.
      if (id) {
        auto aborted = controller_.abortSas(*id);
        co_await std::move(aborted);
      }
      co_return noContent();
    }
    case PhoneRoute::hello: {
      PairedPhoneRecord caller = controller_.authenticate(request.header(QStringLiteral("authorization")));
      // Set only once authenticate() has returned without throwing, and before hello(), so a later
      // refusal still counts as authenticated. `passed` stays false, so such a refusal does not
      // keep the connection.
      gate.authenticated = true;
      auto greeted = controller_.hello(std::move(caller), request.header(QStringLiteral("vn-app")));
      co_return ok((co_await std::move(greeted)).toJson());
    }
    case PhoneRoute::unpair: {
      PairedPhoneRecord caller = controller_.authenticate(request.header(QStringLiteral("authorization")));
      gate.authenticated = true;
      auto removed = controller_.removeByPhone(std::move(caller));
      co_await std::move(removed);
      co_return noContent();
    }
    // This is no ProtocolRefusal, so answer() reports it and sends the internal error.
    default: throw std::logic_error("a content route reached the pairing handler");
  }
}

}  // namespace vn::phonelink
