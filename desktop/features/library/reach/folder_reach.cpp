// The unreachable folders, choosing one again, and its banner.
#include "desktop/features/library/reach/folder_reach.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

#include "desktop/data/library/file_health_index.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/features/library/reach/kept_in_place_files.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"

namespace vn::libraryscreen {

using diagnostics::AppLog;
using libraryimport::folderAccessReportProvider;
using libraryimport::folderGrantsProvider;
using libraryimport::GrantPathRules;

namespace {

// The folder above a path, by the rules the path is written in; the path
// itself for a root.
QString parentFolder(const QString& path) {
  const GrantPathRules rules = libraryimport::pathRulesOf(path);
  const QString normal = libraryimport::normalizedGrantPath(path, rules);
  // A Windows path may mix both slashes, so whichever comes later marks the last component.
  const qsizetype cut = rules == GrantPathRules::windows ? std::max(normal.lastIndexOf(u'\\'), normal.lastIndexOf(u'/'))
                                                         : normal.lastIndexOf(u'/');
  // With no separator the path comes back whole. A cut at 0 under slash rules means the parent is
  // the root: "/music" gives "/".
  if (cut <= 0) return rules == GrantPathRules::windows || cut < 0 ? normal : QStringLiteral("/");
  // "C:\" keeps its separator.
  if (rules == GrantPathRules::windows && cut == 2 && normal.at(1) == u':') return normal.left(3);
  // For "/media/books" the cut is 6, which gives "/media".
  return normal.left(cut);
}

}  // namespace

const services::Provider<FolderReachPicker> folderReachPickerProvider{
    "folderReachPickerProvider", [](services::Ref&) -> FolderReachPicker {
      return [](QString initial) -> QCoro::Task<std::optional<QString>> {
        const QString folder = QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString(), initial);
        // The dialog returns an empty string when it is cancelled; callers get that as none.
        if (folder.isEmpty()) co_return std::nullopt;
        co_return folder;
      };
    }};

// The base starts with an empty list and publish() fills it at once, so the state already matches
// unreachable_ when construction ends.
FolderReach::FolderReach(services::Registry& registry, std::vector<FolderGrant> unreachable)
    : Notifier({}), registry_(registry), unreachable_(std::move(unreachable)) {
  publish();
}

// Two grants with the same path show as one entry in the state. Both stay in unreachable_, because
// entries there are told apart by token.
void FolderReach::publish() {
  QStringList paths;
  for (const FolderGrant& grant : unreachable_) {
    if (!paths.contains(grant.path)) paths << grant.path;
  }
  setState(paths);
}

std::optional<FolderGrant> FolderReach::unreachableFor(const QString& path) const {
  if (unreachable_.empty() || path.isEmpty()) return std::nullopt;
  // The grants decide which one covers the path, and only that one is looked up in unreachable_ by
  // token. When the covering grant is not in the list the answer is none, even if another listed
  // folder also contains the path.
  const std::optional<FolderGrant> covering = registry_.read(folderGrantsProvider)->covering(path);
  if (!covering) return std::nullopt;
  for (const FolderGrant& grant : unreachable_) {
    if (grant.token == covering->token) return grant;
  }
  return std::nullopt;
}

QCoro::Task<void> FolderReach::chooseAgain(FolderGrant grant) {
  // run() sets busy_ before its first wait, so a second call made while the picker is open ends
  // here and opens no second one.
  if (busy_) co_return;
  // The shared pointer keeps this object alive across the waits in run(). It requires that the
  // object is owned by a shared_ptr, as the provider's is.
  QCoro::Task<void> running = run(shared_from_this(), std::move(grant));
  co_await std::move(running);
}

