// The phone link as the screens see it: the paired phone, if any, and the
// books whose audio it sent. It answers "no phone" until the phone link runs.
#pragma once

#include <QSet>
#include <QString>

#include <optional>

#include "shared/core/services/registry.h"

namespace vn::phonescreen {

struct PairedPhoneSummary {
  QString name;
  std::optional<QString> appVersion;
  // The phone announces that it can take library entries.
  bool libraryFeature = false;
  bool operator==(const PairedPhoneSummary&) const = default;
};

struct PhoneLinkState {
  std::optional<PairedPhoneSummary> pairedPhone;
  QSet<QString> uploadedBookIds;
  // A paired phone that announces the library feature or runs a version above 1.3.4.
  bool phoneCanPull() const;
  bool operator==(const PhoneLinkState&) const = default;
};

// Whether the dotted version is above 1.3.4; a version that does not parse is not.
bool phoneVersionCanPull(const QString& version);

class PhoneLinkStateNotifier : public services::Notifier<PhoneLinkState> {
 public:
  PhoneLinkStateNotifier() : Notifier(PhoneLinkState{}) {}
  void set(PhoneLinkState state) { setState(std::move(state)); }
};

extern const services::NotifierProvider<PhoneLinkStateNotifier> phoneLinkStateProvider;

// Whether the catalogue the phone pulls from lists this book; false until the
// phone link runs.
extern const services::ProviderFamily<bool, QString> pcCatalogListsBookProvider;

}  // namespace vn::phonescreen
