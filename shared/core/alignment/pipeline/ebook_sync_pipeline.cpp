// EbookSyncPipeline::run: preparation, the checkpoint, the segment steps and
// the finishing steps.
#include "shared/core/alignment/pipeline/ebook_sync_pipeline.h"

#include "shared/core/acoustic/wav2vec2_model_manager.h"
#include "shared/core/alignment/ctc_forced_aligner.h"
#include "shared/core/alignment/ctc_passage_locator.h"
#include "shared/core/alignment/inputs/ebook_sync_pipeline_exception.h"
#include "shared/core/alignment/inputs/ebook_sync_sources.h"
#include "shared/core/alignment/readalong/aligned_read_along_file.h"
#include "shared/core/alignment/wav2vec2_vocabulary.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/ebook/ebook_document.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/path_inside.h"
#include "shared/core/util/async/worker_task.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace vn::alignmentpipeline {

using alignment::CtcWordTiming;
using alignment::Emissions;
using alignmentinputs::EbookSyncPipelineException;
using alignmentinputs::EbookSyncSource;
using Json = nlohmann::ordered_json;
using S = EbookSyncSettings;

namespace {

// Times a book's narration against its e-book text and writes the aligned file, resuming from a
// JSON checkpoint. The run first checks the job, sources and saved checkpoint, then builds the
// text matcher and locator on worker threads. It handles audio segments strictly in order: each is
// decoded, located in the text and aligned, and adds one region to the checkpoint. Progress
// counters in that checkpoint steer the next segment's search, so regions and counters have to
// advance together. Partial files may appear on the way; the final one is written after the source
// identity is computed again and found unchanged.
constexpr char kProvisional[] = "provisional";
constexpr qint64 kMaxCheckpointBytes = qint64{256} * 1024 * 1024;

// Raises a coded pipeline failure without a checkpoint path, unlike the cancellation exception,
// which carries one.
[[noreturn]] void fail(const char* code, const char* message) {
  throw EbookSyncPipelineException(QString::fromLatin1(code), QString::fromLatin1(message));
}

std::string utf8(const QString& text) { return text.toStdString(); }

// Absent keys fall back to defaults, with -1 marking an unknown block or display position. A key
// of the wrong type makes the JSON library throw instead.
ebook::EbookWordMap wordMapOf(const Json& map) {
  ebook::EbookWordMap w;
  w.block = map.value("block", qint64{-1});
  w.word = QString::fromStdString(map.value("word", std::string()));
  w.displayStart = map.value("displayStart", qint64{-1});
  w.displayEnd = map.value("displayEnd", qint64{-1});
  w.startMs = map.value("startMs", qint64{0});
  w.endMs = map.value("endMs", qint64{0});
  w.confidence = map.value("confidence", 0.0);
  w.estimated = map.value("estimated", false);
  return w;
}

// Keys must match those read by `wordMapOf`, since a renamed one would silently come back as its
// default. `estimated` is written as false because only words with a measured time get here.
Json wordJson(const ebook::EbookWordMap& w) {
  Json map;
  map["block"] = w.block;
  map["word"] = utf8(w.word);
  map["displayStart"] = w.displayStart;
  map["displayEnd"] = w.displayEnd;
  map["startMs"] = w.startMs;
  map["endMs"] = w.endMs;
  map["confidence"] = w.confidence;
  map["estimated"] = false;
  return map;
}

// Turns the checkpoint's region list into the form the read-along writers take. A region without a
// `gap` key counts as a gap.
std::vector<readalong::ReadAlongRegion> regionsOf(const Json& alignment) {
  std::vector<readalong::ReadAlongRegion> regions;
  for (const Json& r : alignment) {
    if (!r.is_object()) throw std::runtime_error("A checkpoint region is not an object");
    readalong::ReadAlongRegion region;
    region.source = r.value("source", qint64{0});
    region.startMs = r.value("startMs", qint64{0});
    region.endMs = r.value("endMs", qint64{0});
    region.gap = r.value("gap", true);
    if (r.contains("words") && r["words"].is_array()) {
      for (const Json& w : r["words"]) region.words.push_back(wordMapOf(w));
    }
    regions.push_back(std::move(region));
  }
  return regions;
}

// The timed duration: regions with words that are not gaps.
qint64 ebookPrefixTimedMs(const Json& alignment) {
  // Restores `timedMs` on resume by the rule `timeSegment` applies while running: a region with at
  // least one word counts with its whole length.
  qint64 total = 0;
  for (const Json& r : alignment) {
    const bool timed = r.value("gap", true) == false && r.contains("words") && !r["words"].empty();
    if (timed) total += r.value("endMs", qint64{0}) - r.value("startMs", qint64{0});
  }
  return total;
}

}  // namespace

