// The place chip: while a phone's listening place is held back for the book
// that plays, a small bar above the dock offers to continue from the phone's
// place or keep the computer's. It forgets held places that are no longer
// worth offering.
#pragma once

#include "desktop/data/phone/jobs/place_store.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vn::kit {
class VnPressable;
}

namespace vn::phone {

// The held place of the book that plays and is loaded, and whether it is
// still offered.
struct LoadedHeld {
  QString bookId;
  phoneengine::HeldPlace held;
  bool offered = false;
  bool operator==(const LoadedHeld&) const = default;
};

// The book the player session has loaded, or none.
extern const services::Provider<std::optional<QString>> placeChipLoadedBookProvider;

// Moves the player to a global position in the loaded book: the player
// session's seek.
using PlaceChipSeek = std::function<QCoro::Task<void>(qint64 positionMs)>;
extern const services::Provider<PlaceChipSeek> placeChipSeekProvider;

// Recomputed with every change of the store, the playing book, the player's
// loaded book and the position.
extern const services::Provider<std::optional<LoadedHeld>> loadedHeldProvider;

// True while the record exists and is offered; the shell makes room for the
// chip while it is.
extern const services::Provider<bool> placeChipVisibleProvider;

class PlaceChipHost final : public QWidget {
 public:
  static constexpr std::chrono::seconds kSeekLimit{10};

  explicit PlaceChipHost(services::Registry& registry, QWidget* parent = nullptr);

  bool busy() const { return busy_; }

 private:
  void present(const std::optional<LoadedHeld>& record);
  bool isShowing(const LoadedHeld& record) const;
  void keep(const LoadedHeld& record);
  void continueFrom(const LoadedHeld& record);
  void dropIfStale(const std::optional<LoadedHeld>& record);

  services::Registry& registry_;
  QWidget* chip_ = nullptr;
  std::optional<LoadedHeld> shown_;
  bool busy_ = false;
};

}  // namespace vn::phone
