// The phone job engine over a real library database, a real phone folder and
// the real receiver, matcher and snapshots: job creation and its refusals,
// uploads to the queued job, long polls on a manual clock, results, acks,
// another phone's jobs, and the views and events.
#include "desktop/data/phone/jobs/phone_job_engine.h"

#include "tests/desktop/data/phone/jobs/job_engine_fixture.h"

#include "tests/support/audio/audio_fixtures.h"

#include <QSignalSpy>

namespace vn::phoneengine {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using vn::test::await;
using Kind = ChunkOutcome::Kind;
using PhoneJobEngineTest = JobEngineFixture;

// A ten-second tone written to `path`: real audio the importer can read.
QByteArray toneAt(const QString& path) {
  vn::test::makeSineFile(path, 10'000);
  return testing::readAll(path);
}

sync::JobSource toneSource(const QByteArray& tone) {
  sync::JobSource source = sourceOf("f1", tone);
  source.mime = "audio/wav";
  return source;
}

TEST_F(PhoneJobEngineTest, CreateRefusesInTheOrderOfItsChecks) {
  const auto many = [](int n) {
    std::vector<sync::JobSource> sources;
    for (int i = 0; i < n; ++i) sources.push_back(sourceOf("f" + QString::number(i), QByteArray::number(i)));
    return sources;
  };
  const struct {
    const char* name;
    std::function<void(sync::JobCreateRequest&)> change;
    std::string answer;
  } cases[] = {
      {"kind before formats",
       [](auto& r) {
         r.kind = "align";
         r.formats = sync::WireJson{{"timingVersion", "x"}};
       },
       R"(400 {"error":{"code":"UNSUPPORTED_KIND"}})"},
      {"timing version not a number", [](auto& r) { r.formats = sync::WireJson{{"timingVersion", "x"}}; },
       R"(400 {"error":{"code":"BAD_REQUEST","message":"formats.timingVersion"}})"},
      {"phone too old", [](auto& r) { r.formats = sync::WireJson{{"timingVersion", 2}}; },
       R"(426 {"error":{"code":"UPGRADE_REQUIRED","who":"phone","details":{"format":"timingVersion","version":3}}})"},
      {"no sources", [](auto& r) { r.sources.clear(); }, R"(400 {"error":{"code":"BAD_REQUEST","details":{"limit":"sources"}}})"},
      {"501 sources", [&](auto& r) { r.sources = many(501); }, R"(400 {"error":{"code":"BAD_REQUEST","details":{"limit":"sources"}}})"},
      {"two of one file", [](auto& r) { r.sources.push_back(r.sources.front()); },
       R"(400 {"error":{"code":"BAD_REQUEST","details":{"limit":"sources"}}})"},
      {"a byte over 16 GiB", [](auto& r) { r.sources.front().size = 17'179'869'185; },
       R"(400 {"error":{"code":"BAD_REQUEST","details":{"limit":"fileBytes"}}})"},
      {"2,001 chapters",
       [](auto& r) {
         for (int i = 1; i <= 2000; ++i) r.book.chapters.push_back(r.book.chapters.front());
       },
       R"(400 {"error":{"code":"BAD_REQUEST","details":{"limit":"chapters"}}})"},
      {"a type without a bundle extension", [](auto& r) { r.sources.front().mime = "text/plain"; },
       R"(400 {"error":{"code":"BAD_REQUEST","details":{"limit":"mime"}}})"},
      {"a chapter of no source", [](auto& r) { r.book.chapters.front().fileId = "nobody"; },
       R"(400 {"error":{"code":"BAD_REQUEST","details":{"limit":"chapters"}}})"},
  };
  for (const auto& c : cases) {
    auto r = requestFor("client-" + QString::fromUtf8(c.name).left(8));
    c.change(r);
    EXPECT_EQ(createError(r), c.answer) << c.name;
  }
  // 16 GiB exactly passes the size and chunk checks (2,048 chunks) and
  // meets the next one; a chunk more is refused.
  auto huge = requestFor("huge");
  huge.sources.front().size = 17'179'869'184;
  huge.sources.front().mime = "text/plain";
  EXPECT_EQ(createError(huge), R"(400 {"error":{"code":"BAD_REQUEST","details":{"limit":"mime"}}})");
  huge.sources.front().size = 2'048 * kChunkSize + 1;
  huge.sources.front().mime = "audio/mpeg";
  EXPECT_EQ(createError(huge), R"(400 {"error":{"code":"BAD_REQUEST","details":{"limit":"fileBytes"}}})");
  // Four files of 16 GiB - 1 chunk each: within every file limit, over the job's.
  auto total = requestFor("total", many(5));
  for (auto& s : total.sources) s.size = 2'047 * kChunkSize;
  EXPECT_EQ(createError(total), R"(400 {"error":{"code":"BAD_REQUEST","details":{"limit":"totalBytes"}}})");
  // Free space known and short: 507 with the need and what is free; no transfer made.
  free = 1'000'000;
  EXPECT_EQ(createError(requestFor("space")),
            "507 {\"error\":{\"code\":\"INSUFFICIENT_STORAGE\",\"details\":{\"needBytes\":" +
                std::to_string(sync::freeSpaceNeededFor(kAudio.size())) + ",\"freeBytes\":1000000}}}");
  EXPECT_TRUE(store->transfers().empty());
  EXPECT_TRUE(store->jobs().empty());
  // 500 distinct sources pass the shape checks and meet the space check.
  EXPECT_EQ(createError(requestFor("fine", many(500))).substr(0, 4), "507 ");
  EXPECT_TRUE(store->jobs().empty());
}

TEST_F(PhoneJobEngineTest, ReplaysJoinsAndTheEnglishOnlyEngine) {
  // The phone names its book by the whole-file hash of its one file.
  const auto withHash = [](const QString& client) {
    auto r = requestFor(client);
    r.book.canonical = {{QStringLiteral("c1"), storage::sha256Hex(kAudio), 10'000}};
    return r;
  };
  const JobCreated first = create(withHash("c1"));
  ASSERT_TRUE(first.created);
  ASSERT_EQ(first.response.uploads.size(), 1u);
  EXPECT_EQ(first.response.uploads[0].missing, (std::vector<qint64>{0}));
  EXPECT_EQ(first.response.uploads[0].chunkSize, kChunkSize);
  EXPECT_TRUE(first.response.desktopBookId);  // the id the uploaded book will get

  // The same client id: the first job, whatever else the request says.
  auto replay = withHash("c1");
  replay.book.title = "Other";
  const JobCreated again = create(replay);
  EXPECT_FALSE(again.created);
  EXPECT_EQ(again.response.jobId, first.response.jobId);
  // A new client id for the same book, files and chapters joins the live job.
  const JobCreated joined = create(withHash("c2"));
  EXPECT_FALSE(joined.created);
  EXPECT_EQ(joined.response.jobId, first.response.jobId);
  EXPECT_EQ(joined.response.clientJobId, "c2");
  EXPECT_EQ(store->jobs().size(), 1u);
  // Another phone's equal request is a job of its own.
  EXPECT_TRUE(create(withHash("c2"), "phone-b").created);

  englishOnly = true;
  for (const char* language : {"auto", "de"}) {
    auto r = requestFor(QStringLiteral("lang-") + language, {sourceOf("g1", "other")});
    r.options.language = language;
    const JobCreated refused = create(r);
    EXPECT_TRUE(refused.created) << language;
    EXPECT_EQ(refused.response.state, sync::WireJobState::failed);
    EXPECT_EQ(refused.response.error->codeText, "unsupported_language");
    EXPECT_TRUE(refused.response.uploads.empty());
  }
  auto english = requestFor("lang-en", {sourceOf("g2", "english")});
  EXPECT_EQ(create(english).response.state, sync::WireJobState::waitingUpload);

  // A chapter scope is noted once and otherwise ignored.
  auto scoped = requestFor("scoped", {sourceOf("h1", "x")});
  scoped.options.chapterScope = QStringList{"c1"};
  create(scoped);
  scoped.clientJobId = "scoped2";
  scoped.sources = {sourceOf("h2", "y")};
  scoped.book.chapters.front().fileId = "h2";
  create(scoped);
  EXPECT_EQ(crumbs, QStringList{"phone-jobs: chapterScope ignored"});
}

TEST_F(PhoneJobEngineTest, AKnownBookSplitOtherwiseIsRefusedWithTheDesktopsChapters) {
  // The phone names a desktop book by its identity but cuts its one file
  // into two chapters: 422 with the desktop's own chapters, and no job.
  auto r = requestForDesktopBook("split");
  r.book.chapters = {{"c1", 0, 0, 5'000, 5'000, "f1", std::nullopt}, {"c2", 1, 5'000, 10'000, 5'000, "f1", std::nullopt}};
  r.book.topology = sync::WireTopology::embeddedTimeline;
  try {
    create(r);
    ADD_FAILURE() << "no refusal";
  } catch (const phonelink::ProtocolRefusal& refusal) {
    const auto& error = refusal.error();
    EXPECT_EQ(error.status, 422);
    const sync::WireJson json = error.toJson();
    EXPECT_EQ(json["error"]["code"], "TOPOLOGY_MISMATCH");
    ASSERT_TRUE(error.details);
    EXPECT_EQ((*error.details)["desktopBookId"], kBook.toStdString());
    ASSERT_EQ((*error.details)["desktopChapters"].size(), 1u);
    EXPECT_EQ((*error.details)["desktopChapters"][0]["durationMs"], 10'000);
  }
  EXPECT_TRUE(store->jobs().empty());
  EXPECT_TRUE(store->transfers().empty());
  // The same book cut as the desktop cuts it is taken.
  EXPECT_EQ(create(requestForDesktopBook("whole")).response.state, sync::WireJobState::queued);
}

TEST_F(PhoneJobEngineTest, CreatesOfOnePhoneAreAnsweredInOrderAndARefusalHoldsNothingUp) {
  auto bad = requestFor("bad");
  bad.kind = "other";
  QStringList order;
  const QString phone = QStringLiteral("phone-a");
  // Named closures: each coroutine reads its captures after its first suspension.
  auto createBad = [&]() -> QCoro::Task<void> {
    try {
      co_await engine->createJob(phone, bad);
    } catch (const phonelink::ProtocolRefusal&) {
      order << "first refused";
    }
  };
  auto first = createBad();
  const auto good = requestFor("good");
  auto createGood = [&]() -> QCoro::Task<void> {
    const JobCreated made = co_await engine->createJob(phone, good);
    order << QString::fromLatin1(made.created ? "second created" : "second not created");
  };
  auto second = createGood();
  test::waitUntil([&] { return order.size() == 2; });
  EXPECT_EQ(order, (QStringList{"first refused", "second created"}));
}

TEST_F(PhoneJobEngineTest, TheLastCommitAnswersOnceTheJobIsQueuedAndHeldFilesAreNotSentTwice) {
  restart(false);  // no importer: the job waits to be inserted
  const JobCreated made = create(requestFor("c1"));
  const QString jobId = made.response.jobId;
  EXPECT_EQ(upload(made, kAudio).kind(), CommitResult::Kind::committed);
  auto job = store->job(jobId);
  EXPECT_EQ(job->state, PhoneJobState::queued);
  EXPECT_TRUE(job->pendingInsert);
  EXPECT_EQ(job->queuePos, 1);
  const sync::JobStatus status = await(engine->status("phone-a", jobId, std::nullopt, std::nullopt));
  EXPECT_EQ(status.state, sync::WireJobState::queued);
  EXPECT_EQ(status.queuePos, 1);
  // A second commit answers committed again and changes nothing.
  EXPECT_EQ(await(engine->commit("phone-a", *made.response.uploads[0].transferId, {storage::sha256Hex(kAudio)})).kind(),
            CommitResult::Kind::committed);
  EXPECT_EQ(store->job(jobId)->state, PhoneJobState::queued);
  // A chunk for a job that no longer waits is gone before its body is read.
  EXPECT_EQ(await(engine->putChunk("phone-a", *made.response.uploads[0].transferId, 0, bodyOf(kAudio), kAudio.size(),
                                   storage::sha256Hex(kAudio)))
                .kind(),
            Kind::gone);

  // Another job of the same files: nothing to upload, queued at once.
  auto other = requestFor("c9");
  other.book.title = "Same audio, other book";
  other.book.chapters.front().chapterId = "x1";
  const JobCreated deduped = create(other);
  EXPECT_EQ(deduped.response.state, sync::WireJobState::queued);
  ASSERT_EQ(deduped.response.uploads.size(), 1u);
  EXPECT_FALSE(deduped.response.uploads[0].transferId);
  EXPECT_EQ(deduped.response.uploads[0].chunkSize, kChunkSize);
  EXPECT_TRUE(deduped.response.uploads[0].missing.empty());
  EXPECT_TRUE(store->job(deduped.response.jobId)->pendingInsert);
  EXPECT_EQ(store->job(deduped.response.jobId)->dedupedFrom.size(), 1u);

  // A stop after the commit: the next start finds the job queued to be inserted.
  restart(false);
  EXPECT_EQ(store->job(jobId)->state, PhoneJobState::queued);
  EXPECT_TRUE(store->job(jobId)->pendingInsert);
}

// A phone that names an uploaded file again and again gets jobs for the book
// that upload became: no copy of its audio, no second book to transcribe.
// Copies still owed (the upload not yet a book) count against the free
// space, as open uploads do.
TEST_F(PhoneJobEngineTest, FilesNamedAgainReuseTheirBookAndOwedCopiesCountAgainstTheSpace) {
  const QByteArray tone = toneAt(dir.filePath("tone.wav"));
  const sync::JobSource source = toneSource(tone);
  const JobCreated first = create(requestFor("c1", {source}));
  EXPECT_EQ(upload(first, tone).kind(), CommitResult::Kind::committed);
  ASSERT_TRUE(test::waitUntil([&] { return store->job(first.response.jobId)->bookInsertedAtMs.has_value(); }))
      << errors.join("; ").toStdString();
  const QString bookId = *store->job(first.response.jobId)->desktopBookId;
  for (const QString client : {"c2", "c3", "c4"}) {
    auto again = requestFor(client, {source});
    again.book.title = "The same upload, named again";
    const JobCreated made = create(again);
    EXPECT_TRUE(made.created) << client.toStdString();
    EXPECT_EQ(made.response.desktopBookId, bookId) << client.toStdString();
    EXPECT_TRUE(store->job(made.response.jobId)->dedupedFrom.empty()) << client.toStdString();
    EXPECT_FALSE(store->job(made.response.jobId)->pendingInsert) << client.toStdString();
  }
  EXPECT_EQ(await(dao->listLiveBooks()).size(), 1u);
  EXPECT_EQ(QDir(paths->books()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

  // Not a book yet: each new job copies the upload, and each copy owed
  // takes the file's size again.
  restart(false);
  const QByteArray other(50'000, 'o');
  const JobCreated held = create(requestFor("d1", {sourceOf("o1", other)}));
  EXPECT_EQ(upload(held, other).kind(), CommitResult::Kind::committed);
  free = sync::freeSpaceNeededFor(other.size()) + other.size() / 2;
  const JobCreated copy = create(requestFor("d2", {sourceOf("o1", other)}));
  EXPECT_TRUE(store->job(copy.response.jobId)->pendingInsert);
  EXPECT_EQ(store->job(copy.response.jobId)->dedupedFrom.size(), 1u);
  EXPECT_EQ(createError(requestFor("d3", {sourceOf("o1", other)})),
            "507 {\"error\":{\"code\":\"INSUFFICIENT_STORAGE\",\"details\":{\"needBytes\":" +
                std::to_string(sync::freeSpaceNeededFor(other.size())) + ",\"freeBytes\":" + std::to_string(*free) + "}}}");
}

TEST_F(PhoneJobEngineTest, UploadedBooksAreInsertedAlsoAfterAStopBetweenCommitAndInsert) {
  const QByteArray tone = toneAt(dir.filePath("tone.wav"));
  const sync::JobSource source = toneSource(tone);
  // Not audio at all: the job fails as unreadable.
  const JobCreated junk = create(requestFor("junk", {sourceOf("j1", kAudio)}));
  EXPECT_EQ(upload(junk, kAudio).kind(), CommitResult::Kind::committed);
  ASSERT_TRUE(test::waitUntil([&] { return store->job(junk.response.jobId)->state == PhoneJobState::failed; }));
  EXPECT_EQ(store->job(junk.response.jobId)->error->codeText, "audio_unreadable");

  // A stop between the last commit and the insertion: the next start inserts.
  restart(false);
  const JobCreated made = create(requestFor("c1", {source}));
  EXPECT_EQ(upload(made, tone).kind(), CommitResult::Kind::committed);
  const QString jobId = made.response.jobId;
  EXPECT_TRUE(store->job(jobId)->pendingInsert);
  restart(true);
  ASSERT_TRUE(test::waitUntil([&] { return !store->job(jobId)->pendingInsert; })) << errors.join("; ").toStdString();
  const auto job = store->job(jobId);
  EXPECT_EQ(job->state, PhoneJobState::queued);
  EXPECT_TRUE(job->bookInsertedAtMs);
  EXPECT_TRUE(store->uploadedBookIds().count(*job->desktopBookId));
  const auto book = await(dao->findById(*job->desktopBookId));
  ASSERT_TRUE(book);
  EXPECT_EQ(book->title, "Phone Book");
}

// A phone's texts arrive clean and cut: the job keeps them so, and so does
// the book made of the upload; a title of nothing but controls is refused.
TEST_F(PhoneJobEngineTest, APhonesTextsArriveWithoutControlsAndCut) {
  const QByteArray tone = toneAt(dir.filePath("tone.wav"));
  const sync::JobSource source = toneSource(tone);
  auto request = requestFor("c1", {source});
  // Besides the controls every outside text loses, a phone's texts lose
  // the invisible direction marks, the C1 controls and the line and
  // paragraph separators, as the phone screens do.
  request.book.title = QStringLiteral("Evil\u202E\u200Ftxt\u061C") + QChar(0) + QStringLiteral("exe\n") +
                       QString(600'000, u'x');
  request.book.author = QStringLiteral("\u2066Ann\u2069 \u200ELee\u0085\r\n");
  request.book.chapters.front().title = QStringLiteral("One\u202D\u0007\u2028\u2029");
  const JobCreated made = create(request);
  const auto job = store->job(made.response.jobId);
  EXPECT_EQ(job->book.title, QStringLiteral("Eviltxtexe ") + QString(489, u'x'));
  EXPECT_EQ(job->book.author, "Ann Lee");
  EXPECT_EQ(job->book.chapters.front().title, "One");
  EXPECT_EQ(upload(made, tone).kind(), CommitResult::Kind::committed);
  ASSERT_TRUE(test::waitUntil([&] { return store->job(made.response.jobId)->bookInsertedAtMs.has_value(); }))
      << errors.join("; ").toStdString();
  const auto book = await(dao->findById(*store->job(made.response.jobId)->desktopBookId));
  ASSERT_TRUE(book);
  EXPECT_EQ(book->title, job->book.title);
  EXPECT_EQ(book->author, "Ann Lee");
  const auto chapters = await(dao->chaptersFor(book->id));
  ASSERT_EQ(chapters.size(), 1u);
  EXPECT_EQ(chapters.front().title, "One");

  auto blank = requestFor("c2");
  blank.book.title = QStringLiteral("\u202E\u0001 ");
  EXPECT_EQ(createError(blank), R"(400 {"error":{"code":"BAD_REQUEST","message":"book layout"}})");
  auto marks = requestFor("c3");
  marks.book.title = QStringLiteral("\u200F\u061C\u2028\u0085");
  EXPECT_EQ(createError(marks), R"(400 {"error":{"code":"BAD_REQUEST","message":"book layout"}})");
}

TEST_F(PhoneJobEngineTest, AFullDiskOnAChunkFailsTheJobAndLaterChunksAreGone) {
  const QByteArray two(int(kChunkSize) + 10, 'z');
  const JobCreated made = create(requestFor("c1", {sourceOf("f1", two)}));
  const QString tid = *made.response.uploads[0].transferId;
  diskFull = true;
  const QByteArray first = two.left(int(kChunkSize));
  EXPECT_EQ(errorOf([&] {
              await(engine->putChunk("phone-a", tid, 0, bodyOf(first), first.size(), storage::sha256Hex(first)));
            }).substr(0, 35),
            R"(507 {"error":{"code":"INSUFFICIENT_)");
  const auto job = store->job(made.response.jobId);
  EXPECT_EQ(job->state, PhoneJobState::failed);
  EXPECT_EQ(job->error->codeText, "storage_full");
  diskFull = false;
  const QByteArray rest = two.mid(int(kChunkSize));
  EXPECT_EQ(await(engine->putChunk("phone-a", tid, 1, bodyOf(rest), rest.size(), storage::sha256Hex(rest))).kind(),
            Kind::gone);
}

TEST_F(PhoneJobEngineTest, LongPollsWaitForTheNextChangeOrTheirLimit) {
  const JobCreated made = create(requestFor("c1"));
  const QString jobId = made.response.jobId;
  const qint64 seen = store->job(jobId)->updatedAtMs;
  const auto poll = [&](std::optional<qint64> since, std::optional<std::chrono::milliseconds> wait) {
    auto answered = std::make_shared<std::optional<sync::JobStatus>>();
    [](std::shared_ptr<PhoneJobEngine> e, QString id, std::optional<qint64> s, std::optional<std::chrono::milliseconds> w,
       std::shared_ptr<std::optional<sync::JobStatus>> out) -> QCoro::Task<void> {
      *out = co_await e->status(QStringLiteral("phone-a"), id, s, w);
    }(engine, jobId, since, wait, answered);
    return answered;
  };
  // At once: no since, no wait, a since older than the job.
  for (const auto& [since, wait] : std::vector<std::pair<std::optional<qint64>, std::optional<std::chrono::milliseconds>>>{
           {std::nullopt, 25s}, {seen, std::nullopt}, {seen, 0ms}, {seen - 1, 25s}}) {
    const auto answer = poll(since, wait);
    test::waitUntil([&] { return answer->has_value(); });
    EXPECT_TRUE(answer->has_value());
  }
  // Waiting: two polls answer together on the job's next change.
  const auto one = poll(seen, 25s);
  const auto two = poll(seen, 60s);
  QCoreApplication::processEvents();
  EXPECT_FALSE(one->has_value());
  clock->advance(10s);
  EXPECT_FALSE(one->has_value());
  await(engine->cancel("phone-a", jobId));
  test::waitUntil([&] { return one->has_value() && two->has_value(); });
  EXPECT_EQ((*one)->state, sync::WireJobState::cancelled);
  EXPECT_EQ((*two)->state, sync::WireJobState::cancelled);
  // Nothing changes: the poll answers after 25 s with the same status.
  const qint64 now = store->job(jobId)->updatedAtMs;
  const auto quiet = poll(now, 25s);
  clock->advance(24s);
  QCoreApplication::processEvents();
  EXPECT_FALSE(quiet->has_value());
  clock->advance(1s);
  test::waitUntil([&] { return quiet->has_value(); });
  EXPECT_EQ((*quiet)->updatedAtMs, now);
  // Ending the long polls answers a waiting one, and later ones do not wait.
  const auto ended = poll(now, 25s);
  QCoreApplication::processEvents();
  engine->endLongPolls();
  test::waitUntil([&] { return ended->has_value(); });
  const auto later = poll(now, 25s);
  test::waitUntil([&] { return later->has_value(); });
  EXPECT_TRUE(later->has_value());
}

TEST_F(PhoneJobEngineTest, DisposingAnswersAWaitingPollWithTheJobAsItIs) {
  const JobCreated made = create(requestFor("c1"));
  const QString jobId = made.response.jobId;
  const qint64 seen = store->job(jobId)->updatedAtMs;
  auto answered = std::make_shared<std::optional<sync::JobStatus>>();
  [](std::shared_ptr<PhoneJobEngine> e, QString id, qint64 since,
     std::shared_ptr<std::optional<sync::JobStatus>> out) -> QCoro::Task<void> {
    *out = co_await e->status(QStringLiteral("phone-a"), id, since, std::chrono::milliseconds(25'000));
  }(engine, jobId, seen, answered);
  QCoreApplication::processEvents();
  EXPECT_FALSE(answered->has_value());
  await(engine->dispose());
  ASSERT_TRUE(test::waitUntil([&] { return answered->has_value(); }));
  EXPECT_EQ((*answered)->state, sync::WireJobState::waitingUpload);
  EXPECT_EQ((*answered)->updatedAtMs, seen);
}

TEST_F(PhoneJobEngineTest, ResultsAcksAndADeletedBook) {
  // A desktop book whose transcript is complete: ready in the create answer.
  auto r = requestForDesktopBook("c1");
  transcribe(kBook, 0, 10'000);
  QSignalSpy events(engine.get(), &PhoneJobEngine::jobEvent);
  const JobCreated ready = create(r);
  ASSERT_EQ(ready.response.state, sync::WireJobState::ready) << errors.join("; ").toStdString();
  EXPECT_TRUE(ready.response.uploads.empty());
  const auto job = store->job(ready.response.jobId);
  EXPECT_TRUE(job->resultSha256);
  const sync::ResultManifest manifest = await(engine->result("phone-a", job->jobId));
  EXPECT_EQ(manifest.sha256(), *job->resultSha256);
  test::waitUntil([&] { return events.size() == 1; });
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(toString(events.at(0).at(0).value<PhoneJobEvent>()), "EngineJobReady");

  // Acks: twice, and for an unknown job, answer without error.
  await(engine->ack("phone-a", job->jobId));
  await(engine->ack("phone-a", job->jobId));
  await(engine->ack("phone-a", "nobody"));
  EXPECT_TRUE(store->job(job->jobId)->acked);
  EXPECT_EQ(await(engine->result("phone-a", job->jobId)).sha256(), manifest.sha256());  // also after the ack

  // A desktop book still being transcribed: the job is queued, its result not ready.
  transcribe(kBook, 0, 10'000, false);
  auto partial = r;
  partial.clientJobId = "c2";
  const JobCreated queued = create(partial);
  ASSERT_EQ(queued.response.state, sync::WireJobState::queued);
  EXPECT_EQ(errorOf([&] { await(engine->result("phone-a", queued.response.jobId)); }),
            R"(409 {"error":{"code":"JOB_NOT_READY"}})");
  // The user deletes the book: the job's next status is gone, and it failed.
  await(db->customStatement("DELETE FROM books"));
  EXPECT_EQ(errorOf([&] { await(engine->status("phone-a", queued.response.jobId, std::nullopt, std::nullopt)); }),
            R"(410 {"error":{"code":"JOB_GONE"}})");
  EXPECT_EQ(store->job(queued.response.jobId)->error->codeText, "book_deleted_on_pc");
}

TEST_F(PhoneJobEngineTest, AnotherPhonesJobsAndTransfersAreUnknown) {
  const JobCreated mine = create(requestFor("c1"));
  const QString jobId = mine.response.jobId;
  const QString tid = *mine.response.uploads[0].transferId;
  EXPECT_EQ(errorOf([&] { await(engine->status("phone-b", jobId, std::nullopt, std::nullopt)); }),
            R"(404 {"error":{"code":"JOB_UNKNOWN"}})");
  EXPECT_EQ(errorOf([&] { await(engine->result("phone-b", jobId)); }), R"(404 {"error":{"code":"JOB_UNKNOWN"}})");
  EXPECT_EQ(errorOf([&] { engine->transferStatus("phone-b", tid); }), R"(404 {"error":{"code":"TRANSFER_UNKNOWN"}})");
  EXPECT_EQ(await(engine->putChunk("phone-b", tid, 0, bodyOf(kAudio), kAudio.size(), storage::sha256Hex(kAudio))).kind(),
            Kind::unknown);
  EXPECT_EQ(await(engine->commit("phone-b", tid, {storage::sha256Hex(kAudio)})).kind(), CommitResult::Kind::unknown);
  await(engine->ack("phone-b", jobId));
  await(engine->cancel("phone-b", jobId));
  EXPECT_FALSE(store->job(jobId)->acked);
  EXPECT_EQ(store->job(jobId)->state, PhoneJobState::waitingUpload);
  EXPECT_EQ(engine->transferStatus("phone-a", tid).missing, (std::vector<qint64>{0}));
}

TEST_F(PhoneJobEngineTest, ViewsAndEvents) {
  PhoneJob job = testing::makeJob("j1");
  const struct {
    PhoneJobState state;
    double pct;
    std::optional<QString> stage;
    const char* text;
  } cases[] = {
      {PhoneJobState::processing, 99.5, QString("transcribing"), "PhoneJobView(processing, 100%, transcribing)"},
      {PhoneJobState::queued, 12.4, std::nullopt, "PhoneJobView(queued, 12%)"},
      {PhoneJobState::queued, 0.5, QString("waiting_model"), "PhoneJobView(queued, 1%, waiting_model)"},
  };
  for (const auto& c : cases) {
    job.state = c.state;
    job.pct = c.pct;
    job.stage = c.stage;
    EXPECT_EQ(toString(phoneJobViewOf(job)), c.text);
  }
  EXPECT_EQ(toString(PhoneJobEvent(EngineJobFailed{"j", "t", sync::WireJobErrorCode::storageFull})),
            "EngineJobFailed(storage_full)");

  QSignalSpy views(engine.get(), &PhoneJobEngine::viewsChanged);
  QSignalSpy events(engine.get(), &PhoneJobEngine::jobEvent);
  const JobCreated a = create(requestFor("a", {sourceOf("fa", "a")}));
  clock->advance(1ms);
  const JobCreated b = create(requestFor("b", {sourceOf("fb", "b")}));
  clock->advance(1ms);
  const JobCreated c = create(requestFor("c", {sourceOf("fc", "c")}));
  await(engine->cancel("phone-a", b.response.jobId));
  test::waitUntil([&] { return !views.isEmpty(); });
  QCoreApplication::processEvents();
  // Cancelled jobs are left out; the rest oldest first.
  const auto shown = engine->currentViews();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].jobId, a.response.jobId);
  EXPECT_EQ(shown[1].jobId, c.response.jobId);
  EXPECT_EQ(views.last().at(0).value<std::vector<PhoneJobView>>(), shown);
  // Two changes in one turn of the event loop give one list.
  const int before = views.size();
  auto one = engine->cancel("phone-a", a.response.jobId);
  auto two = engine->cancel("phone-a", c.response.jobId);
  test::waitUntil([&] { return views.size() > before; });
  await(std::move(one));
  await(std::move(two));
  QCoreApplication::processEvents();
  EXPECT_EQ(views.size() - before, 1);
  EXPECT_TRUE(views.last().at(0).value<std::vector<PhoneJobView>>().empty());
  EXPECT_TRUE(events.isEmpty());  // no event for a cancelled job
}

}  // namespace
}  // namespace vn::phoneengine
