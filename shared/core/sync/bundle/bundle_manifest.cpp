// Parsing and writing bundle manifests.
#include "shared/core/sync/bundle/bundle_manifest.h"

#include "shared/core/sync/app_version.h"
#include "shared/core/sync/bundle/bundle_paths.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/util/text/utf8.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace vn::sync {

namespace {

using Json = WireJson;

// Limits of the manifest, in code points and bytes.
constexpr qint64 kMaxFiles = 5000;
constexpr qint64 kMaxAudio = 500;
constexpr qint64 kMaxAssets = 2000;
constexpr qint64 kMaxOptional = 64;
constexpr qint64 kMaxChapters = 2000;
// The byte caps are binary multiples: 67'108'864 is 64 MiB. The larger ones, such as
// 17'179'869'184 (16 GiB), don't fit in 32 bits, so sizes and sums stay qint64 throughout.
constexpr qint64 kMaxTranscriptBytes = 67'108'864;
constexpr qint64 kMaxAudioBytes = 17'179'869'184;
constexpr qint64 kMaxCoverBytes = 10'485'760;
constexpr qint64 kMaxSourceBytes = 262'144'000;
constexpr qint64 kMaxDocumentBytes = 67'108'864;
constexpr qint64 kMaxAlignedBytes = 134'217'728;
constexpr qint64 kMaxAssetBytes = 26'214'400;
constexpr qint64 kMaxAssetsTotal = 314'572'800;
constexpr qint64 kMaxTotalBytes = 68'719'476'736;
// 7'200'000'000 ms is 2000 hours, also past the 32-bit range.
constexpr qint64 kMaxDurationMs = 7'200'000'000;
// Applies only to chapters on an embedded timeline. In a book of 10'000 ms a chapter may end at
// 10'050 but not at 10'051.
constexpr qint64 kChapterEndSlackMs = 50;

// Being noreturn, this ends the check it stands in, so the code after a failed-check line may
// dereference the value without testing it again.
[[noreturn]] void manifestDamaged(const char* field) { throw BundleManifestException(BundleProblem::damaged, QLatin1String(field)); }
[[noreturn]] void newer(const char* field) { throw BundleManifestException(BundleProblem::newer, QLatin1String(field)); }

// A member, with null counting as absent.
const Json* member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  // The pointer leads into the parsed JSON itself and is valid only while that object lives
  // unchanged.
  return &*it;
}

// Reads the string in place without converting, so callers test is_string() first.
QString text(const Json& value) { return QString::fromStdString(value.get_ref<const std::string&>()); }

// Counts characters rather than UTF-8 bytes or QString units: an emoji that takes four bytes and
// two QChars counts as one toward a limit.
qint64 codePoints(const Json& value) { return qint64(text::utf8CodePointCount(value.get_ref<const std::string&>())); }

// The manifest's field errors: damaged, naming the field's path.
auto damagedAs(const char* field) {
  // Returns a callable that the required... helpers use to build their exception. It keeps the
  // bare pointer, so field must outlive it; the callers pass string literals.
  return [field](const FieldRefusal&) { return BundleManifestException(BundleProblem::damaged, QLatin1String(field)); };
}

const Json& objectAt(const Json& object, const char* key, const char* field) {
  return requiredObject(object, key, damagedAs(field));
}

QString stringAt(const Json& object, const char* key, const char* field) {
  return requiredText(object, key, damagedAs(field));
}

std::optional<QString> optionalString(const Json& object, const char* key, qint64 maxCodePoints, const char* field) {
  const Json* value = member(object, key);
  if (!value) return std::nullopt;
  // A wrong type or an overlong text refuses the whole manifest; only an absent or null member
  // gives nullopt.
  if (!value->is_string() || codePoints(*value) > maxCodePoints) manifestDamaged(field);
  return text(*value);
}

qint64 integerAt(const Json& object, const char* key, const char* field) {
  return requiredInteger(object, key, damagedAs(field));
}

// An integer in `supported`; above all of it is newer, anything else damaged.
qint64 versionGate(const Json* value, std::initializer_list<qint64> supported, const char* field) {
  // With supported {1, 3}, 3 is returned, 4 is newer, and 2 is damaged because it lies below the
  // maximum. A null pointer skips this block and ends as damaged. The list must not be empty,
  // since its maximum is dereferenced.
  if (value && isJsonInteger(*value)) {
    const qint64 v = jsonInteger(*value);
    if (std::find(supported.begin(), supported.end(), v) != supported.end()) return v;
    if (v > *std::max_element(supported.begin(), supported.end())) newer(field);
  }
  manifestDamaged(field);
}

// Only a JSON boolean true counts. The number 1, the string "true" and an absent member all read
// as false and raise no error.
bool isTrue(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value && value->is_boolean() && value->get<bool>();
}

