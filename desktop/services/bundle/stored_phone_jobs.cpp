// Reading the phone jobs file without the phone side.
#include "desktop/services/bundle/stored_phone_jobs.h"

#include "desktop/data/phone/jobs/phone_job_store.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/util/async/worker_task.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QDir>
#include <QFile>

namespace vn::bundle {

namespace {

using nlohmann::json;

// The job store writes every job of the phone's history here; 32 MiB is far
// above what it ever holds.
constexpr qint64 kMaxJobsFileBytes = 32LL * 1024 * 1024;

std::optional<QString> nonEmptyText(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  QString text = QString::fromStdString(it->get<std::string>());
  if (text.isEmpty()) return std::nullopt;
  return text;
}

void readAliases(const json& list, StoredPhoneJobs& out) {
  for (const json& entry : list) {
    if (!entry.is_object()) continue;
    const auto scheme = nonEmptyText(entry, "scheme");
    const auto value = nonEmptyText(entry, "value");
    const auto book = nonEmptyText(entry, "desktopBookId");
    if (!scheme || !value || !book || !sync::isValidWireId(*book)) continue;
    out.aliases.push_back({*scheme, *value, *book});
  }
}

void readJobs(const json& list, StoredPhoneJobs& out) {
  using phoneengine::PhoneJobState;
  for (const json& entry : list) {
    if (!entry.is_object()) continue;
    const auto book = entry.find("desktopBookId");
    if (book == entry.end() || !book->is_string()) continue;
    const auto stateText = nonEmptyText(entry, "state");
    if (!stateText) continue;
    const auto state = phoneengine::phoneJobStateFromWire(*stateText);
    if (!state) continue;
    if (*state == PhoneJobState::waitingUpload || *state == PhoneJobState::queued ||
        *state == PhoneJobState::processing) {
      out.liveBookIds.insert(QString::fromStdString(book->get<std::string>()));
    }
  }
}

}  // namespace

StoredPhoneJobs decodeStoredPhoneJobs(const QByteArray& text) {
  StoredPhoneJobs out;
  cappedjson::JsonCaps caps;
  caps.maxBytes = kMaxJobsFileBytes;
  const auto read = cappedjson::readCappedJson(text, caps);
  if (!read.ok() || !read.value.is_object()) return out;
  const json& root = read.value;
  const auto version = root.find("version");
  if (version == root.end() || !version->is_number_integer() || version->get<qint64>() != 1) return out;
  try {
    if (const auto aliases = root.find("aliases"); aliases != root.end() && aliases->is_array()) readAliases(*aliases, out);
    if (const auto jobs = root.find("jobs"); jobs != root.end() && jobs->is_array()) readJobs(*jobs, out);
  } catch (...) {
    // A part that breaks the reader ends it; what came before stays.
    diagnostics::ignoreFailure("bundle.storedPhoneJobs");
  }
  return out;
}

QCoro::Task<StoredPhoneJobs> readStoredPhoneJobs(QString phoneFolder) {
  const QString path = QDir(phoneFolder).filePath(QStringLiteral("jobs.json"));
  try {
    auto decode = [path] {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) return StoredPhoneJobs{};
      const QByteArray bytes = file.read(kMaxJobsFileBytes + 1);
      return decodeStoredPhoneJobs(bytes);
    };
    QCoro::Task<StoredPhoneJobs> reading = async::onWorker(std::move(decode));
    StoredPhoneJobs jobs = co_await std::move(reading);
    co_return jobs;
  } catch (...) {
    co_return StoredPhoneJobs{};
  }
}

}  // namespace vn::bundle
