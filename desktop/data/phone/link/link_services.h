// What the phone link holds of the library pull and the place exchange,
// which the application builds when the link starts: the link keeps the
// pull roster in step with pairings, drops the places of phones that are no
// longer paired, and publishes the library's state.
#pragma once

#include "desktop/data/phone/link/phone_link.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace vn::phonelink {

class LibraryPullService {
 public:
  virtual ~LibraryPullService() = default;
  virtual QCoro::Task<void> removePullPhone(QString phoneId) = 0;
  // The desktop books the pull refused to offer.
  virtual QSet<QString> refusedBookIds() const = 0;
  virtual std::vector<PullPhone> pullPhones() const = 0;
  // Calls `changed` after every change of the roster, the refusals or the
  // pull state, until the answer is released.
  virtual std::shared_ptr<void> followChanges(std::function<void()> changed) = 0;
  // Once; nothing is asked of it afterwards.
  virtual void dispose() = 0;
};

class PlaceExchangeService {
 public:
  virtual ~PlaceExchangeService() = default;
  virtual QCoro::Task<void> forgetPhone(QString phoneId) = 0;
  virtual QCoro::Task<void> forgetPhonesExcept(std::set<QString> keep) = 0;
};

// Each is built once when the link starts; a failure or none leaves the
// link without that service.
using LibraryPullSetup = std::function<QCoro::Task<std::shared_ptr<LibraryPullService>>()>;
using PlaceExchangeSetup = std::function<QCoro::Task<std::shared_ptr<PlaceExchangeService>>()>;

}  // namespace vn::phonelink