// State of one run, held by shared pointer so that it outlives each suspension of the coroutines
// that use it. The three functions at the end are stored in the object they work on.
struct EbookSyncPipeline::Run {
  db::Book book;
  std::vector<db::BookChapter> chapters;
  db::EbookSyncJob job;
  PartialCallback onPartial;
  ProgressCallback onProgress;
  CancelQuery isCancelled;
  QString checkpointPath;
  QString alignedPath;
  QString identity;
  QString modelIdentity;
  ebook::EbookDocument document;
  std::vector<EbookSyncSource> sources;
  qint64 totalMs = 0;
  std::vector<EbookSyncSegment> segments;
  // The saved progress. Its `alignment` list holds one region per finished segment, so the list's
  // size is the index of the next segment to time.
  Json checkpoint;
  qint64 lastSaveMs = 0;
  qint64 timedMs = 0;
  // Starts at zero on each run and is not restored from the checkpoint, unlike `timedMs`.
  qint64 lastPartialMs = 0;
  std::shared_ptr<const alignment::CtcPassageLocator> locator;
  std::unique_ptr<alignmentinputs::SequentialPcmReader> reader;
  std::function<void()> checkCancelled;
  std::function<void(bool)> save;
  std::function<QCoro::Task<void>(QString, size_t, double)> report;
};

// Fills in the inference, model hash and clock when the caller gives none. `paths` gets no default
// and must be set, since `run` dereferences it.
EbookSyncPipeline::EbookSyncPipeline(EbookSyncPipelineOptions options) : options_(std::move(options)) {
  if (!options_.inference) {
    options_.inference = std::make_unique<acoustic::Wav2Vec2Inference>(acoustic::Wav2Vec2ModelManager(
        acoustic::Wav2Vec2ModelSources::application([paths = options_.paths] { return paths->models(); })));
  }
  // The hash feeds the model identity that guards checkpoints, whichever inference is in use. A
  // caller who supplies another model has to supply its hash too, or checkpoints made with
  // different models would pass as equal.
  if (options_.modelSha256.isEmpty()) options_.modelSha256 = acoustic::Wav2Vec2ModelSpec::build().expectedSha256;
  if (!options_.clock) options_.clock = clock::systemClock();
}

EbookSyncPipeline::~EbookSyncPipeline() = default;

QCoro::Task<QString> EbookSyncPipeline::sourceIdentity(db::Book book, std::vector<db::BookChapter> chapters) {
  QCoro::Task<QString> computing = alignmentinputs::ebookSyncSourceIdentity(std::move(book), std::move(chapters),
                                                                            options_.resolver.get(), options_.paths);
  co_return co_await std::move(computing);
}

