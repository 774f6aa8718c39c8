// The import plan's rules as tables of facts.
#include "shared/core/sync/bundle/bundle_import_plan.h"

#include <gtest/gtest.h>

namespace vn::sync {
namespace {

// Chapters get ids c0, c1 and so on, with ordinals from 0 in list order, so they line up with the
// chapters that localWith makes from a list of the same length.
BundleManifest manifestWith(std::vector<qint64> durations, bool ebook = false) {
  BundleManifest manifest;
  for (std::size_t i = 0; i < durations.size(); ++i) {
    WireChapter chapter;
    chapter.chapterId = QStringLiteral("c%1").arg(i);
    chapter.ordinal = qint64(i);
    chapter.durationMs = durations[i];
    manifest.book.chapters.push_back(chapter);
  }
  if (ebook) {
    manifest.ebook = BundleEbook{};
    // Tests that need a matching local e-book set its hash to this same "h"; a different value
    // makes the two books' e-books differ.
    manifest.ebook->hash = QStringLiteral("h");
  }
  return manifest;
}

// The add time is a fixed base plus `addedS`, so which book is newest depends on the arguments and
// not on the clock.
LocalBookFacts localWith(QString id, std::vector<qint64> durations, qint64 addedS = 0) {
  LocalBookFacts book;
  book.desktopBookId = std::move(id);
  book.addedAt = QDateTime::fromSecsSinceEpoch(1714557600 + addedS);
  for (std::size_t i = 0; i < durations.size(); ++i) {
    LocalChapterFacts chapter;
    chapter.ordinal = qint64(i);
    chapter.durationMs = durations[i];
    book.chapters.push_back(chapter);
  }
  return book;
}

TranscriptProvenance provenance(QStringList models, std::optional<QString> language = std::nullopt,
                                std::optional<QString> mode = std::nullopt) {
  TranscriptProvenance p;
  // An empty list leaves `models` unset, so the result says that no producer is known instead of
  // claiming an empty set of models.
  if (!models.isEmpty()) p.models = models;
  p.language = language;
  p.languageMode = mode;
  return p;
}

TEST(BundleImportPlan, CandidatesFitWithinFiftyMillisecondsAndTheNewestWins) {
  const auto manifest = manifestWith({1000, 2000});
  EXPECT_TRUE(std::holds_alternative<NoMatch>(chooseCandidate(manifest, {})));
  // Book a is off by exactly 50 ms in each chapter, once above and once below. Books b and c tie,
  // both added ten seconds after a, and the one listed first is taken.
  const auto fits = chooseCandidate(manifest, {localWith("a", {1050, 1950}), localWith("b", {1000, 2000}, 10),
                                               localWith("c", {1000, 2000}, 10)});
  ASSERT_TRUE(std::holds_alternative<Chosen>(fits));
  EXPECT_EQ(std::get<Chosen>(fits).book.desktopBookId, QStringLiteral("b"));
  // 1051 against 1000 is 51 ms, one past the limit. Having candidates of which none fits is a
  // refusal, unlike the empty list above, which is simply no match.
  EXPECT_TRUE(std::holds_alternative<RefuseCandidates>(chooseCandidate(manifest, {localWith("a", {1051, 2000})})));
  // A book with fewer chapters is refused even though the chapter it has fits exactly.
  EXPECT_TRUE(std::holds_alternative<RefuseCandidates>(chooseCandidate(manifest, {localWith("a", {1000})})));
}

TEST(BundleImportPlan, RefusalsComeInTheirOrder) {
  const auto manifest = manifestWith({1000});
  BundleFacts withAudio;
  withAudio.hasAudio = true;
  // This book has two reasons for refusal at once, so the problem reported shows which is checked
  // first. Clearing the live job then uncovers the second.
  LocalBookFacts busy = localWith("a", {1000});
  busy.pcJobLive = true;
  busy.ready = false;
  // Gives the problem of a refused plan and nullopt for any other plan, so an unexpected
  // acceptance fails the comparison instead of throwing from std::get.
  const auto refusal = [&](const CandidateChoice& choice, const BundleFacts& facts) {
    const BundlePlan plan = planBundleImport(manifest, choice, facts);
    return std::holds_alternative<PlanRefuse>(plan) ? std::optional(std::get<PlanRefuse>(plan).problem) : std::nullopt;
  };
  EXPECT_EQ(refusal(Chosen{busy}, withAudio), BundleProblem::pcJobLive);
  busy.pcJobLive = false;
  EXPECT_EQ(refusal(Chosen{busy}, withAudio), BundleProblem::bookImporting);
  // The default facts carry no audio, and without a matching local book there is nothing to attach
  // the rest to.
  EXPECT_EQ(refusal(NoMatch{}, BundleFacts{}), BundleProblem::noAudioNoBook);
  EXPECT_EQ(refusal(RefuseCandidates{}, withAudio), BundleProblem::chaptersDiffer);
  // The same missing match becomes a new book once audio is present, and the e-book then comes in
  // whole.
  const BundlePlan fresh = planBundleImport(manifestWith({1000}, true), NoMatch{}, withAudio);
  ASSERT_TRUE(std::holds_alternative<PlanNewBook>(fresh));
  EXPECT_EQ(std::get<PlanNewBook>(fresh).ebook, EbookAction::full);
}

TEST(BundleImportPlan, ChapterActionsFollowTheRulesInOrder) {
  // The baseline for the table: a whole local transcript with digest "l" whose two models rank as
  // the weaker one, base. The bundle's has digest "b" and names no model, so its rank has to come
  // from the `model` column.
  LocalChapterFacts local{0, 1000, true, false, QStringLiteral("l"), provenance({"base", "large-v3"})};
  BundleChapterFacts bundle{QStringLiteral("b"), false, provenance({})};
  // Works on a copy, so the shared baseline stays whole for the other rows.
  const auto holed = [](LocalChapterFacts f) {
    f.holed = true;
    return f;
  };
  struct Case {
    const char* why;
    std::optional<LocalChapterFacts> local;
    std::optional<BundleChapterFacts> bundle;
    std::optional<QString> model;
    TranscriptAction action;
  };
  // This and the next two variants differ from their baseline in a single field, so a row's
  // outcome can be put down to that field.
  LocalChapterFacts none = local;
  none.hasTranscript = false;
  BundleChapterFacts same = bundle;
  same.sha = QStringLiteral("l");
  BundleChapterFacts bundleHoled = bundle;
  bundleHoled.holed = true;
  // Detected German and fixed English are tried in both directions below, so the rule is shown to
  // follow the language facts and not which side holds them.
  BundleChapterFacts german{QStringLiteral("b"), false, provenance({"base"}, QStringLiteral("de"), QStringLiteral("detected"))};
  LocalChapterFacts english = local;
  english.provenance = provenance({"large-v3"}, QStringLiteral("en"), QStringLiteral("fixed"));
  LocalChapterFacts untiered = local;
  untiered.provenance = provenance({"custom"});
  // Rows follow the order of the rules. A holed local transcript loses even to tiny, which ranks
  // below base. With the turbo producer, 3 beats base's 1 and the bundle is taken, but a local
  // model without a tier is kept against that same producer. Equal ranks also keep the local one.
  const std::vector<Case> cases{
      {"no bundle transcript", local, std::nullopt, std::nullopt, TranscriptAction::noop},
      {"no local transcript", none, bundle, std::nullopt, TranscriptAction::takeBundle},
      {"local holed, bundle whole, lower rank", holed(local), BundleChapterFacts{QStringLiteral("b"), false, provenance({"tiny"})},
       std::nullopt, TranscriptAction::takeBundle},
      {"bundle holed", local, bundleHoled, std::nullopt, TranscriptAction::keepLocal},
      {"same digest", local, same, std::nullopt, TranscriptAction::noop},
      {"real language over forced English", english, german, std::nullopt, TranscriptAction::takeBundle},
      {"forced English over a real language", LocalChapterFacts{0, 1000, true, false, QStringLiteral("l"), german.provenance},
       BundleChapterFacts{QStringLiteral("b"), false, english.provenance}, std::nullopt, TranscriptAction::keepLocal},
      {"turbo producer outranks base", local, bundle, QStringLiteral("ggml-large-v3-turbo.bin"), TranscriptAction::takeBundle},
      {"a local model without tier", untiered, bundle, QStringLiteral("ggml-large-v3-turbo.bin"), TranscriptAction::keepLocal},
      {"equal ranks", local, BundleChapterFacts{QStringLiteral("b"), false, provenance({"base"})}, std::nullopt,
       TranscriptAction::keepLocal},
  };
  for (const Case& c : cases) EXPECT_EQ(chapterTranscriptAction(c.local, c.bundle, c.model), c.action) << c.why;
}

TEST(BundleImportPlan, EngineTiersByModelName) {
  // A tier belongs to a recognised name, not to a prefix: "large" is 2 while "large-v2" has none.
  // File names such as "ggml-large-v3-turbo-q5_0.bin" are understood, and nullopt means unranked,
  // which differs from the lowest tier, 0.
  const std::vector<std::pair<const char*, std::optional<int>>> tiers{
      {"large", 2}, {"multilingual", 1}, {"ggml-large-v3-turbo-q5_0.bin", 3}, {"turbo", 3}, {"small.en", 2},
      {"base", 1},  {"tiny", 0},         {"large-v2", std::nullopt},        {"whatever", std::nullopt}};
  for (const auto& [name, tier] : tiers) {
    EXPECT_EQ(engineRank(std::nullopt, QString::fromLatin1(name)), tier) << name;
  }
  // Several models rank as the weakest of them: tiny is 0 and large is 2, which gives 0.
  EXPECT_EQ(engineRank(provenance({"tiny", "large"})), 0);
  EXPECT_EQ(engineRank(std::nullopt), std::nullopt);
}

TEST(BundleImportPlan, UpToDateDropsNotesAndUpdatesCarryThem) {
  auto manifest = manifestWith({1000}, true);
  LocalBookFacts local = localWith("a", {1000});
  // Transcript digests agree, so no transcript has to change. The e-book hash differs from the
  // manifest's "h", yet that alone does not turn the plan into an update.
  local.chapters[0].hasTranscript = true;
  local.chapters[0].sha = QStringLiteral("s");
  local.ebook.ebookHash = QStringLiteral("other");
  local.boardLive = true;
  BundleFacts facts;
  facts.hasAudio = true;
  facts.chapters[0] = BundleChapterFacts{QStringLiteral("s"), false, std::nullopt};
  const BundlePlan upToDate = planBundleImport(manifest, Chosen{local}, facts);
  ASSERT_TRUE(std::holds_alternative<PlanUpToDate>(upToDate));

  // Now the transcript is absent locally and the bundle offers one, which makes this an update.
  // The kept e-book, unchanged since the first plan, is reported this time.
  facts.chapters[0].sha = QStringLiteral("new");
  local.chapters[0].hasTranscript = false;
  const BundlePlan update = planBundleImport(manifest, Chosen{local}, facts);
  ASSERT_TRUE(std::holds_alternative<PlanUpdate>(update));
  const auto& u = std::get<PlanUpdate>(update);
  EXPECT_EQ(u.notes, std::vector<BundleNote>{BundleNote::keptLocalEbook});
  EXPECT_TRUE(u.followUp);
  EXPECT_EQ(u.transcripts, (std::vector<std::pair<qint64, TranscriptAction>>{{0, TranscriptAction::takeBundle}}));
  EXPECT_FALSE(bundlePlanWritesNothing(u));
}

TEST(BundleImportPlan, EbookActionsForAChosenBook) {
  // With no chapters on either side, transcripts cannot cause an update, so the result depends on
  // the e-book alone.
  auto manifest = manifestWith({}, true);
  BundleFacts facts;
  facts.artifactUsable = true;
  facts.alignedSha256 = QStringLiteral("al");
  facts.documentDigest = QStringLiteral("doc");
  LocalBookFacts local = localWith("a", {});
  local.ebook.ebookHash = QStringLiteral("h");
  // Plans afresh from the current `local` on each call, so the edits below build on one another. A
  // plan that is not an update counts as no e-book action.
  const auto action = [&] {
    const BundlePlan plan = planBundleImport(manifest, Chosen{local}, facts);
    return std::holds_alternative<PlanUpdate>(plan) ? std::get<PlanUpdate>(plan).ebook : EbookAction::none;
  };
  // The e-book hash already matches, but no local document digest is known, so the document is
  // replaced together with the artifact.
  EXPECT_EQ(action(), EbookAction::replaceDocumentAndArtifact);
  // Once the document and its assets match, only the artifact is left to bring in.
  local.ebook.documentDigest = QStringLiteral("doc");
  local.ebook.assetsMatch = true;
  EXPECT_EQ(action(), EbookAction::artifact);
  // The identity joins the aligned digest and the e-book hash, here "imported:al:h". Finding it
  // locally means this very artifact was imported before, so nothing is done.
  local.ebook.syncIdentities.insert(importedSyncIdentity(QStringLiteral("al"), QStringLiteral("h")));
  EXPECT_EQ(action(), EbookAction::none);
  local.ebook.syncIdentities.clear();
  // Even without that identity, a completed local alignment is left alone.
  local.ebook.alignmentState = QStringLiteral("complete");
  EXPECT_EQ(action(), EbookAction::none);
  EXPECT_TRUE(isImportedSyncIdentityOf(QStringLiteral("imported:al:h"), QStringLiteral("h")));
  // Only the "imported:" prefix counts; a job's identity with the same digest and hash does not.
  EXPECT_FALSE(isImportedSyncIdentityOf(QStringLiteral("job:al:h"), QStringLiteral("h")));
}

}  // namespace
}  // namespace vn::sync
