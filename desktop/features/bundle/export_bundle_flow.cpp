// The export flow.
#include "desktop/features/bundle/export_bundle_flow.h"

#include "desktop/ui/kit/vn_toast.h"

namespace vn::bundlescreen {

QCoro::Task<void> exportBundleFlow(QPointer<QWidget> context, services::Registry& registry, repositories::Book book) {
  (void)registry;
  (void)book;
  // No exporter is bound in either service set yet.
  if (context) {
    kit::VnToastOptions options;
    options.tone = kit::VnToastTone::info;
    kit::showVnToast(context, QStringLiteral("Export works on your own library."), options);
  }
  co_return;
}

}  // namespace vn::bundlescreen