// Prepares the run and restores the checkpoint, then hands over to `timeAll`. Each test that fails
// throws before any audio is timed.
QCoro::Task<EbookSyncPipelineResult> EbookSyncPipeline::run(db::Book book, std::vector<db::BookChapter> chapters,
                                                            db::EbookSyncJob job, PartialCallback onPartial,
                                                            ProgressCallback onProgress, CancelQuery isCancelled) {
  auto run = std::make_shared<Run>();
  run->book = book;
  run->chapters = chapters;
  run->job = job;
  run->onPartial = std::move(onPartial);
  run->onProgress = std::move(onProgress);
  run->isCancelled = std::move(isCancelled);
  const QString books = options_.paths->books();
  const QString stem = job.bookId + QLatin1Char('.') + job.id + QStringLiteral(".ebook-sync");
  const std::optional<QString> checkpointPath = storage::childPath(books, stem + QStringLiteral(".checkpoint.json"));
  const std::optional<QString> alignedPath = storage::childPath(books, stem + QStringLiteral(".aligned.json"));
  // Ids are stored values: one that would name a file elsewhere stops the run before any file is touched.
  if (!checkpointPath || !alignedPath) {
    throw std::invalid_argument("E-book sync job's files would lie outside the books folder: " + utf8(stem));
  }
  run->checkpointPath = *checkpointPath;
  run->alignedPath = *alignedPath;
  // The functions below capture a plain pointer. A shared one would make the run own itself
  // through its own members and never be freed.
  Run* r = run.get();
  run->checkCancelled = [this, r] {
    // Nothing is saved on cancelling, so segments finished since the last checkpoint write are
    // timed again after a resume.
    if (cancelled_ || (r->isCancelled && r->isCancelled())) {
      throw EbookSyncPipelineException(QStringLiteral("cancelled"), QStringLiteral("E-book sync paused."),
                                       r->checkpointPath);
    }
  };
  // Writes at most once per interval unless forced. `lastSaveMs` moves only after the write
  // returns, so a write that throws does not count as a save.
  run->save = [this, r](bool force) {
    const qint64 now = options_.clock->nowMs();
    if (!force && now - r->lastSaveMs < S::kCheckpointIntervalMs) return;
    readalong::writeReadAlongJson(r->checkpointPath, r->checkpoint);
    r->lastSaveMs = now;
  };
  run->report = [r](QString stage, size_t done, double fraction) -> QCoro::Task<void> {
    const size_t n = r->segments.size();
    // `done` may equal the segment count, in which case the last segment supplies the chapter. The
    // list must not be empty, as `n - 1` would wrap around.
    const EbookSyncSegment& ref = r->segments[std::min(done, n - 1)];
    EbookSyncProgress progress;
    progress.stage = stage;
    progress.progress = fraction;
    progress.sourceIdentity = r->identity;
    progress.checkpointPath = r->checkpointPath;
    // `done` names the next segment, so its start on the book's timeline is the time already
    // handled. After the last segment the total is used.
    progress.processedMs = done == n ? r->totalMs : r->sources[ref.source].startMs + ref.offsetMs;
    progress.totalMs = r->totalMs;
    progress.chapter = static_cast<qint64>(ref.source) + 1;
    if (r->onProgress) {
      QCoro::Task<void> reporting = r->onProgress(progress);
      co_await std::move(reporting);
    }
  };

  if (job.pipelineVersion != S::kPipelineVersion) fail("pipeline_changed", "The sync engine changed. Start a fresh sync.");
  if (job.bookId != book.id || std::optional<QString>(job.ebookHash) != book.ebookHash) {
    fail("source_changed", "Sync inputs changed. Start a new sync.");
  }
  run->checkCancelled();
  run->identity = co_await sourceIdentity(book, chapters);
  // A job with no stored identity passes. The identity just computed reaches the caller through
  // the progress reports.
  if (job.sourceIdentity && *job.sourceIdentity != run->identity) {
    fail("source_changed", "Audio or e-book changed since this sync began.");
  }
  QFile documentFile(books + QLatin1Char('/') + book.id + QStringLiteral(".ebook.document.json"));
  if (!documentFile.open(QIODevice::ReadOnly)) throw std::runtime_error("The e-book document file cannot be read");
  if (documentFile.size() > ebook::EbookDocument::kMaxBytes) throw ebook::EbookDecodeError("The e-book document is too large");
  // The read stops one byte past the limit, so it stays bounded even if the file grows after the
  // size test.
  run->document = ebook::EbookDocument::decode(documentFile.read(ebook::EbookDocument::kMaxBytes + 1));
  // Only a stated language can be refused: "en-GB", "EN" and a missing value pass, "de" fails.
  const QString language = run->document.language.value_or(QString()).toLower();
  if (!language.isEmpty() && !language.startsWith(QLatin1String("en"))) {
    fail("unsupported_language", "E-book sync currently supports English narration.");
  }
  run->sources = alignmentinputs::ebookSyncSources(*options_.paths, book, chapters);
  // One source without a duration rejects the whole book, because the total is the sum over all
  // sources.
  const bool anyEmpty =
      std::any_of(run->sources.begin(), run->sources.end(), [](const EbookSyncSource& s) { return s.durationMs < 1; });
  if (run->sources.empty() || anyEmpty) fail("audio_missing", "Audio duration is unavailable.");
  for (const EbookSyncSource& s : run->sources) run->totalMs += s.durationMs;
  run->segments = ebookSyncSegments(run->sources);
  run->modelIdentity = ebookSyncModelIdentity(options_.modelSha256);

  // A complete fresh checkpoint is built first and replaced as a whole if a saved one passes the
  // tests below.
  run->checkpoint = Json::object();
  run->checkpoint["version"] = S::kCheckpointVersion;
  run->checkpoint["jobId"] = utf8(job.id);
  run->checkpoint["sourceIdentity"] = utf8(run->identity);
  run->checkpoint["modelIdentity"] = utf8(run->modelIdentity);
  run->checkpoint["thresholdsIdentity"] = kProvisional;
  run->checkpoint["alignment"] = Json::array();
  run->checkpoint["decodedWords"] = 0;
  run->checkpoint["nextToken"] = 0;
  run->checkpoint["consecutiveMisses"] = 0;
  if (QFileInfo::exists(run->checkpointPath)) {
    QFile file(run->checkpointPath);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("The sync checkpoint cannot be read");
    cappedjson::JsonCaps caps;
    caps.maxBytes = kMaxCheckpointBytes;
    cappedjson::OrderedJsonReadResult read = cappedjson::readCappedOrderedJson(file.readAll(), caps);
    if (!read.ok()) fail("checkpoint_invalid", "Saved sync checkpoint is damaged. Start a new sync.");
    if (!read.value.is_object()) throw std::runtime_error("The sync checkpoint is not an object");
    const Json& saved = read.value;
    // A missing key reads as null and compares unequal, and so does a value of the wrong type, so
    // both count as a mismatch instead of raising a JSON error.
    const bool matches = saved.value("version", Json()) == Json(S::kCheckpointVersion) &&
                         saved.value("jobId", Json()) == Json(utf8(job.id)) &&
                         saved.value("sourceIdentity", Json()) == Json(utf8(run->identity)) &&
                         saved.value("modelIdentity", Json()) == Json(utf8(run->modelIdentity)) &&
                         saved.value("thresholdsIdentity", Json()) == Json(kProvisional);
    if (!matches) fail("checkpoint_mismatch", "Saved sync inputs changed. Start a new sync.");
    run->checkpoint = saved;
  }
  const Json& alignment = run->checkpoint["alignment"];
  if (!alignment.is_array()) throw std::runtime_error("The sync checkpoint's alignment is not a list");
  const bool counters = run->checkpoint["decodedWords"].is_number_integer() &&
                        run->checkpoint["nextToken"].is_number_integer() &&
                        run->checkpoint["consecutiveMisses"].is_number_integer();
  // More regions than segments would put the resume index past the end of the segment list.
  if (alignment.size() > run->segments.size() || !counters) {
    fail("checkpoint_invalid", "Saved sync checkpoint is inconsistent.");
  }
  // Forced, so the checkpoint file exists before the first segment is timed and the save interval
  // counts from here.
  run->save(true);
  run->timedMs = ebookPrefixTimedMs(alignment);

  // The inference is closed whether timing finishes, fails or is cancelled, and the exception goes
  // on unchanged.
  try {
    EbookSyncPipelineResult result = co_await timeAll(run);
    options_.inference->close();
    co_return result;
  } catch (...) {
    options_.inference->close();
    throw;
  }
}

