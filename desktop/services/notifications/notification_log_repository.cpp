// The notification log over its table and in memory, and its providers.
#include "desktop/services/notifications/notification_log_repository.h"
#include "shared/core/services/inert_defaults.h"

#include "desktop/data/repositories/app_providers.h"

#include "shared/core/db/daos/notification_log_dao.h"
#include "shared/core/db/watch_stream.h"

#include <QTimeZone>

#include <algorithm>

namespace vn::notifications {

QString legacyNotificationTitle(const QString& ruleCode) {
  struct Title {
    const char* code;
    const char* title;
  };
  static constexpr Title kTitles[] = {
      {"checkpoint", "How was that section?"},
      {"daily_reminder", "Your reading time"},
      {"streak_at_risk", "Your streak is rooting for you"},
      {"inactivity_24h", "We missed you"},
      {"inactivity_3d", "We missed you"},
      {"inactivity_7d", "We missed you"},
      {"milestone", "New badge"},
      {"book_completed", "Reading Achievement"},
      {"yearly_wrap", "Reading Achievement"},
      {"weekly_goal_pace", "Weekly Goal Check-in"},
  };
  for (const Title& t : kTitles) {
    if (ruleCode == QLatin1String(t.code)) return QString::fromLatin1(t.title);
  }
  if (ruleCode.startsWith(QLatin1String("unplayed_"))) return QStringLiteral("Still here for you");
  return QStringLiteral("Notification");
}

namespace {

NotificationLogEntry entryOf(const db::NotificationLogData& row) {
  NotificationLogEntry e;
  e.id = row.id;
  e.channel = row.channel;
  e.ruleCode = row.ruleCode;
  e.firedAt = row.firedAt.toLocalTime();
  e.title = row.sentTitle.value_or(legacyNotificationTitle(row.ruleCode));
  e.body = row.sentBody.value_or(QString());
  e.payload = row.payload;
  e.tapped = row.tapped;
  e.locale = row.sentLocale;
  return e;
}

db::NotificationLogData rowOf(const NotificationLogEntry& e) {
  db::NotificationLogData row;
  row.id = e.id;
  row.channel = e.channel;
  row.ruleCode = e.ruleCode;
  row.firedAt = e.firedAt;
  row.payload = e.payload;
  row.sentTitle = e.title;
  row.sentBody = e.body;
  row.sentLocale = e.locale;
  row.tapped = e.tapped;
  return row;
}

}  // namespace

SqlNotificationLogRepository::SqlNotificationLogRepository(std::shared_ptr<db::NotificationLogDao> dao, qint64 limit)
    : dao_(std::move(dao)), limit_(limit) {}

QCoro::Task<qint64> SqlNotificationLogRepository::add(QString channel, QString ruleCode, QString title, QString body,
                                                      std::optional<QString> payload) {
  auto dao = dao_;
  // Named first: a temporary built inside the awaited call is destroyed twice by this compiler.
  db::NotificationTexts texts{std::move(title), std::move(body), QStringLiteral("en"), std::move(payload)};
  co_return co_await dao->log(std::move(channel), std::move(ruleCode), std::move(texts));
}

std::shared_ptr<services::ValueStream<LogEntries>> SqlNotificationLogRepository::watch() {
  return db::streamOf(dao_->watchRecent(limit_), [](const std::vector<db::NotificationLogData>& rows) {
    LogEntries entries;
    entries.reserve(rows.size());
    for (const auto& row : rows) entries.push_back(entryOf(row));
    return entries;
  });
}

std::shared_ptr<services::ValueStream<qint64>> SqlNotificationLogRepository::watchUnreadCount() {
  return db::streamOf(dao_->watchUnreadCount());
}

QCoro::Task<void> SqlNotificationLogRepository::markRead(qint64 id) {
  auto dao = dao_;
  co_await dao->markTapped(id);
}

QCoro::Task<void> SqlNotificationLogRepository::markReadByPayload(QString payload) {
  auto dao = dao_;
  co_await dao->markTappedByPayload(std::move(payload));
}

QCoro::Task<void> SqlNotificationLogRepository::markAllRead() {
  auto dao = dao_;
  co_await dao->markAllRead();
}

QCoro::Task<void> SqlNotificationLogRepository::remove(qint64 id) {
  auto dao = dao_;
  co_await dao->deleteById(id);
}

QCoro::Task<void> SqlNotificationLogRepository::restore(NotificationLogEntry entry) {
  auto dao = dao_;
  co_await dao->restore(rowOf(entry));
}

QCoro::Task<void> SqlNotificationLogRepository::clear() {
  auto dao = dao_;
  co_await dao->clearAll();
}

MockNotificationLogRepository::MockNotificationLogRepository(LogEntries entries) : entries_(std::move(entries)) {
  for (const auto& e : entries_) nextId_ = std::max(nextId_, e.id + 1);
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const auto& a, const auto& b) { return a.firedAt > b.firedAt; });
}

