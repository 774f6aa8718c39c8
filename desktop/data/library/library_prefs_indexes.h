// The narrator and "new" badge indexes kept in the preference store:
// "desktop_book_narrators" (book id to narrator) and
// "desktop_library_new_books" ({"m": {id: ms}, "o": {id: ms}}).
#pragma once

#include "desktop/data/library/library_indexes.h"

#include <memory>

namespace vn::prefs {
class PreferenceStore;
}

namespace vn::desktoplibrary {

inline const QString kNarratorsKey = QStringLiteral("desktop_book_narrators");
inline const QString kNewBooksKey = QStringLiteral("desktop_library_new_books");

class PrefsNarratorIndex : public MemoryNarratorIndex {
 public:
  // Starts with `stored` (readStored of the same store).
  PrefsNarratorIndex(std::shared_ptr<prefs::PreferenceStore> prefs, std::map<QString, QString> stored);
  // Saves the whole map after each change; a failed save reaches the caller.
  QCoro::Task<void> put(QString id, QString narrator) override;
  QCoro::Task<void> remove(QString id) override;

  // The stored map: entries whose key and value are texts; an absent or
  // broken text is an empty map.
  static std::map<QString, QString> readStored(const prefs::PreferenceStore& prefs);

 private:
  QCoro::Task<void> save();
  std::shared_ptr<prefs::PreferenceStore> prefs_;
};

class PrefsNewBooksIndex : public MemoryNewBooksIndex {
  Q_OBJECT
 public:
  static constexpr qint64 kKeepMs = 2'592'000'000;  // 30 days

  // Loads the stored maps at once, dropping entries 30 days old or older.
  PrefsNewBooksIndex(std::shared_ptr<prefs::PreferenceStore> prefs, WallClock clock = {});
  // Stores both maps; completes when the store has them.
  QCoro::Task<void> onChanged() override;

 private:
  void load();
  std::shared_ptr<prefs::PreferenceStore> prefs_;
};

}  // namespace vn::desktoplibrary
