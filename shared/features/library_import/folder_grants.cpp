// Folder grants, their store and its file.
#include "shared/features/library_import/folder_grants.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/util/capped_json/capped_json.h"
#include "shared/features/library_import/volume_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vn::libraryimport {

namespace {

constexpr int kVersion = 1;

QByteArray grantsJson(const std::vector<FolderGrant>& grants, bool migrated) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["version"] = kVersion;
  json["migrated"] = migrated;
  json["grants"] = nlohmann::ordered_json::array();
  for (const FolderGrant& grant : grants) json["grants"].push_back(grant.toJson());
  return QByteArray::fromStdString(json.dump());
}

void setAsideDamaged(const QString& file) {
  if (!QFileInfo::exists(file)) return;
  const QString aside = QStringLiteral("%1.damaged-%2").arg(file).arg(QDateTime::currentMSecsSinceEpoch());
  if (!QFile::rename(file, aside)) {
    throw std::runtime_error(QStringLiteral("Cannot move %1 aside").arg(file).toStdString());
  }
}

void writeGrantsFile(const QString& file, const QByteArray& json) {
  const QString folder = QFileInfo(file).absolutePath();
  if (!QDir().mkpath(folder)) {
    throw std::runtime_error(QStringLiteral("Cannot create folder %1").arg(folder).toStdString());
  }
  // "<file>.tmp-<µs>": flushed, renamed over the file, removed on failure.
  const qint64 micros = QDateTime::currentMSecsSinceEpoch() * 1000;
  storage::writeFileAtomically(file, json, QString::number(micros));
}

}  // namespace

nlohmann::ordered_json FolderGrant::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["token"] = token.toStdString();
  json["path"] = path.toStdString();
  json["createdAtMs"] = createdAtMs;
  return json;
}

std::optional<FolderGrant> FolderGrant::fromJson(const nlohmann::ordered_json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto text = [&value](const char* key) -> std::optional<QString> {
    const auto found = value.find(key);
    if (found == value.end() || !found->is_string()) return std::nullopt;
    QString out = QString::fromStdString(found->get<std::string>());
    if (out.isEmpty()) return std::nullopt;
    return out;
  };
  const std::optional<QString> token = text("token");
  const std::optional<QString> path = text("path");
  const auto created = value.find("createdAtMs");
  if (!token || !path || created == value.end() || !created->is_number_integer()) return std::nullopt;
  return FolderGrant{*token, *path, created->get<qint64>()};
}

QCoro::Task<QString> PathFolderAccess::remember(QString path) { co_return path; }

FolderGrantStore::FolderGrantStore(std::function<QString()> file, bool migrated)
    : file_(std::move(file)), migrated_(migrated) {}

std::shared_ptr<FolderGrantStore> FolderGrantStore::memoryOnly() {
  auto store = std::make_shared<FolderGrantStore>(nullptr, true);
  store->loadStarted_ = true;
  store->loaded_->open();
  return store;
}

QCoro::Task<void> FolderGrantStore::load() {
  if (!loadStarted_) {
    loadStarted_ = true;
    QCoro::Task<bool> reading = read();
    co_await std::move(reading);
    loaded_->open();
  }
  auto loaded = loaded_;
  QCoro::Task<void> waiting = loaded->wait();
  co_await std::move(waiting);
}

QCoro::Task<bool> FolderGrantStore::read() {
  if (!file_) co_return false;
  const QString file = file_();
  if (!QFileInfo::exists(file)) co_return false;
  try {
    const cappedjson::JsonReadResult read = cappedjson::readCappedJsonFile(file);
    if (!read.ok()) throw std::runtime_error(read.message.toStdString());
    const nlohmann::json& json = read.value;
    const auto version = json.is_object() ? json.find("version") : json.end();
    const bool integerVersion = json.is_object() && version != json.end() && version->is_number_integer();
    if (integerVersion && version->get<qint64>() > kVersion) {
      readOnly_ = true;
      migrated_ = true;
      diagnostics::AppLog::event(QStringLiteral("folder grants"),
                                 QStringLiteral("the grants file is version %1, newer than %2: left as it is, grants "
                                                "kept in memory for this launch")
                                     .arg(version->get<qint64>())
                                     .arg(kVersion));
      co_return true;
    }
    const auto grants = json.is_object() ? json.find("grants") : json.end();
    if (!integerVersion || version->get<qint64>() != kVersion || grants == json.end() || !grants->is_array()) {
      throw std::runtime_error("not a version 1 grants file");
    }
    std::vector<FolderGrant> found;
    for (const auto& entry : *grants) {
      if (std::optional<FolderGrant> grant = FolderGrant::fromJson(nlohmann::ordered_json(entry))) {
        found.push_back(std::move(*grant));
      }
    }
    grants_ = std::move(found);
    const auto migrated = json.find("migrated");
    migrated_ = migrated != json.end() && migrated->is_boolean() && migrated->get<bool>();
  } catch (const std::exception& e) {
    grants_.clear();
    migrated_ = false;
    setAside_ = true;
    diagnostics::AppLog::error(QStringLiteral("folder grants: load"), e);
  }
  co_return true;
}

