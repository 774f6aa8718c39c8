// The phone link as the screens see it: the link's last published state,
// followed as it changes. Until the link publishes, its first state.
#pragma once

#include "desktop/data/phone/link/phone_link.h"
#include "desktop/data/phone/link/phone_link_provider.h"
#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"

#include <QString>

namespace vn::phonescreen {

using phonelink::PairedPhoneSummary;
using phonelink::PhoneLinkState;
using phonelink::phoneVersionCanPull;

class PhoneLinkStateNotifier : public services::Notifier<PhoneLinkState> {
 public:
  explicit PhoneLinkStateNotifier(const std::shared_ptr<phonelink::PhoneLink>& link);
  // Every publication of the link counts, equal or not.
  void set(PhoneLinkState state) { publishState(std::move(state)); }
};

extern const services::NotifierProvider<PhoneLinkStateNotifier> phoneLinkStateProvider;

// A yes or no that may still be loading or may have failed.
using BookAnswerNotifier = services::Notifier<services::AsyncValue<bool>>;

// Whether the catalogue the phone pulls from lists this book. With demo data:
// yes once the book's import is done; the real set checks the catalogue.
// Dropped when no longer watched.
extern const services::NotifierProviderFamily<BookAnswerNotifier, QString> pcCatalogListsBookProvider;

// Whether the book page may offer sending this book to the paired phone: no
// while the link has no library pull or the pull refused the book (without
// asking the catalogue), else the catalogue's answer. A failure counts as no.
// Dropped when no longer watched.
extern const services::NotifierProviderFamily<BookAnswerNotifier, QString> pcListsBookProvider;

// The settled yes of an answer: false while loading and on failure.
inline bool answeredYes(const services::AsyncValue<bool>& answer) {
  return answer.kind == services::AsyncValue<bool>::Kind::data && answer.value.value_or(false);
}

}  // namespace vn::phonescreen
