// Journal records, the import's files and the scan of the import root.
#include "desktop/services/bundle/bundle_journal.h"

#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/storage/path_inside.h"
#include "shared/core/sync/atomic_replace.h"
#include "shared/core/sync/wire_errors.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>
#include <nlohmann/json.hpp>

namespace vn::bundle {

namespace {

using Json = nlohmann::ordered_json;

// Keeps an import's progress on disk as versioned JSON and answers where its files lie and whether
// another import stands in the way. A journal and its work folder share the import id as their
// name, which lets the scan go from one to the other. Writing goes from the toJson methods through
// writeJournal to a flushed temporary that replaces the target, and reading goes through fromJson,
// which checks the structure before it takes values. Because a write can be cut off,
// journalElsewhere also considers the temporaries and backups left beside a journal.
constexpr std::array kDetails{DesktopBundleDetail::cover, DesktopBundleDetail::genre, DesktopBundleDetail::year,
                              DesktopBundleDetail::synopsis};

// These names are the stored form, used for both writing and matching on reading, so changing one
// makes older journals lose that detail. A new detail also needs an entry in kDetails, or it is
// never written. The return after the switch is reached only by a value outside the enum.
const char* detailName(DesktopBundleDetail detail) {
  switch (detail) {
    case DesktopBundleDetail::cover: return "cover";
    case DesktopBundleDetail::genre: return "genre";
    case DesktopBundleDetail::year: return "year";
    case DesktopBundleDetail::synopsis: return "synopsis";
  }
  return "cover";
}

Json textOrNull(const std::optional<QString>& text) { return text ? Json(text->toStdString()) : Json(nullptr); }

// A key that is missing, null or not a boolean reads as false, so a step counts as done only when
// the journal plainly says so.
bool isTrue(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Throws a JSON type error for anything but a string, so callers test the type first.
QString text(const Json& value) { return QString::fromStdString(value.get<std::string>()); }

std::optional<Json> readObjectFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const auto read = cappedjson::readCappedOrderedJson(file.readAll());
  if (!read.ok() || !read.value.is_object()) return std::nullopt;
  return read.value;
}

}  // namespace

// Walking kDetails gives the landed list one fixed order, and an absent cover is written as null
// rather than left out.
Json DesktopBundleSteps::toJson() const {
  Json landedList = Json::array();
  for (DesktopBundleDetail detail : kDetails) {
    if (landed.count(detail)) landedList.push_back(detailName(detail));
  }
  return Json{{"cleared", cleared}, {"book", book},          {"details", details},         {"cover", textOrNull(cover)},
              {"landed", landedList}, {"ebook", ebook}, {"transcripts", transcripts}, {"after", after}};
}

// Only a value that is no object is refused; single fields that are missing or of the wrong type
// fall back to their defaults.
DesktopBundleSteps DesktopBundleSteps::fromJson(const Json& value) {
  if (!value.is_object()) throw sync::FormatError(QStringLiteral("journal steps"));
  DesktopBundleSteps steps;
  steps.cleared = isTrue(value, "cleared");
  steps.book = isTrue(value, "book");
  steps.details = isTrue(value, "details");
  if (const auto cover = value.find("cover"); cover != value.end() && cover->is_string()) steps.cover = text(*cover);
  if (const auto landed = value.find("landed"); landed != value.end() && landed->is_array()) {
    // Names outside kDetails are passed over and repeats collapse in the set: ["year", "other",
    // "year"] yields just year.
    for (DesktopBundleDetail detail : kDetails) {
      for (const Json& entry : *landed) {
        if (entry.is_string() && entry.get<std::string>() == detailName(detail)) steps.landed.insert(detail);
      }
    }
  }
  steps.ebook = isTrue(value, "ebook");
  steps.transcripts = isTrue(value, "transcripts");
  steps.after = isTrue(value, "after");
  return steps;
}

Json DesktopBundleJournal::toJson() const {
  Json transcripts = Json::object();
  // The ordered JSON type keeps insertion order, so the pairs come back in the plan's order. As
  // object keys, the bundle chapter ids must be distinct, or a later pair overwrites the earlier
  // one's target.
  for (const auto& [from, to] : plan.transcripts) transcripts[from.toStdString()] = to.toStdString();
  Json notes = Json::array();
  for (sync::BundleNote note : plan.notes) notes.push_back(sync::noteName(note).toStdString());
  Json planJson{{"transcripts", transcripts},
                {"ebook", sync::ebookActionName(plan.ebook).toStdString()},
                {"notes", notes},
                {"followUp", plan.followUp},
                {"restart", plan.restart}};
  return Json{{"v", kVersion},
              {"importId", importId.toStdString()},
              {"createdAtMs", createdAtMs},
              {"phase", phase.toStdString()},
              {"bundleId", bundleId.toStdString()},
              {"bookId", textOrNull(bookId)},
              {"newBook", newBook},
              {"plan", planJson},
              {"artifactJobId", textOrNull(artifactJobId)},
              {"steps", steps.toJson()}};
}

DesktopBundleJournal DesktopBundleJournal::fromJson(const Json& value) {
  if (!value.is_object()) throw sync::FormatError(QStringLiteral("bundle journal version"));
  // The version is settled before any other field is looked at, so a journal of another version is
  // refused as such and not for a field it happens to lack.
  const auto version = value.find("v");
  if (version == value.end() || !version->is_number_integer() || version->get<qint64>() != kVersion) {
    throw sync::FormatError(QStringLiteral("bundle journal version"));
  }
  const auto plan = value.find("plan");
  if (plan == value.end() || !plan->is_object()) throw sync::FormatError(QStringLiteral("bundle journal plan"));
  const auto isString = [&](const char* key) {
    const auto it = value.find(key);
    return it != value.end() && it->is_string();
  };
  // The key must be present even when there is no value, matching toJson, which writes null for an
  // absent id.
  const auto stringOrNull = [&](const char* key) {
    const auto it = value.find(key);
    return it != value.end() && (it->is_string() || it->is_null());
  };
  const auto created = value.find("createdAtMs");
  const auto transcripts = plan->find("transcripts");
  const auto notes = plan->find("notes");
  // Everything read through value[...] below is checked here first, since operator[] on a const
  // JSON object must not be given a missing key.
  if (!isString("importId") || !isString("phase") || !isString("bundleId") || created == value.end() ||
      !created->is_number_integer() || !stringOrNull("bookId") || !stringOrNull("artifactJobId") ||
      transcripts == plan->end() || !transcripts->is_object() || notes == plan->end() || !notes->is_array()) {
    throw sync::FormatError(QStringLiteral("bundle journal fields"));
  }
  DesktopBundleJournal journal;
  journal.importId = text(value["importId"]);
  journal.createdAtMs = created->get<qint64>();
  journal.phase = text(value["phase"]);
  journal.bundleId = text(value["bundleId"]);
  if (value["bookId"].is_string()) journal.bookId = text(value["bookId"]);
  journal.newBook = isTrue(value, "newBook");
  for (auto it = transcripts->begin(); it != transcripts->end(); ++it) {
    if (!it.value().is_string()) throw std::invalid_argument("bundle journal transcript");
    journal.plan.transcripts.emplace_back(QString::fromStdString(it.key()), text(it.value()));
  }
  const auto ebook = plan->find("ebook");
  // A missing action, one that is no string and an unknown name all become none and are refused
  // together, so no import resumes with a guessed e-book action.
  const auto action = ebook != plan->end() && ebook->is_string() ? sync::ebookActionFromName(text(*ebook)) : std::nullopt;
  if (!action) throw std::invalid_argument("bundle journal ebook");
  journal.plan.ebook = *action;
  for (const Json& note : *notes) {
    const auto parsed = note.is_string() ? sync::bundleNoteFromName(text(note)) : std::nullopt;
    if (!parsed) throw std::invalid_argument("bundle journal note");
    journal.plan.notes.push_back(*parsed);
  }
  journal.plan.followUp = isTrue(*plan, "followUp");
  const auto restart = plan->find("restart");
  // A plan without a boolean `restart` takes the value of followUp: with followUp true and no
  // restart key, restart reads as true.
  journal.plan.restart = restart != plan->end() && restart->is_boolean() ? restart->get<bool>() : journal.plan.followUp;
  if (value["artifactJobId"].is_string()) journal.artifactJobId = text(value["artifactJobId"]);
  const auto steps = value.find("steps");
  // Missing steps are passed on as JSON null, which DesktopBundleSteps::fromJson refuses, so a
  // journal without steps is not taken for one where nothing was done.
  journal.steps = DesktopBundleSteps::fromJson(steps == value.end() ? Json() : *steps);
  return journal;
}

// Turns the parse failures of fromJson into none. The id comparison refuses a journal stored under
// another import's name, whose steps would otherwise be applied to the wrong work folder.
std::optional<DesktopBundleJournal> DesktopBundleJournal::parseFor(const QByteArray& bytes, const QString& importId) {
  const auto read = cappedjson::readCappedOrderedJson(bytes);
  if (!read.ok()) return std::nullopt;
  try {
    DesktopBundleJournal journal = fromJson(read.value);
    if (journal.importId != importId) return std::nullopt;
    return journal;
  } catch (const sync::FormatError&) {
    return std::nullopt;
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

QString desktopBundleImportRoot(const storage::AppPaths& paths) {
  return QDir(paths.appDocumentsRoot()).filePath(QStringLiteral("bundle-import"));
}

// The id plus ".json" is also what journalElsewhere takes apart to find the work folder, so the
// two must change together.
QString journalPathOf(const QString& root, const QString& importId) {
  return QDir(root).filePath(importId + QStringLiteral(".json"));
}

QString workFolderOf(const QString& root, const QString& importId) { return QDir(root).filePath(importId); }

// For "audio/01.mp3" the result is "<work>/x/audio/01.mp3". The path grows one segment at a time
// through childPath, and the first refusal ends it. split keeps empty segments, so "a//b" also
// hands an empty one to childPath.
std::optional<QString> extractedPathOf(const QString& workFolder, const QString& entryPath) {
  if (entryPath.isEmpty() || entryPath.startsWith(QLatin1Char('/')) || entryPath.contains(QLatin1Char('\\')) ||
      entryPath.contains(QLatin1Char(':'))) {
    return std::nullopt;
  }
  std::optional<QString> path = QDir(workFolder).filePath(QStringLiteral("x"));
  for (const QString& segment : entryPath.split(QLatin1Char('/'))) {
    path = storage::childPath(*path, segment);
    if (!path) return std::nullopt;
  }
  return path;
}

bool liesInExtractionFolder(const QString& workFolder, const QString& path) {
  const QString base = QDir(workFolder).filePath(QStringLiteral("x"));
  const QString folder = QFileInfo(path).absolutePath();
  const QString realBase = QFileInfo(base).canonicalFilePath();
  // canonicalFilePath is empty for a path that does not exist, so the base is tested first;
  // otherwise two missing folders would compare as equal. This branch settles files lying directly
  // in "x", and deeper folders go to isInsideFolder.
  if (!realBase.isEmpty() && QFileInfo(folder).canonicalFilePath() == realBase) return true;
  return storage::isInsideFolder(folder, base);
}

QCoro::Task<void> writeBytesAtomically(QString target, QByteArray bytes) {
  if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
    throw platform::FileSystemError(QStringLiteral("Cannot create folder"), QFileInfo(target).absolutePath(),
                                    platform::OsError::fromErrno(errno));
  }
  // The temporary lies beside the target and its name fits the leftover pattern in
  // journalElsewhere, so one abandoned by a crash during a journal write can still be recognised.
  const QString temporary = target + QStringLiteral(".tmp-") + QString::number(sync::replaceStampNow());
  try {
    storage::writeFileFlushed(temporary, bytes);
    QCoro::Task<void> replacing = sync::atomicReplace(temporary, target);
    co_await std::move(replacing);
  } catch (...) {
    // Removed before rethrowing, so a failed flush or replace leaves no partial file behind. The
    // caller still gets the original error.
    QFile::remove(temporary);
    throw;
  }
  QFile::remove(temporary);
}

QCoro::Task<void> writeJournal(QString root, DesktopBundleJournal journal) {
  const std::string text = journal.toJson().dump();
  QCoro::Task<void> writing = writeBytesAtomically(journalPathOf(root, journal.importId), QByteArray::fromStdString(text));
  co_await std::move(writing);
}

void discardImport(const QString& root, const QString& importId) {
  // The id becomes part of both paths, so one that is not valid must not reach the recursive
  // delete below.
  if (!sync::isValidWireId(importId)) return;
  QFile::remove(journalPathOf(root, importId));
  // With an error code given, remove_all reports failures there instead of throwing, and the value
  // is dropped.
  std::error_code error;
  // remove_all removes links themselves and never descends through them.
  std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(workFolderOf(root, importId)).toStdString()), error);
}

