// One place exchange: decide every record, check the pairing, write what
// was decided in one transaction, then update the place store and answer.
#include "desktop/data/phone/jobs/phone_progress.h"

#include "desktop/data/phone/jobs/pc_place_layout.h"
#include "desktop/data/phone/link/pairing_controller.h"
#include "desktop/data/phone/link/phone_link_names.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/sync/link/place_rules.h"
#include "shared/features/analytics/session_exchange.h"

#include <QDateTime>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace vn::phoneengine {

using sync::PlaceApply;
using sync::ProgressStatus;

// Answers one place exchange in passes over the phone's records. decide() judges each record
// against the library and the place store and keeps the outcome in a Plan, applyInDatabase()
// writes the decided plans in one transaction, and applyToStore() then brings the place store in
// line. The answers are built last, because the database pass may still change a plan's apply and
// finishedAtMs. exchange() and the forget calls share one queue, so two exchanges never mix their
// passes. Phone stamps are moved into desktop time on the way in, and the desktop's stamp into
// phone time on the way out.
struct PhoneProgress::Plan {
  sync::ProgressRecord record;
  ProgressStatus status = ProgressStatus::unknown;
  PlaceApply apply = PlaceApply::ignore;  // accepted only
  std::optional<sync::WirePlace> desktopPlace;  // newer only
  qint64 desktopMs = 0;
  TimelinePlace phone;
  qint64 phoneStampMs = 0;  // in desktop time
  std::optional<qint64> finishedAtMs;
  bool finishedChanges = false;
  std::vector<sync::WireSession> sessions;
  bool moreSessions = false;

  // Undecided plans are passed over by the database pass, and their answers carry only the book id
  // and the status.
  bool decided() const { return status != ProgressStatus::unknown && status != ProgressStatus::rebind; }
};

namespace {

// a + b held inside the range of qint64: phone clocks and stamps are outside input.
qint64 saturatedSum(qint64 a, qint64 b) {
  // Two 64-bit values always fit a 128-bit sum, so the overflow is seen and clamped after adding:
  // the largest qint64 plus 1 stays the largest qint64.
  const __int128 sum = __int128(a) + __int128(b);
  if (sum > std::numeric_limits<qint64>::max()) return std::numeric_limits<qint64>::max();
  if (sum < std::numeric_limits<qint64>::min()) return std::numeric_limits<qint64>::min();
  return qint64(sum);
}

bool farApart(qint64 a, qint64 b) {
  // Widened because the difference of two qint64 values can leave their range. A distance of
  // exactly kPlaceNearMs still counts as near.
  const __int128 d = __int128(a) - __int128(b);
  return (d < 0 ? -d : d) > sync::kPlaceNearMs;
}

std::optional<qint64> msOf(const std::optional<QDateTime>& at) {
  if (!at) return std::nullopt;
  return at->toMSecsSinceEpoch();
}

}  // namespace

PhoneProgress::PhoneProgress(PhoneProgressParts parts) : parts_(std::move(parts)) {
  // Only the checked parts are refused here. A null clock or an empty log gets a default, and the
  // player callbacks may stay empty, since they are tested before each call.
  if (!parts_.database || !parts_.store || !parts_.stamps) throw std::invalid_argument("PhoneProgress needs its parts");
  if (!parts_.clock) parts_.clock = clock::systemClock();
  if (!parts_.log) {
    parts_.log = [](const QString& tag, std::exception_ptr error) { phonelink::logPhoneLinkFailure(tag, error); };
  }
}

bool PhoneProgress::inPlayer(const QString& bookId) const {
  // Tests whether there is a position, not its value, so a book playing at 0 counts as in the
  // player.
  if (parts_.livePositionMs && parts_.livePositionMs(bookId)) return true;
  return parts_.isInPlayer && parts_.isInPlayer(bookId);
}