QCoro::Task<void> FolderGrantStore::save(std::vector<FolderGrant> grants, std::optional<bool> migrated) {
  if (!loadStarted_) {
    // A later load never reads the file over this list.
    loadStarted_ = true;
    loaded_->open();
  }
  grants_ = std::move(grants);
  if (migrated) migrated_ = *migrated;
  if (!file_ || readOnly_) co_return;
  QByteArray json = grantsJson(grants_, migrated_);
  std::function<QCoro::Task<void>()> writing = [this, json] { return write(json); };
  QCoro::Task<void> queued = writes_.run<void>(std::move(writing));
  co_await std::move(queued);
}

QCoro::Task<void> FolderGrantStore::write(QByteArray json) {
  const QString file = file_();
  if (setAside_) {
    setAsideDamaged(file);
    setAside_ = false;
  }
  writeGrantsFile(file, json);
  co_return;
}

QString grantKey(const QString& path) { return QDir::cleanPath(path); }

FolderGrants::FolderGrants(std::shared_ptr<FolderAccess> access, std::shared_ptr<FolderGrantStore> store, Clock clock)
    : access_(std::move(access)), store_(std::move(store)), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

QCoro::Task<void> FolderGrants::grantAll(QStringList paths) {
  std::function<QCoro::Task<void>()> action = [this, paths] { return grantAllNow(paths); };
  QCoro::Task<void> queued = serial_.run<void>(std::move(action));
  co_await std::move(queued);
}

QCoro::Task<void> FolderGrants::grantAllNow(QStringList paths) {
  QCoro::Task<void> loading = store_->load();
  co_await std::move(loading);
  QCoro::Task<std::vector<FolderGrant>> adding = addUncovered(std::move(paths));
  const std::vector<FolderGrant> added = co_await std::move(adding);
  if (added.empty()) co_return;
  std::vector<FolderGrant> all = store_->grants();
  all.insert(all.end(), added.begin(), added.end());
  try {
    QCoro::Task<void> saving = store_->save(std::move(all));
    co_await std::move(saving);
  } catch (const std::exception& e) {
    diagnostics::AppLog::error(QStringLiteral("folder grants: save"), e);
  }
}

QCoro::Task<std::vector<FolderGrant>> FolderGrants::addUncovered(QStringList paths) {
  std::map<QString, FolderGrant> index;
  for (const FolderGrant& grant : store_->grants()) index.insert_or_assign(grantKey(grant.path), grant);
  std::vector<FolderGrant> added;
  for (const QString& path : paths) {
    if (path.isEmpty()) continue;
    const QString key = grantKey(path);
    if (const FolderGrant* covering = coveringIn(index, key)) {
      touched_.insert(grantKey(covering->path));
      continue;
    }
    try {
      QCoro::Task<QString> remembering = access_->remember(path);
      const QString token = co_await std::move(remembering);
      FolderGrant grant{token, path, clock_()};
      touched_.insert(key);
      index.insert_or_assign(key, grant);
      added.push_back(std::move(grant));
    } catch (const std::exception& e) {
      diagnostics::AppLog::error(QStringLiteral("folder grants: remember"), e);
    }
  }
  co_return added;
}

const FolderGrant* FolderGrants::coveringIn(const std::map<QString, FolderGrant>& index, const QString& key) {
  QString current = key;
  while (true) {
    if (const auto found = index.find(current); found != index.end()) return &found->second;
    const QString parent = platformParentOf(current);
    if (parent == current) return nullptr;
    current = parent;
  }
}

}  // namespace vn::libraryimport
