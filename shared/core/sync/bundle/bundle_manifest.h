// The manifest of a .varnolet bundle ("manifest.json", its last entry): the
// book and its chapters, every stored file with its role, path, size and
// digest, the e-book block, the producer of its transcripts, the narration
// offsets, and who made it. The parser checks a decoded manifest completely
// before any file is extracted and names the first rule that failed.
#pragma once

#include "shared/core/sync/bundle/bundle_errors.h"
#include "shared/core/sync/chapter_timelines.h"
#include "shared/core/sync/narration_offsets.h"
#include "shared/core/sync/wire_records.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace vn::sync {

class BundleEntryPaths;

enum class BundleReaderApp { desktop, phone };

// A manifest that is damaged or needs a newer app: the problem (newer or
// damaged) and the dotted path of the first failed rule.
class BundleManifestException : public std::runtime_error {
 public:
  BundleManifestException(BundleProblem problem, QString field);
  BundleProblem problem() const { return problem_; }
  const QString& field() const { return field_; }
  // "BundleManifestException(damaged: book.chapters.time)".
  QString toString() const;

 private:
  BundleProblem problem_;
  QString field_;
};

struct BundleCreatedBy {
  QString app;
  QString appVersion;
  QString platform;

  bool operator==(const BundleCreatedBy&) const = default;
  WireJson toJson() const;
};

struct BundleRequires {
  QString minPhoneApp;
  QString minDesktopApp;

  bool operator==(const BundleRequires&) const = default;
  WireJson toJson() const;
};

struct BundleBook {
  QString title;  // as written, untrimmed
  std::optional<QString> author;
  std::optional<QString> narrator;
  QString category;
  std::optional<QString> genre;
  std::optional<qint64> releaseYear;
  std::optional<QString> synopsis;
  std::optional<QString> coverTemplateId;
  qint64 durationMs = 0;
  WireTopology topology = WireTopology::singleFile;
  std::optional<WireIdentity> identity;
  std::vector<WireChapter> chapters;  // position i holds ordinal i

  bool operator==(const BundleBook&) const = default;
  WireJson toJson() const;
};

struct BundleEbook {
  QString hash;
  QString format;
  QString sourceExt;
  bool readerOnly = false;
  qint64 documentVersion = 1;
  std::optional<qint64> alignedVersion;
  std::optional<qint64> pipelineVersion;
  std::optional<double> quality;
  std::optional<QString> readAlongSource;  // "ebook" or "transcript"
  std::optional<Timeline> timeline;

  bool operator==(const BundleEbook&) const = default;
  WireJson toJson() const;
};

struct BundleFile {
  QString path;
  QString role;
  qint64 size = 0;
  QString sha256;
  std::optional<QString> chapterId;  // transcripts
  std::optional<QString> fileId;     // audio
  std::optional<QString> mime;       // audio and cover
  bool optional = false;
  bool holed = false;
  std::optional<TranscriptProvenance> provenance;  // transcripts

  bool operator==(const BundleFile&) const = default;
  WireJson toJson() const;
};

struct BundleManifest {
  static constexpr qint64 kBundleVersion = 1;
  static constexpr qint64 kTimingVersion = 3;
  static constexpr qint64 kDocumentVersion = 1;
  static constexpr qint64 kAlignedVersion = 5;

  qint64 bundleVersion = kBundleVersion;
  QString bundleId;
  qint64 createdAtMs = 0;
  BundleCreatedBy createdBy;
  BundleRequires requirements;  // "requires" (a C++ keyword)
  std::optional<Producer> producer;
  BundleBook book;
  std::optional<BundleEbook> ebook;
  std::vector<BundleFile> files;
  std::optional<BundleTranscriptOffset> transcriptOffset;
  std::optional<BundleEbookOffset> ebookNarrationOffset;

  bool operator==(const BundleManifest&) const = default;

  std::vector<BundleFile> audio() const { return filesOf(QStringLiteral("audio")); }
  std::vector<BundleFile> transcripts() const { return filesOf(QStringLiteral("transcript")); }
  std::vector<BundleFile> ebookAssets() const { return filesOf(QStringLiteral("ebook_asset")); }
  std::optional<BundleFile> cover() const { return firstOf(QStringLiteral("cover")); }
  std::optional<BundleFile> ebookSource() const { return firstOf(QStringLiteral("ebook_source")); }
  std::optional<BundleFile> ebookDocument() const { return firstOf(QStringLiteral("ebook_document")); }
  std::optional<BundleFile> ebookAligned() const { return firstOf(QStringLiteral("ebook_aligned")); }

  // Throws BundleManifestException; other errors pass through. With no own
  // version the minimum-version rule never refuses the bundle.
  static BundleManifest parse(const WireJson& json, BundleReaderApp app, const std::optional<QString>& ownVersion);
  WireJson toJson() const;

 private:
  std::vector<BundleFile> filesOf(const QString& role) const;
  std::optional<BundleFile> firstOf(const QString& role) const;
};

// The seven roles this version reads and extracts.
const QStringList& bundleKnownRoles();

// The entry path `file` (one of `manifest.files`, by reference) must have;
// when none can be derived, a text that cannot equal the file's own path.
QString bundleEntryPath(const BundleFile& file, const BundleManifest& manifest);
// The same over the manifest's chapters indexed once, for a walk over every file.
QString bundleEntryPathIn(const BundleFile& file, const BundleManifest& manifest, const BundleEntryPaths& paths);

// The base requirement, raised to 1.3.4 (phone) and 0.1.1 (desktop) when
// an audio file is WMA, Matroska or WebM.
BundleRequires bundleRequiresFor(const BundleRequires& base, const QStringList& audioMimes);

}  // namespace vn::sync