QCoro::Task<sync::SyncExchangeResponse> PhoneProgress::exchange(phonelink::PairedPhoneRecord caller,
                                                                sync::SyncExchangeRequest request, QString desktopId,
                                                                std::function<bool()> stillPaired) {
  // The offset between the clocks is worked out from this time. Read inside the queued job, it
  // would include the wait: 3 s in the queue would make every shifted phone stamp look 3 s newer.
  const qint64 nowMs = parts_.clock->nowMs();
  auto running = chain_.run<sync::SyncExchangeResponse>(
      [this, caller = std::move(caller), request = std::move(request), desktopId = std::move(desktopId),
       stillPaired = std::move(stillPaired), nowMs]() { return run(caller, request, desktopId, stillPaired, nowMs); });
  co_return co_await std::move(running);
}

QCoro::Task<void> PhoneProgress::forgetPhone(QString phoneId) {
  parts_.store->dropHeldFrom(phoneId);
  std::shared_ptr<PlaceStore> store = parts_.store;
  auto running = chain_.run<void>([store, phoneId]() -> QCoro::Task<void> {
    store->dropHeldFrom(phoneId);
    co_await store->flush();
  });
  co_await std::move(running);
}

// The same double drop as in forgetPhone(), for every phone outside `keep`; an empty set drops all
// held places.
QCoro::Task<void> PhoneProgress::forgetPhonesExcept(std::set<QString> keep) {
  parts_.store->dropHeldExcept(keep);
  std::shared_ptr<PlaceStore> store = parts_.store;
  auto running = chain_.run<void>([store, keep]() -> QCoro::Task<void> {
    store->dropHeldExcept(keep);
    co_await store->flush();
  });
  co_await std::move(running);
}

