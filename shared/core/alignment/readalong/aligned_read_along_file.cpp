// The aligned read-along file: accepting words, cleaning blocks, quality and
// the final and partial artefacts.
#include "shared/core/alignment/readalong/aligned_read_along_file.h"

#include "shared/core/alignment/inputs/ebook_sync_pipeline_exception.h"
#include "shared/core/alignment/jobs/ebook_sync_source_snapshot.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <cmath>

namespace vn::readalong {

using alignmentinputs::EbookSyncPipelineException;
using ebook::EbookBlock;
using ebook::EbookDocument;
using ebook::EbookWordMap;
using ebook::EbookWordTiming;
using Json = nlohmann::ordered_json;

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

// An absent text becomes an explicit null, so the key stays in the written object.
Json nullable(const std::optional<QString>& text) { return text ? Json(utf8(*text)) : Json(nullptr); }

// The keys both "sync" objects start with, in order.
Json syncHead(const ReadAlongInputs& in) {
  Json sync = Json::object();
  sync["jobId"] = utf8(in.job.id);
  sync["ebookHash"] = utf8(in.job.ebookHash);
  // Only the file name is recorded, not its folder; a book without an e-book path gives an empty
  // string.
  sync["sourceEbookPath"] = utf8(storage::lastPathComponent(in.book.ebookPath.value_or(QString())));
  sync["sourceIdentity"] = utf8(in.sourceIdentity);
  sync["sourceSnapshot"] = utf8(alignmentjobs::ebookSyncSourceSnapshot(in.book, in.chapters));
  sync["pipelineVersion"] = in.pipelineVersion;
  sync["modelIdentity"] = utf8(in.modelIdentity);
  sync["thresholdsIdentity"] = kThresholdsIdentity;
  return sync;
}

[[noreturn]] void artifactInvalid() {
  throw EbookSyncPipelineException(QStringLiteral("artifact_invalid"), QStringLiteral("Staged e-book failed validation."));
}

// Encodes the document and parses it back into an ordered map, so that "sync" can be set beside
// the document's own keys. An encoding that exceeds the byte cap or is not an object ends as
// artifact_invalid.
Json documentWithSync(const EbookDocument& document, Json sync) {
  cappedjson::JsonCaps caps;
  caps.maxBytes = EbookDocument::kMaxBytes;
  cappedjson::OrderedJsonReadResult read = cappedjson::readCappedOrderedJson(document.encode(), caps);
  if (!read.ok() || !read.value.is_object()) artifactInvalid();
  Json map = std::move(read.value);
  map["sync"] = std::move(sync);
  return map;
}

}  // namespace

// Walks the merged words once and keeps each that passes every test. Partial artefacts skip the
// text check; the final one asks for it.
AcceptedWords acceptDisplayWords(const EbookDocument& document, const std::vector<ReadAlongRegion>& regions,
                                 qint64 totalMs, double minConfidence, bool checkText) {
  std::vector<EbookWordMap> maps;
  for (const ReadAlongRegion& region : regions) maps.insert(maps.end(), region.words.begin(), region.words.end());
  const std::vector<EbookWordMap> display = ebook::mergeEbookDisplayWords(document, maps);
  AcceptedWords accepted;
  // Every block gets a list, even an empty one, because buildAlignedDocument indexes this vector
  // by block number.
  accepted.perBlock.resize(document.blocks.size());
  qint64 lastEnd = -1;
  for (const EbookWordMap& w : display) {
    if (w.block < 0 || w.block >= static_cast<qint64>(document.blocks.size())) continue;
    // Only accepted words move lastEnd, so a rejected word never blocks its successors. After an
    // accepted word at 1,000 to 1,400 ms, one starting at 1,400 passes and one starting at 1,399
    // is dropped. This also keeps `starts` ascending, which measureQuality depends on.
    if (w.startMs < lastEnd || w.startMs >= w.endMs || w.endMs > totalMs) continue;
    // NaN needs the isfinite test: it compares false with any minimum and would otherwise pass,
    // then spoil the confidence sum.
    if (!std::isfinite(w.confidence) || w.confidence < minConfidence) continue;
    if (checkText) {
      // A block without text counts as empty, so no display range fits it and its words are
      // dropped.
      const QString text = document.blocks[static_cast<size_t>(w.block)].text.value_or(QString());
      if (w.displayStart < 0 || w.displayEnd > text.size() || w.displayStart >= w.displayEnd) continue;
      // Offsets count QString's UTF-16 units, and the slice must equal the word exactly, including
      // letter case.
      if (text.mid(w.displayStart, w.displayEnd - w.displayStart) != w.word) continue;
    }
    accepted.perBlock[static_cast<size_t>(w.block)].push_back(
        EbookWordTiming{w.word, w.startMs, w.endMs, w.confidence, w.estimated, w.displayStart, w.displayEnd});
    accepted.starts.push_back(w.startMs);
    // Counted in spoken tokens, not display words, because measureQuality divides this by the
    // number of decoded words.
    accepted.spokenTokens += static_cast<qint64>(ebook::ebookSpokenTokens(w.word).size());
    accepted.confidenceSum += w.confidence;
    lastEnd = w.endMs;
  }
  return accepted;
}