// Times the segments that have no region yet, then checks the inputs again and writes the final
// file.
QCoro::Task<EbookSyncPipelineResult> EbookSyncPipeline::timeAll(std::shared_ptr<Run> run) {
  const ebook::EbookDocument document = run->document;
  QCoro::Task<std::shared_ptr<const alignment::OrderedTextMatcher>> matching = async::onWorker(
      [document] { return std::make_shared<const alignment::OrderedTextMatcher>(alignment::OrderedTextMatcher(document)); });
  const std::shared_ptr<const alignment::OrderedTextMatcher> matcher = co_await std::move(matching);
  if (matcher->tokens().size() < static_cast<size_t>(S::kMinSpokenTokens)) {
    fail("ebook_too_short", "E-book has too little alignable text.");
  }
  const size_t n = run->segments.size();
  const size_t done = run->checkpoint["alignment"].size();
  // Timing fills the progress range from 0.05 to 0.95. With 100 segments and 50 done, matching
  // reports 0.48 and timing starts at 0.50; the verifying stage takes 0.96 and 1.0.
  const double step = 0.9 / static_cast<double>(n);
  co_await run->report(QStringLiteral("matching"), done, static_cast<double>(done) * step + 0.03);
  QCoro::Task<std::shared_ptr<const alignment::CtcPassageLocator>> locating =
      async::onWorker([matcher] { return std::make_shared<const alignment::CtcPassageLocator>(*matcher); });
  run->locator = co_await std::move(locating);
  alignmentinputs::EbookSyncDecode decode = options_.decode;
  audio::AudioSourceResolver* resolver = options_.resolver.get();
  // The resolver is captured as a plain pointer held by `options_`, so the reader must not be used
  // after the pipeline is gone.
  run->reader = std::make_unique<alignmentinputs::SequentialPcmReader>(
      [decode, resolver](EbookSyncSource source, qint64 startMs, qint64 durationMs) {
        return alignmentinputs::readEbookSyncWindow(std::move(source), startMs, durationMs, decode, resolver);
      });
  co_await run->report(QStringLiteral("timing"), done, static_cast<double>(done) * step + 0.05);
  // Segments cannot run in parallel or out of order: each reads the token position and miss count
  // left by the one before and appends its region at the end of the list.
  for (size_t j = done; j < n; ++j) co_await timeSegment(run, j);

  // The interval may have held back the last segments' regions, so this write is forced.
  run->save(true);
  co_await run->report(QStringLiteral("verifying"), n, 0.96);
  run->checkCancelled();
  const std::vector<readalong::ReadAlongRegion> regions = regionsOf(run->checkpoint["alignment"]);
  const readalong::AcceptedWords accepted =
      readalong::acceptFinalWords(run->document, regions, run->totalMs, S::kWordMinConfidence);
  // Timing can take long enough for the sources to change meanwhile. Computing the identity again
  // before writing keeps a final file from being made against inputs that no longer exist.
  const QString identity = co_await sourceIdentity(run->book, run->chapters);
  if (identity != run->identity) fail("source_changed", "Audio or e-book changed during sync.");
  run->checkCancelled();
  readalong::ReadAlongInputs inputs{run->job, run->book, run->chapters, run->identity, run->modelIdentity,
                                    S::kPipelineVersion};
  const qint64 decodedWords = run->checkpoint["decodedWords"].get<qint64>();
  // Goes to the same path as the partial files. A publication blocker is returned in the result
  // and does not throw.
  const readalong::ReadAlongArtifact artifact = readalong::writeFinalArtifact(
      run->alignedPath, run->document, regions, accepted, run->totalMs, decodedWords, inputs);
  co_await run->report(QStringLiteral("verifying"), n, 1.0);
  co_return EbookSyncPipelineResult{artifact.path, run->identity, artifact.meanConfidence, artifact.publicationBlocker,
                                    false};
}