QCoro::Task<sync::SyncExchangeResponse> PhoneProgress::run(phonelink::PairedPhoneRecord caller,
                                                           sync::SyncExchangeRequest request, QString desktopId,
                                                           std::function<bool()> stillPaired, qint64 nowMs) {
  db::AppDatabase& database = *parts_.database;
  // Desktop time minus phone time. With the desktop at 10,000 and the phone at 4,000 the offset is
  // 6,000, and a phone stamp of 3,500 becomes 9,500.
  const qint64 offset = saturatedSum(nowMs, -request.nowMs);  // the phone's nowMs is at least 0
  const std::optional<QString> openId = parts_.openSessionId ? parts_.openSessionId() : std::nullopt;
  qint64 budget = kSessionBudget;
  // A session cannot end much after it reached this desktop: a phone's clock
  // may run ahead a little, not for centuries.
  const qint64 latestEndMs = saturatedSum(nowMs, sync::WireSession::kClockSlackMs);
  for (sync::ProgressRecord& record : request.records) {
    for (sync::WireSession& session : record.sessions) session = session.endingBy(latestEndMs);
  }
  std::vector<Plan> plans;
  plans.reserve(request.records.size());
  for (const sync::ProgressRecord& record : request.records) {
    auto deciding = decide(record, request.deviceId, desktopId, nowMs, offset);
    Plan plan = co_await std::move(deciding);
    if (plan.decided()) {
      std::optional<qint64> since;
      // Goes back one day from what the phone says it has: 100,000,000 becomes 13,600,000. Without
      // a value from the phone, `since` stays empty.
      if (record.pcSessionsThroughMs) since = saturatedSum(*record.pcSessionsThroughMs, -kSessionOverlapMs);
      auto listing = analytics::sendableSessions(database, since, record.desktopBookId, budget, nowMs, openId);
      analytics::SessionPage page = co_await std::move(listing);
      // The budget is shared by the whole answer: if the first record uses 480 of 500, 20 are left
      // for the rest. At 0 the listing still runs, so later records still get their moreSessions.
      budget = std::max<qint64>(budget - qint64(page.sessions.size()), 0);
      plan.sessions = std::move(page.sessions);
      plan.moreSessions = page.more;
    }
    plans.push_back(std::move(plan));
  }
  // Asked after the last wait of the deciding pass and just before the first database write, so a
  // phone unpaired in the meantime changes no book. An empty callback is refused as well.
  if (!stillPaired || !stillPaired()) {
    throw phonelink::ProtocolRefusal(sync::ProtocolError(401, sync::PairingErrorCode::unauthorized));
  }
  // The database goes first. If the transaction throws, applyToStore() is not reached, and the
  // store does not claim a phone place that the book row never got.
  auto writing = applyInDatabase(plans, caller.phoneId);
  const bool applied = co_await std::move(writing);
  applyToStore(plans, caller);
  auto flushing = parts_.store->flush();
  co_await std::move(flushing);

  sync::SyncExchangeResponse response;
  for (Plan& plan : plans) {
    sync::ProgressAnswer answer;
    answer.desktopBookId = plan.record.desktopBookId;
    answer.status = plan.status;
    if (plan.decided()) {
      // The record's own starts count to the millisecond: the database keeps
      // whole seconds, and an answer cut to them would have the phone send
      // its newest session again at every exchange.
      auto reading = analytics::newestRemoteSessionStartMs(database, plan.record.desktopBookId, caller.phoneId);
      std::optional<qint64> through = co_await std::move(reading);
      for (const sync::WireSession& session : plan.record.sessions) {
        // Keeps the later of the stored start and the record's own: 12,000 from the database and
        // 12,345 from the record give 12,345. With neither, the answer's value stays empty.
        through = std::max(through.value_or(session.startedAtMs), session.startedAtMs);
      }
      answer.phoneSessionsThroughMs = through;
      answer.finishedAtMs = plan.finishedAtMs;
      answer.sessions = std::move(plan.sessions);
      answer.moreSessions = plan.moreSessions;
      if (plan.status == ProgressStatus::newer) {
        if (!plan.desktopPlace) throw std::logic_error("a newer answer has no place");
        answer.place = plan.desktopPlace;
      }
    }
    response.records.push_back(std::move(answer));
  }
  if (applied) {
    // Places, times and sessions are stored by now, so a failed refresh is only logged and the
    // phone still gets its answer.
    try {
      std::function<QCoro::Task<void>()> refresh = parts_.onSessionsApplied;
      if (!refresh) refresh = []() -> QCoro::Task<void> { co_return; };
      auto refreshing = analytics::refreshAfterRemoteSessions(database, refresh, parts_.clock->nowMs());
      co_await std::move(refreshing);
    } catch (...) {
      parts_.log(QStringLiteral("phone.progress.refresh"), std::current_exception());
    }
  }
  co_return response;
}