// Asks for the folder, grants it, checks that kept files are found there, and only then moves
// locations and grant. Both the object and the grant are held by value, since the caller's copies
// may be gone after a wait.
QCoro::Task<void> FolderReach::run(std::shared_ptr<FolderReach> self, FolderGrant grant) {
  self->busy_ = true;
  // Taken before the first wait, so a dispose() during any later one shows as ended() when the run
  // resumes.
  const auto guard = self->liveness_.run();
  std::exception_ptr error;
  try {
    services::Registry& registry = self->registry_;
    const FolderReachPicker pick = registry.read(folderReachPickerProvider);
    QCoro::Task<std::optional<QString>> picking = pick(parentFolder(grant.path));
    const std::optional<QString> chosen = co_await std::move(picking);
    // The early returns skip the reset at the end of the function, so each of them clears busy_
    // itself; otherwise later calls would be ignored.
    if (!chosen || chosen->isEmpty() || guard.ended()) {
      self->busy_ = false;
      co_return;
    }
    const std::shared_ptr<libraryimport::FolderGrants> grants = registry.read(folderGrantsProvider);
    std::optional<FolderGrant> replacing = grant;
    QCoro::Task<std::optional<FolderGrant>> granting = grants->grant(*chosen, std::move(replacing));
    const std::optional<FolderGrant> now = co_await std::move(granting);
    if (guard.ended()) {
      self->busy_ = false;
      co_return;
    }
    const std::shared_ptr<KeptInPlaceFiles> kept = registry.read(keptInPlaceFilesProvider);
    // For a grant of a single file the answer is that file's new path, not the folder: a grant of
    // "/a/x.mp3" with "/b" chosen gives "/b/x.mp3". The rebase must therefore use *found rather
    // than *chosen.
    QCoro::Task<std::optional<QString>> finding = kept->foundIn(grant.path, *chosen);
    const std::optional<QString> found = co_await std::move(finding);
    if (!found || guard.ended()) {
      self->busy_ = false;
      co_return;
    }
    // If the grant just made carries the old token, both are the same grant and there is no
    // separate old one to drop. A different token, or no new grant at all, marks the old one for
    // dropping.
    const bool dropOld = !now || now->token != grant.token;
    QCoro::Task<qint64> rebasing = rebaseGrant(registry, grant, *found, dropOld);
    co_await std::move(rebasing);
    // By now the move is done. If the object was disposed during it, only the update of the list
    // and state is left out.
    if (!guard.ended()) {
      std::erase_if(self->unreachable_, [&](const FolderGrant& g) { return g.token == grant.token; });
      self->publish();
    }
  } catch (...) {
    // The error is kept rather than passed on from here, so that busy_ is cleared before the
    // caller sees it and the user can try again.
    error = std::current_exception();
  }
  self->busy_ = false;
  if (error) std::rethrow_exception(error);
}

const services::NotifierProvider<FolderReach> folderReachProvider{
    "folderReachProvider", [](services::Ref& ref) {
      // Because the report is watched, a new one builds a new FolderReach. The old one is then
      // disposed, and a run still waiting in it stops at its next check.
      const libraryimport::FolderAccessReport report = ref.watch(folderAccessReportProvider);
      auto reach = std::make_shared<FolderReach>(ref.registry(), report.unreachable);
      ref.onDispose([reach] { reach->dispose(); });
      return reach;
    }};

QCoro::Task<qint64> rebaseGrant(services::Registry& registry, FolderGrant grant, QString newPath, bool unreachable) {
  const std::shared_ptr<libraryimport::FolderGrants> grants = registry.read(folderGrantsProvider);
  const std::shared_ptr<KeptInPlaceFiles> kept = registry.read(keptInPlaceFilesProvider);
  // The closure holds the files object by value, so it stays alive for as long as the callback
  // does.
  libraryimport::FolderGrants::Relocate relocate = [kept](QString oldFolder, QString newFolder) {
    return kept->relocate(std::move(oldFolder), std::move(newFolder));
  };
  QCoro::Task<qint64> rebasing = grants->rebase(std::move(grant), std::move(newPath), std::move(relocate), unreachable);
  const qint64 moved = co_await std::move(rebasing);
  // Locations and grant have already moved here, so a failed scan must not look like a failed
  // move: it is caught separately and the count is still returned.
  try {
    const std::shared_ptr<desktoplibrary::FileHealthIndex> health = registry.read(desktoplibrary::fileHealthProvider);
    QCoro::Task<void> scanning = health->refresh();
    co_await std::move(scanning);
  } catch (...) {
    AppLog::error(QStringLiteral("folder reach: look again"), std::current_exception());
  }
  co_return moved;
}

