// A second process for the crash tests: imports one bundle into the data
// folder it is given and ends hard, as a kill would, right after the named
// step of the commit was recorded. Exits 9 there, 0 when the step never
// came, 2 on wrong arguments.
#include "desktop/services/bundle/desktop_bundle_importer.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio_ingest/audio_ingest_service.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/storage/path_source.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The program name counts as the first argument, so four means folder, bundle file and step.
  if (argc < 4) return 2;
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString bundleFile = QString::fromLocal8Bit(argv[2]);
  const QString stopAfter = QString::fromLocal8Bit(argv[3]);
  const std::shared_ptr<vn::storage::AppPaths> paths = vn::test::pathsIn(folder);
  paths->initBooksDir();
  // The database is a file in the given folder, so whatever was committed before the hard end can
  // still be read by another process.
  auto database = std::make_shared<vn::db::AppDatabase>(
      std::make_unique<vn::db::InlineConnection>(QDir(folder).filePath(QStringLiteral("library.sqlite"))));
  // Points at the dao inside the database but shares ownership of the database, so holding the dao
  // keeps the whole database alive.
  auto dao = std::shared_ptr<vn::db::BookDao>(database, &database->bookDao());

  vn::bundle::DesktopBundleImporterServices s;
  s.commit.database = database;
  s.commit.dao = dao;
  s.commit.resolver = std::make_shared<vn::audio::AudioSourceResolver>(dao, paths);
  s.commit.paths = paths;
  // The commit and the phone side get the same lock object. With one each, they would not keep
  // each other out.
  const auto locks = std::make_shared<vn::storage::BookLifecycleLock>();
  s.commit.locks = locks;
  // _exit runs no destructors or exit handlers and flushes no stdio buffers, so nothing gets the
  // chance to tidy up or finish the import.
  s.commit.afterStep = [stopAfter](const QString& step) {
    if (step == stopAfter) ::_exit(9);
  };
  vn::audioingest::AudioIngestService::Options probing;
  probing.lease = std::make_shared<vn::audioingest::AudioProcessingLease>();
  auto ingest = std::make_shared<vn::audioingest::AudioIngestService>(std::move(probing));
  s.phoneSide = [dao, folder, paths, locks, ingest] {
    vn::bundle::PhoneSideSources sources;
    sources.dao = dao;
    sources.paths = paths;
    sources.locks = locks;
    sources.probe = [ingest](QString path) { return ingest->probeInput(std::move(path)); };
    sources.phoneFolder = [folder] { return QDir(folder).filePath(QStringLiteral("phone")); };
    sources.readyLimit = std::chrono::milliseconds(0);
    return vn::bundle::phoneSideFor(std::move(sources));
  };
  // No board runs in this process, so both questions are answered with no.
  s.boardActive = [](QString) -> QCoro::Task<bool> { co_return false; };
  s.boardLive = [](QString) -> QCoro::Task<bool> { co_return false; };
  vn::bundle::DesktopBundleImporter importer(std::move(s));
  // Blocks until the import has ended. The lines below are reached only if no recorded step
  // matched the given name; a misspelt step therefore ends with 0, not 9.
  const vn::bundle::DesktopImportOutcome outcome = vn::test::await(importer.run(bundleFile));
  std::printf("%s\n", qPrintable(outcome.title.value_or(QStringLiteral("-"))));
  return 0;
}