LogEntries MockNotificationLogRepository::demoSample(const QDateTime& now) {
  const QDate d = now.toLocalTime().date();
  const auto at = [&d](int daysBack, int hour, int minute) { return QDateTime(d.addDays(-daysBack), QTime(hour, minute)); };
  const auto entry = [](qint64 id, QDateTime when, const char* channel, const char* rule, const char* title,
                        const char* body, std::optional<QString> payload, bool read) {
    return NotificationLogEntry{id, QString::fromLatin1(channel), QString::fromLatin1(rule), std::move(when),
                                QString::fromLatin1(title), QString::fromUtf8(body), std::move(payload), read,
                                std::nullopt};
  };
  return {
      entry(7, at(0, 9, 12), "milestone", "milestone", "New badge", "Week Warrior. Listened 7 days in a row.",
            QStringLiteral("milestone::streak_7"), false),
      entry(6, at(0, 7, 30), "reading_reminder", "reading_reminder", "Your listening time",
            "Pick up \"A Scandal in Bohemia\" where you left off.", QStringLiteral("book::sherlock-holmes"), false),
      entry(5, at(1, 20, 4), "streak", "streak_at_risk", "Your streak is rooting for you",
            "Keep your 6-day streak alive with a quick listen tonight.", QStringLiteral("streak::today"), true),
      entry(4, at(3, 17, 40), "goals", "weekly_goal_pace", "Weekly Goal Check-in",
            "You have finished 1 of 2 books this week. Every one counts.", std::nullopt, true),
      entry(3, at(4, 12, 15), "unplayed_import", "unplayed_pride-and-prejudice", "Still here for you",
            "\"Pride and Prejudice\" is ready whenever you are.", QStringLiteral("book::pride-and-prejudice"), true),
      entry(2, at(10, 10, 5), "inactivity", "inactivity_3d", "We missed you",
            "Your story is right where you left it. Come back whenever you are ready.", std::nullopt, true),
      entry(1, at(12, 21, 48), "milestone", "milestone", "New badge", "First Hour. Listened for 1 hour total.",
            QStringLiteral("milestone::hours_1"), true),
  };
}

void MockNotificationLogRepository::sortAndSignal() {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const auto& a, const auto& b) { return a.firedAt > b.firedAt; });
  emit changed();
}

QCoro::Task<qint64> MockNotificationLogRepository::add(QString channel, QString ruleCode, QString title, QString body,
                                                       std::optional<QString> payload) {
  const qint64 id = nextId_++;
  entries_.push_back({id, std::move(channel), std::move(ruleCode), QDateTime::currentDateTime(), std::move(title),
                      std::move(body), std::move(payload), false, std::nullopt});
  sortAndSignal();
  co_return id;
}

namespace {

// A stream that holds `read()` at once and again after every change.
template <class T, class Read>
std::shared_ptr<services::ValueStream<T>> follow(MockNotificationLogRepository* repository, Read read) {
  auto stream = std::make_shared<services::ValueStream<T>>();
  stream->add(read());
  QObject::connect(repository, &MockNotificationLogRepository::changed, stream.get(),
                   [s = stream.get(), read] { s->add(read()); });
  return stream;
}

}  // namespace

std::shared_ptr<services::ValueStream<LogEntries>> MockNotificationLogRepository::watch() {
  return follow<LogEntries>(this, [this] { return entries_; });
}

std::shared_ptr<services::ValueStream<qint64>> MockNotificationLogRepository::watchUnreadCount() {
  return follow<qint64>(this, [this] {
    return static_cast<qint64>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e.tapped; }));
  });
}

void MockNotificationLogRepository::replaceWhere(const std::function<bool(const NotificationLogEntry&)>& match) {
  for (auto& e : entries_) {
    if (match(e)) e = e.asRead();
  }
  emit changed();
}

QCoro::Task<void> MockNotificationLogRepository::markRead(qint64 id) {
  if (std::none_of(entries_.begin(), entries_.end(), [id](const auto& e) { return e.id == id; })) co_return;
  replaceWhere([id](const auto& e) { return e.id == id; });
}

QCoro::Task<void> MockNotificationLogRepository::markReadByPayload(QString payload) {
  replaceWhere([&payload](const auto& e) { return e.payload == payload; });
  co_return;
}

QCoro::Task<void> MockNotificationLogRepository::markAllRead() {
  replaceWhere([](const auto&) { return true; });
  co_return;
}

QCoro::Task<void> MockNotificationLogRepository::remove(qint64 id) {
  std::erase_if(entries_, [id](const auto& e) { return e.id == id; });
  emit changed();
  co_return;
}

QCoro::Task<void> MockNotificationLogRepository::restore(NotificationLogEntry entry) {
  std::erase_if(entries_, [&entry](const auto& e) { return e.id == entry.id; });
  nextId_ = std::max(nextId_, entry.id + 1);
  entries_.push_back(std::move(entry));
  sortAndSignal();
  co_return;
}

QCoro::Task<void> MockNotificationLogRepository::clear() {
  entries_.clear();
  emit changed();
  co_return;
}

const services::Provider<std::shared_ptr<NotificationLogRepository>> notificationLogRepositoryProvider{
    "notificationLogRepositoryProvider", [](services::Ref& ref) -> std::shared_ptr<NotificationLogRepository> {
      // Dated from the app's clock, so a fixed demo time dates the inbox too.
      return std::make_shared<MockNotificationLogRepository>(
          MockNotificationLogRepository::demoSample(ref.read(repositories::clockProvider)()));
    }};
VN_INERT_DEFAULT(notificationLogRepositoryProvider)

const services::NotifierProvider<services::StreamNotifier<LogEntries>> notificationLogProvider{
    "notificationLogProvider",
    [](services::Ref& ref) {
      return std::make_shared<services::StreamNotifier<LogEntries>>(ref.watch(notificationLogRepositoryProvider)->watch());
    },
    services::Lifetime::autoDispose};

const services::NotifierProvider<services::StreamNotifier<qint64>> unreadNotificationCountProvider{
    "unreadNotificationCountProvider",
    [](services::Ref& ref) {
      return std::make_shared<services::StreamNotifier<qint64>>(
          ref.watch(notificationLogRepositoryProvider)->watchUnreadCount());
    },
    services::Lifetime::autoDispose};

}  // namespace vn::notifications
