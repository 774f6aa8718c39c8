// The phone link's state for the screens.
#include "desktop/services/phone/phone_link_state.h"

#include "desktop/data/repositories/app_providers.h"

namespace vn::phonescreen {

// Republishes the phone link's state and works out, book by book, whether it can be sent to the
// phone. The notifier starts from the link's current state and follows its changed signal; without
// a link it stays at a default state. linkOffersBookProvider reduces that state to one bool, which
// pcListsBookProvider consults before it watches the catalogue's answer.
PhoneLinkStateNotifier::PhoneLinkStateNotifier(const std::shared_ptr<phonelink::PhoneLink>& link)
    : Notifier(link ? link->current() : PhoneLinkState{}) {
  if (!link) return;
  // Passing `this` as the context object makes Qt drop the connection when the notifier is
  // destroyed, so the lambda is not called on a dead one.
  QObject::connect(link.get(), &phonelink::PhoneLink::changed, this,
                   [this](const PhoneLinkState& state) { set(state); });
}

const services::NotifierProvider<PhoneLinkStateNotifier> phoneLinkStateProvider{
    "phoneLinkStateProvider", [](services::Ref& ref) {
      return std::make_shared<PhoneLinkStateNotifier>(ref.watch(phonelink::phoneLinkProvider));
    }};

namespace {

using services::AsyncValue;
using services::FutureNotifier;

// Whether the link's library pull offers the book at all; its watchers are
// told only when that answer changes.
const services::ProviderFamily<bool, QString> linkOffersBookProvider{
    "linkOffersBookProvider",
    [](services::Ref& ref, const QString& bookId) {
      const PhoneLinkState state = ref.watch(phoneLinkStateProvider);
      return state.libraryAvailable && !state.refusedBookIds.contains(bookId);
    },
    services::Lifetime::autoDispose};

}  // namespace

const services::NotifierProviderFamily<BookAnswerNotifier, QString> pcCatalogListsBookProvider{
    "pcCatalogListsBookProvider",
    [](services::Ref& ref, const QString& bookId) -> std::shared_ptr<BookAnswerNotifier> {
      // A book counts as listed once importProgress is empty; a progress of zero is still a value
      // and gives false.
      return services::futureAfter<bool>(ref.watch(repositories::bookProvider(bookId)),
                                         [](const repositories::Book& book) { return !book.importProgress.has_value(); });
    },
    services::Lifetime::autoDispose};

const services::NotifierProviderFamily<BookAnswerNotifier, QString> pcListsBookProvider{
    "pcListsBookProvider",
    [](services::Ref& ref, const QString& bookId) -> std::shared_ptr<BookAnswerNotifier> {
      if (!ref.watch(linkOffersBookProvider(bookId))) {
        return std::make_shared<FutureNotifier<bool>>(AsyncValue<bool>::data(false));
      }
      // The answer is passed on as it stands, so loading and failure stay distinct from a settled
      // no.
      return std::make_shared<FutureNotifier<bool>>(ref.watch(pcCatalogListsBookProvider(bookId)));
    },
    services::Lifetime::autoDispose};

}  // namespace vn::phonescreen
