// The managed copy of a book's audio into the books folder.
#include "shared/features/library_import/import_service.h"

#include "shared/core/audio/audio_fingerprint.h"
#include "shared/core/audio/audio_source_access.h"
#include "shared/core/audio_ingest/local_audio_inspection_service.h"
#include "shared/core/audio_ingest/local_audio_picker.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/path_name.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>

namespace vn::libraryimport {

namespace {

constexpr qint64 kNoChapter = qint64(1) << 30;

// The text form a stored error keeps: "Bad state: " before a state error,
// "Invalid argument(s): " before an argument error, the error's own text
// otherwise.
QString errorTextForm(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const db::StateError& e) {
    return QStringLiteral("Bad state: ") + e.message();
  } catch (const db::ArgumentError& e) {
    return QStringLiteral("Invalid argument(s): ") + e.message();
  } catch (...) {
    return diagnostics::AppLog::errorText(error);
  }
}

[[noreturn]] void fail(const char* message) { throw db::StateError(QString::fromLatin1(message)); }

audioingest::CommittedLocalAudioSource committedFrom(const db::AudioSourceRecord& row) {
  return {row.id,          audio::localAudioSourceKindFromText(row.sourceKind),
          row.locator,     row.displayName,
          row.mimeType,    row.sizeBytes,
          row.revision,    false};
}

QCoro::Task<void> inspectFromFile(std::shared_ptr<audioingest::LocalAudioInspectionService> inspection,
                                  QString bookId, QString sourceId, QString input) {
  audioingest::InspectSourceOptions options;
  options.resolvedInput = std::move(input);
  QCoro::Task<void> inspecting = inspection->inspectSource(std::move(bookId), std::move(sourceId), std::move(options));
  co_await std::move(inspecting);
}

ImportService::Inspect inspectWith(std::shared_ptr<audioingest::LocalAudioInspectionService> inspection) {
  return [inspection](QString bookId, QString sourceId, QString input) {
    return inspectFromFile(inspection, std::move(bookId), std::move(sourceId), std::move(input));
  };
}

QCoro::Task<void> nothingFollows(QString) { co_return; }

struct Source {
  db::AudioSourceRecord row;
  qint64 firstChapterIndex = kNoChapter;
  QString destination;
};

}  // namespace

qint64 importProgress(qint64 base, qint64 span, qint64 done, qint64 count) {
  return base + qint64(std::llround(double(span) * double(done) / double(count)));
}

QString managedCopyExtension(const QString& displayName) {
  static const QRegularExpression kExtension(QStringLiteral("^[a-z0-9]{1,9}$"));
  const QString extension = storage::pathExtension(displayName);
  return kExtension.match(extension).hasMatch() ? QLatin1Char('.') + extension : QStringLiteral(".audio");
}

QString ImportService::importErrorMessage(const std::exception_ptr& error) {
  const QString text = errorTextForm(error).trimmed();
  static const QString kPrefix = QStringLiteral("Exception: ");
  if (text.startsWith(kPrefix)) return text.mid(kPrefix.size());
  return text.isEmpty() ? QStringLiteral("Import failed") : text;
}

ImportService::ImportService(std::shared_ptr<db::BookDao> dao, std::shared_ptr<audioingest::LocalAudioPicker> picker,
                             Operations operations)
    : dao_(std::move(dao)), picker_(std::move(picker)), operations_(std::move(operations)) {
  if (!operations_.destination) {
    operations_.destination = [](QString bookId, int index, QString extension) {
      return storage::AppPaths::bookChapterAudio(bookId, index, extension);
    };
  }
  if (!operations_.inspect) {
    operations_.inspect = inspectWith(std::make_shared<audioingest::LocalAudioInspectionService>(dao_));
  }
  if (!operations_.postImport) operations_.postImport = nothingFollows;
}

QCoro::Task<void> ImportService::startManagedCopyImport(QString bookId) {
  std::function<QCoro::Task<bool>()> start = [this, bookId] { return queuedCopy(bookId); };
  QCoro::Task<bool> running = running_.run(bookId, std::move(start));
  co_await std::move(running);
}

