// The content routes of the phone protocol: authenticate the caller as the
// active phone, check how a streamed body is framed, validate path ids,
// queries, headers and JSON bodies, wait (at most 10 s) for the job engine's
// start, call the engine, the library pull or the place exchange with the
// caller's phoneId, and turn their outcomes into answers. Blobs and covers
// are answered as file streams with their length, never read into memory.
#pragma once

#include "desktop/data/phone/jobs/phone_library_service.h"
#include "desktop/data/phone/jobs/phone_progress_service.h"
#include "desktop/data/phone/link/content_routes.h"
#include "shared/core/util/clock/clock.h"

#include <exception>
#include <functional>
#include <memory>

namespace vn::phonelink {
class PairingController;
}

namespace vn::phoneengine {

class PhoneJobEngine;

// The services the routes reach; each may be absent, and a route whose
// service is absent does not exist.
struct ContentServices {
  std::shared_ptr<PhoneJobEngine> jobs;
  std::shared_ptr<PhoneLibraryService> library;
  std::shared_ptr<PhoneProgressService> progress;
};

class PhoneContentRoutes : public phonelink::ContentRoutes {
 public:
  static constexpr qint64 kEngineWaitMs = 10'000;
  static constexpr qint64 kLargestStreamedBody = 33'554'432;
  static constexpr qint64 kLargestCover = 10'485'760;
  static constexpr int kMaxMatchItems = 200;
  static constexpr int kMaxExchangeRecords = 200;
  static constexpr qint64 kMaxExchangeSessions = 500;
  static constexpr qint64 kMaxAnswerBytes = 1'048'576;
  static constexpr qint64 kLongestPollMs = 25'000;

  // `report` gets the engine's failed or late start (once) and every unexpected
  // failure the routes meet; `clock` times the wait for the engine's start.
  PhoneContentRoutes(phonelink::PairingController& controller, ContentServices services,
                     std::function<void(std::exception_ptr)> report, std::shared_ptr<clock::Clock> clock = {});

  bool serves(phonelink::RouteService service) const override;
  QCoro::Task<phonelink::ApiResponse> handle(phonelink::RouteHit hit, const phonelink::ApiRequest& request,
                                             phonelink::ApiGate& gate) const override;

 private:
  QCoro::Task<phonelink::ApiResponse> jobRoute(phonelink::RouteHit hit, const phonelink::ApiRequest& request,
                                               QString phoneId) const;
  QCoro::Task<phonelink::ApiResponse> libraryRoute(phonelink::RouteHit hit, const phonelink::ApiRequest& request,
                                                   phonelink::PairedPhoneRecord caller) const;
  QCoro::Task<phonelink::ApiResponse> blobRoute(phonelink::RouteHit hit, const phonelink::ApiRequest& request,
                                                QString phoneId) const;
  QCoro::Task<phonelink::ApiResponse> exchange(const phonelink::ApiRequest& request,
                                               phonelink::PairedPhoneRecord caller) const;
  // False when the engine has not started within 10 s or its start failed;
  // each of the two is reported once.
  QCoro::Task<bool> engineReady() const;
  void reportFailure(std::exception_ptr error) const;

  phonelink::PairingController& controller_;
  ContentServices services_;
  std::function<void(std::exception_ptr)> report_;
  std::shared_ptr<clock::Clock> clock_;
  mutable bool failedStartReported_ = false;
  mutable bool lateStartReported_ = false;
};

// Serving one blob or cover file: 404 blobUnknown unless it is still a
// regular file of `handle.size` bytes; one open-ended range with a matching
// if-range gives 206 (or 416 past the end); anything else the whole file.
phonelink::ApiResponse blobAnswer(const BlobHandle& handle, const QString& sha256, const phonelink::ApiRequest& request);

}  // namespace vn::phoneengine