const QRegularExpression& requiredVersionPattern() {
  // Anchoring makes the pattern cover the whole text: "1.3.4" matches, "1.3" and "1.3.4+7" don't.
  // The static is compiled once.
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,4}\\.[0-9]{1,4}\\.[0-9]{1,4}")));
  return pattern;
}

bool isKnownRole(const QString& role) { return bundleKnownRoles().contains(role); }

// Works on the raw JSON because parse asks about roles before it has built the typed file list.
bool hasRole(const Json& files, const char* role) {
  for (const Json& entry : files) {
    if (!entry.is_object()) continue;
    const Json* r = member(entry, "role");
    if (r && r->is_string() && r->get_ref<const std::string&>() == role) return true;
  }
  return false;
}

void checkOwnVersion(const BundleRequires& requires_, BundleReaderApp app, const std::optional<QString>& ownVersion) {
  // Without a usable version of its own the app skips the comparison and goes on with the import.
  if (!ownVersion || *ownVersion == QLatin1String("unknown")) return;
  // Drops a build suffix before comparing, so "1.4.0+12" is compared as "1.4.0".
  const QString own = ownVersion->section(QLatin1Char('+'), 0, 0);
  const QString& required = app == BundleReaderApp::phone ? requires_.minPhoneApp : requires_.minDesktopApp;
  try {
    // Only a version that can't be compared is swallowed below. The exception from newer() is a
    // BundleManifestException and passes through the catch.
    if (compareAppVersions(own, required) < 0) newer("requires");
  } catch (const FormatError&) {
  }
}

void checkRoles(const Json& files) {
  // This first pass looks only for required roles that this app doesn't know, and skips malformed
  // entries. Merging it with the second loop would let a malformed entry ahead of such a role turn
  // the answer from newer into damaged.
  for (const Json& entry : files) {
    if (!entry.is_object()) continue;
    const Json* role = member(entry, "role");
    if (!role || !role->is_string()) continue;
    if (!isKnownRole(text(*role)) && !isTrue(entry, "optional")) newer("files.role");
  }
  // Indexes have no leading zeros: "x/0" and "x/12" match, "x/01" doesn't, so each index has one
  // spelling.
  static const QRegularExpression optionalPath(QRegularExpression::anchoredPattern(QStringLiteral("x/(?:0|[1-9][0-9]*)")));
  qint64 optionalCount = 0;
  for (const Json& entry : files) {
    if (!entry.is_object()) manifestDamaged("files");
    const Json* role = member(entry, "role");
    if (!role || !role->is_string()) manifestDamaged("files.role");
    // Known roles need no path check here; checkFiles compares their paths once the book and
    // e-book are read.
    if (isKnownRole(text(*role))) continue;
    const Json* path = member(entry, "path");
    if (!path || !path->is_string() || !optionalPath.match(text(*path)).hasMatch()) manifestDamaged("files.optional.path");
    if (++optionalCount > kMaxOptional) manifestDamaged("files.optional.count");
  }
}

BundleCreatedBy readCreatedBy(const Json& manifest) {
  const Json& by = objectAt(manifest, "createdBy", "createdBy");
  const auto bounded = [&by](const char* key, const char* field) {
    const QString value = stringAt(by, key, field);
    // Dereferences without a test, relying on stringAt having thrown for an absent member. The
    // limit of 1 to 64 is in code points and the text isn't trimmed.
    const qint64 n = codePoints(*member(by, key));
    if (n < 1 || n > 64) manifestDamaged(field);
    return value;
  };
  BundleCreatedBy out;
  out.app = bounded("app", "createdBy.app");
  out.appVersion = bounded("appVersion", "createdBy.appVersion");
  out.platform = stringAt(by, "platform", "createdBy.platform");
  return out;
}