// The status moves forward step by step. It stays unknown without a book row, becomes rebind when
// the layout digests differ or the phone's chapter place cannot be mapped, and only then can it be
// same, accepted or newer. The places are compared last because their positions mean the same
// thing only on the same layout.
QCoro::Task<PhoneProgress::Plan> PhoneProgress::decide(sync::ProgressRecord record, QString phoneDeviceId,
                                                       QString desktopId, qint64 nowMs, qint64 offset) {
  Plan plan;
  plan.record = record;
  db::BookDao& dao = parts_.database->bookDao();
  const QString bookId = record.desktopBookId;
  auto finding = dao.findById(bookId);
  const std::optional<db::Book> book = co_await std::move(finding);
  if (!book) co_return plan;
  auto listing = dao.chaptersFor(bookId);
  std::vector<db::BookChapter> chapters = co_await std::move(listing);
  const PcPlaceLayout layout = PcPlaceLayout::of(*parts_.paths, *book, std::move(chapters));
  plan.status = ProgressStatus::rebind;
  if (record.layout != layout.digest()) co_return plan;
  const std::optional<TimelinePlace> phone = layout.globalOf(record.place.chapterId, record.place.chapterMs);
  if (!phone) co_return plan;
  plan.phone = *phone;

  const std::optional<qint64> livePosition = parts_.livePositionMs ? parts_.livePositionMs(bookId) : std::nullopt;
  // The player's position goes before the one in the book row, and a negative one counts as 0. A
  // book can be live without a position; then the row's position is used.
  plan.desktopMs = std::max<qint64>(livePosition.value_or(book->lastPositionMs), 0);
  const bool live = livePosition || (parts_.isInPlayer && parts_.isInPlayer(bookId));

  PlaceStore& store = *parts_.store;
  std::optional<PlaceRecord> place = store.place(bookId);
  // The position moved without the stamper seeing it (another program, an
  // older version): what the book row says is the desktop's place now.
  if (!live && place && farApart(place->positionMs, book->lastPositionMs)) {
    // The fresh stamp lets this move compete with the phone's place as a new one. It is skipped
    // while the book is live, and a book with no recorded place falls through to the estimate
    // below.
    place = PlaceRecord{parts_.stamps->stamp(), book->lastPositionMs};
    store.setPlace(bookId, *place);
  }
  // Without a recorded place the stamp is estimated. A book with a position or a finished time
  // gets its last local listen, or 1 when there is none; an untouched book stays at 0.
  qint64 desktopStamp = 0;
  if (place) {
    desktopStamp = place->stampMs;
  } else if (plan.desktopMs != 0 || book->finishedAt) {
    auto reading = analytics::lastLocalListenMs(*parts_.database, bookId);
    const std::optional<qint64> lastListen = co_await std::move(reading);
    desktopStamp = std::max<qint64>(lastListen.value_or(1), 1);
  }
  desktopStamp = sync::sanitizeStamp(desktopStamp, nowMs);
  // Stamps of 0 and 1 are markers, not times, and must not be shifted: with an offset of 6,000 a 1
  // would turn into 6,001 and pass for a real time.
  const qint64 phoneStamp = record.place.stampMs > 1
                                ? sync::sanitizeStamp(saturatedSum(record.place.stampMs, offset), nowMs)
                                : record.place.stampMs;
  plan.phoneStampMs = phoneStamp;
  // The stamp clock is given the shifted and sanitized stamp, not the raw value from the phone.
  parts_.stamps->observePeer(phoneStamp);

  const sync::WirePlace desktopPlace = layout.placeAt(plan.desktopMs, desktopStamp);
  const sync::WirePlace phonePlace{record.place.chapterId, phone->chapterMs, phoneStamp};
  // Sameness is tested before age, so two sides that agree write no place, whichever stamp is
  // newer.
  if (sync::isSamePlace(desktopPlace, phonePlace)) {
    plan.status = ProgressStatus::same;
  } else if (sync::isNewerPlace(phoneDeviceId, phoneStamp, desktopId, desktopStamp)) {
    plan.status = ProgressStatus::accepted;
    plan.apply = sync::decidePlaceApply(plan.desktopMs, live, phone->globalMs);
  } else {
    plan.status = ProgressStatus::newer;
    // Undoes the shift for the phone: 9,500 with an offset of 6,000 goes out as 3,500. Markers go
    // out unchanged, and a real time never drops below 1.
    const qint64 inPhoneClock =
        desktopStamp <= 1 ? desktopStamp : std::max<qint64>(1, saturatedSum(desktopStamp, -offset));
    plan.desktopPlace = layout.placeAt(plan.desktopMs, inPhoneClock);
  }

  const std::optional<qint64> bookFinished = msOf(book->finishedAt);
  plan.finishedAtMs = bookFinished;
  // The earlier finished time wins, and a side without one takes the other's. Desktop 9,000 and
  // phone 7,000 give 7,000 and a change; desktop 9,000 and phone 9,500 leave 9,000 and no write.
  if (record.finishedAtMs) plan.finishedAtMs = std::min(bookFinished.value_or(*record.finishedAtMs), *record.finishedAtMs);
  plan.finishedChanges = plan.finishedAtMs != bookFinished;
  co_return plan;
}

