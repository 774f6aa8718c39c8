// The library's real bindings.
#include "desktop/data/library/library_overrides.h"

#include "desktop/data/library/library_providers.h"
#include "desktop/platform/audio_file_dialog.h"
#include "shared/core/audio_ingest/local_audio_picker.h"
#include "shared/core/player/player_session_hooks.h"
#include "shared/features/library/book_completion_service.h"
#include "shared/features/library/book_deletion_providers.h"
#include "shared/features/transcription/transcribe_jobs_controller.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"

namespace vn::desktoplibrary {
namespace {

using services::Ref;
using services::Registry;

// A book being deleted first has its transcription job cancelled and stopped.
library::BookDeletionService::BookOperation cancelTranscriptionOnDelete(Ref& ref) {
  // Binds the shared library, audio picker and player hooks to this application through provider
  // overrides. The deletion hook keeps a registry pointer and looks the jobs controller up only
  // when a book is being deleted; its task completes once cancelAndWait has, so a caller that
  // awaits it goes on after the cancellation.
  Registry* registry = &ref.registry();
  return [registry](QString bookId) -> QCoro::Task<void> {
    auto jobs = registry->notifier(transcription::transcribeJobsControllerProvider);
    auto cancelling = jobs->cancelAndWait(std::move(bookId));
    co_await std::move(cancelling);
  };
}

// The dialog call sits inside the callback, so allowMultiple comes with each request and is not
// fixed when the picker is built.
std::shared_ptr<audioingest::LocalAudioPicker> desktopAudioPicker(Ref&) {
  return std::make_shared<audioingest::DesktopLocalAudioPicker>([](bool allowMultiple) {
    return desktopplatform::pickAudioFiles(allowMultiple, audioingest::localAudioDialogFilter());
  });
}

}  // namespace

// Each entry replaces what its provider builds by default; for libraryEnvironmentProvider that
// default is the mock environment.
std::vector<services::Override> realOverrides() {
  return {
      audioingest::localAudioPickerProvider.overrideWith(desktopAudioPicker),
      library::deletionCancelTranscriptionProvider.overrideWith(cancelTranscriptionOnDelete),
      libraryEnvironmentProvider.overrideWith(realLibraryEnvironment),
      player::playerSessionHooksProvider.overrideWith(library::playerCompletionHooks),
  };
}

}  // namespace vn::desktoplibrary
