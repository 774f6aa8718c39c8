// The phone folder's job store, its book matcher and its uploaded-book
// importer as registry cells: the job side is built over them when the link
// starts, and bundle work and chapter edits ask the same ones. The phase cell
// tells whether a job side has taken the store up and loaded it.
#pragma once

#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace vn::audioingest {
struct AudioProbe;
}

namespace vn::db {
class BookDao;
}

namespace vn::storage {
class AppPaths;
class BookLifecycleLock;
}

namespace vn::phoneengine {
class BookMatcher;
class PhoneJobStore;
class UploadedBookImporter;
}  // namespace vn::phoneengine

namespace vn::phone {

// Over the phone folder of the registry's paths, its failures logged; not
// loaded here: the job side loads it when it starts.
extern const services::Provider<std::shared_ptr<phoneengine::PhoneJobStore>> phoneJobStoreProvider;
// Over the library and the store of phoneJobStoreProvider.
extern const services::Provider<std::shared_ptr<phoneengine::BookMatcher>> phoneBookMatcherProvider;
// Over the library, the books folder, the store and matcher above and the
// application's audio probe.
extern const services::Provider<std::shared_ptr<phoneengine::UploadedBookImporter>> uploadedBookImporterProvider;

// Where the store of phoneJobStoreProvider stands: no job side over it yet,
// a job side loading it, or loaded.
enum class PhoneJobStorePhase { unused, loading, loaded };

class PhoneJobStorePhaseNotifier : public services::Notifier<PhoneJobStorePhase> {
 public:
  PhoneJobStorePhaseNotifier() : Notifier(PhoneJobStorePhase::unused) {}
  void set(PhoneJobStorePhase phase) { setState(phase); }
};

extern const services::NotifierProvider<PhoneJobStorePhaseNotifier> phoneJobStorePhaseProvider;

// Whether the store has loaded, waiting for it at most `limit`.
QCoro::Task<bool> phoneJobStoreLoaded(services::Registry& registry, std::chrono::milliseconds limit);

// The uploaded-book importer over the library, the books folder of `paths`,
// a job store and its matcher, under the books' locks in `locks`, probing
// with `probe`, its failures going to logPhoneJobsFailure.
std::shared_ptr<phoneengine::UploadedBookImporter> composeUploadedBookImporter(
    std::shared_ptr<db::BookDao> dao, std::shared_ptr<const storage::AppPaths> paths,
    std::shared_ptr<phoneengine::PhoneJobStore> store, std::shared_ptr<phoneengine::BookMatcher> matcher,
    std::shared_ptr<storage::BookLifecycleLock> locks,
    std::function<QCoro::Task<audioingest::AudioProbe>(QString path)> probe);

}  // namespace vn::phone
