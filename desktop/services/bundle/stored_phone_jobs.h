// The phone job store's file read on its own, leniently, for when the phone
// side is not up: the identity aliases and the books with unfinished jobs.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <set>
#include <vector>

namespace vn::bundle {

struct IdentityAlias {
  QString scheme;
  QString value;
  QString desktopBookId;
  bool operator==(const IdentityAlias&) const = default;
};

struct StoredPhoneJobs {
  std::vector<IdentityAlias> aliases;
  std::set<QString> liveBookIds;
  bool operator==(const StoredPhoneJobs&) const = default;
};

// Decodes a "jobs.json" text: only a "version" of exactly 1 counts; aliases
// with an empty scheme or value or a bad book id are skipped, as are jobs
// whose state is no job state; a job waiting for its upload, queued or
// processing makes its book live. What was gathered before a malformed part
// is kept.
StoredPhoneJobs decodeStoredPhoneJobs(const QByteArray& text);

// "jobs.json" of `phoneFolder`, decoded in a worker; a missing or unreadable
// file gives the empty result.
QCoro::Task<StoredPhoneJobs> readStoredPhoneJobs(QString phoneFolder);

}  // namespace vn::bundle
