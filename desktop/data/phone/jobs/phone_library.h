// The library pull: the paired phone browses the desktop books that can be
// offered, asks for one book's bundle manifest, then fetches every file of
// that manifest by its SHA-256 straight from disk (or from the part file
// kept for an entry that exists only in memory), and the cover. Nothing is
// packed into a bundle file.
//
// It keeps, for its own lifetime, the last catalogue read, the books whose
// planning refused them, one prepared manifest per book and the index of
// servable files by SHA-256; the hash cache and the pull roster keep what
// survives a restart. All of it runs on the main event loop.
#pragma once

#include "desktop/data/phone/jobs/library_hashes.h"
#include "desktop/data/phone/jobs/phone_library_service.h"
#include "desktop/data/phone/jobs/pull_roster.h"
#include "desktop/data/phone/link/link_services.h"
#include "shared/core/db/tables/books.h"
#include "shared/core/sync/bundle/bundle_writer.h"
#include "shared/core/util/async/keyed_serial_chain.h"
#include "shared/core/util/async/serial_chain.h"
#include "shared/core/util/async/shared_task.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vn::storage {
class AppPaths;
}

namespace vn::phoneengine {

// One desktop book as it is offered to phones.
struct PcCatalogBook {
  QString id;
  QString title;
  std::optional<QString> author;
  qint64 durationMs = 0;
  QDateTime addedAt;
  // Resolved onto the books folder.
  std::optional<QString> coverPath;
  sync::LibraryTranscript transcript = sync::LibraryTranscript::none;
  // In play order, each file once.
  QStringList audioPaths;
  bool operator==(const PcCatalogBook&) const = default;
};

// None unless the book is live, its audio import is done and the audio
// paths can all go into a bundle. The cover is resolved onto the books
// folder of `paths`.
std::optional<PcCatalogBook> pcCatalogBookOf(const storage::AppPaths& paths, const db::Book& book,
                                             QStringList audioPaths);
// A wire id, a title that is not blank, and audio paths a bundle can carry.
bool pcListable(const PcCatalogBook& book);

// The cursor naming the entry (addedAtMs, bookId) of a page: base64url
// without padding of "<addedAtMs>:<bookId>".
QString libraryCursorOf(qint64 addedAtMs, const QString& bookId);

struct PhoneLibraryOptions {
  // Background failures by tag ("phone.library.background",
  // "phone.library.cover"); none: the phone link's failure log.
  using OnError = std::function<void(const QString& tag, std::exception_ptr error)>;