AcceptedWords acceptFinalWords(const EbookDocument& document, const std::vector<ReadAlongRegion>& regions,
                               qint64 totalMs, double minConfidence) {
  AcceptedWords accepted = acceptDisplayWords(document, regions, totalMs, minConfidence, true);
  // With no accepted word the final path throws, whereas writePartialArtifact returns nothing for
  // the same condition.
  if (accepted.count() == 0) {
    throw EbookSyncPipelineException(QStringLiteral("quality_failed"),
                                     QStringLiteral("No reliable matching passages found."));
  }
  return accepted;
}

// Copies the kept fields one by one into a fresh block, so a field not named here falls back to
// its default instead of carrying over. A new block field that the aligned file needs must be
// added here.
EbookBlock cleanBlock(const EbookBlock& block, const std::vector<EbookWordTiming>& words) {
  EbookBlock clean;
  clean.id = block.id;
  clean.chapter = block.chapter;
  clean.order = block.order;
  clean.type = block.type;
  clean.text = block.text;
  clean.normalized = block.normalized;
  clean.asset = block.asset;
  clean.alt = block.alt;
  clean.links = block.links;
  clean.words = words;
  // A block without words keeps its default times and confidence. Otherwise front and back give
  // the span, which relies on the words being in time order.
  if (!words.empty()) {
    clean.startMs = words.front().startMs;
    clean.endMs = words.back().endMs;
    double sum = 0;
    for (const EbookWordTiming& w : words) sum += w.confidence;
    clean.confidence = sum / static_cast<double>(words.size());
  }
  clean.role = ebook::EbookBlockRole::body;
  return clean;
}

// `accepted` must have been built from this same document, since block i takes word list i. Blocks
// without words are kept too, so the block count matches the source, as the read-back in
// writeFinalArtifact requires.
EbookDocument buildAlignedDocument(const EbookDocument& source, const AcceptedWords& accepted) {
  EbookDocument aligned;
  aligned.version = 5;
  aligned.format = source.format;
  aligned.language = source.language;
  aligned.parserRevision = 1;
  for (size_t i = 0; i < source.blocks.size(); ++i) {
    aligned.blocks.push_back(cleanBlock(source.blocks[i], accepted.perBlock[i]));
  }
  return aligned;
}

// Both lists are walked with one forward cursor, so the regions must be in timeline order and
// `starts` ascending. With regions of 20,000 ms, a total of 60,000 and words starting at 5,000 and
// 41,000, the middle region is a gap and coverage is 40,000 / 60,000, about 0.67, which sets the
// blocker.
ReadAlongQuality measureQuality(std::vector<ReadAlongRegion>& regions, const AcceptedWords& accepted,
                                qint64 decodedWords, qint64 totalMs) {
  size_t cursor = 0;
  qint64 matched = 0;
  for (ReadAlongRegion& region : regions) {
    while (cursor < accepted.starts.size() && accepted.starts[cursor] < region.startMs) ++cursor;
    // The end is exclusive: a word starting exactly at endMs belongs to the next region. The
    // cursor stays on the word found, and the next region skips it if it starts too early.
    const bool holds = cursor < accepted.starts.size() && accepted.starts[cursor] < region.endMs;
    region.gap = !holds;
    if (holds) matched += region.endMs - region.startMs;
  }
  ReadAlongQuality quality;
  // A zero divisor gives coverage 0, which also sets the blocker below.
  quality.decodedWordCoverage =
      decodedWords == 0 ? 0 : static_cast<double>(accepted.spokenTokens) / static_cast<double>(decodedWords);
  quality.matchedRegionCoverage = totalMs <= 0 ? 0 : static_cast<double>(matched) / static_cast<double>(totalMs);
  // Either measure alone can block, while exactly 0.8 passes. The blocker is only recorded:
  // writeFinalArtifact still writes the file and returns the blocker to its caller.
  if (quality.decodedWordCoverage < kQualityThreshold || quality.matchedRegionCoverage < kQualityThreshold) {
    quality.publicationBlocker = QString::fromLatin1(kQualityRejected);
  }
  return quality;
}

