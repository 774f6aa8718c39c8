// The library's saved view (sort, filter, direction) that the next run
// reopens with, the once-per-run flag that it was applied, and the book ids
// the library queued for transcription in this run.
#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "desktop/data/library/library_records.h"
#include "shared/core/services/registry.h"

namespace vn::prefs {
class PreferenceStore;
}

namespace vn::desktoplibrary {
class LibraryController;
}

namespace vn::libraryscreen {

using desktoplibrary::LibraryQuery;

inline const QString kLibraryViewKey = QStringLiteral("desktop_library_view");

class LibraryViewPrefs {
 public:
  explicit LibraryViewPrefs(std::shared_ptr<prefs::PreferenceStore> store) : store_(std::move(store)) {}
  bool hasStore() const { return store_ != nullptr; }

  // The saved query; none without a store, a value or anything recognised.
  std::optional<LibraryQuery> read() const;
  // Stores "sort=..;filter=..;desc=.." only when it differs from the stored text.
  QCoro::Task<void> write(LibraryQuery query) const;

  // The query a saved text stands for, or none.
  static std::optional<LibraryQuery> parse(const QString& text);
  static QString format(const LibraryQuery& query);

 private:
  std::shared_ptr<prefs::PreferenceStore> store_;
};

// Holds no store when the preference store was never supplied.
extern const services::Provider<std::shared_ptr<const LibraryViewPrefs>> libraryViewPrefsProvider;

class LibraryViewRestored final : public services::Notifier<bool> {
 public:
  LibraryViewRestored() : Notifier(false) {}
  void markRestored() { setState(true); }
};
extern const services::NotifierProvider<LibraryViewRestored> libraryViewRestoredProvider;

class LibraryQueuedIds final : public services::Notifier<QSet<QString>> {
 public:
  LibraryQueuedIds() : Notifier({}) {}
  void add(const QStringList& ids);
};
extern const services::NotifierProvider<LibraryQueuedIds> libraryQueuedIdsProvider;

// Once per run: marks the view restored and hands the saved filter and sort
// (with its direction) to the controller where they differ from its query.
// Later calls change nothing, so the user's later choices stay.
void applySavedView(services::Registry& registry, desktoplibrary::LibraryController& controller);

// Asks for the folder moved audiobooks are in now; none when cancelled.
using FolderPicker = std::function<QCoro::Task<std::optional<QString>>()>;
inline const QString kLocateFolderTitle = QStringLiteral("Locate the folder the audiobooks are in");
extern const services::Provider<FolderPicker> libraryFolderPickerProvider;

}  // namespace vn::libraryscreen
