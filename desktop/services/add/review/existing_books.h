// Looks up books of the library that a proposed book may duplicate: by the
// audio fingerprint of a file, or by title and author at about the same
// length. Values travel as bound parameters only.
#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "desktop/services/add/review/review_findings.h"

namespace vn::db {
class SqlExecutor;
}

namespace vn::review {

class ExistingBooks {
 public:
  virtual ~ExistingBooks() = default;
  virtual QCoro::Task<std::optional<DuplicateInfo>> byFingerprint(QString fingerprint) = 0;
  virtual QCoro::Task<std::optional<DuplicateInfo>> byTitle(QString author, qint64 lengthMs, QString title) = 0;
};

// A title match also needs the library book's length within this share of it.
inline constexpr double kSameLengthTolerance = 0.03;

// Over the library database. Title and author are compared case-folded in
// full Unicode here, since SQLite's lower() folds ASCII letters only.
class DbExistingBooks : public ExistingBooks {
 public:
  explicit DbExistingBooks(std::shared_ptr<db::SqlExecutor> database);
  QCoro::Task<std::optional<DuplicateInfo>> byFingerprint(QString fingerprint) override;
  QCoro::Task<std::optional<DuplicateInfo>> byTitle(QString author, qint64 lengthMs, QString title) override;

 private:
  std::shared_ptr<db::SqlExecutor> database_;
};

}  // namespace vn::review