namespace {

// A word belongs to the segment in which it starts, and its end may run past `k1`. If two segments
// meet at 30000, a word from 29900 to 30200 is kept by the first; the second may hear it in its
// context but rejects it, so no word is stored twice.
bool usable(const CtcWordTiming& w, const alignment::EbookDocumentToken& token, qint64 k0, qint64 k1, qint64 total) {
  return w.text == token.word && w.confidence >= S::kWordMinConfidence && k0 <= w.startMs && w.startMs < k1 &&
         w.startMs < w.endMs && w.endMs <= total;
}

// The emissions of m samples hold (m - 400) / 320 + 1 frames of 32 values.
void validateEmissions(const Emissions& emissions, size_t samples) {
  // 16000 samples must give 15600 / 320 + 1 = 49 frames. Fewer than 400 must give none, and
  // testing for that first keeps the unsigned subtraction from wrapping.
  const size_t frames = samples < 400 ? 0 : (samples - 400) / 320 + 1;
  bool valid = emissions.size() == frames;
  for (const auto& row : emissions) valid = valid && row.size() == 32;
  if (!valid) fail("inference_failed", "The timing model returned an unexpected result.");
}

}  // namespace

// Reads the segment with some audio around it, decodes the words heard, locates their passage in
// the book and times the passage's tokens. The outcome, with words or without, becomes region `j`.
QCoro::Task<void> EbookSyncPipeline::timeSegment(std::shared_ptr<Run> run, size_t j) {
  const EbookSyncSegment segment = run->segments[j];
  const EbookSyncSource source = run->sources[segment.source];
  const qint64 S0 = source.startMs;
  const qint64 o = segment.offsetMs;
  run->checkCancelled();
  // Context on both sides lets words at the edges be heard whole, and is cut off at the source's
  // own ends. If the context were 1000, a segment at 30000 of length 20000 would read 29000 to
  // 51000.
  const qint64 c0 = std::max<qint64>(o - S::kContextMs, 0);
  const qint64 e = o + segment.lengthMs;
  const qint64 c1 = std::min(source.durationMs, e + S::kContextMs);
  QCoro::Task<std::span<const float>> reading = run->reader->read(source, c0, c1 - c0);
  const std::span<const float> view = co_await std::move(reading);
  // The span does not own its samples, so they are copied to last through the awaits that follow.
  std::vector<float> samples(view.begin(), view.end());
  run->checkCancelled();
  QCoro::Task<Emissions> inferring = options_.inference->inferLogProbabilities(samples);
  const Emissions emissions = co_await std::move(inferring);
  run->checkCancelled();
  validateEmissions(emissions, samples.size());
  const qint64 from = S0 + c0;
  const qint64 to = S0 + c1;
  QCoro::Task<std::vector<CtcWordTiming>> greedyDecoding = async::onWorker(
      [emissions, from, to] { return alignment::Wav2Vec2Base960hVocabulary::decodeGreedyWords(emissions, from, to); });
  const std::vector<CtcWordTiming> greedy = co_await std::move(greedyDecoding);
  Json& map = run->checkpoint;
  qint64 inCore = 0;
  QStringList heard;
  for (const CtcWordTiming& w : greedy) {
    // Only words starting inside the segment are counted, so those in the shared context are not
    // counted twice. All of them still go into the heard text, where they help to find the
    // passage.
    if (w.startMs >= S0 + o && w.startMs < S0 + e) ++inCore;
    heard << w.text;
  }
  map["decodedWords"] = map["decodedWords"].get<qint64>() + inCore;
  const QString text = heard.join(QLatin1Char(' '));
  const int nextToken = map["nextToken"].get<int>();
  const int misses = map["consecutiveMisses"].get<int>();
  const auto locator = run->locator;
  const int tokenCount = static_cast<int>(locator->matcher().tokens().size());
  const auto [windowStart, windowEnd] = ebookSyncSearchWindow(nextToken, misses, tokenCount);
  std::optional<alignment::OrderedTextMatch> match;
  // With no words heard the search is skipped and the segment ends up as a gap.
  if (!text.isEmpty()) {
    QCoro::Task<std::optional<alignment::OrderedTextMatch>> locating =
        async::onWorker([locator, text, windowStart = windowStart, windowEnd = windowEnd] {
          return locator->locate(text, windowEnd, windowStart, S::kPassageMinMargin, S::kPassageMinScore);
        });
    match = co_await std::move(locating);
  }
  std::vector<ebook::EbookWordMap> words;
  if (match) {
    const auto& tokens = locator->matcher().tokens();
    QStringList passage;
    for (int i = match->firstToken; i < match->endToken; ++i) passage << tokens[static_cast<size_t>(i)].word;
    const QString passageText = passage.join(QLatin1Char(' '));
    QCoro::Task<std::vector<CtcWordTiming>> aligning =
        async::onWorker([emissions, passageText, from, to]() -> std::vector<CtcWordTiming> {
          try {
            return alignment::CtcForcedAligner::align(emissions, passageText, from, to);
          } catch (const alignment::CtcAlignmentException&) {
            // A failed alignment becomes an empty list, which leaves the tokens to be timed from
            // the decoded words below.
            return {};
          }
        });
    const std::vector<CtcWordTiming> forced = co_await std::move(aligning);
    const qint64 k0 = S0 + o;
    const qint64 k1 = S0 + e;
    const int a = match->firstToken;
    const int b = match->endToken;
    std::vector<std::optional<CtcWordTiming>> timed(static_cast<size_t>(b - a));
    // Forced timings are paired with tokens by position, so they are used only when there is
    // exactly one per token.
    if (forced.size() == timed.size()) {
      for (size_t i = 0; i < forced.size(); ++i) {
        if (usable(forced[i], tokens[static_cast<size_t>(a) + i], k0, k1, run->totalMs)) timed[i] = forced[i];
      }
    }
    // Decoded words fill only the slots that forced alignment left open. In a passage starting at
    // token 500, a match of heard word 7 to token 502 offers `greedy[7]` to slot 2. Heard indices
    // count the spoken tokens of the joined text, so the word comparison in `usable` also drops
    // pairs that do not line up.
    for (const alignment::OrderedWordMatch& m : match->matches) {
      if (m.tokenIndex < a || m.tokenIndex >= b || m.heardIndex < 0 || m.heardIndex >= static_cast<int>(greedy.size())) {
        continue;
      }
      std::optional<CtcWordTiming>& slot = timed[static_cast<size_t>(m.tokenIndex - a)];
      const CtcWordTiming& candidate = greedy[static_cast<size_t>(m.heardIndex)];
      if (!slot && usable(candidate, tokens[static_cast<size_t>(m.tokenIndex)], k0, k1, run->totalMs)) slot = candidate;
    }
    for (size_t i = 0; i < timed.size(); ++i) {
      // A token without a usable time is left out; no time is estimated for it.
      if (!timed[i]) continue;
      const alignment::EbookDocumentToken& token = tokens[static_cast<size_t>(a) + i];
      words.push_back(ebook::EbookWordMap{token.block, token.word, token.displayStart, token.displayEnd,
                                          timed[i]->startMs, timed[i]->endMs, timed[i]->confidence, false});
    }
    // Times from two methods can disagree with token order, so words are sorted by start. The
    // stable sort keeps token order for equal starts.
    std::stable_sort(words.begin(), words.end(),
                     [](const ebook::EbookWordMap& x, const ebook::EbookWordMap& y) { return x.startMs < y.startMs; });
  }
  // Last point at which this segment can be cancelled before its region is added. `decodedWords`
  // has already been raised, but the exception ends the run without a save, so the file keeps its
  // earlier, consistent counts.
  run->checkCancelled();
  Json region;
  region["source"] = static_cast<qint64>(segment.source);
  region["startMs"] = S0 + o;
  region["endMs"] = S0 + e;
  Json list = Json::array();
  for (const ebook::EbookWordMap& w : words) list.push_back(wordJson(w));
  region["words"] = std::move(list);
  region["gap"] = words.empty();
  // Added even when no word was timed. Skipping gaps would shift the list against the segments and
  // make a resume start at the wrong one.
  map["alignment"].push_back(std::move(region));
  // The test is on timed words, not on `match`: a located passage with no usable word is a miss
  // too, and leaves `nextToken` where it was.
  if (words.empty()) {
    map["consecutiveMisses"] = misses + 1;
  } else {
    run->timedMs += segment.lengthMs;
    map["consecutiveMisses"] = 0;
    // The maximum keeps the position from moving back when a match lies earlier in the book.
    // `match` is set here, since words are only added inside its branch.
    map["nextToken"] = std::max(nextToken, match->endToken);
  }
  // Comes after both the region and the counters are updated, so a saved file never holds one
  // without the other.
  run->save(false);
  const size_t n = run->segments.size();
  co_await run->report(QStringLiteral("timing"), j + 1, static_cast<double>(j + 1) * 0.9 / static_cast<double>(n) + 0.05);
  // The first partial is due at the first threshold, later ones after each further step of timed
  // audio. If these were 100 and 50, partials would be due at 100 and 150. `lastPartialMs` moves
  // only when a file was produced, so an attempt that yields none is repeated after the next
  // segment.
  const bool partialDue = run->timedMs >= S::kFirstPartialMs &&
                          (run->lastPartialMs < S::kFirstPartialMs || run->timedMs - run->lastPartialMs >= S::kPartialStepMs);
  if (partialDue) {
    readalong::ReadAlongInputs inputs{run->job, run->book, run->chapters, run->identity, run->modelIdentity,
                                      S::kPipelineVersion};
    const std::optional<readalong::ReadAlongArtifact> partial =
        readalong::writePartialArtifact(run->alignedPath, run->document, regionsOf(map["alignment"]), run->totalMs,
                                        S::kWordMinConfidence, S0 + e, inputs);
    if (partial) {
      if (run->onPartial) {
        QCoro::Task<void> publishing =
            run->onPartial(EbookSyncPipelineResult{partial->path, run->identity, partial->meanConfidence, std::nullopt, true});
        co_await std::move(publishing);
      }
      run->lastPartialMs = run->timedMs;
    }
  }
  // Once the narration has reached this point without a single timed word in any region, the run
  // gives up. Regions restored from the checkpoint count as well, and a book that ends earlier
  // never meets this test.
  if (S0 + e >= S::kEditionCheckMs) {
    bool anyWords = false;
    for (const Json& r : map["alignment"]) anyWords = anyWords || (r.contains("words") && !r["words"].empty());
    if (!anyWords) fail("edition_mismatch", "Narration does not match this e-book edition.");
  }
}

}  // namespace vn::alignmentpipeline