QCoro::Task<void> ImportService::resumePendingManagedImports() {
  std::vector<db::Book> importing;
  try {
    importing = co_await dao_->findImportingBooks();
  } catch (const std::exception& e) {
    diagnostics::AppLog::error(QStringLiteral("import-managed-resume"), e);
    co_return;
  }
  // Each copy runs on in the queue; nothing here waits for it.
  for (const db::Book& book : importing) startManagedCopyImport(book.id);
}

QCoro::Task<bool> ImportService::queuedCopy(QString bookId) {
  std::function<QCoro::Task<void>()> copy = [this, bookId] { return runManagedCopyImport(bookId); };
  QCoro::Task<void> turn = queue_.run<void>(std::move(copy));
  co_await std::move(turn);
  co_return true;
}

QCoro::Task<void> ImportService::runManagedCopyImport(QString bookId) {
  std::exception_ptr failure;
  try {
    const std::optional<db::Book> book = co_await dao_->findById(bookId);
    if (!book || book->audioImportState == QLatin1String("ready")) co_return;
    std::vector<db::BookChapter> chapters = co_await dao_->chaptersFor(bookId);

    const QStringList ids = audioingest::bookSourceIds(*book, chapters);
    if (ids.isEmpty()) fail("Managed import has no durable audio sources");

    std::vector<Source> sources;
    for (const QString& id : ids) {
      std::optional<db::AudioSourceRecord> row = co_await dao_->findAudioSource(id);
      if (!row) fail("Managed import source is missing");
      Source source{std::move(*row), kNoChapter, {}};
      for (const db::BookChapter& chapter : chapters) {
        if (chapter.audioSourceId == id) {
          source.firstChapterIndex = chapter.chapterIndex;
          break;
        }
      }
      sources.push_back(std::move(source));
    }
    std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) {
      if (a.firstChapterIndex != b.firstChapterIndex) return a.firstChapterIndex < b.firstChapterIndex;
      return a.row.id < b.row.id;
    });
    const qint64 n = qint64(sources.size());

    for (qint64 i = 0; i < n; ++i) {
      Source& source = sources[size_t(i)];
      const int index = int(source.firstChapterIndex == kNoChapter ? i : source.firstChapterIndex);
      source.destination = operations_.destination(bookId, index, managedCopyExtension(source.row.displayName));
      const QString fileName = QFileInfo(source.destination).fileName();
      const bool named = std::any_of(chapters.begin(), chapters.end(), [&](const db::BookChapter& c) {
        return c.audioSourceId == source.row.id && c.audioPath == fileName;
      });
      if (!(named && QFileInfo::exists(source.destination))) {
        const QFileInfo existing(source.destination);
        if (existing.exists() && existing.size() == 0) QFile::remove(source.destination);
        if (!QFileInfo::exists(source.destination)) {
          QCoro::Task<qint64> copying = picker_->copySourceToOwned(source.destination, committedFrom(source.row));
          co_await std::move(copying);
        }
        const QFileInfo copied(source.destination);
        if (!copied.exists() || copied.size() < 1) fail("Managed audio copy is empty");
        co_await dao_->markCopiedSource(source.destination, bookId, source.row.id);
      }
      co_await dao_->updateAudioImportProgress(bookId, importProgress(0, 50, i + 1, n));
    }

    for (qint64 j = 0; j < n; ++j) {
      const Source& source = sources[size_t(j)];
      if (source.destination.isEmpty()) fail("Managed audio destination is missing");
      QCoro::Task<void> inspecting = operations_.inspect(bookId, source.row.id, source.destination);
      co_await std::move(inspecting);
      chapters = co_await dao_->chaptersFor(bookId);
      qint64 durationMs = 0;
      for (const db::BookChapter& c : chapters) {
        if (c.audioSourceId == source.row.id) durationMs += c.durationMs;
      }
      QCoro::Task<QString> fingerprinting = audio::computeAudioFingerprint(source.destination, durationMs);
      const QString fingerprint = co_await std::move(fingerprinting);
      db::AudioSourceStateUpdate state;
      state.fingerprint = fingerprint;
      state.sizeBytes = QFileInfo(source.destination).size();
      co_await dao_->updateAudioSourceState(source.row.id, QStringLiteral("available"), state);
      co_await dao_->updateAudioImportProgress(bookId, importProgress(50, 40, j + 1, n));
    }

    chapters = co_await dao_->chaptersFor(bookId);
    std::map<QString, QString> destinations;
    for (const Source& source : sources) destinations[source.row.id] = source.destination;
    std::vector<db::OwnedAudioSourceReplacement> replacements;
    for (const db::BookChapter& c : chapters) {
      const auto found = c.audioSourceId ? destinations.find(*c.audioSourceId) : destinations.end();
      if (found == destinations.end()) fail("Managed import chapter source is missing");
      replacements.push_back({c.chapterId, found->second, c.durationMs});
    }
    if (replacements.empty()) fail("Managed import produced no chapters");
    QStringList fingerprints;
    for (const Source& source : sources) {
      const std::optional<db::AudioSourceRecord> row = co_await dao_->findAudioSource(source.row.id);
      if (!row || !row->fingerprint || row->fingerprint->isEmpty()) fail("Managed import fingerprint is missing");
      fingerprints << *row->fingerprint;
    }
    const QString bookFingerprint = audioingest::bookFingerprintOfSources(fingerprints);
    const std::set<QString> former =
        co_await dao_->completeManagedLocalImport(bookId, std::move(replacements), bookFingerprint);

    for (const QString& id : former) {
      const std::optional<db::AudioSourceRecord> row = co_await dao_->findAudioSource(id);
      if (!row) continue;
      try {
        QCoro::Task<void> releasing = picker_->releasePersisted(committedFrom(*row));
        co_await std::move(releasing);
      } catch (...) {
        qDebug().noquote() << "Managed import source release failed:"
                           << diagnostics::AppLog::errorText(std::current_exception());
      }
      try {
        co_await dao_->deleteAudioSourceIfUnreferenced(id);
      } catch (...) {
        qDebug().noquote() << "Managed import source-row cleanup failed:"
                           << diagnostics::AppLog::errorText(std::current_exception());
      }
    }
    try {
      QCoro::Task<void> following = operations_.postImport(bookId);
      co_await std::move(following);
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      qDebug().noquote() << "Managed import transcription enqueue failed:" << diagnostics::AppLog::errorText(error);
      diagnostics::AppLog::error(QStringLiteral("import-managed-enqueue"), error);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    QCoro::Task<void> recording = recordFailure(bookId, failure);
    co_await std::move(recording);
  }
}

QCoro::Task<void> ImportService::recordFailure(QString bookId, std::exception_ptr error) {
  qDebug().noquote() << "Managed audio import failed for" << bookId + QStringLiteral(":") << errorTextForm(error);
  diagnostics::AppLog::error(QStringLiteral("import-managed"), error);
  try {
    co_await dao_->markAudioImportFailed(bookId, importErrorMessage(error));
  } catch (...) {
    const std::exception_ptr second = std::current_exception();
    qDebug().noquote() << "Managed import failure state could not be saved:"
                       << diagnostics::AppLog::errorText(second);
    diagnostics::AppLog::error(QStringLiteral("import-managed-mark"), second);
  }
}

const services::Provider<std::shared_ptr<ImportService>> importServiceProvider{
    "importServiceProvider", [](services::Ref& ref) {
      ImportService::Operations operations;
      operations.inspect = inspectWith(ref.watch(audioingest::localAudioInspectionServiceProvider));
      return std::make_shared<ImportService>(ref.watch(db::bookDaoProvider),
                                             ref.watch(audioingest::localAudioPickerProvider), std::move(operations));
    }};

}  // namespace vn::libraryimport