std::vector<WireChapter> readChapters(const Json& book, WireTopology topology, qint64 durationMs) {
  const Json* list = member(book, "chapters");
  // A book needs at least one chapter, so later code may call chapters.front() without testing for
  // an empty list.
  if (!list || !list->is_array() || list->empty() || qint64(list->size()) > kMaxChapters) manifestDamaged("book.chapters");
  std::vector<WireChapter> chapters;
  QSet<QString> ids;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const Json& entry = (*list)[i];
    if (!entry.is_object()) manifestDamaged("book.chapters");
    WireChapter chapter;
    try {
      // A FormatError is turned into damaged here so that callers of parse get the same exception
      // type for a bad chapter as for any other bad field.
      chapter = WireChapter::fromJson(entry);
    } catch (const FormatError&) {
      manifestDamaged("book.chapters");
    }
    // Ordinals start at 0 and equal the position in the array, so a gap, a duplicate or a
    // reordered list is refused.
    if (chapter.ordinal != qint64(i)) manifestDamaged("book.chapters.ordinal");
    // Both ids go into the entry paths, and Windows reserves names such as CON and NUL, so neither
    // id may be one of them.
    if (isWindowsDeviceName(chapter.chapterId) || isWindowsDeviceName(chapter.fileId)) manifestDamaged("book.chapters.id");
    // Ids differing only in case, such as "Ch1" and "ch1", count as duplicates, since they would
    // name the same file on a file system that ignores case.
    const QString lower = chapter.chapterId.toLower();
    if (ids.contains(lower)) manifestDamaged("book.chapters.chapterId");
    ids.insert(lower);
    if (chapter.durationMs < 1) manifestDamaged("book.chapters.durationMs");
    chapters.push_back(std::move(chapter));
  }
  switch (topology) {
    case WireTopology::singleFile:
      if (chapters.size() != 1) manifestDamaged("book.topology");
      break;
    // Here each chapter has its own audio file, so no fileId may repeat, again ignoring case.
    case WireTopology::separateFiles: {
      QSet<QString> files;
      for (const WireChapter& c : chapters) {
        if (files.contains(c.fileId.toLower())) manifestDamaged("book.topology");
        files.insert(c.fileId.toLower());
      }
      break;
    }
    // Here all chapters lie inside one file, so there are at least two of them and their fileIds
    // must be identical, case included.
    case WireTopology::embeddedTimeline:
      if (chapters.size() < 2) manifestDamaged("book.topology");
      for (const WireChapter& c : chapters) {
        if (c.fileId != chapters.front().fileId) manifestDamaged("book.topology");
      }
      break;
  }
  if (topology == WireTopology::embeddedTimeline) {
    qint64 previousStart = 0;
    for (const WireChapter& c : chapters) {
      // Gaps and overlaps are allowed on an embedded timeline; starts just may not go backwards,
      // and each duration must equal end minus start. In a book of 2000 ms, chapters 0 to 1000 and
      // 990 to 2040 pass, the second with a duration of 1050 and an end within the slack.
      if (c.startMs < 0 || c.startMs >= c.endMs || c.endMs - c.startMs != c.durationMs || c.startMs < previousStart ||
          c.endMs > durationMs + kChapterEndSlackMs) {
        manifestDamaged("book.chapters.time");
      }
      previousStart = c.startMs;
    }
  } else {
    // Otherwise chapters lie end to end from 0: after 0 to 1000 the next must start at exactly
    // 1000. The start is compared first, so it is known not to be negative when it is subtracted
    // from the maximum.
    qint64 expectedStart = 0;
    for (const WireChapter& c : chapters) {
      // A sum past the integer range equals no end a manifest can state.
      if (c.startMs != expectedStart || c.durationMs > std::numeric_limits<qint64>::max() - c.startMs ||
          c.endMs != c.startMs + c.durationMs) {
        manifestDamaged("book.chapters.time");
      }
      expectedStart = c.endMs;
    }
  }
  return chapters;
}

