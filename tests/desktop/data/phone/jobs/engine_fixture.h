// Small builders shared by the phone engine tests: a job as the engine makes
// one, and JSON text read back the way the store reads it.
#pragma once

#include "desktop/data/phone/jobs/phone_job.h"
#include "shared/core/sync/canonical_json.h"

#include <QByteArray>
#include <QFile>

#include <memory>

namespace vn::phoneengine::testing {

// Only the fields set here differ from the defaults of PhoneJob. Both times take createdAtMs, so
// the job looks as if it was never updated. Jobs built with the default arguments share one client
// id and one phone, so a test that needs separate requests must pass its own.
inline PhoneJob makeJob(const QString& jobId, const QString& clientJobId = QStringLiteral("client-1"),
                        const QString& phoneId = QStringLiteral("phone-a"), qint64 createdAtMs = 1000) {
  PhoneJob job;
  job.jobId = jobId;
  job.clientJobId = clientJobId;
  job.phoneId = phoneId;
  job.book.title = QStringLiteral("A Book");
  job.book.category = QStringLiteral("fiction");
  job.book.durationMs = 60'000;
  job.options.language = QStringLiteral("en");
  job.createdAtMs = createdAtMs;
  job.updatedAtMs = createdAtMs;
  return job;
}

// There is no time parameter here: these jobs all carry 1000 as their creation time.
inline std::shared_ptr<PhoneJob> sharedJob(const QString& jobId, const QString& clientJobId = QStringLiteral("client-1"),
                                           const QString& phoneId = QStringLiteral("phone-a")) {
  return std::make_shared<PhoneJob>(makeJob(jobId, clientJobId, phoneId));
}

inline sync::WireJson parse(const QByteArray& text) { return sync::WireJson::parse(text.toStdString()); }
inline sync::WireJson parse(const std::string& text) { return sync::WireJson::parse(text); }

// A file that cannot be opened reads as empty bytes, just like an empty file.
inline QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Old content is dropped first. The parent folder must exist already, as QFile does not create it.
inline void writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

}  // namespace vn::phoneengine::testing