  std::shared_ptr<clock::Clock> clock = clock::systemClock();
  OnError onError;
  // A new bundle id; none: a UUID v4.
  std::function<QString()> newBundleId;
};

class PhoneLibrary final : public PhoneLibraryService,
                           public phonelink::LibraryPullService,
                           public std::enable_shared_from_this<PhoneLibrary> {
 public:
  static constexpr int kMaxLimit = 200;
  static constexpr qint64 kLargestCover = 10'485'760;
  static constexpr qint64 kLargestManifest = 1'048'576;
  static constexpr int kWarmCovers = 200;
  static constexpr qint64 kCatalogReuseMs = 2'000;
  static constexpr std::chrono::milliseconds kSweepEvery{86'400'000};

  using Catalog = std::function<QCoro::Task<std::vector<PcCatalogBook>>()>;
  // (book id, bundle id) → the plan of that book's bundle; fails with
  // PullUnavailable, PullRetryable, BundleSourceChanged or a file error.
  using PlanPull = std::function<QCoro::Task<sync::BundleWritePlan>(QString bookId, QString bundleId)>;
  using OnError = PhoneLibraryOptions::OnError;

  using Options = PhoneLibraryOptions;

  // Starts loading the roster and the hashes, queues the part sweep and the
  // cover warm-up, and sweeps again every day.
  static std::shared_ptr<PhoneLibrary> create(Catalog catalog, std::shared_ptr<LibraryHashes> hashes, PlanPull planPull,
                                              std::shared_ptr<PullRoster> roster, Options options = {});
  ~PhoneLibrary() override;

  QCoro::Task<sync::LibraryPage> page(QString phoneId, std::optional<QString> cursor, int limit) override;
  QCoro::Task<std::optional<LibraryCover>> cover(QString bookId) override;
  QCoro::Task<QByteArray> manifest(phonelink::PairedPhoneRecord phone, QString bookId) override;
  QCoro::Task<std::optional<BlobHandle>> blob(QString sha256) override;
  bool indexed(const QString& sha256) const override;
  QCoro::Task<void> ack(QString phoneId) override;

  QCoro::Task<void> removePullPhone(QString phoneId) override;
  QSet<QString> refusedBookIds() const override;
  std::vector<phonelink::PullPhone> pullPhones() const override;
  std::shared_ptr<void> followChanges(std::function<void()> changed) override;
  void dispose() override;

  // Completes once every queued background task has ended (for tests and
  // orderly shutdown).
  QCoro::Task<void> backgroundIdle();

 private:
  struct Entry {
    PcCatalogBook book;
    qint64 addedAtMs = 0;
  };
  struct Snapshot {
    std::map<QString, std::shared_ptr<const Entry>> byId;
    std::vector<std::shared_ptr<const Entry>> sorted;
  };
  using SnapshotPtr = std::shared_ptr<const Snapshot>;
  struct Cover {
    QString path;
    QString contentType;
    qint64 size = 0;
    qint64 mtimeMs = 0;
  };
  struct Prepared {
    QString bundleId;
    QString planKey;
    QByteArray bytes;
    std::set<QString> paths;
  };
  struct IndexedFile {
    QString bookId;
    QString contentType;
    qint64 mtimeMs = 0;
    QString path;
    qint64 size = 0;
    bool operator==(const IndexedFile&) const = default;
  };
  struct Follower {
    std::function<void()> changed;
  };

  PhoneLibrary(Catalog catalog, std::shared_ptr<LibraryHashes> hashes, PlanPull planPull,
               std::shared_ptr<PullRoster> roster, Options options);
  void start();
  QCoro::Task<void> ready();
  QCoro::Task<SnapshotPtr> books();
  QCoro::Task<SnapshotPtr> readCatalog();
  void liftRefusals(const Snapshot& snapshot);
  std::vector<std::shared_ptr<const Entry>> listed(const Snapshot& snapshot) const;
  const Entry* find(const Snapshot& snapshot, const QString& bookId) const;
  QCoro::Task<QByteArray> prepare(QString bookId);
  QCoro::Task<QByteArray> attempt(QString bookId, std::optional<QString>& newBundleId);
  QCoro::Task<void> indexPart(QString sha256, QString bookId, sync::BundlePart part);
  void refuse(const QString& bookId, const QString& reason);
  void emitChange();
  void enqueue(std::function<QCoro::Task<void>()> task);
  QCoro::Task<void> runQueued(std::unique_ptr<async::SerialChain::Turn> turn, std::function<QCoro::Task<void>()> task);
  void hashCoversLater(std::vector<Cover> covers);
  QCoro::Task<void> hashCovers(std::vector<Cover> covers);
  void warmLater(SnapshotPtr snapshot);
  QCoro::Task<void> warm();
  QCoro::Task<void> hashCover(Cover cover);
  void armSweep();
  void logFailure(const QString& tag, std::exception_ptr error) const;

  Catalog catalog_;
  std::shared_ptr<LibraryHashes> hashes_;
  PlanPull planPull_;
  std::shared_ptr<PullRoster> roster_;
  Options options_;
  std::optional<async::SharedTask<bool>> ready_;
  std::optional<async::SharedTask<SnapshotPtr>> reading_;
  SnapshotPtr lastRead_;
  qint64 lastReadAtMs_ = 0;
  std::map<QString, QString> refusals_;
  std::map<QString, Prepared> prepared_;
  std::map<QString, std::vector<IndexedFile>> blobs_;
  async::KeyedSerialChain<QString> preparing_;
  async::SerialChain background_;
  std::set<QString> coversHashing_;
  SnapshotPtr pendingWarm_;
  std::unique_ptr<clock::ClockTimer> sweepTimer_;
  std::vector<std::weak_ptr<Follower>> followers_;
  bool changesClosed_ = false;
  bool disposed_ = false;
};

}  // namespace vn::phoneengine
