// One desktop book written as a .varnolet bundle: the plan (audio, complete
// chapter transcripts, cover and e-book, the offsets that still hold, the
// book's identity and details), the free-space check, the write in the
// bundle worker, and the outcome the user is shown. The phone link's
// library pull asks the same plan through planFor.
#pragma once

#include "desktop/services/bundle/bundle_offsets.h"
#include "shared/core/services/registry.h"
#include "shared/core/sync/bundle/bundle_writer.h"
#include "shared/core/util/async/promise.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace vn::db {
class BookDao;
}
namespace vn::storage {
class AppPaths;
class BookLifecycleLock;
}

namespace vn::bundle {

struct DesktopExportOutcome {
  std::optional<QString> message;  // none: show nothing
  std::optional<QString> fileName;
  bool error = false;
  bool saved = false;
  bool operator==(const DesktopExportOutcome&) const = default;

  static DesktopExportOutcome written(QString fileName) { return {QStringLiteral("Exported"), std::move(fileName), false, true}; }
  static DesktopExportOutcome silent() { return {}; }
  static DesktopExportOutcome failure(QString text) { return {std::move(text), std::nullopt, true, false}; }
};

// A plan the exporter refuses: the user's text, and whether the book is gone.
class BundleExportRefused : public std::runtime_error {
 public:
  BundleExportRefused(QString text, bool gone)
      : std::runtime_error(text.toStdString()), text_(std::move(text)), gone_(gone) {}
  const QString& text() const { return text_; }
  bool gone() const { return gone_; }

 private:
  QString text_;
  bool gone_;
};

// What is logged in place of an unexpected error: its type name only, since
// the message can hold paths.
class DesktopBundleExportFailure : public std::runtime_error {
 public:
  explicit DesktopBundleExportFailure(const QString& errorType)
      : std::runtime_error((QStringLiteral("DesktopBundleExportFailure: ") + errorType).toStdString()) {}
};

namespace exportcopy {
inline const QString kCouldNotExport = QStringLiteral("Couldn't export this book.");
inline const QString kAudioFormat = QStringLiteral("This book's audio format can't be exported yet.");
inline const QString kLayout = QStringLiteral("This book's chapters can't be saved to a file.");
inline const QString kNoSpace = QStringLiteral("Not enough space on that drive.");
inline const QString kTooLarge = QStringLiteral("That drive can't hold files over 4 GB. Choose another place.");
inline const QString kAccessDenied = QStringLiteral("Couldn't save there. Choose another folder.");
inline const QString kChanged = QStringLiteral("This book changed while it was being exported. Try again.");
inline const QString kBusy = QStringLiteral("Another .varnolet file is still being opened or saved.");
inline const QString kDemo = QStringLiteral("Export works on your own library.");
inline const QString kStillAdding = QStringLiteral("Still adding this book.");
inline const QString kDialogTitle = QStringLiteral("Export .varnolet");
inline const QString kShowInFolder = QStringLiteral("Show in folder");
inline QString exporting(const QString& title) { return QStringLiteral("Exporting ") + title; }
}  // namespace exportcopy

using ExportProgress = std::function<void(qint64 done, qint64 total)>;
using CancelSignal = async::Promise<std::monostate>;
// Writes the plan to the file in the bundle worker.
using WriteBundleInWorker =
    std::function<QCoro::Task<void>(sync::BundleWritePlan plan, QString file, ExportProgress onProgress, CancelSignal cancel)>;

QCoro::Task<void> writeBundleInWorker(sync::BundleWritePlan plan, QString file, ExportProgress onProgress,
                                      CancelSignal cancel);

// "unknown" when a provenance is missing or names no model, else the one
// model or "mixed".
QString bundleWhisperModelOf(const std::vector<std::optional<sync::TranscriptProvenance>>& provenances);

struct DesktopBundleExporterServices {
  std::shared_ptr<db::BookDao> dao;
  std::shared_ptr<storage::AppPaths> paths;  // where the book's cover and e-book lie
  // The registry's per-book lock table (required): a plan is read under its
  // book's lock.
  std::shared_ptr<storage::BookLifecycleLock> locks;
  std::function<QString()> phoneJobsDir;
  std::function<QString()> transcriptionLanguage;  // "en" or "auto"
  std::function<std::optional<QString>(const QString& bookId)> narratorOf;
  std::function<std::optional<HeldTranscriptOffset>(const QString& bookId)> heldTranscriptOffset;
  std::function<std::optional<HeldEbookOffset>(const QString& bookId)> heldEbookOffset;
  QString appVersion;
  std::function<std::optional<qint64>(const QString& folder)> freeDiskBytes;
  WriteBundleInWorker writeBundle;
  std::function<qint64()> nowMs;
};

class DesktopBundleExporter {
 public:
  explicit DesktopBundleExporter(DesktopBundleExporterServices services);

  // Never fails for expected problems: a refusal, a full drive, a changed
  // source or a cancel each have their outcome. "<destination>.part" never
  // outlives a failed write.
  QCoro::Task<DesktopExportOutcome> exportBook(QString bookId, QString bundleId, CancelSignal cancel,
                                               ExportProgress onProgress, QString destination);

  // The plan for the phone link; failures are PullUnavailable or
  // PullRetryable.
  QCoro::Task<sync::BundleWritePlan> planFor(QString bookId, QString bundleId);

  // The plan under the book's lifecycle lock. Throws BundleExportRefused,
  // BundleCancelled, or what reading the book's files threw.
  QCoro::Task<sync::BundleWritePlan> planLocked(QString bookId, QString bundleId, std::function<bool()> cancelled);

 private:
  QCoro::Task<sync::BundleWritePlan> plan(QString bookId, QString bundleId, std::function<bool()> cancelled);

  DesktopBundleExporterServices services_;
};

// None for the demo library.
extern const services::Provider<std::shared_ptr<DesktopBundleExporter>> desktopBundleExporterProvider;

// (book id, bundle id) → the exporter's plan of that book.
using BundlePlan = std::function<QCoro::Task<sync::BundleWritePlan>(QString bookId, QString bundleId)>;
// The plans of the exporter there is now; none while there is none (the demo
// library). The phone link's library pull and place exchange ask it.
using BundlePlanner = std::function<std::optional<BundlePlan>()>;
extern const services::Provider<BundlePlanner> bundlePlannerProvider;

}  // namespace vn::bundle