void writeReadAlongJson(const QString& path, const Json& map) {
  // The size is checked again here because the cap in documentWithSync covered the document before
  // "sync" was added.
  const std::string text = map.dump();
  // An artefact larger than any reader takes is refused before it replaces
  // the last one.
  if (static_cast<std::int64_t>(text.size()) > EbookDocument::kMaxBytes) artifactInvalid();
  storage::writeFileAtomically(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

// Takes the regions by value, since measureQuality rewrites their gap flags and the caller's list
// must stay as it was.
ReadAlongArtifact writeFinalArtifact(const QString& path, const EbookDocument& source,
                                     std::vector<ReadAlongRegion> regions, const AcceptedWords& accepted,
                                     qint64 totalMs, qint64 decodedWords, const ReadAlongInputs& inputs,
                                     const std::function<void(const QString& path)>& afterWrite) {
  const EbookDocument aligned = buildAlignedDocument(source, accepted);
  // Has to run before the region list is built below, which writes out the gap flags set here.
  const ReadAlongQuality quality = measureQuality(regions, accepted, decodedWords, totalMs);
  Json sync = syncHead(inputs);
  sync["publicationBlocker"] = nullable(quality.publicationBlocker);
  sync["partial"] = false;
  sync["previewOnly"] = false;
  sync["acceptedWords"] = accepted.count();
  sync["meanAcousticConfidence"] = accepted.meanConfidence();
  sync["decodedWordCoverage"] = quality.decodedWordCoverage;
  sync["matchedRegionCoverage"] = quality.matchedRegionCoverage;
  sync["measurement"] = kMeasurement;
  Json list = Json::array();
  for (const ReadAlongRegion& region : regions) {
    list.push_back(Json{{"startMs", region.startMs}, {"endMs", region.endMs}, {"gap", region.gap}});
  }
  sync["regions"] = std::move(list);
  writeReadAlongJson(path, documentWithSync(aligned, std::move(sync)));
  if (afterWrite) afterWrite(path);

  QFile file(path);
  // A file that cannot be opened is a read error, kept apart from the artifact_invalid used for
  // content that fails the check.
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("The aligned read-along file cannot be read back");
  bool valid = false;
  try {
    if (file.size() <= EbookDocument::kMaxBytes) {
      // The read is bounded as well as the size check, so a file that grows in between cannot be
      // loaded without limit.
      const EbookDocument back = EbookDocument::decode(file.read(EbookDocument::kMaxBytes + 1));
      valid = back.version == 5 && back.blocks.size() == source.blocks.size();
    }
  } catch (const ebook::EbookDecodeError&) {
    valid = false;
  }
  if (!valid) artifactInvalid();
  return ReadAlongArtifact{path, accepted.meanConfidence(), quality.publicationBlocker, false};
}

std::optional<ReadAlongArtifact> writePartialArtifact(const QString& path, const EbookDocument& source,
                                                      const std::vector<ReadAlongRegion>& regions, qint64 totalMs,
                                                      double minConfidence, qint64 timedUntilMs,
                                                      const ReadAlongInputs& inputs) {
  // Display ranges are not compared with the text here, so a partial artefact may hold words that
  // the final one drops.
  const AcceptedWords accepted = acceptDisplayWords(source, regions, totalMs, minConfidence, false);
  if (accepted.count() == 0) return std::nullopt;
  Json sync = syncHead(inputs);
  // No quality is measured for a partial artefact, so the blocker is null and neither coverage
  // figures nor regions are written. `timedUntilMs` tells how far the timing had come.
  sync["publicationBlocker"] = nullptr;
  sync["partial"] = true;
  sync["timedUntilMs"] = timedUntilMs;
  sync["acceptedWords"] = accepted.count();
  sync["meanAcousticConfidence"] = accepted.meanConfidence();
  writeReadAlongJson(path, documentWithSync(buildAlignedDocument(source, accepted), std::move(sync)));
  return ReadAlongArtifact{path, accepted.meanConfidence(), std::nullopt, true};
}

}  // namespace vn::readalong
