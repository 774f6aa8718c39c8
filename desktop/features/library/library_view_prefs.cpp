// Reading and writing the saved library view.
#include "desktop/features/library/library_view_prefs.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include <map>

#include "desktop/data/library/library_controller.h"
#include "shared/core/prefs/shared_prefs_provider.h"

namespace vn::libraryscreen {

using desktoplibrary::kAllFilters;
using desktoplibrary::kAllSorts;
using desktoplibrary::LibraryFilter;
using desktoplibrary::LibrarySort;

// Reads "key=value" parts separated by semicolons, in any order; unknown keys are ignored. Answers
// none unless the sort or the filter is recognised, and fills in a default for the other.
std::optional<LibraryQuery> LibraryViewPrefs::parse(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  std::map<QString, QString> pairs;
  for (const QString& part : text.split(u';')) {
    const qsizetype first = part.indexOf(u'=');
    if (first < 0) continue;
    // The key ends at the first "=" and the value starts after the last, so "a=b=c" stores "c"
    // under "a". A repeated key keeps its last value.
    pairs[part.left(first)] = part.mid(part.lastIndexOf(u'=') + 1);
  }
  // Tells a missing key from one with an empty value: "desc=" gives an empty string, not none.
  const auto valueOf = [&](const char* name) {
    const auto it = pairs.find(QString::fromLatin1(name));
    return it == pairs.end() ? std::optional<QString>() : it->second;
  };
  std::optional<LibrarySort> sort;
  std::optional<LibraryFilter> filter;
  if (const auto v = valueOf("sort")) {
    for (LibrarySort s : kAllSorts) {
      if (desktoplibrary::sortName(s) == *v) sort = s;
    }
  }
  if (const auto v = valueOf("filter")) {
    for (LibraryFilter f : kAllFilters) {
      if (desktoplibrary::filterName(f) == *v) filter = f;
    }
  }
  // A direction alone is not a view: "desc=1" by itself gives none.
  if (!sort && !filter) return std::nullopt;
  std::optional<bool> descending;
  // Three outcomes: "1", "0", or no direction for anything else, including the empty value that
  // format writes when none is set.
  if (const auto v = valueOf("desc")) {
    if (*v == QStringLiteral("1")) descending = true;
    if (*v == QStringLiteral("0")) descending = false;
  }
  LibraryQuery query;
  // The library never reopens on the Missing files filter.
  query.filter = !filter || *filter == LibraryFilter::missingFile ? LibraryFilter::all : *filter;
  query.sort = sort.value_or(LibrarySort::recentActivity);
  query.descending = descending;
  return query;
}

// The counterpart of parse; the key names here and there must stay the same. The Missing files
// filter is written as it is, and parse turns it into all.
QString LibraryViewPrefs::format(const LibraryQuery& query) {
  const QString desc = !query.descending ? QString() : *query.descending ? QStringLiteral("1") : QStringLiteral("0");
  return QStringLiteral("sort=") + desktoplibrary::sortName(query.sort) + QStringLiteral(";filter=") +
         desktoplibrary::filterName(query.filter) + QStringLiteral(";desc=") + desc;
}

// No store, no saved text and text that parse rejects all give the same answer, none.
std::optional<LibraryQuery> LibraryViewPrefs::read() const {
  if (!store_) return std::nullopt;
  const auto text = store_->getString(kLibraryViewKey);
  if (!text) return std::nullopt;
  return parse(*text);
}

// Takes the query by value, so the coroutine owns its copy. Text equal to the stored one is not
// written again.
QCoro::Task<void> LibraryViewPrefs::write(LibraryQuery query) const {
  if (!store_) co_return;
  const QString text = format(query);
  if (store_->getString(kLibraryViewKey) == text) co_return;
  // A shared pointer of the coroutine's own keeps the store alive during the wait, even if this
  // object goes meanwhile.
  auto store = store_;
  co_await store->setString(kLibraryViewKey, text);
}

const services::Provider<std::shared_ptr<const LibraryViewPrefs>> libraryViewPrefsProvider{
    "libraryViewPrefsProvider", [](services::Ref& ref) {
      std::shared_ptr<prefs::PreferenceStore> store;
      try {
        store = ref.watch(prefs::sharedPrefsProvider);
      } catch (const std::exception&) {
        // No store was supplied: the view is neither read nor written.
      }
      // An object is returned even with a null store, so callers can use read and write without
      // checking for one.
      return std::make_shared<const LibraryViewPrefs>(std::move(store));
    }};

const services::NotifierProvider<LibraryViewRestored> libraryViewRestoredProvider{
    "libraryViewRestoredProvider", [](services::Ref&) { return std::make_shared<LibraryViewRestored>(); }};

// Works on a copy and sets the whole set as the new state. Ids already present change nothing in
// it.
void LibraryQueuedIds::add(const QStringList& ids) {
  QSet<QString> next = state();
  for (const QString& id : ids) next.insert(id);
  setState(std::move(next));
}

const services::NotifierProvider<LibraryQueuedIds> libraryQueuedIdsProvider{
    "libraryQueuedIdsProvider", [](services::Ref&) { return std::make_shared<LibraryQueuedIds>(); }};

void applySavedView(services::Registry& registry, desktoplibrary::LibraryController& controller) {
  auto restored = registry.notifier(libraryViewRestoredProvider);
  if (restored->state()) return;
  // Marked before the saved view is read, so finding none also counts as restored. Later calls
  // return early and leave the view as it then is.
  restored->markRestored();
  const auto saved = registry.read(libraryViewPrefsProvider)->read();
  if (!saved) return;
  // A copy, so the sort below is compared with the query as it was before setFilter.
  const LibraryQuery current = controller.state().query;
  if (saved->filter != current.filter) controller.setFilter(saved->filter);
  // Without a direction the same sort flips to the other one, which is its
  // default whenever the effective directions differ.
  if (saved->sort != current.sort || saved->effectiveDescending() != current.effectiveDescending())
    controller.setSort(saved->sort, saved->descending);
}

const services::Provider<FolderPicker> libraryFolderPickerProvider{
    "libraryFolderPickerProvider", [](services::Ref&) -> FolderPicker {
      return []() -> QCoro::Task<std::optional<QString>> {
        // Blocks until the dialog closes. An empty string means it was cancelled, which becomes
        // none.
        const QString folder = QFileDialog::getExistingDirectory(QApplication::activeWindow(), kLocateFolderTitle);
        if (folder.isEmpty()) co_return std::nullopt;
        co_return folder;
      };
    }};

}  // namespace vn::libraryscreen
