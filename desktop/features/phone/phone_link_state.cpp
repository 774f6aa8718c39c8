// The phone link's state for the screens.
#include "desktop/features/phone/phone_link_state.h"

#include <QStringList>

#include <array>

namespace vn::phonescreen {

bool phoneVersionCanPull(const QString& version) {
  const QStringList parts = version.trimmed().split(u'.');
  if (parts.isEmpty() || parts.size() > 3) return false;
  std::array<int, 3> numbers{0, 0, 0};
  for (int i = 0; i < parts.size(); ++i) {
    bool ok = false;
    numbers[size_t(i)] = parts[i].toInt(&ok);
    if (!ok || numbers[size_t(i)] < 0) return false;
  }
  return numbers > std::array<int, 3>{1, 3, 4};
}

bool PhoneLinkState::phoneCanPull() const {
  if (!pairedPhone) return false;
  return pairedPhone->libraryFeature || (pairedPhone->appVersion && phoneVersionCanPull(*pairedPhone->appVersion));
}

const services::NotifierProvider<PhoneLinkStateNotifier> phoneLinkStateProvider{
    "phoneLinkStateProvider", [](services::Ref&) { return std::make_shared<PhoneLinkStateNotifier>(); }};

const services::ProviderFamily<bool, QString> pcCatalogListsBookProvider{
    "pcCatalogListsBookProvider", [](services::Ref&, const QString&) { return false; }};

}  // namespace vn::phonescreen
