// Showing bundle imports in the window.
#include "desktop/features/bundle/bundle_import_host.h"

#include "desktop/ui/kit/overlays/vn_toast.h"

#include <QPointer>

namespace vn::bundle {

// Connects whichever importer the registry holds to the window. The constructor follows the
// importer present now, and the watch hands later ones to the same method. A started event opens
// the progress dialog, which closes through the promise carried in that event, so a finished event
// only has to raise the toast.
BundleImportHost::BundleImportHost(services::Registry& registry, QWidget* parent) : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("bundle-import-host"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  importerWatch_ = registry_.watch(desktopBundleImportProvider, this,
                                   [this](const std::shared_ptr<DesktopBundleImporter>& importer) { follow(importer); });
  follow(registry_.read(desktopBundleImportProvider));
}

void BundleImportHost::follow(const std::shared_ptr<DesktopBundleImporter>& importer) {
  // The old handle is released before the null check, so losing the importer also ends its events.
  events_.reset();
  if (!importer) return;
  QPointer<BundleImportHost> self(this);
  events_ = importer->listen([self](const BundleImportEvent& event) {
    if (self) self->onEvent(event);
  });
}

void BundleImportHost::onEvent(const BundleImportEvent& event) {
  if (const auto* started = std::get_if<BundleImportStarted>(&event)) {
    showBundleProgressDialog(this, started->cancel, started->progress, importcopy::kOpening, started->done,
                             started->cancellable);
    return;
  }
  // std::get throws for a kind of event other than finished, so a further kind needs its own
  // branch above.
  const DesktopImportOutcome& outcome = std::get<BundleImportFinished>(event).outcome;
  if (!outcome.title) return;
  kit::VnToastOptions options;
  options.tone = outcome.tone;
  options.error = outcome.tone == kit::VnToastTone::error;
  if (outcome.message) options.message = *outcome.message;
  kit::showVnToast(this, *outcome.title, options);
}

}  // namespace vn::bundle