// Goes through the plain files of the root and stops at the first that counts. Leftovers stand in
// for a journal whose main file is gone, and a file that cannot be opened is judged by what else
// ties its import to the bundle or book.
bool journalElsewhere(const QString& root, const QString& ownId,
                      const std::function<bool(const DesktopBundleJournal&)>& test,
                      const std::optional<JournalTie>& tiedTo) {
  // Captures the journal name a leftover belongs to: "a.json.backup-12", "a.json.tmp" and
  // "a.json.tmp-12" all give "a.json", while "a.json" itself does not match.
  static const QRegularExpression leftover(QStringLiteral("^(.+\\.json)\\.(?:backup-\\d+|tmp(?:-\\d+)?)$"));
  const QDir folder(root);
  const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
  std::set<QString> names;
  for (const QFileInfo& file : files) names.insert(file.fileName());
  // Unlike parseFor this compares no import id, and every exception counts as no journal, so one
  // damaged file cannot end the scan.
  const auto parses = [&](const QByteArray& bytes) -> std::optional<DesktopBundleJournal> {
    const auto read = cappedjson::readCappedOrderedJson(bytes);
    if (!read.ok()) return std::nullopt;
    try {
      return DesktopBundleJournal::fromJson(read.value);
    } catch (...) {
      return std::nullopt;
    }
  };
  // Called only when `tiedTo` is set, as it is dereferenced without a check. It tries each
  // readable copy of the journal, main file or leftover, before falling back to the extracted
  // manifest.
  const auto tied = [&](const QString& journalName, const QString& stem) {
    for (const QFileInfo& file : files) {
      const auto match = leftover.match(file.fileName());
      if ((match.hasMatch() ? match.captured(1) : file.fileName()) != journalName) continue;
      QFile other(file.filePath());
      if (!other.open(QIODevice::ReadOnly)) continue;
      const auto journal = parses(other.readAll());
      if (!journal) continue;
      // The book is compared only when the tie names one, so two imports that both lack a book id
      // are not taken for the same book.
      if (journal->bundleId == tiedTo->bundleId || (tiedTo->bookId && journal->bookId == tiedTo->bookId)) return true;
    }
    const auto manifest = readObjectFile(QDir(workFolderOf(root, stem)).filePath(QStringLiteral("x/manifest.json")));
    if (!manifest) return false;
    const auto bundleId = manifest->find("bundleId");
    return bundleId != manifest->end() && bundleId->is_string() && text(*bundleId) == tiedTo->bundleId;
  };
  for (const QFileInfo& file : files) {
    const QString name = file.fileName();
    const auto match = leftover.match(name);
    const QString journalName = match.hasMatch() ? match.captured(1) : name;
    if (!journalName.endsWith(QLatin1String(".json"))) continue;
    const QString stem = journalName.chopped(5);
    // Skipping by stem passes over the import's own leftovers as well as its journal.
    if (stem == ownId) continue;
    if (match.hasMatch()) {
      // A leftover is ignored while its main journal exists, since that one is examined itself.
      // Without it, the leftover matters only if an extracted manifest shows that the import's
      // files are still there.
      if (names.count(journalName)) continue;
      if (!QFileInfo::exists(QDir(workFolderOf(root, stem)).filePath(QStringLiteral("x/manifest.json")))) continue;
    }
    QFile journalFile(file.filePath());
    if (!journalFile.open(QIODevice::ReadOnly)) {
      // With no tie, an unopenable journal counts as being in the way, as nothing can show that it
      // is unrelated. With one, it counts only if another copy or the manifest names the same
      // bundle or book.
      if (!tiedTo || tied(journalName, stem)) return true;
      continue;
    }
    const auto journal = parses(journalFile.readAll());
    if (journal && test(*journal)) return true;
  }
  return false;
}

}  // namespace vn::bundle
