// Folder reach: which of the folders the library keeps files in could not be
// reached at this launch, and choosing such a folder again at its new place,
// which moves the kept files' locations and the grant there.
#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "shared/core/services/registry.h"
#include "shared/core/util/async/liveness.h"
#include "shared/features/library_import/folder_grants.h"

namespace vn::libraryscreen {

using libraryimport::FolderGrant;

// Asks for a folder, starting at the given one; none when cancelled.
using FolderReachPicker = std::function<QCoro::Task<std::optional<QString>>(QString initialFolder)>;
// The system folder picker by default.
extern const services::Provider<FolderReachPicker> folderReachPickerProvider;

// Its state is the paths of the unreachable grants, in the report's order.
class FolderReach final : public services::Notifier<QStringList>, public std::enable_shared_from_this<FolderReach> {
 public:
  FolderReach(services::Registry& registry, std::vector<FolderGrant> unreachable);

  // The unreachable grant that covers the path, or none.
  std::optional<FolderGrant> unreachableFor(const QString& path) const;
  // Lets the user pick the grant's folder at its new place and moves the
  // kept files and the grant there. Nothing happens when a run is going on,
  // the picker is cancelled, or the chosen folder holds none of the files.
  // Errors reach the caller.
  QCoro::Task<void> chooseAgain(FolderGrant grant);
  bool busy() const { return busy_; }
  // Every step after a wait stops once this was called.
  void dispose() { liveness_.end(); }

 private:
  static QCoro::Task<void> run(std::shared_ptr<FolderReach> self, FolderGrant grant);
  void publish();
  services::Registry& registry_;
  std::vector<FolderGrant> unreachable_;
  bool busy_ = false;
  async::Liveness liveness_;
};

// Follows the launch's folder access report.
extern const services::NotifierProvider<FolderReach> folderReachProvider;

// Moves the grant to `newPath` with the kept files' locations under it (the
// old grant dropped when `unreachable`), then has file health look again
// (a failure there is only logged). Returns the number of locations moved.
QCoro::Task<qint64> rebaseGrant(services::Registry& registry, FolderGrant grant, QString newPath, bool unreachable = false);

// rebaseGrant over the registry, for following the folders the launch found
// moved.
using RebaseGrant = std::function<QCoro::Task<void>(FolderGrant grant, QString newPath)>;
extern const services::Provider<RebaseGrant> rebaseGrantProvider;

// The panel that offers to choose an unreachable folder again (key
// "folder-reach-banner"); `done` runs after a run that the banner outlived.
class FolderReachBanner final : public QWidget {
 public:
  FolderReachBanner(services::Registry& registry, FolderGrant grant, std::function<void()> done, QWidget* parent = nullptr);
  bool busy() const { return busy_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  static QCoro::Task<void> press(QPointer<FolderReachBanner> self, services::Registry* registry, FolderGrant grant);
  void setBusy(bool busy);
  services::Registry& registry_;
  FolderGrant grant_;
  std::function<void()> done_;
  bool busy_ = false;
  class QWidget* button_ = nullptr;
};

}  // namespace vn::libraryscreen
