// What a bundle import knows before it plans: the bundle's book as the phone
// matcher and the uploaded-book importer read it, the facts of the local book
// the bundle matched (its chapters' transcripts, its e-book, whether a phone
// job or the board holds it), and the digests of the bundle's transcripts as
// they would be stored here. Files are read and normalised in workers.
#pragma once

#include "desktop/services/bundle/bundle_phone_side.h"
#include "shared/core/sync/bundle/bundle_import_plan.h"
#include "shared/core/sync/bundle/bundle_manifest.h"
#include "shared/core/sync/job_records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace vn::db {
class AppDatabase;
}
namespace vn::storage {
class AppPaths;
}

namespace vn::bundle {

struct BundleCandidate {
  sync::LocalBookFacts facts;
  std::map<qint64, QString> pcChapterIdAt;  // ordinal → local wire chapter id
  QString title;
};

struct CandidateSources {
  std::shared_ptr<db::AppDatabase> database;
  BundlePhoneSide phone;
  BookCheck boardLive;
  std::shared_ptr<storage::AppPaths> paths;  // the local book's files
};

// The manifest's book, its identity also claimed, one hash entry per audio
// file (a separate file's length is the sum of its chapters').
sync::JobBook jobBookOfBundle(const sync::BundleManifest& manifest);

// None when the book is not in the library.
QCoro::Task<std::optional<BundleCandidate>> candidateOf(CandidateSources sources, QString bookId,
                                                        sync::BundleManifest manifest);

// None when one of the bundle's transcripts does not normalise (the bundle
// is damaged then).
QCoro::Task<std::optional<sync::BundleFacts>> bundleFactsOf(sync::BundleManifest manifest, QString workFolder,
                                                            std::optional<BundleCandidate> chosen);

// The ordinal of the manifest chapter with this id, or none.
std::optional<qint64> manifestOrdinalOf(const sync::BundleManifest& manifest, const QString& chapterId);

}  // namespace vn::bundle
