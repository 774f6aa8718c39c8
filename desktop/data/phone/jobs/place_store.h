// The listening places the desktop exchanges with phones: per desktop book,
// its own place with the hybrid stamp of when it was set, and at most one
// phone place that was newer but not applied, which the user may still take.
// Both survive restarts in `progress.json` in the phone folder; changes are
// written together 5 s after the first of them.
#pragma once

#include "shared/core/util/clock/clock.h"
#include "shared/core/util/clock/hybrid_clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vn::phoneengine {

struct PlaceRecord {
  qint64 stampMs = 0;
  qint64 positionMs = 0;  // global, on the desktop's chapter timeline
  bool operator==(const PlaceRecord&) const = default;
};

struct HeldPlace {
  qint64 positionMs = 0;  // the phone's place on the desktop's timeline
  qint64 stampMs = 0;     // the phone's stamp in desktop time
  QString phoneId;
  QString phoneName;
  qint64 localAtMs = 0;  // the desktop's own position when it was held
  bool operator==(const HeldPlace&) const = default;
};

class PlaceStore : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kWriteDelay{5000};
  // Failures reach it by tag ("phone.placeStore.load", "phone.placeStore.save");
  // the default is the phone link's failure log, which keeps the type only.
  using OnError = std::function<void(const QString& tag, std::exception_ptr error)>;

  // `stamps` is the application's hybrid clock and must outlive the store.
  PlaceStore(QString file, sync::HybridClock& stamps, std::shared_ptr<clock::Clock> clock = clock::systemClock(),
             OnError onError = {});
  ~PlaceStore() override;

  // Reads the file the first time; never fails. Places set before it keep
  // their value over the file's.
  QCoro::Task<void> load();

  std::optional<PlaceRecord> place(const QString& bookId) const;
  std::optional<HeldPlace> held(const QString& bookId) const;

  void setPlace(const QString& bookId, PlaceRecord record);
  // A fresh stamp from the hybrid clock, always a change.
  void stampLocal(const QString& bookId, qint64 positionMs);
  // The user keeps the desktop's place: the held place goes and the place
  // wins with a fresh stamp.
  void keepLocal(const QString& bookId, qint64 positionMs);
  // None removes the held place.
  void setHeld(const QString& bookId, std::optional<HeldPlace> held);
  // Removes the held place and takes its stamp and position as the place.
  std::optional<HeldPlace> adoptHeld(const QString& bookId);
  void dropHeldFrom(const QString& phoneId);
  void dropHeldExcept(const std::set<QString>& phoneIds);
  // The book is gone from the desktop: its place and held place go.
  void removeBook(const QString& bookId);

  // Ends once a write holding every change made before the call has ended;
  // never fails.
  QCoro::Task<void> flush();
  // Once: no more events or retries; a pending change is written.
  void dispose();

 signals:
  // After every change and after loading.
  void changes();

 private:
  template <class T>
  using Entries = std::vector<std::pair<QString, T>>;

  void ensureLoaded();
  void loadFile();
  void noteChange();
  void armWrite();
  void writeNow();
  bool removeHeld(const QString& bookId);

  QString file_;
  sync::HybridClock& stamps_;
  std::shared_ptr<clock::Clock> clock_;
  OnError onError_;
  std::unique_ptr<clock::ClockTimer> timer_;
  Entries<PlaceRecord> places_;
  Entries<HeldPlace> held_;
  bool loaded_ = false;
  bool dirty_ = false;
  bool disposed_ = false;
  bool retryArmed_ = false;
};

}  // namespace vn::phoneengine
