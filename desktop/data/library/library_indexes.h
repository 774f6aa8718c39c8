// The small indexes beside the library database: "new" badges and
// narrators; file health has its own file.
#pragma once

#include "desktop/data/library/file_health_index.h"
#include "desktop/data/library/library_records.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vn::db {
class AppDatabase;
}

namespace vn::desktoplibrary {

// Book id to narrator.
class NarratorIndex {
 public:
  virtual ~NarratorIndex() = default;
  virtual std::optional<QString> narratorOf(const QString& id) const = 0;
  // Stores the trimmed narrator; an empty one removes the entry.
  virtual QCoro::Task<void> put(QString id, QString narrator) = 0;
  virtual QCoro::Task<void> remove(QString id) = 0;
  // The ids, in id order, whose narrator contains the term ignoring case;
  // none for an empty term.
  virtual QStringList idsMatching(const QString& term) const = 0;
};

class MemoryNarratorIndex : public NarratorIndex {
 public:
  MemoryNarratorIndex() = default;
  explicit MemoryNarratorIndex(std::map<QString, QString> narrators) : narrators_(std::move(narrators)) {}
  std::optional<QString> narratorOf(const QString& id) const override;
  QCoro::Task<void> put(QString id, QString narrator) override;
  QCoro::Task<void> remove(QString id) override;
  QStringList idsMatching(const QString& term) const override;

 protected:
  // Changes the map without saving; put and remove call it.
  void store(const QString& id, const QString& narrator);
  const std::map<QString, QString>& narrators() const { return narrators_; }

 private:
  std::map<QString, QString> narrators_;
};

// The "new" badges; `changed` fires once per change until dispose().
class NewBooksIndex : public QObject {
  Q_OBJECT
 public:
  // Not new once played (or finished) or opened; new while marked less than
  // 7 days before `now`, or added less than 1 day before it (and not in the
  // future).
  virtual bool isNew(const QString& id, const QDateTime& addedAt, const QDateTime& now, bool played) const = 0;
  // Marks the books that were never opened; completes once a change is saved.
  virtual QCoro::Task<void> markNew(QStringList ids) = 0;
  virtual QCoro::Task<void> markOpened(QString id) = 0;
  // Called after each change that must be kept; the memory index keeps nothing.
  virtual QCoro::Task<void> onChanged() = 0;
  void dispose() { disposed_ = true; }

 signals:
  void changed();

 protected:
  void announce() {
    if (!disposed_) emit changed();
  }

 private:
  bool disposed_ = false;
};

using WallClock = std::function<QDateTime()>;

class MemoryNewBooksIndex : public NewBooksIndex {
  Q_OBJECT
 public:
  static constexpr qint64 kAddedWindowS = 86'400;
  static constexpr qint64 kMarkWindowS = 604'800;

  // Without a clock the system time stamps the marks.
  explicit MemoryNewBooksIndex(WallClock clock = {});
  bool isNew(const QString& id, const QDateTime& addedAt, const QDateTime& now, bool played) const override;
  QCoro::Task<void> markNew(QStringList ids) override;
  QCoro::Task<void> markOpened(QString id) override;
  QCoro::Task<void> onChanged() override;

 protected:
  QDateTime now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }
  // Book id to the time it was marked new or last opened.
  std::map<QString, QDateTime> marked_;
  std::map<QString, QDateTime> opened_;

 private:
  WallClock clock_;
};

}  // namespace vn::desktoplibrary
