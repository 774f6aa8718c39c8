// The pull roster: the phones that have pulled books from this desktop, at
// most five, kept in `pull-roster.json` in the phone folder. A phone joins
// the first time it asks for a book's manifest; nobody is evicted, so a sixth
// phone waits until the user removes one.
#pragma once

#include "desktop/data/phone/link/phone_link.h"
#include "shared/core/sync/wire_fields.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace vn::phoneengine {

// One element of the file's `phones`: phoneId, name, firstPullAtMs,
// lastPullAtMs, in that order.
sync::WireJson pullPhoneToJson(const phonelink::PullPhone& phone);
// Throws sync::FormatError ("pull phone: <key>") for a missing or mistyped key.
phonelink::PullPhone pullPhoneFromJson(const sync::WireJson& object);

class PullRoster {
 public:
  static constexpr int kMaxPhones = 5;
  // Failures reach it by tag ("phone.pullRoster.load", "phone.pullRoster.save");
  // the default is the phone link's failure log, which keeps the type only.
  using OnError = std::function<void(const QString& tag, std::exception_ptr error)>;

  explicit PullRoster(QString file, std::shared_ptr<clock::Clock> clock = clock::systemClock(), OnError onError = {});

  // Reads the file the first time; never fails.
  QCoro::Task<void> load();
  std::vector<phonelink::PullPhone> phones() const { return phones_; }
  // Only meaningful once loaded.
  bool has(const QString& phoneId) const;
  // True when the phone is (now) in the roster; a sixth phone is refused and
  // nothing is written.
  QCoro::Task<bool> admit(QString phoneId, QString name);
  QCoro::Task<void> touch(QString phoneId);
  QCoro::Task<void> remove(QString phoneId);

 private:
  void ensureLoaded();
  void loadFile();
  void save();
  std::vector<phonelink::PullPhone>::iterator find(const QString& phoneId);
  QDateTime now() const;

  QString file_;
  std::shared_ptr<clock::Clock> clock_;
  OnError onError_;
  std::vector<phonelink::PullPhone> phones_;
  bool loaded_ = false;
};

}  // namespace vn::phoneengine