const services::Provider<RebaseGrant> rebaseGrantProvider{
    "rebaseGrantProvider", [](services::Ref& ref) -> RebaseGrant {
      // The returned function keeps a plain pointer, so it must not be called after the registry
      // is gone.
      services::Registry* registry = &ref.registry();
      return [registry](FolderGrant grant, QString newPath) -> QCoro::Task<void> {
        // The captured pointer is read before the first wait, so the coroutine no longer needs the
        // closure once it is suspended. `unreachable` keeps its default of false here.
        QCoro::Task<qint64> rebasing = rebaseGrant(*registry, std::move(grant), std::move(newPath));
        co_await std::move(rebasing);
      };
    }};

FolderReachBanner::FolderReachBanner(services::Registry& registry, FolderGrant grant, std::function<void()> done,
                                     QWidget* parent)
    : QWidget(parent), registry_(registry), grant_(std::move(grant)), done_(std::move(done)) {
  setObjectName(QStringLiteral("folder-reach-banner"));
  const auto type = desktoptheme::VnTypeContext::type(parent ? parent : this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(12);
  auto* icon = new kit::PaintLayer(
      QStringLiteral("folder-reach-warning"),
      [this](QPainter& p, const QRectF& r) {
        kit::paintIcon(p, kit::icons::warning, r, 18, desktoptheme::VnContext::vn(this).danger);
      },
      this);
  icon->setFixedSize(20, 20);
  row->addWidget(icon);
  auto* text = kit::makeStyledLabel(QStringLiteral("Varnolet can't reach this folder. Choose it again."), type.body(), this);
  text->setWordWrap(true);
  row->addWidget(text, 1);
  auto* button = new kit::VnSecondaryButton(QStringLiteral("Choose Folder…"), this);
  button->setObjectName(QStringLiteral("folder-reach-choose"));
  button->setIcon(kit::VnIcon{0x1F4C1});
  // The detached run gets a guarded pointer to the banner and its own copy of the grant, because
  // the banner can be deleted while the picker is open.
  button->setAction([this] { diagnostics::runDetached(press(this, &registry_, grant_)); });
  button_ = button;
  row->addWidget(button);
}

void FolderReachBanner::setBusy(bool busy) {
  busy_ = busy;
  // button_ is declared as a plain QWidget, so this cast relies on the constructor storing a
  // VnSecondaryButton there.
  static_cast<kit::VnSecondaryButton*>(button_)->setBusy(busy);
}

// Static, so that nothing reaches the banner through `this` after a wait; `self` turns null when
// the widget is deleted.
QCoro::Task<void> FolderReachBanner::press(QPointer<FolderReachBanner> self, services::Registry* registry, FolderGrant grant) {
  if (!self || self->busy_) co_return;
  self->setBusy(true);
  const std::shared_ptr<FolderReach> reach = registry->notifier(folderReachProvider);
  bool failed = false;
  try {
    QCoro::Task<void> choosing = reach->chooseAgain(std::move(grant));
    co_await std::move(choosing);
  } catch (...) {
    failed = true;
    AppLog::error(QStringLiteral("folder reach: choose again"), std::current_exception());
  }
  // The move itself does not depend on the banner. If the banner is gone, an error has already
  // been logged and only the toast, the button state and done_ are skipped.
  if (!self) co_return;
  if (failed) {
    kit::VnToastOptions options;
    options.error = true;
    options.message = QStringLiteral("Try again.");
    kit::showVnToast(self, QStringLiteral("Couldn't look in that folder"), options);
  }
  self->setBusy(false);
  // This also runs after a cancel or an error, so `done` cannot take the call as proof that the
  // folder was moved.
  if (self->done_) self->done_();
}

void FolderReachBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& palette = desktoptheme::VnContext::vn(this);
  // The half-pixel inset puts the edge on pixel centres, so a one-pixel outline stays sharp and
  // within the widget.
  kit::drawBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, palette.surface, palette.border);
}

}  // namespace vn::libraryscreen
