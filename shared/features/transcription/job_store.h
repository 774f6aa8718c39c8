// What the job queue keeps across restarts in the preference store: the
// pending and paused books, the model pinned per book, the chapter scopes,
// the native start guard and the ledger of native-crash recoveries.
//
// Every operation swallows the store's read, write and decoding errors; a
// value of the wrong shape reads as empty (or as no pin) and the next write
// replaces it. Each change reads the value, changes it and hands the whole
// value to the store before its first wait, so changes never interleave.
#pragma once

#include "shared/core/prefs/engine_models/engine_model.h"
#include "shared/features/transcription/job_state.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vn::prefs {
class PreferenceStore;
}

namespace vn::transcription {

namespace job_key {
inline constexpr char kPending[] = "transcribe_pending_v1";
inline constexpr char kPaused[] = "transcribe_paused_v1";
inline constexpr char kEngines[] = "transcribe_engines_v1";
inline constexpr char kScope[] = "transcribe_scope_v1";
inline constexpr char kNativeStartGuard[] = "transcribe_native_start_guard_v1";
inline constexpr char kNativeGuardRecoveries[] = "transcribe_native_guard_recoveries_v1";
}  // namespace job_key

// Why a native start guard was cleared.
namespace guard_reason {
inline constexpr char kFinished[] = "finished";
inline constexpr char kPaused[] = "paused";
inline constexpr char kCancelled[] = "cancelled";
inline constexpr char kNotStarted[] = "not_started";
inline constexpr char kShutdown[] = "shutdown";
inline constexpr char kManualRetry[] = "manual_retry";
inline constexpr char kWorkerHealthy[] = "worker_healthy";
}  // namespace guard_reason

// Per book: how many native crashes were counted ("n") and whether the last
// one is counted with no native start armed since ("c").
class NativeGuardRecoveryLedger {
 public:
  struct Entry {
    qint64 count = 0;
    bool counted = false;
    bool operator==(const Entry&) const = default;
  };

  // Empty for none or a value that is not an object; members that are not
  // objects are dropped.
  static NativeGuardRecoveryLedger decode(const std::optional<QString>& text);
  // {"<book>":{"n":<count>,"c":<flag>},...} in the ledger's order.
  QString encode() const;

  // A native start was armed: a counted entry stops being counted.
  bool armed(const QString& bookId);
  // "worker_healthy" and "cancelled" remove the book's entry.
  bool cleared(const QString& bookId, const QString& reason);
  // Counts one more crash unless this one is counted already (none then);
  // answers the new count.
  std::optional<qint64> recovered(const QString& bookId);

  const std::vector<std::pair<QString, Entry>>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  Entry* find(const QString& bookId);
  std::vector<std::pair<QString, Entry>> entries_;
};

class JobStore {
 public:
  explicit JobStore(std::shared_ptr<prefs::PreferenceStore> prefs);

  // The stored lists, or empty ones.
  static QStringList readPausedBooks(const prefs::PreferenceStore* prefs);
  static QStringList readPendingBooks(const prefs::PreferenceStore* prefs);
  QStringList pausedBooks() const { return readPausedBooks(prefs_.get()); }
  QStringList pendingBooks() const { return readPendingBooks(prefs_.get()); }

  // Whether the write succeeded.
  QCoro::Task<bool> writePending(QStringList books);
  QCoro::Task<void> writePaused(QStringList books);

  // Engine pins.
  QCoro::Task<void> pin(QString bookId, whisper::EngineModel model);
  std::optional<whisper::EngineModel> pinned(const QString& bookId) const;
  QCoro::Task<void> unpin(QString bookId);

  // Chapter scopes; a book without an entry covers the whole book.
  std::map<QString, std::vector<int>> readScopes() const;
  std::optional<ChapterScope> persistedScope(const QString& bookId) const;
  // Stores the scope ascending, or removes the book's entry for none.
  QCoro::Task<void> persistScope(QString bookId, std::optional<ChapterScope> scope);

  // The native start guard: book to model id. A member of another kind
  // makes the whole value read as empty.
  static std::map<QString, QString> readNativeStartGuards(const prefs::PreferenceStore* prefs);
  std::map<QString, QString> nativeStartGuards() const { return readNativeStartGuards(prefs_.get()); }
  // Writes the whole guard object, or removes the key when it is empty.
  QCoro::Task<void> writeNativeStartGuards(std::map<QString, QString> guards);
  // Sets the book's guard, then counts the arming in the ledger.
  QCoro::Task<void> armNativeStartGuard(QString bookId, whisper::EngineModel model);
  // Removes the book's guard (the key with the last one); answers whether
  // there was one. Healthy workers and cancels clear the ledger entry first.
  QCoro::Task<bool> clearNativeStartGuard(QString bookId, QString reason);

  // Applies `change` to the stored ledger and writes it when it answers true.
  QCoro::Task<void> updateNativeGuardLedger(std::function<bool(NativeGuardRecoveryLedger&)> change);

 private:
  // These take the store they write, so nothing of this one is read once
  // they are under way.
  static QCoro::Task<void> writeJsonOrRemove(std::shared_ptr<prefs::PreferenceStore> prefs, QString key, QString json,
                                             bool remove);
  static QCoro::Task<void> updateLedger(std::shared_ptr<prefs::PreferenceStore> prefs,
                                        std::function<bool(NativeGuardRecoveryLedger&)> change);

  std::shared_ptr<prefs::PreferenceStore> prefs_;
};

}  // namespace vn::transcription