// Changes the plans in place, and the store pass and the answers rely on that. The result is true
// when a finished time was set or sessions were merged; a written place alone does not count and
// so starts no refresh.
QCoro::Task<bool> PhoneProgress::applyInDatabase(std::vector<Plan>& plans, const QString& phoneId) {
  db::AppDatabase* database = parts_.database.get();
  PhoneProgress* self = this;
  std::vector<Plan>* all = &plans;
  auto writing = database->transaction([database, self, all, phoneId](db::SqlExecutor& tx) -> QCoro::Task<bool> {
    db::BookDao& dao = database->bookDao();
    bool applied = false;
    for (Plan& plan : *all) {
      if (!plan.decided()) continue;
      const QString bookId = plan.record.desktopBookId;
      if (plan.status == ProgressStatus::accepted && plan.apply == PlaceApply::write) {
        // Playback may have started on this book since it was decided.
        if (self->inPlayer(bookId)) {
          // Decided again as live, this may no longer be a write. applyToStore() reads the new
          // value, so the place is then held or ignored there too.
          plan.apply = sync::decidePlaceApply(plan.desktopMs, true, plan.phone.globalMs);
        } else {
          // The chapter position and the global position describe one place, so both are written
          // in the same transaction.
          auto chapter = dao.updateChapterPositionIn(tx, bookId, plan.phone.chapterIndex, plan.phone.chapterMs);
          co_await std::move(chapter);
          auto global = dao.updatePositionIn(tx, bookId, std::chrono::milliseconds(plan.phone.globalMs));
          co_await std::move(global);
        }
      }
      if (plan.finishedChanges && plan.finishedAtMs) {
        auto finishing = dao.setFinishedAtIn(tx, bookId, QDateTime::fromMSecsSinceEpoch(*plan.finishedAtMs));
        co_await std::move(finishing);
        applied = true;
        // Read back so that the answer carries the finished time as the database holds it.
        auto reading = dao.findByIdIn(tx, bookId);
        const std::optional<db::Book> stored = co_await std::move(reading);
        if (stored && stored->finishedAt) plan.finishedAtMs = stored->finishedAt->toMSecsSinceEpoch();
      }
      // Runs for same and newer plans too: sessions are merged whichever side's place wins.
      auto merging = analytics::applyRemoteSessions(*database, tx, self->parts_.clock->nowMs(), bookId, phoneId,
                                                    plan.record.sessions);
      const qint64 merged = co_await std::move(merging);
      if (merged > 0) applied = true;
    }
    co_return applied;
  });
  co_return co_await std::move(writing);
}

void PhoneProgress::applyToStore(const std::vector<Plan>& plans, const phonelink::PairedPhoneRecord& caller) {
  PlaceStore& store = *parts_.store;
  for (const Plan& plan : plans) {
    const QString& bookId = plan.record.desktopBookId;
    if (plan.status == ProgressStatus::unknown) {
      // The book is not in the library, so neither its place nor a held one is kept. A rebind
      // leaves both as they are.
      if (store.place(bookId) || store.held(bookId)) store.removeBook(bookId);
      continue;
    }
    if (plan.status == ProgressStatus::rebind) continue;
    if (plan.status == ProgressStatus::accepted && plan.apply == PlaceApply::write) {
      // Keeps the phone's stamp instead of taking a new one, so the desktop does not pass for the
      // side that moved last. A held place is settled by this write and goes.
      store.setPlace(bookId, PlaceRecord{plan.phoneStampMs, plan.phone.globalMs});
      store.setHeld(bookId, std::nullopt);
      continue;
    }
    if (plan.status == ProgressStatus::accepted && plan.apply == PlaceApply::hold) {
      const HeldPlace held{plan.phone.globalMs, plan.phoneStampMs, caller.phoneId, caller.name, plan.desktopMs};
      if (store.held(bookId) != held) store.setHeld(bookId, held);
      continue;
    }
    // Reached for same, newer and ignored places. This phone's earlier held place is out of date
    // then, but one held from another phone stays.
    const std::optional<HeldPlace> held = store.held(bookId);
    if (held && held->phoneId == caller.phoneId) store.setHeld(bookId, std::nullopt);
  }
}

}  // namespace vn::phoneengine
