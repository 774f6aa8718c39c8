// The library pull over the catalogue, the hash cache and the pull roster.
#include "desktop/data/phone/jobs/phone_library.h"

#include "desktop/data/phone/jobs/phone_state_file.h"
#include "desktop/data/phone/jobs/pull_errors.h"
#include "desktop/data/phone/link/pairing_controller.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/bundle/bundle_errors.h"
#include "shared/core/sync/bundle/bundle_file_io.h"
#include "shared/core/sync/bundle/bundle_paths.h"
#include "shared/core/sync/canonical_json.h"
#include "shared/core/sync/link/base64url.h"
#include "shared/core/sync/link/progress_records.h"
#include "shared/core/sync/wire_errors.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/util/text/outside_text.h"
#include "shared/core/util/uuid/uuid_v4.h"

#include <QCoro/QCoroTimer>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>

namespace vn::phoneengine {

using sync::PairingErrorCode;
using sync::ProtocolError;
using sync::WireJson;

namespace {

// Serves the desktop's books to phones: pages of the list, covers, a manifest for a book and the
// files it names by their SHA-256. Requests wait for the roster and the hash cache to load, then
// work on a shared catalogue snapshot that is reused for a short time. manifest admits the phone,
// plans the bundle and fills blobs_; blob serves hashes indexed that way after checking book and
// file again. A book that can't be planned goes into refusals_ and drops out of the answers.
// Hashing covers ahead and sweeping part files run one after another on a background chain.
const QString kBackgroundTag = QStringLiteral("phone.library.background");
const QString kCoverTag = QStringLiteral("phone.library.cover");
const QString kMissingFile = QStringLiteral("missing_file");

[[noreturn]] void refuseWith(ProtocolError error) { throw phonelink::ProtocolRefusal(std::move(error)); }

[[noreturn]] void badRequest(const char* message) {
  refuseWith(ProtocolError(400, PairingErrorCode::badRequest, QString::fromLatin1(message)));
}

[[noreturn]] void bookUnknown() { refuseWith(ProtocolError(404, PairingErrorCode::bookUnknown)); }

// One file of an unsupported type disqualifies the whole book. The empty list needs its own test,
// because all_of is true for an empty range.
bool audioPathsQualify(const QStringList& paths) {
  if (paths.isEmpty()) return false;
  return std::all_of(paths.begin(), paths.end(),
                     [](const QString& path) { return sync::mimeForBundleExtension(QFileInfo(path).suffix()).has_value(); });
}

bool hasText(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// The file's state now; none when it is missing or no regular file.
std::optional<sync::bundleio::FileStatus> regularFileStatus(const QString& path) {
  auto status = sync::bundleio::statusOf(path);
  if (!status || !status->regular) return std::nullopt;
  return status;
}

// A missing or unreadable file counts as 0, so it makes the listed size smaller instead of failing
// the whole page.
qint64 sizeOrZero(const QString& path) {
  try {
    const auto status = regularFileStatus(path);
    return status ? status->size : 0;
  } catch (const platform::FileSystemError&) {
    return 0;
  }
}

// Goes by the extension alone, in upper or lower case, without opening the file. A cover that gets
// none here is not offered to phones.
std::optional<QString> coverType(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) return QStringLiteral("image/jpeg");
  if (suffix == QLatin1String("png")) return QStringLiteral("image/png");
  if (suffix == QLatin1String("webp")) return QStringLiteral("image/webp");
  return std::nullopt;
}

// Listing order: newer first, then ascending book id by code unit.
bool listedBefore(qint64 aMs, const QString& aId, qint64 bMs, const QString& bId) {
  if (aMs != bMs) return aMs > bMs;
  return aId < bId;
}

struct CursorPlace {
  qint64 addedAtMs = 0;
  QString bookId;
};

// Reverses libraryCursorOf: the decoded text "1700:b1" splits into the time 1700 and the book id
// b1. Malformed input at any step is refused with 400, because the cursor comes back from the
// phone.
CursorPlace decodeCursor(const QString& cursor) {
  if (!sync::isValidLibraryCursor(cursor)) badRequest("bad cursor");
  QString text;
  try {
    const QByteArray bytes = sync::b64urlDecode(cursor);
    // The decoder replaces bad bytes and carries on, so hasError has to be asked. Stateless makes
    // a sequence cut off at the end an error too, instead of keeping it for a next call.
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = decoder.decode(bytes);
    if (decoder.hasError()) badRequest("bad cursor");
  } catch (const sync::FormatError&) {
    badRequest("bad cursor");
  }
  const qsizetype colon = text.indexOf(u':');
  if (colon < 0) badRequest("bad cursor");
  const QString number = text.left(colon);
  const QString bookId = text.mid(colon + 1);
  // Digits only: no sign, no blanks.
  const bool digits = !number.isEmpty() && std::all_of(number.begin(), number.end(), [](QChar c) {
    return c >= u'0' && c <= u'9';
  });
  bool ok = false;
  // Digits alone don't prove that the number fits: 99999999999999999999 passes the digit test, but
  // toLongLong then sets ok to false.
  const qint64 ms = digits ? number.toLongLong(&ok) : -1;
  if (!ok || ms < 0 || !sync::isValidWireId(bookId)) badRequest("bad cursor");
  return {ms, bookId};
}

// Audio and covers carry their own type, while the JSON roles have a fixed one. A role not listed
// here is served as plain bytes instead of failing the manifest.
QString contentTypeOf(const sync::BundlePart& part) {
  const QString& role = part.role;
  if (role == QLatin1String("audio") || role == QLatin1String("cover")) {
    return part.mime.value_or(QStringLiteral("application/octet-stream"));
  }
  if (role == QLatin1String("transcript") || role == QLatin1String("ebook_document") ||
      role == QLatin1String("ebook_aligned")) {
    return QStringLiteral("application/json");
  }
  return QStringLiteral("application/octet-stream");
}

WireJson optionalText(const std::optional<QString>& text) {
  return text ? WireJson(text->toStdString()) : WireJson(nullptr);
}

// What decides whether a prepared manifest still holds: the plan without its
// identity, creation time and file list, and every part's source state.
QString planKeyOf(const sync::BundleWritePlan& plan) {
  WireJson manifest = plan.manifest.toJson();
  // Left in, these would make the key differ although the content is the same: attempt gives each
  // manifest it builds its own id and time.
  manifest.erase("bundleId");
  manifest.erase("createdAtMs");
  manifest.erase("files");
  std::vector<const sync::BundlePart*> parts;
  for (const sync::BundlePart& part : plan.parts) parts.push_back(&part);
  // Sorted by path, so that the same parts planned in another order give the same key. Pointers
  // are sorted, which leaves the plan as it is.
  std::stable_sort(parts.begin(), parts.end(), [](const auto* a, const auto* b) { return a->path < b->path; });
  WireJson list = WireJson::array();
  for (const sync::BundlePart* part : parts) {
    WireJson object = WireJson::object();
    object["path"] = part->path.toStdString();
    object["role"] = part->role.toStdString();
    object["srcPath"] = optionalText(part->srcPath);
    object["size"] = part->size;
    object["mtimeMs"] = part->mtimeMs ? WireJson(*part->mtimeMs) : WireJson(nullptr);
    // Parts held in memory count by the hash of their bytes, files by path, size and modification
    // time, so no source file is read for the key. A file whose time goes from 1000 to 2000
    // changes the key even if its size stays the same.
    object["bytes"] = part->bytes ? WireJson(storage::sha256Hex(*part->bytes).toStdString()) : WireJson(nullptr);
    object["chapterId"] = optionalText(part->chapterId);
    object["fileId"] = optionalText(part->fileId);
    object["mime"] = optionalText(part->mime);
    object["holed"] = part->holed;
    object["provenance"] = part->provenance ? WireJson(part->provenance->toJson()) : WireJson(nullptr);
    list.push_back(std::move(object));
  }
  WireJson key = WireJson::object();
  key["manifest"] = std::move(manifest);
  key["parts"] = std::move(list);
  return storage::sha256Hex(QByteArray::fromStdString(sync::canonicalJson(key)));
}

// The hash cache takes bundle parts, so a cover file is wrapped as one. srcPath names the file on
// disk; path is just the label inside the bundle.
sync::BundlePart coverPart(const QString& path, qint64 size, qint64 mtimeMs) {
  sync::BundlePart part;
  part.path = QStringLiteral("cover");
  part.role = QStringLiteral("cover");
  part.srcPath = path;
  part.size = size;
  part.mtimeMs = mtimeMs;
  return part;
}

}  // namespace

// None means that the book is not offered: it is deleted, its import is not ready, or its audio
// does not qualify.
std::optional<PcCatalogBook> pcCatalogBookOf(const storage::AppPaths& paths, const db::Book& book,
                                             QStringList audioPaths) {
  if (book.deletedAt || book.audioImportState != QLatin1String("ready") || !audioPathsQualify(audioPaths)) {
    return std::nullopt;
  }
  PcCatalogBook entry;
  entry.id = book.id;
  entry.title = book.title;
  entry.author = book.author;
  entry.durationMs = book.durationMs;
  entry.addedAt = book.addedAt;
  entry.coverPath = paths.resolve(book.coverPath);
  // A ready transcript wins over a mere path. With neither, the field keeps its default.
  if (book.transcriptReady) {
    entry.transcript = sync::LibraryTranscript::complete;
  } else if (hasText(book.transcriptPath)) {
    entry.transcript = sync::LibraryTranscript::partial;
  }
  entry.audioPaths = std::move(audioPaths);
  return entry;
}

// The audio is tested here as well, since the catalogue function is passed in and its entries need
// not come from pcCatalogBookOf. A title with nothing left after cleaning keeps the book out, and
// the id test matches the one decodeCursor makes.
bool pcListable(const PcCatalogBook& book) {
  return sync::isValidWireId(book.id) && !text::withoutOutsideControls(book.title).isEmpty() &&
         audioPathsQualify(book.audioPaths);
}

// Holds a place in the order, not an index, so the next page continues correctly even if books
// were added or removed in between.
QString libraryCursorOf(qint64 addedAtMs, const QString& bookId) {
  return sync::b64urlEncode((QString::number(addedAtMs) + u':' + bookId).toUtf8());
}

std::shared_ptr<PhoneLibrary> PhoneLibrary::create(Catalog catalog, std::shared_ptr<LibraryHashes> hashes, PlanPull planPull,
                                                   std::shared_ptr<PullRoster> roster, Options options) {
  std::shared_ptr<PhoneLibrary> library(
      new PhoneLibrary(std::move(catalog), std::move(hashes), std::move(planPull), std::move(roster), std::move(options)));
  // Can't be done in the constructor: start uses weak_from_this, which is empty until a shared_ptr
  // owns the object.
  library->start();
  return library;
}

PhoneLibrary::PhoneLibrary(Catalog catalog, std::shared_ptr<LibraryHashes> hashes, PlanPull planPull,
                           std::shared_ptr<PullRoster> roster, Options options)
    : catalog_(std::move(catalog)),
      hashes_(std::move(hashes)),
      planPull_(std::move(planPull)),
      roster_(std::move(roster)),
      options_(std::move(options)) {
  // Missing options are filled in here, so later code uses the clock and newBundleId without
  // testing them. The clock must come first, as the timer below is made from it.
  if (!options_.clock) options_.clock = clock::systemClock();
  options_.onError = stateFileReporter(std::move(options_.onError));
  if (!options_.newBundleId) options_.newBundleId = [] { return uuid::uuidV4(); };
  sweepTimer_ = options_.clock->createTimer();
}

PhoneLibrary::~PhoneLibrary() { sweepTimer_->stop(); }

void PhoneLibrary::start() {
  // The roster and the hashes are parameters, so the coroutine's frame keeps them alive after this
  // lambda is gone.
  auto loading = [](std::shared_ptr<PullRoster> roster, std::shared_ptr<LibraryHashes> hashes) -> QCoro::Task<bool> {
    // Both loads start before either is awaited.
    QCoro::Task<void> rosterLoad = roster->load();
    QCoro::Task<void> hashesLoad = hashes->load();
    co_await std::move(rosterLoad);
    co_await std::move(hashesLoad);
    co_return true;
  };
  ready_.emplace(loading(roster_, hashes_));
  std::weak_ptr<PhoneLibrary> weak = weak_from_this();
  const auto sweep = [weak]() -> QCoro::Task<void> {
    auto self = weak.lock();
    if (!self) co_return;
    co_await self->ready();
    if (self->disposed_) co_return;
    auto sweeping = self->hashes_->sweepParts();
    co_await std::move(sweeping);
  };
  enqueue(sweep);
  // Reads the catalogue before a phone asks. Besides filling lastRead_, the read queues the first
  // warm-up of covers through warmLater.
  enqueue([weak]() -> QCoro::Task<void> {
    auto self = weak.lock();
    if (!self) co_return;
    co_await self->ready();
    if (self->disposed_) co_return;
    auto reading = self->books();
    co_await std::move(reading);
  });
  armSweep();
}

// Each firing queues one sweep and arms the next, until the library is disposed. The callback
// holds the library weakly, because the library owns the timer and a strong reference would keep
// it alive through its own member.
void PhoneLibrary::armSweep() {
  std::weak_ptr<PhoneLibrary> weak = weak_from_this();
  sweepTimer_->start(kSweepEvery, [weak] {
    auto self = weak.lock();
    if (!self || self->disposed_) return;
    self->enqueue([weak]() -> QCoro::Task<void> {
      auto held = weak.lock();
      if (!held) co_return;
      co_await held->ready();
      if (held->disposed_) co_return;
      auto sweeping = held->hashes_->sweepParts();
      co_await std::move(sweeping);
    });
    self->armSweep();
  });
}

QCoro::Task<void> PhoneLibrary::ready() {
  auto waiting = ready_->wait();
  co_await std::move(waiting);
}

// ---- catalogue ----

QCoro::Task<PhoneLibrary::SnapshotPtr> PhoneLibrary::books() {
  // Keeps the library alive while this coroutine is suspended, as the caller may drop its last
  // reference meanwhile. Other coroutines here hold self for the same reason.
  auto self = shared_from_this();
  // Requests that come during a read share it: ten at once cause one catalogue read and get the
  // same snapshot.
  if (reading_ && !reading_->isReady()) {
    auto waiting = reading_->wait();
    co_return co_await std::move(waiting);
  }
  const qint64 now = options_.clock->nowMs();
  // The first comparison covers a clock that was set back. Without it the age would be negative,
  // and the old snapshot would count as fresh until the clock had caught up.
  if (lastRead_ && now >= lastReadAtMs_ && now - lastReadAtMs_ < kCatalogReuseMs) {
    // A copy: a co_returned member would be moved from.
    SnapshotPtr reused = lastRead_;
    co_return reused;
  }
  async::SharedTask<SnapshotPtr> read(readCatalog());
  reading_ = read;
  // The local task is awaited, not reading_, which a later read may replace during the wait.
  auto waiting = read.wait();
  co_return co_await std::move(waiting);
}

QCoro::Task<PhoneLibrary::SnapshotPtr> PhoneLibrary::readCatalog() {
  auto self = shared_from_this();
  // A failed read is not kept: it is done, so the next request reads afresh.
  auto reading = catalog_();
  std::vector<PcCatalogBook> books = co_await std::move(reading);
  auto snapshot = std::make_shared<Snapshot>();
  for (PcCatalogBook& book : books) {
    if (!pcListable(book)) continue;
    auto entry = std::make_shared<Entry>();
    // A missing date or one before 1970 becomes 0, since decodeCursor accepts no negative number;
    // such books are listed last. It has to be read before the next line moves the book away.
    entry->addedAtMs = std::max<qint64>(0, book.addedAt.isValid() ? book.addedAt.toMSecsSinceEpoch() : 0);
    entry->book = std::move(book);
    snapshot->sorted.push_back(entry);
  }
  std::sort(snapshot->sorted.begin(), snapshot->sorted.end(), [](const auto& a, const auto& b) {
    return listedBefore(a->addedAtMs, a->book.id, b->addedAtMs, b->book.id);
  });
  // emplace keeps the first entry of an id. If the catalogue holds an id twice, lookups therefore
  // find the one listed first.
  for (const auto& entry : snapshot->sorted) snapshot->byId.emplace(entry->book.id, entry);
  liftRefusals(*snapshot);
  lastRead_ = snapshot;
  lastReadAtMs_ = options_.clock->nowMs();
  warmLater(snapshot);
  co_return snapshot;
}

// Only a refusal for a missing file can be lifted here, and only when the book is listed and each
// of its audio paths is a regular file again. A file that can't be examined counts as still
// missing.
void PhoneLibrary::liftRefusals(const Snapshot& snapshot) {
  std::vector<QString> lifted;
  for (const auto& [bookId, reason] : refusals_) {
    if (reason != kMissingFile) continue;
    const auto found = snapshot.byId.find(bookId);
    if (found == snapshot.byId.end()) continue;
    bool allThere = true;
    for (const QString& path : found->second->book.audioPaths) {
      try {
        if (!regularFileStatus(path)) allThere = false;
      } catch (const platform::FileSystemError&) {
        allThere = false;
      }
      if (!allThere) break;
    }
    if (allThere) lifted.push_back(bookId);
  }
  // Erased after the loop above, because erasing the current element there would break the
  // iteration. It also keeps followers from being called while refusals_ is walked.
  for (const QString& bookId : lifted) {
    refusals_.erase(bookId);
    emitChange();
  }
}

std::vector<std::shared_ptr<const PhoneLibrary::Entry>> PhoneLibrary::listed(const Snapshot& snapshot) const {
  std::vector<std::shared_ptr<const Entry>> list;
  list.reserve(snapshot.sorted.size());
  for (const auto& entry : snapshot.sorted) {
    // Refusals are applied when the list is asked for, not when the snapshot is built, so a new
    // refusal also takes effect on a snapshot that is being reused.
    if (!refusals_.count(entry->book.id)) list.push_back(entry);
  }
  return list;
}

// The pointer belongs to the snapshot, so the caller must hold the snapshot for as long as it uses
// the entry.
const PhoneLibrary::Entry* PhoneLibrary::find(const Snapshot& snapshot, const QString& bookId) const {
  if (refusals_.count(bookId)) return nullptr;
  const auto found = snapshot.byId.find(bookId);
  return found == snapshot.byId.end() ? nullptr : found->second.get();
}

// ---- pages and covers ----

QCoro::Task<sync::LibraryPage> PhoneLibrary::page(QString phoneId, std::optional<QString> cursor, int limit) {
  auto self = shared_from_this();
  // The limit and the cursor are checked before the first wait, so a bad request causes no
  // catalogue read.
  if (limit < 1 || limit > kMaxLimit) badRequest("bad limit");
  std::optional<CursorPlace> after;
  if (cursor) after = decodeCursor(*cursor);
  co_await ready();
  auto reading = books();
  const SnapshotPtr snapshot = co_await std::move(reading);
  const auto entries = listed(*snapshot);
  const auto count = static_cast<qsizetype>(entries.size());
  qsizetype start = 0;
  // Finds the first book that sorts after the cursor's place, not the cursor's own book, which may
  // be gone. With books at 300, 200 and 100 and a cursor at 200, start is 2; if the book at 200
  // was removed, start is 1, which is still the book at 100. With nothing after the cursor, start
  // stays at count and the page is empty.
  if (after) {
    start = count;
    for (qsizetype i = 0; i < count; ++i) {
      const Entry& e = *entries[std::size_t(i)];
      if (listedBefore(after->addedAtMs, after->bookId, e.addedAtMs, e.book.id)) {
        start = i;
        break;
      }
    }
  }
  const qsizetype end = std::min<qsizetype>(start + limit, count);
  sync::LibraryPage answer;
  std::vector<Cover> unhashed;
  for (qsizetype i = start; i < end; ++i) {
    const Entry& entry = *entries[std::size_t(i)];
    const PcCatalogBook& book = entry.book;
    sync::LibraryItem item;
    item.desktopBookId = book.id;
    // A row kept from before texts were cleaned on the way in reaches no phone with its controls.
    item.title = sync::cutBundleText(text::withoutOutsideControls(book.title), sync::kLibraryItemTextMaxRunes);
    if (book.author) {
      const QString author = sync::cutBundleText(text::withoutOutsideControls(*book.author), sync::kLibraryItemTextMaxRunes);
      if (!author.isEmpty()) item.author = author;
    }
    item.durationMs = std::max<qint64>(0, book.durationMs);
    item.transcript = book.transcript;
    item.addedAtMs = entry.addedAtMs;
    for (const QString& path : book.audioPaths) item.sizeBytes += sizeOrZero(path);
    if (book.coverPath) {
      std::optional<sync::bundleio::FileStatus> status;
      try {
        status = regularFileStatus(*book.coverPath);
      } catch (const platform::FileSystemError&) {
      }
      if (status) {
        item.sizeBytes += status->size;
        const auto type = coverType(*book.coverPath);
        if (type && status->size >= 1 && status->size <= kLargestCover) {
          // Asks for a hash already known for this size and time, so the page does not wait for
          // hashing. A cover without one goes out with no coverSha256 and is hashed in the
          // background, for a later page to carry.
          item.coverSha256 = hashes_->knownSha(*book.coverPath, status->size, status->mtimeMs);
          if (!item.coverSha256) unhashed.push_back({*book.coverPath, *type, status->size, status->mtimeMs});
        }
      }
    }
    answer.items.push_back(std::move(item));
  }
  hashCoversLater(std::move(unhashed));
  if (end < count) {
    // The page holds at least one book here: end below count means that end is start plus limit,
    // and limit is at least 1.
    const Entry& last = *entries[std::size_t(end - 1)];
    answer.next = libraryCursorOf(last.addedAtMs, last.book.id);
  }
  // A phone already on the roster may pull even when the roster is full; a new one needs a free
  // place. This just informs the phone, as the admitting is done in manifest.
  answer.pullAllowed = roster_->has(phoneId) || static_cast<int>(roster_->phones().size()) < PullRoster::kMaxPhones;
  co_return answer;
}

QCoro::Task<std::optional<LibraryCover>> PhoneLibrary::cover(QString bookId) {
  auto self = shared_from_this();
  if (!sync::isValidWireId(bookId)) co_return std::nullopt;
  co_await ready();
  auto reading = books();
  const SnapshotPtr snapshot = co_await std::move(reading);
  const Entry* entry = find(*snapshot, bookId);
  if (!entry || !entry->book.coverPath) co_return std::nullopt;
  const QString path = *entry->book.coverPath;
  try {
    const auto status = regularFileStatus(path);
    const auto type = coverType(path);
    if (!status || !type || status->size < 1 || status->size > kLargestCover) co_return std::nullopt;
    std::optional<QString> sha = hashes_->knownSha(path, status->size, status->mtimeMs);
    // Unlike page, this waits for a missing hash, because the answer can't be given without one. A
    // file that becomes unreadable meanwhile gives none, the same as having no cover.
    if (!sha) {
      auto hashing = hashes_->shaOf(coverPart(path, status->size, status->mtimeMs));
      sha = co_await std::move(hashing);
    }
    co_return LibraryCover{*type, path, *sha};
  } catch (const platform::FileSystemError&) {
    co_return std::nullopt;
  }
}

// ---- manifests and blobs ----

QCoro::Task<QByteArray> PhoneLibrary::manifest(phonelink::PairedPhoneRecord phone, QString bookId) {
  auto self = shared_from_this();
  co_await ready();
  // The roster's name for this phone is noted before admit can change it. Followers are told
  // afterwards if it was absent, so the phone is new, or if it differs, so the phone was renamed.
  std::optional<QString> noted;
  for (const phonelink::PullPhone& known : roster_->phones()) {
    if (known.phoneId == phone.phoneId) noted = known.name;
  }
  // Comes before the book is looked at, so a phone without a place is told pullLimit whatever book
  // it names.
  auto admitting = roster_->admit(phone.phoneId, phone.name);
  if (!co_await std::move(admitting)) {
    ProtocolError error(403, PairingErrorCode::pullLimit);
    error.details = WireJson{{"limit", PullRoster::kMaxPhones}};
    refuseWith(std::move(error));
  }
  if (noted != phone.name) emitChange();
  if (!sync::isValidWireId(bookId)) bookUnknown();
  auto reading = books();
  const SnapshotPtr snapshot = co_await std::move(reading);
  if (!find(*snapshot, bookId)) bookUnknown();
  // One preparation per book at a time: a second phone asking for the same book waits, and can
  // then reuse what the first one prepared. The turn has to stay in scope until prepare is done.
  const auto turn = preparing_.take(bookId);
  co_await turn->wait();
  auto preparing = prepare(bookId);
  co_return co_await std::move(preparing);
}

// Tries twice, since a source may change or be briefly unreadable while it is planned and hashed.
// If the second try fails in the same way, a PullRetryable goes out; other errors, such as an
// unknown book or a manifest that is too large, leave at once.
QCoro::Task<QByteArray> PhoneLibrary::prepare(QString bookId) {
  // Shared by both tries, so that the second uses the id the first one drew instead of asking for
  // another.
  std::optional<QString> newBundleId;
  for (int attemptNo = 1;; ++attemptNo) {
    const bool last = attemptNo == 2;
    try {
      auto trying = attempt(bookId, newBundleId);
      co_return co_await std::move(trying);
    } catch (const PullRetryable&) {
      if (last) throw;
    } catch (const sync::BundleSourceChanged&) {
      if (last) throw PullRetryable(QStringLiteral("changed"), QStringLiteral("BundleSourceChanged"));
    } catch (const platform::FileSystemError&) {
      if (last) {
        throw PullRetryable(QStringLiteral("unreadable"), diagnostics::AppLog::errorTypeName(std::current_exception()));
      }
    }
  }
}

QCoro::Task<QByteArray> PhoneLibrary::attempt(QString bookId, std::optional<QString>& newBundleId) {
  auto self = shared_from_this();
  const auto newId = [&] {
    if (!newBundleId) newBundleId = options_.newBundleId();
    return *newBundleId;
  };
  std::optional<Prepared> before;
  if (const auto found = prepared_.find(bookId); found != prepared_.end()) before = found->second;
  const QString planId = before ? before->bundleId : newId();
  sync::BundleWritePlan plan;
  try {
    auto planning = planPull_(bookId, planId);
    plan = co_await std::move(planning);
  } catch (const PullUnavailable& unavailable) {
    // The refusal is remembered, so later pages leave the book out, while this phone is told that
    // the book is unknown.
    refuse(bookId, unavailable.reason());
    bookUnknown();
  }
  const QString key = planKeyOf(plan);
  // Nothing changed, so the earlier bytes go out again with the same id and creation time. Parts
  // held in memory are indexed again, because indexPart has partFile provide their file for blob
  // to serve.
  if (before && before->planKey == key) {
    for (const sync::BundlePart& part : plan.parts) {
      if (!part.bytes || !before->paths.count(part.path)) continue;
      auto indexing = indexPart(storage::sha256Hex(*part.bytes), bookId, part);
      co_await std::move(indexing);
    }
    co_return before->bytes;
  }
  // The digest holds the cache weakly and its own copy of the parts, so it neither keeps the cache
  // alive nor depends on this coroutine's locals.
  std::weak_ptr<LibraryHashes> weakHashes = hashes_;
  std::vector<sync::BundlePart> parts = plan.parts;
  const sync::BundleDigest digest = [weakHashes, parts](QString path) -> QCoro::Task<QString> {
    auto hashes = weakHashes.lock();
    if (!hashes) throw std::logic_error("The library hashes are gone");
    for (const sync::BundlePart& part : parts) {
      // The manifest code asks by path, but the cache needs the whole part with its planned size
      // and time, so the path is matched back to its part.
      if (part.srcPath == path) {
        auto hashing = hashes->shaOf(part);
        co_return co_await std::move(hashing);
      }
    }
    throw std::logic_error("A digest was asked for a file the plan does not hold");
  };
  auto filling = sync::plannedManifest(plan, digest);
  const sync::BundleManifest filled = co_await std::move(filling);
  // A changed book gets a new id, so that one bundle id does not stand for two contents. Without
  // an earlier manifest, the id it was planned under is kept.
  const QString served = before ? newId() : filled.bundleId;
  WireJson json = filled.toJson();
  json["bundleId"] = served.toStdString();
  json["createdAtMs"] = options_.clock->nowMs();
  const QByteArray bytes = QByteArray::fromStdString(sync::canonicalJson(json));
  // Checked before anything is indexed, so a manifest that is too large leaves nothing behind in
  // blobs_ or prepared_.
  if (bytes.size() > kLargestManifest) {
    ProtocolError error(413, PairingErrorCode::payloadTooLarge);
    error.details = WireJson{{"limit", "answer"}};
    refuseWith(std::move(error));
  }
  Prepared kept{served, key, bytes, {}};
  for (const sync::BundleFile& file : filled.files) {
    kept.paths.insert(file.path);
    const auto part = std::find_if(plan.parts.begin(), plan.parts.end(),
                                   [&](const sync::BundlePart& p) { return p.path == file.path; });
    if (part == plan.parts.end()) continue;
    auto indexing = indexPart(file.sha256, bookId, *part);
    co_await std::move(indexing);
  }
  // Stored after the parts are indexed. If indexing throws, the earlier entry stays and the next
  // request builds the manifest again.
  prepared_[bookId] = std::move(kept);
  // Not awaited, so the phone's answer does not wait for the hash cache to be written.
  diagnostics::runDetached(hashes_->flush());
  co_return bytes;
}

QCoro::Task<void> PhoneLibrary::indexPart(QString sha256, QString bookId, sync::BundlePart part) {
  auto self = shared_from_this();
  IndexedFile file;
  file.bookId = std::move(bookId);
  file.contentType = contentTypeOf(part);
  // A blob handle names a file, so bytes held in memory are first put into one. Size and time are
  // then read from that file, for blob to compare later.
  if (part.bytes) {
    auto writing = hashes_->partFile(part);
    file.path = co_await std::move(writing);
    const auto status = regularFileStatus(file.path);
    if (!status) throw platform::FileSystemError(QStringLiteral("Part file missing"), file.path);
    file.size = status->size;
    file.mtimeMs = status->mtimeMs;
  } else {
    file.path = part.srcPath.value_or(QString());
    file.size = part.size;
    // Without a planned time, the file's time is read now. The size stays the planned one, so if
    // the file has a different size by then, blob will not serve it.
    if (part.mtimeMs) {
      file.mtimeMs = *part.mtimeMs;
    } else {
      const auto status = regularFileStatus(file.path);
      if (!status) throw sync::BundleSourceChanged();
      file.mtimeMs = status->mtimeMs;
    }
  }
  // One content can have several sources, such as the same cover in two books. Each is kept, so
  // that blob can turn to another when one is gone; the find keeps repeated manifests from adding
  // the same source again.
  std::vector<IndexedFile>& files = blobs_[sha256];
  if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(std::move(file));
}

QCoro::Task<std::optional<BlobHandle>> PhoneLibrary::blob(QString sha256) {
  auto self = shared_from_this();
  const auto found = blobs_.find(sha256);
  if (found == blobs_.end()) co_return std::nullopt;
  co_await ready();
  auto reading = books();
  const SnapshotPtr snapshot = co_await std::move(reading);
  // The index may have grown meanwhile: look again.
  const auto files = blobs_.find(sha256);
  if (files == blobs_.end()) co_return std::nullopt;
  for (const IndexedFile& file : files->second) {
    // Content is served through a book that is listed now. A source of a deleted or refused book
    // is passed over, though another book with the same content can still serve it.
    if (!find(*snapshot, file.bookId)) continue;
    std::optional<sync::bundleio::FileStatus> status;
    try {
      status = regularFileStatus(file.path);
    } catch (const platform::FileSystemError&) {
      continue;
    }
    // Size and time are compared instead of hashing again. A file edited since it was indexed may
    // no longer match the hash, so it is passed over.
    if (status && status->size == file.size && status->mtimeMs == file.mtimeMs) {
      co_return BlobHandle{file.path, file.size, file.contentType};
    }
  }
  co_return std::nullopt;
}

bool PhoneLibrary::indexed(const QString& sha256) const { return blobs_.count(sha256) > 0; }

void PhoneLibrary::refuse(const QString& bookId, const QString& reason) {
  const bool known = refusals_.count(bookId) > 0;
  refusals_[bookId] = reason;
  // A new reason for a book already refused is stored but not announced, as the set of refused ids
  // that followers can read stays the same.
  if (!known) emitChange();
}

// ---- roster ----

QCoro::Task<void> PhoneLibrary::ack(QString phoneId) {
  auto self = shared_from_this();
  co_await ready();
  // An ack gives a phone no place on the roster; that takes a manifest request.
  if (!roster_->has(phoneId)) co_return;
  auto touching = roster_->touch(phoneId);
  co_await std::move(touching);
  emitChange();
}

QCoro::Task<void> PhoneLibrary::removePullPhone(QString phoneId) {
  auto self = shared_from_this();
  co_await ready();
  if (!roster_->has(phoneId)) co_return;
  auto removing = roster_->remove(phoneId);
  co_await std::move(removing);
  emitChange();
}

QSet<QString> PhoneLibrary::refusedBookIds() const {
  QSet<QString> ids;
  for (const auto& [bookId, reason] : refusals_) ids.insert(bookId);
  return ids;
}

std::vector<phonelink::PullPhone> PhoneLibrary::pullPhones() const { return roster_->phones(); }

// The library keeps just a weak reference, so the caller must hold the returned pointer and ends
// the following by dropping it. After dispose a pointer is still returned, but its callback is not
// called.
std::shared_ptr<void> PhoneLibrary::followChanges(std::function<void()> changed) {
  auto follower = std::make_shared<Follower>(Follower{std::move(changed)});
  if (!changesClosed_) followers_.push_back(follower);
  return follower;
}

void PhoneLibrary::emitChange() {
  if (changesClosed_) return;
  // The followers are locked into a separate list first, because a callback may add followers or
  // dispose the library, which would change followers_ in the middle of the loop.
  std::vector<std::shared_ptr<Follower>> live;
  std::erase_if(followers_, [](const std::weak_ptr<Follower>& weak) { return weak.expired(); });
  for (const auto& weak : followers_) {
    if (auto follower = weak.lock()) live.push_back(std::move(follower));
  }
  for (const auto& follower : live) {
    if (follower->changed) follower->changed();
  }
}

void PhoneLibrary::dispose() {
  if (disposed_) return;
  // Queued tasks that get their turn later see this after ready() and return without doing their
  // work.
  disposed_ = true;
  sweepTimer_->stop();
  changesClosed_ = true;
  followers_.clear();
  diagnostics::runDetached(hashes_->flush(true));
}

// ---- background ----

void PhoneLibrary::enqueue(std::function<QCoro::Task<void>()> task) {
  // The turn is taken here, at the call, so tasks run in the order in which they were queued.
  diagnostics::runDetached(runQueued(background_.take(), std::move(task)));
}

QCoro::Task<void> PhoneLibrary::runQueued(std::unique_ptr<async::SerialChain::Turn> turn,
                                          std::function<QCoro::Task<void>()> task) {
  // Taken before waiting: the library may be gone by the task's turn (a
  // task holds it only through a weak reference).
  const OnError onError = options_.onError;
  co_await turn->wait();
  try {
    // task is a parameter of this coroutine, so the function object and its captures live until
    // the task it started has finished.
    auto running = task();
    co_await std::move(running);
  } catch (...) {
    // A failure is reported and goes no further, so one bad task does not hold up those behind it.
    // The reporter comes from outside and may throw as well, which is just noted.
    try {
      onError(kBackgroundTag, std::current_exception());
    } catch (...) {
      diagnostics::ignoreFailure("phone.library.report");
    }
  }
}

// Takes a place at the end of the chain and waits for it, so tasks queued before this call have
// ended when it returns. Tasks queued later are not waited for.
QCoro::Task<void> PhoneLibrary::backgroundIdle() {
  const auto turn = background_.take();
  co_await turn->wait();
}

void PhoneLibrary::hashCoversLater(std::vector<Cover> covers) {
  std::vector<Cover> added;
  for (Cover& cover : covers) {
    // coversHashing_ holds the paths that are queued or being hashed. insert reports false for a
    // path already there, so two pages listing the same cover queue it once.
    if (coversHashing_.insert(cover.path).second) added.push_back(std::move(cover));
  }
  if (added.empty()) return;
  std::weak_ptr<PhoneLibrary> weak = weak_from_this();
  enqueue([weak, added]() -> QCoro::Task<void> {
    // The zero timer lets the event loop run once before the hashing begins, which gives a page
    // that is just being answered the chance to go out first.
    QTimer tick;
    tick.setSingleShot(true);
    tick.start(0);
    co_await tick;
    auto self = weak.lock();
    if (!self) co_return;
    auto hashing = self->hashCovers(added);
    co_await std::move(hashing);
  });
}

QCoro::Task<void> PhoneLibrary::hashCovers(std::vector<Cover> covers) {
  auto self = shared_from_this();
  for (const Cover& cover : covers) {
    // Removed as its turn comes, even after dispose, so a path does not stay marked and a later
    // page can queue it again if hashing failed.
    coversHashing_.erase(cover.path);
    if (disposed_) continue;
    auto hashing = hashCover(cover);
    co_await std::move(hashing);
  }
}

QCoro::Task<void> PhoneLibrary::hashCover(Cover cover) {
  auto self = shared_from_this();
  // The hash itself is not used here; what counts is that the cache then has it for knownSha. An
  // unreadable cover is passed over without a report, while other failures are reported.
  try {
    auto hashing = hashes_->shaOf(coverPart(cover.path, cover.size, cover.mtimeMs));
    co_await std::move(hashing);
  } catch (const platform::FileSystemError&) {
  } catch (...) {
    logFailure(kCoverTag, std::current_exception());
  }
}

void PhoneLibrary::warmLater(SnapshotPtr snapshot) {
  // The newest snapshot replaces one still waiting, and no second task is queued. Three catalogue
  // reads before the warm-up's turn therefore lead to one warm-up, over the third snapshot.
  const bool queued = pendingWarm_ != nullptr;
  pendingWarm_ = std::move(snapshot);
  if (queued) return;
  std::weak_ptr<PhoneLibrary> weak = weak_from_this();
  enqueue([weak]() -> QCoro::Task<void> {
    auto self = weak.lock();
    if (!self) co_return;
    auto warming = self->warm();
    co_await std::move(warming);
  });
}

QCoro::Task<void> PhoneLibrary::warm() {
  auto self = shared_from_this();
  // Emptied before the work starts, so a catalogue read during this warm-up can queue the next
  // one.
  const SnapshotPtr snapshot = std::exchange(pendingWarm_, nullptr);
  if (!snapshot) co_return;
  int taken = 0;
  for (const auto& entry : listed(*snapshot)) {
    // Counts books, not covers: a book without a cover uses up one of the kWarmCovers places as
    // well.
    if (taken++ >= kWarmCovers) break;
    if (!entry->book.coverPath) continue;
    if (disposed_) co_return;
    const QString path = *entry->book.coverPath;
    // A cover that a page has already queued is left to that task. The erase at the end of the
    // loop is thus reached just for paths that were added here.
    if (!coversHashing_.insert(path).second) continue;
    try {
      const auto status = regularFileStatus(path);
      if (status && coverType(path) && status->size >= 1 && status->size <= kLargestCover &&
          !hashes_->knownSha(path, status->size, status->mtimeMs)) {
        // The content type stays empty, because hashCover reads just the path, the size and the
        // time.
        auto hashing = hashCover({path, QString(), status->size, status->mtimeMs});
        co_await std::move(hashing);
      }
    } catch (const platform::FileSystemError&) {
    }
    coversHashing_.erase(path);
  }
}

void PhoneLibrary::logFailure(const QString& tag, std::exception_ptr error) const {
  // The reporter is passed in and may throw; a failure to report must not stop the covers still to
  // be hashed.
  try {
    options_.onError(tag, error);
  } catch (...) {
    diagnostics::ignoreFailure("phone.library.report");
  }
}

}  // namespace vn::phoneengine
