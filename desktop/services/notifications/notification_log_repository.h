// The notification log: the user's inbox of every notification shown, over
// the notification_log table (or in memory for demo data), with the
// providers the screens read.
#pragma once

#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vn::db {
class NotificationLogDao;
}

namespace vn::notifications {

struct NotificationLogEntry {
  qint64 id = 0;
  QString channel;
  QString ruleCode;
  QDateTime firedAt;  // local
  QString title;
  QString body;  // may be empty
  std::optional<QString> payload;
  bool tapped = false;  // read
  std::optional<QString> locale;

  bool operator==(const NotificationLogEntry&) const = default;
  NotificationLogEntry asRead() const {
    NotificationLogEntry read = *this;
    read.tapped = true;
    return read;
  }
};

// The title of a row written before titles were stored.
QString legacyNotificationTitle(const QString& ruleCode);

using LogEntries = std::vector<NotificationLogEntry>;

class NotificationLogRepository {
 public:
  virtual ~NotificationLogRepository() = default;
  // Appends an unread entry fired now; answers its id.
  virtual QCoro::Task<qint64> add(QString channel, QString ruleCode, QString title, QString body,
                                  std::optional<QString> payload) = 0;
  // The newest entries, newest first, again after every change; a failure
  // of the store arrives as the stream's error.
  virtual std::shared_ptr<services::ValueStream<LogEntries>> watch() = 0;
  // Unread entries in the whole log, again after every change.
  virtual std::shared_ptr<services::ValueStream<qint64>> watchUnreadCount() = 0;
  virtual QCoro::Task<void> markRead(qint64 id) = 0;
  // Every unread entry whose payload is exactly `payload`.
  virtual QCoro::Task<void> markReadByPayload(QString payload) = 0;
  virtual QCoro::Task<void> markAllRead() = 0;
  virtual QCoro::Task<void> remove(qint64 id) = 0;
  // Puts a removed entry back with its own id, time, texts and read state.
  virtual QCoro::Task<void> restore(NotificationLogEntry entry) = 0;
  virtual QCoro::Task<void> clear() = 0;
};

// Over the table's data access object; lists at most `limit` entries.
class SqlNotificationLogRepository final : public NotificationLogRepository {
 public:
  static constexpr qint64 kListLimit = 100;

  explicit SqlNotificationLogRepository(std::shared_ptr<db::NotificationLogDao> dao, qint64 limit = kListLimit);
  QCoro::Task<qint64> add(QString channel, QString ruleCode, QString title, QString body,
                          std::optional<QString> payload) override;
  std::shared_ptr<services::ValueStream<LogEntries>> watch() override;
  std::shared_ptr<services::ValueStream<qint64>> watchUnreadCount() override;
  QCoro::Task<void> markRead(qint64 id) override;
  QCoro::Task<void> markReadByPayload(QString payload) override;
  QCoro::Task<void> markAllRead() override;
  QCoro::Task<void> remove(qint64 id) override;
  QCoro::Task<void> restore(NotificationLogEntry entry) override;
  QCoro::Task<void> clear() override;

 private:
  std::shared_ptr<db::NotificationLogDao> dao_;
  qint64 limit_;
};

// In memory, newest first; each watcher gets the current value at once.
class MockNotificationLogRepository final : public QObject, public NotificationLogRepository {
  Q_OBJECT
 public:
  explicit MockNotificationLogRepository(LogEntries entries = {});
  // The demo inbox of seven entries, dated from `now`'s local date.
  static LogEntries demoSample(const QDateTime& now);

  QCoro::Task<qint64> add(QString channel, QString ruleCode, QString title, QString body,
                          std::optional<QString> payload) override;
  std::shared_ptr<services::ValueStream<LogEntries>> watch() override;
  std::shared_ptr<services::ValueStream<qint64>> watchUnreadCount() override;
  QCoro::Task<void> markRead(qint64 id) override;
  QCoro::Task<void> markReadByPayload(QString payload) override;
  QCoro::Task<void> markAllRead() override;
  QCoro::Task<void> remove(qint64 id) override;
  QCoro::Task<void> restore(NotificationLogEntry entry) override;
  QCoro::Task<void> clear() override;

 signals:
  void changed();

 private:
  void replaceWhere(const std::function<bool(const NotificationLogEntry&)>& match);
  void sortAndSignal();

  LogEntries entries_;
  qint64 nextId_ = 1;
};

// The repository: the demo inbox unless the real set puts the table's in.
extern const services::Provider<std::shared_ptr<NotificationLogRepository>> notificationLogRepositoryProvider;
// The repository's watch and unread count, while someone watches them.
extern const services::NotifierProvider<services::StreamNotifier<LogEntries>> notificationLogProvider;
extern const services::NotifierProvider<services::StreamNotifier<qint64>> unreadNotificationCountProvider;

}  // namespace vn::notifications
