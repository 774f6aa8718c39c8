// What survives a restart of the unfinished catalogue downloads: one entry per
// download (reference, title, author, cover address, start time and, for a
// failed one, the failure's kind), kept in the preference store by the real
// environment and in memory by the demo one.
#pragma once

#include "shared/core/store/store_download_failure.h"
#include "shared/core/store/store_records.h"

#include <QCoro/QCoroTask>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace vn::prefs {
class PreferenceStore;
}

namespace vn::store {

struct StoreDownloadJournalEntry {
  StoreItemRef ref;
  QString title;
  QString author;
  QString coverUrl;
  qint64 startedAtMs = 0;
  std::optional<StoreFailureKind> failure;

  // {"p","s","t","a","c","at"[,"f"]}, in this order.
  nlohmann::ordered_json toJson() const;
  // None when "p", "s" or "t" is not a text.
  static std::optional<StoreDownloadJournalEntry> fromJson(const nlohmann::ordered_json& json);
  bool operator==(const StoreDownloadJournalEntry&) const = default;
};

class StoreDownloadJournal {
 public:
  virtual ~StoreDownloadJournal() = default;
  virtual std::vector<StoreDownloadJournalEntry> load() const = 0;
  virtual QCoro::Task<void> save(std::vector<StoreDownloadJournalEntry> entries) = 0;
};

// The list as compact JSON under "desktop_store_downloads"; an empty list
// removes the key. Anything unreadable, or one malformed entry, loads as none.
class PrefsStoreDownloadJournal final : public StoreDownloadJournal {
 public:
  static constexpr char kKey[] = "desktop_store_downloads";
  explicit PrefsStoreDownloadJournal(std::shared_ptr<prefs::PreferenceStore> prefs) : prefs_(std::move(prefs)) {}
  std::vector<StoreDownloadJournalEntry> load() const override;
  QCoro::Task<void> save(std::vector<StoreDownloadJournalEntry> entries) override;

  static std::vector<StoreDownloadJournalEntry> parse(const QString& text);
  static QString format(const std::vector<StoreDownloadJournalEntry>& entries);

 private:
  std::shared_ptr<prefs::PreferenceStore> prefs_;
};

class MemoryStoreDownloadJournal final : public StoreDownloadJournal {
 public:
  explicit MemoryStoreDownloadJournal(std::vector<StoreDownloadJournalEntry> entries = {})
      : entries_(std::move(entries)) {}
  std::vector<StoreDownloadJournalEntry> load() const override { return entries_; }
  QCoro::Task<void> save(std::vector<StoreDownloadJournalEntry> entries) override;

 private:
  std::vector<StoreDownloadJournalEntry> entries_;
};

}  // namespace vn::store
