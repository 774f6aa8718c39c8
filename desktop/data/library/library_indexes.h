// The three small indexes beside the library database: file health (books
// with missing or changed audio), "new" badges and narrators.
#pragma once

#include "desktop/data/library/library_records.h"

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
  virtual void put(const QString& id, const QString& narrator) = 0;
  // The ids, in id order, whose narrator contains the term ignoring case;
  // none for an empty term.
  virtual QStringList idsMatching(const QString& term) const = 0;
};

class MemoryNarratorIndex : public NarratorIndex {
 public:
  std::optional<QString> narratorOf(const QString& id) const override;
  void put(const QString& id, const QString& narrator) override;
  QStringList idsMatching(const QString& term) const override;

 private:
  std::map<QString, QString> narrators_;
};

// The "new" badges; `changed` fires once per change until dispose().
class NewBooksIndex : public QObject {
  Q_OBJECT
 public:
  // Not new once played or opened; new while marked less than 7 days before
  // `now`, or added less than 1 day before it (and not in the future).
  virtual bool isNew(const QString& id, const QDateTime& addedAt, const QDateTime& now, bool played) const = 0;
  virtual void markNew(const QString& id) = 0;
  virtual void markOpened(const QString& id) = 0;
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
  void markNew(const QString& id) override;
  void markOpened(const QString& id) override;

 private:
  QDateTime now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }
  WallClock clock_;
  std::map<QString, QDateTime> marked_;
  std::map<QString, QDateTime> opened_;
};

// Which books have missing or changed audio. The evaluation of the files
// hands its findings to publishProblems; the library reads the rest.
class FileHealthIndex : public QObject {
  Q_OBJECT
 public:
  static constexpr int kParallelism = 16;
  using ExistsProbe = std::function<bool(const QString& path)>;
  using Resolve = std::function<QString(const QString& stored)>;

  // Without `exists` the probes read the disk (existence, folders and
  // sizes); with it, only that test runs. Without `resolve`, stored paths
  // are re-rooted onto the books folder.
  explicit FileHealthIndex(db::AppDatabase* database, ExistsProbe exists = {}, Resolve resolve = {});

  FileState stateOf(const QString& id) const;
  std::vector<FileProblem> problemsOf(const QString& id) const;
  // Ids in id order; a book with both kinds of problem is only missing.
  QStringList missingIds() const;
  QStringList changedIds() const;

  // Replaces the problems of the books in `checked` with those in
  // `problems` (a healthy book has no entry) and announces one change when
  // anything differs.
  void publishProblems(const QStringList& checked, const std::map<QString, std::vector<FileProblem>>& problems);

  bool probesDisk() const { return probesDisk_; }
  const ExistsProbe& exists() const { return exists_; }
  const Resolve& resolve() const { return resolve_; }
  void dispose() { disposed_ = true; }

 signals:
  void changes();

 private:
  QStringList idsIn(FileState state) const;

  db::AppDatabase* database_;
  ExistsProbe exists_;
  Resolve resolve_;
  bool probesDisk_;
  std::map<QString, std::vector<FileProblem>> problems_;
  bool disposed_ = false;
};

}  // namespace vn::desktoplibrary