BundleBook readBook(const Json& manifest) {
  const Json& book = objectAt(manifest, "book", "book");
  BundleBook out;
  out.title = stringAt(book, "title", "book.title");
  // The length is taken from the trimmed title in code points, so a title of blanks is refused,
  // but the stored title keeps its surrounding spaces.
  const qint64 titleLength = out.title.trimmed().toUcs4().size();
  if (titleLength < 1 || titleLength > 500) manifestDamaged("book.title");
  out.author = optionalString(book, "author", 500, "book.author");
  out.narrator = optionalString(book, "narrator", 500, "book.narrator");
  out.genre = optionalString(book, "genre", 100, "book.genre");
  out.synopsis = optionalString(book, "synopsis", 20'000, "book.synopsis");
  // A null year counts as absent and leaves releaseYear empty; a year of the wrong type or outside
  // 0 to 9999 is damaged.
  if (member(book, "releaseYear")) {
    const qint64 year = integerAt(book, "releaseYear", "book.releaseYear");
    if (year < 0 || year > 9999) manifestDamaged("book.releaseYear");
    out.releaseYear = year;
  }
  out.coverTemplateId = optionalString(book, "coverTemplateId", 64, "book.coverTemplateId");
  out.category = stringAt(book, "category", "book.category");
  out.durationMs = integerAt(book, "durationMs", "book.durationMs");
  if (out.durationMs < 1 || out.durationMs > kMaxDurationMs) manifestDamaged("book.durationMs");
  const QString topology = stringAt(book, "topology", "book.topology");
  try {
    out.topology = wireTopologyFromWire(topology);
  } catch (const FormatError&) {
    manifestDamaged("book.topology");
  }
  if (member(book, "identity")) {
    const Json& identity = objectAt(book, "identity", "book.identity");
    static const QStringList kSchemes{QStringLiteral("src1"), QStringLiteral("src-multi1"), QStringLiteral("abs-first1")};
    const Json* scheme = member(identity, "scheme");
    if (!scheme || !scheme->is_string() || !kSchemes.contains(text(*scheme))) manifestDamaged("book.identity.scheme");
    // One to 128 printable ASCII characters. The range starts at \x21, so a space is refused too.
    static const QRegularExpression valuePattern(QRegularExpression::anchoredPattern(QStringLiteral("[\\x21-\\x7E]{1,128}")));
    const Json* value = member(identity, "value");
    if (!value || !value->is_string() || !valuePattern.match(text(*value)).hasMatch()) manifestDamaged("book.identity.value");
    out.identity = WireIdentity{text(*scheme), text(*value)};
  }
  // Read last because the chapter checks depend on the topology and the book's duration.
  out.chapters = readChapters(book, out.topology, out.durationMs);
  return out;
}

BundleFile readFile(const Json& entry) {
  BundleFile file;
  // Dereferenced without a test because checkRoles has already proved that each entry is an object
  // with a string role.
  file.role = text(*member(entry, "role"));
  file.path = stringAt(entry, "path", "files.path");
  file.size = integerAt(entry, "size", "files.size");
  const Json* sha = member(entry, "sha256");
  if (!sha || !sha->is_string() || !isSha256Hex(sha->get_ref<const std::string&>())) manifestDamaged("files.sha256");
  file.sha256 = text(*sha);
  file.optional = isTrue(entry, "optional");
  // The role decides which optional members are filled. checkFiles later dereferences chapterId
  // for transcripts and fileId for audio without testing, so those two must stay required here.
  if (file.role == QLatin1String("transcript")) {
    file.chapterId = stringAt(entry, "chapterId", "files.chapterId");
    file.holed = isTrue(entry, "holed");
    // Provenance is extra information, so it goes through tryParse instead of a check that refuses
    // the manifest.
    if (const Json* provenance = member(entry, "provenance")) file.provenance = TranscriptProvenance::tryParse(*provenance);
  } else if (file.role == QLatin1String("audio")) {
    file.fileId = stringAt(entry, "fileId", "files.fileId");
    file.mime = stringAt(entry, "mime", "files.mime");
  } else if (file.role == QLatin1String("cover")) {
    file.mime = stringAt(entry, "mime", "files.mime");
  }
  return file;
}

// The three versions come in as arguments because parse has to gate them before it reads the rest
// of the e-book.
BundleEbook readEbook(const Json& ebook, qint64 documentVersion, std::optional<qint64> alignedVersion,
                      std::optional<qint64> pipelineVersion) {
  BundleEbook out;
  out.documentVersion = documentVersion;
  out.alignedVersion = alignedVersion;
  out.pipelineVersion = pipelineVersion;
  const Json* readerOnly = member(ebook, "readerOnly");
  if (!readerOnly || !readerOnly->is_boolean()) manifestDamaged("ebook.readerOnly");
  out.readerOnly = readerOnly->get<bool>();
  if (const Json* quality = member(ebook, "quality")) {
    if (!quality->is_number() || quality->get<double>() < 0 || quality->get<double>() > 1) manifestDamaged("ebook.quality");
    out.quality = quality->get<double>();
  }
  out.hash = stringAt(ebook, "hash", "ebook.hash");
  out.format = stringAt(ebook, "format", "ebook.format");
  out.sourceExt = stringAt(ebook, "sourceExt", "ebook.sourceExt");
  // An unknown value is dropped and leaves readAlongSource empty; it doesn't make the manifest
  // damaged.
  if (const Json* source = member(ebook, "readAlongSource"); source && source->is_string()) {
    const QString value = text(*source);
    if (value == QLatin1String("ebook") || value == QLatin1String("transcript")) out.readAlongSource = value;
  }
  if (const Json* timeline = member(ebook, "timeline")) {
    if (!timeline->is_array()) manifestDamaged("ebook.timeline");
    Timeline segments;
    // Only the shape of the segments is checked here. Their number and validity wait for
    // checkFiles, which can compare them with the chapters.
    for (const Json& segment : *timeline) {
      if (!segment.is_object()) manifestDamaged("ebook.timeline");
      segments.push_back({integerAt(segment, "startMs", "ebook.timeline"), integerAt(segment, "durationMs", "ebook.timeline")});
    }
    out.timeline = std::move(segments);
  }
  return out;
}

// Adds `size` to `total` unless that passes `limit`.
bool addWithin(qint64& total, qint64 size, qint64 limit) {
  // Subtracting from the limit avoids overflow in total + size. With total 90 and limit 100, a
  // size of 11 exceeds the remaining 10, so it fails and total stays 90. This needs total to start
  // within the limit and sizes not to be negative.
  if (size > limit - total) return false;
  total += size;
  return true;
}

// Holds the rules that tie several parts of the manifest together, so it needs book, producer,
// ebook and files all filled. It throws at the first breach and changes nothing.
void checkFiles(const BundleManifest& m) {
  const auto count = [&m](const char* role) {
    return std::count_if(m.files.begin(), m.files.end(), [role](const BundleFile& f) { return f.role == QLatin1String(role); });
  };
  if (qint64(m.files.size()) > kMaxFiles) manifestDamaged("files.count");
  if (count("transcript") > qint64(m.book.chapters.size())) manifestDamaged("transcript.count");
  if (count("audio") > kMaxAudio) manifestDamaged("audio.count");
  if (count("cover") > 1) manifestDamaged("cover.count");
  if (count("ebook_asset") > kMaxAssets) manifestDamaged("ebook_asset.count");
  if (count("ebook_aligned") > 1) manifestDamaged("ebook_aligned.count");

  QSet<QString> paths;
  // Built once and reused for each file in the loop, where bundleEntryPath would build it anew per
  // call.
  const BundleEntryPaths entries(m.book.chapters, m.book.topology);
  for (const BundleFile& file : m.files) {
    // The stated path must equal the one derived from the role and ids, so a bundle can't choose
    // its own location for an entry.
    if (file.path != bundleEntryPathIn(file, m, entries)) manifestDamaged("files.path");
    const QString lower = file.path.toLower();
    if (paths.contains(lower)) manifestDamaged("files.path.unique");
    paths.insert(lower);
    // Ruling out zero and negative sizes here is what lets the sums further down rely on
    // addWithin.
    if (file.size < (file.role == QLatin1String("transcript") ? 2 : 1)) manifestDamaged("files.size");
  }

  QSet<QString> transcriptChapters;
  for (const BundleFile& file : m.transcripts()) {
    if (transcriptChapters.contains(*file.chapterId)) manifestDamaged("transcript.chapterId");
    transcriptChapters.insert(*file.chapterId);
    if (file.size > kMaxTranscriptBytes) manifestDamaged("transcript.size");
  }
  // Producer and transcripts go together: either one without the other is damaged.
  if (m.producer.has_value() != !transcriptChapters.isEmpty()) manifestDamaged("producer");

  const std::vector<BundleFile> audio = m.audio();
  if (!audio.empty()) {
    QSet<QString> chapterFiles;
    for (const WireChapter& c : m.book.chapters) chapterFiles.insert(c.fileId);
    QSet<QString> audioFiles;
    for (const BundleFile& file : audio) {
      // Each audio file must belong to a chapter and appear once. The set of audio ids is then a
      // subset of the chapters' ids.
      if (audioFiles.contains(*file.fileId) || !chapterFiles.contains(*file.fileId)) manifestDamaged("audio.fileId");
      audioFiles.insert(*file.fileId);
    }
    // For a subset, equal size means equal sets, so audio comes complete or not at all. With
    // chapter files f1, f2 and f3, two audio files give 2 against 3 and are refused.
    if (audioFiles.size() != chapterFiles.size()) manifestDamaged("audio.fileId");
    for (const BundleFile& file : audio) {
      if (file.size > kMaxAudioBytes) manifestDamaged("audio.size");
    }
  }
  if (const auto cover = m.cover(); cover && cover->size > kMaxCoverBytes) manifestDamaged("cover.size");

  if (m.ebook) {
    // Exactly one of each is required, which is why the optionals from ebookSource() and
    // ebookDocument() are dereferenced below without a test.
    if (count("ebook_source") != 1 || count("ebook_document") != 1) manifestDamaged("ebook");
    const BundleFile source = *m.ebookSource();
    if (source.sha256 != m.ebook->hash) manifestDamaged("ebook.hash");
    if (source.size > kMaxSourceBytes) manifestDamaged("ebook_source.size");
    if (m.ebookDocument()->size > kMaxDocumentBytes) manifestDamaged("ebook_document.size");
    qint64 assetsTotal = 0;
    for (const BundleFile& asset : m.ebookAssets()) {
      if (asset.size > kMaxAssetBytes) manifestDamaged("ebook_asset.size");
      if (!addWithin(assetsTotal, asset.size, kMaxAssetsTotal)) manifestDamaged("ebook_asset.total");
    }
    const auto aligned = m.ebookAligned();
    // The aligned file and its version must both be present or both be absent.
    if (aligned.has_value() != m.ebook->alignedVersion.has_value()) manifestDamaged("ebook.alignedVersion");
    if (aligned) {
      if (m.ebook->readerOnly) manifestDamaged("ebook.readerOnly");
      if (aligned->size > kMaxAlignedBytes) manifestDamaged("ebook_aligned.size");
      if (!m.ebook->timeline) manifestDamaged("ebook.timeline");
    }
    // Checked even when there is no aligned file: a timeline that is given must have one segment
    // per chapter.
    if (m.ebook->timeline &&
        (m.ebook->timeline->size() != m.book.chapters.size() || !isValidTimeline(*m.ebook->timeline))) {
      manifestDamaged("ebook.timeline");
    }
  } else {
    // The prefix test also catches optional entries with unknown roles that begin with "ebook_",
    // which isKnownRole would not.
    for (const BundleFile& file : m.files) {
      if (file.role.startsWith(QLatin1String("ebook_"))) manifestDamaged("ebook");
    }
  }

  // Covers every entry, unknown optional ones included, so the total can fail although each file
  // is within its own limit.
  qint64 total = 0;
  for (const BundleFile& file : m.files) {
    if (!addWithin(total, file.size, kMaxTotalBytes)) manifestDamaged("files.total");
  }
  // A cover or optional extras alone don't make a bundle; it needs audio, a transcript or an
  // e-book source.
  if (count("audio") == 0 && transcriptChapters.isEmpty() && count("ebook_source") == 0) manifestDamaged("files.content");
}

Json timelineJson(const Timeline& timeline) {
  Json list = Json::array();
  for (const TimelineSegment& segment : timeline) {
    Json entry = Json::object();
    entry["startMs"] = segment.startMs;
    entry["durationMs"] = segment.durationMs;
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace

// The base class is initialised first, so field is still intact for the message text when it is
// later moved into field_.
BundleManifestException::BundleManifestException(BundleProblem problem, QString field)
    : std::runtime_error(
          (QStringLiteral("BundleManifestException(") + problemName(problem) + QStringLiteral(": ") + field + QLatin1Char(')'))
              .toStdString()),
      problem_(problem),
      field_(std::move(field)) {}

QString BundleManifestException::toString() const { return QString::fromStdString(what()); }

// Adding a role here changes how manifests are read: entries with that role no longer need the
// optional flag or an "x/" path, and bundleEntryPathIn stops counting them.
const QStringList& bundleKnownRoles() {
  static const QStringList kRoles{QStringLiteral("transcript"),     QStringLiteral("audio"),
                                  QStringLiteral("cover"),          QStringLiteral("ebook_source"),
                                  QStringLiteral("ebook_document"), QStringLiteral("ebook_aligned"),
                                  QStringLiteral("ebook_asset")};
  return kRoles;
}

// Returns copies in manifest order, so changing the result doesn't change the manifest.
std::vector<BundleFile> BundleManifest::filesOf(const QString& role) const {
  std::vector<BundleFile> out;
  std::copy_if(files.begin(), files.end(), std::back_inserter(out), [&role](const BundleFile& f) { return f.role == role; });
  return out;
}

std::optional<BundleFile> BundleManifest::firstOf(const QString& role) const {
  const auto it = std::find_if(files.begin(), files.end(), [&role](const BundleFile& f) { return f.role == role; });
  if (it == files.end()) return std::nullopt;
  return *it;
}

BundleManifest BundleManifest::parse(const Json& json, BundleReaderApp app, const std::optional<QString>& ownVersion) {
  BundleManifest m;
  // Version and app requirements are judged before the content, so a bundle made for a later app
  // is reported as newer even when this app would find its other fields damaged.
  m.bundleVersion = versionGate(member(json, "bundleVersion"), {kBundleVersion}, "bundleVersion");

  const Json& requires_ = objectAt(json, "requires", "requires");
  const auto required = [&requires_](const char* key, const char* field) {
    const Json* value = member(requires_, key);
    if (!value || !value->is_string() || !requiredVersionPattern().match(text(*value)).hasMatch()) manifestDamaged(field);
    return text(*value);
  };
  m.requirements.minPhoneApp = required("minPhoneApp", "requires.minPhoneApp");
  m.requirements.minDesktopApp = required("minDesktopApp", "requires.minDesktopApp");
  checkOwnVersion(m.requirements, app, ownVersion);

  const Json* files = member(json, "files");
  if (!files || !files->is_array()) manifestDamaged("files");
  checkRoles(*files);

  const Json* producer = member(json, "producer");
  if (!producer && hasRole(*files, "transcript")) manifestDamaged("producer.timingVersion");
  if (producer) {
    if (!producer->is_object()) manifestDamaged("producer");
    // Gated before Producer::fromJson, whose FormatError would otherwise report a later timing
    // version as damaged.
    versionGate(member(*producer, "timingVersion"), {kTimingVersion}, "producer.timingVersion");
    try {
      m.producer = Producer::fromJson(*producer);
    } catch (const FormatError&) {
      manifestDamaged("producer");
    }
  }

  const Json* ebook = member(json, "ebook");
  // This default is only a placeholder for manifests without an e-book, where it is never used;
  // with one, the gate below replaces it.
  qint64 documentVersion = kDocumentVersion;
  std::optional<qint64> alignedVersion;
  std::optional<qint64> pipelineVersion;
  if (ebook) {
    if (!ebook->is_object()) manifestDamaged("ebook");
    documentVersion = versionGate(member(*ebook, "documentVersion"), {kDocumentVersion}, "ebook.documentVersion");
    const Json* aligned = member(*ebook, "alignedVersion");
    if (!aligned && hasRole(*files, "ebook_aligned")) manifestDamaged("ebook.alignedVersion");
    if (aligned) alignedVersion = versionGate(aligned, {kAlignedVersion}, "ebook.alignedVersion");
    if (const Json* pipeline = member(*ebook, "pipelineVersion")) {
      // Unlike the other versions this one has no list of supported values: any integer from 1 up
      // is accepted and passed on.
      if (!isJsonInteger(*pipeline) || jsonInteger(*pipeline) < 1) manifestDamaged("ebook.pipelineVersion");
      pipelineVersion = jsonInteger(*pipeline);
    }
  }

  const Json* bundleId = member(json, "bundleId");
  if (!bundleId || !bundleId->is_string() || !isValidWireId(bundleId->get_ref<const std::string&>())) manifestDamaged("bundleId");
  m.bundleId = text(*bundleId);
  m.createdAtMs = integerAt(json, "createdAtMs", "createdAtMs");
  if (m.createdAtMs < 0) manifestDamaged("createdAtMs");
  m.createdBy = readCreatedBy(json);
  m.book = readBook(json);
  for (const Json& entry : *files) m.files.push_back(readFile(entry));
  if (ebook) m.ebook = readEbook(*ebook, documentVersion, alignedVersion, pipelineVersion);

  QSet<QString> transcriptChapters;
  // The offset is parsed against the chapters that have a transcript in this bundle, so the files
  // must have been read by now.
  for (const BundleFile& file : m.transcripts()) transcriptChapters.insert(*file.chapterId);
  if (const Json* offset = member(json, "transcriptOffset")) {
    m.transcriptOffset = BundleTranscriptOffset::tryParse(*offset, transcriptChapters);
  }
  QSet<QString> alignedDigests;
  // Likewise, the narration offset is parsed against the digests of the aligned files listed.
  for (const BundleFile& file : m.filesOf(QStringLiteral("ebook_aligned"))) alignedDigests.insert(file.sha256);
  if (const Json* offset = member(json, "ebookNarrationOffset")) {
    m.ebookNarrationOffset = BundleEbookOffset::tryParse(*offset, alignedDigests);
  }
  checkFiles(m);
  return m;
}

Json BundleCreatedBy::toJson() const {
  Json out = Json::object();
  out["app"] = app.toStdString();
  out["appVersion"] = appVersion.toStdString();
  out["platform"] = platform.toStdString();
  return out;
}

Json BundleRequires::toJson() const {
  Json out = Json::object();
  out["minPhoneApp"] = minPhoneApp.toStdString();
  out["minDesktopApp"] = minDesktopApp.toStdString();
  return out;
}

Json BundleBook::toJson() const {
  Json out = Json::object();
  const auto put = [&out](const char* key, const std::optional<QString>& value) {
    if (value) out[key] = value->toStdString();
  };
  out["title"] = title.toStdString();
  put("author", author);
  put("narrator", narrator);
  out["category"] = category.toStdString();
  put("genre", genre);
  if (releaseYear) out["releaseYear"] = *releaseYear;
  put("synopsis", synopsis);
  put("coverTemplateId", coverTemplateId);
  out["durationMs"] = durationMs;
  out["topology"] = wireName(topology).toStdString();
  if (identity) out["identity"] = identity->toJson();
  Json list = Json::array();
  for (const WireChapter& chapter : chapters) {
    Json entry = chapter.toJson();
    // The index operator adds a null title if there is none, so whether the key was missing or
    // null, it is erased and the manifest never carries a null title.
    if (entry["title"].is_null()) entry.erase("title");
    list.push_back(std::move(entry));
  }
  out["chapters"] = std::move(list);
  return out;
}

Json BundleEbook::toJson() const {
  Json out = Json::object();
  out["hash"] = hash.toStdString();
  out["format"] = format.toStdString();
  out["sourceExt"] = sourceExt.toStdString();
  out["readerOnly"] = readerOnly;
  out["documentVersion"] = documentVersion;
  if (alignedVersion) out["alignedVersion"] = *alignedVersion;
  if (pipelineVersion) out["pipelineVersion"] = *pipelineVersion;
  if (quality) out["quality"] = *quality;
  if (readAlongSource) out["readAlongSource"] = readAlongSource->toStdString();
  if (timeline) out["timeline"] = timelineJson(*timeline);
  return out;
}

Json BundleFile::toJson() const {
  Json out = Json::object();
  const bool transcript = role == QLatin1String("transcript");
  const bool audio = role == QLatin1String("audio");
  out["path"] = path.toStdString();
  out["role"] = role.toStdString();
  // Flags are written only when true, which matches isTrue reading an absent member as false.
  if (optional) out["optional"] = true;
  out["size"] = size;
  out["sha256"] = sha256.toStdString();
  // Members belonging to one role are written only for that role, even if the struct has them set
  // for another.
  if (transcript && chapterId) out["chapterId"] = chapterId->toStdString();
  if (audio && fileId) out["fileId"] = fileId->toStdString();
  if ((audio || role == QLatin1String("cover")) && mime) out["mime"] = mime->toStdString();
  if (transcript && holed) out["holed"] = true;
  if (transcript && provenance && !provenance->isEmpty()) out["provenance"] = provenance->toJson();
  return out;
}

Json BundleManifest::toJson() const {
  Json out = Json::object();
  // Writes the version this code produces, not the bundleVersion member that parse filled in.
  out["bundleVersion"] = kBundleVersion;
  out["bundleId"] = bundleId.toStdString();
  out["createdAtMs"] = createdAtMs;
  out["createdBy"] = createdBy.toJson();
  out["requires"] = requirements.toJson();
  if (producer) out["producer"] = producer->toJson();
  out["book"] = book.toJson();
  if (ebook) out["ebook"] = ebook->toJson();
  Json list = Json::array();
  for (const BundleFile& file : files) list.push_back(file.toJson());
  out["files"] = std::move(list);
  if (transcriptOffset) out["transcriptOffset"] = transcriptOffset->toJson();
  if (ebookNarrationOffset) out["ebookNarrationOffset"] = ebookNarrationOffset->toJson();
  return out;
}

QString bundleEntryPath(const BundleFile& file, const BundleManifest& manifest) {
  return bundleEntryPathIn(file, manifest, BundleEntryPaths(manifest.book.chapters, manifest.book.topology));
}

QString bundleEntryPathIn(const BundleFile& file, const BundleManifest& manifest, const BundleEntryPaths& paths) {
  BundleEntryFields fields;
  fields.chapterId = file.chapterId;
  fields.fileId = file.fileId;
  fields.mime = file.mime;
  if (manifest.ebook) fields.sourceExt = manifest.ebook->sourceExt;
  // Takes the name after the last slash, "a.png" from "some/dir/a.png". An asset thus supplies its
  // own name while the rest of its path is derived.
  fields.assetName = file.path.section(QLatin1Char('/'), -1);
  if (!isKnownRole(file.role) && file.optional) {
    int index = 0;
    for (const BundleFile& other : manifest.files) {
      // Compares addresses, so file must be an element of manifest.files. A copy would never
      // match, and its index would become the count of all optional entries. For the second
      // unknown optional entry the index is 1.
      if (&other == &file) break;
      if (!isKnownRole(other.role) && other.optional) ++index;
    }
    fields.optionalIndex = index;
  }
  const auto path = paths.pathFor(file.role, fields);
  if (path) return *path;
  // With no derivable path, the result is chosen to differ from file.path: "/" when that is empty,
  // otherwise an empty string. The comparison in checkFiles then fails.
  return file.path.isEmpty() ? QStringLiteral("/") : QString();
}

BundleRequires bundleRequiresFor(const BundleRequires& base, const QStringList& audioMimes) {
  // One audio file of these types is enough to raise both minimums; without any, base is returned
  // unchanged.
  const bool raised = std::any_of(audioMimes.begin(), audioMimes.end(), [](const QString& mime) {
    return mime == QLatin1String("audio/x-ms-wma") || mime == QLatin1String("audio/x-matroska") ||
           mime == QLatin1String("audio/webm");
  });
  if (!raised) return base;
  const auto atLeast = [](const QString& value, const char* floor) {
    // Only ever raises a version: with the floor "1.3.4", "1.2.0" becomes "1.3.4" and "1.4.0"
    // stays.
    return compareAppVersions(value, QLatin1String(floor)) < 0 ? QString::fromLatin1(floor) : value;
  };
  return {atLeast(base.minPhoneApp, "1.3.4"), atLeast(base.minDesktopApp, "0.1.1")};
}

}  // namespace vn::sync
