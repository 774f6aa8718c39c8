// Which document a reader gets for a book, and the controller's loads, over
// a real library file and books folder with small JSON fixtures.
#include "shared/core/alignment/jobs/ebook_sync_source_snapshot.h"
#include "shared/core/alignment/reader_document/ebook_reader_document_controller.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/platform/file_system_error.h"
#include "tests/shared/core/alignment/jobs/ebook_sync_fixture.h"

#include <QCryptographicHash>
#include <QTest>

#include <nlohmann/json.hpp>

namespace vn::readerdocument {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using vn::test::await;

// One block with one word. The text serves as a marker that tells a test which file was read. By
// default the word runs from 100 to 300, the same span as its block.
Json documentJson(std::int64_t version, const char* text, std::int64_t wordStart = 100) {
  Json word = {{"word", "Hi"}, {"startMs", wordStart}, {"endMs", wordStart + 200}, {"confidence", 0.8}};
  Json block = {{"id", "b1"},        {"chapter", 0},     {"order", 0},          {"type", "paragraph"},
                {"text", text},      {"startMs", 100},   {"endMs", 300},        {"confidence", 0.9},
                {"words", Json::array({word})}};
  return {{"version", version}, {"format", "epub"}, {"blocks", Json::array({block})}};
}

class ReaderDocumentTest : public alignmentjobs::test::EbookSyncFixture {
 protected:
  void SetUp() override {
    EbookSyncFixture::SetUp();
    useAppBooksFolder();
    addBook(kBook);
    addChapter(kBook, 0, 60000, QStringLiteral("b1-0.mp3"));
    writeFile(QStringLiteral("b1.epub"), "the e-book bytes");
    db::BooksCompanion row;
    // The stored folder differs from the one in the aligned file's sourceEbookPath. Only the file
    // name b1.epub agrees, and that has to be enough for a match.
    row.ebookPath = std::optional<QString>(QStringLiteral("C:\\Users\\ann\\books\\b1.epub"));
    setBook(kBook, row);
    // Aliasing constructor: the pointer refers to the DAO inside the database but shares ownership
    // of the database itself, so the database lives at least as long as this pointer.
    dao = std::shared_ptr<db::BookDao>(db, &db->bookDao());
  }

  // A valid aligned file for the book as it is now, with `change` applied.
  void writeAligned(const std::function<void(Json&)>& change = {}) {
    Json root = documentJson(5, "aligned");
    // Read at the time of the call, so the snapshot fits the current chapters. It is taken before
    // the artefact path is stored below, so the snapshot must not depend on that path.
    const db::Book row = book(kBook);
    root["sync"] = {{"jobId", "j1"},
                    {"ebookHash", QCryptographicHash::hash("the e-book bytes", QCryptographicHash::Sha256).toHex().toStdString()},
                    {"sourceEbookPath", "D:/elsewhere/b1.epub"},
                    {"sourceIdentity", "id"},
                    {"sourceSnapshot", alignmentjobs::ebookSyncSourceSnapshot(row, chapters(kBook)).toStdString()}};
    // Applied last, so a test can override any valid field. An empty function is skipped because
    // calling it would throw.
    if (change) change(root);
    writeFile(QStringLiteral("b1.j1.ebook-sync.aligned.json"), QByteArray::fromStdString(root.dump()));
    db::BooksCompanion values;
    // The stored path names another folder than the one the file is written to, so the reader has
    // to find it by its file name.
    values.ebookAlignmentArtifactPath = std::optional<QString>(QStringLiteral("C:\\old\\b1.j1.ebook-sync.aligned.json"));
    setBook(kBook, values);
  }
  void writePlain() { writeFile(QStringLiteral("b1.ebook.document.json"), QByteArray::fromStdString(documentJson(3, "plain").dump())); }
  QString shownText() { return *await(readReaderDocument(paths, kBook, dao)).document.blocks.at(0).text; }

  static inline const QString kBook = QStringLiteral("b1");
  std::shared_ptr<db::BookDao> dao;
};

TEST_F(ReaderDocumentTest, AlignedFileWhenEveryCheckPasses) {
  // Both files exist, so getting "aligned" proves it is preferred and not merely the only one
  // there.
  writePlain();
  writeAligned();
  const ReaderDocument shown = await(readReaderDocument(paths, kBook, dao));
  EXPECT_EQ(*shown.document.blocks.at(0).text, QStringLiteral("aligned"));
  EXPECT_EQ(shown.folder, QFileInfo(books()).absoluteFilePath());
}

TEST_F(ReaderDocumentTest, StaleOrForeignAlignedFilesFallBackToThePlainDocument) {
  // Each change breaks a single condition of an otherwise valid file: version, blocker, e-book
  // name, type of the identity, snapshot, hash, and blocks that cannot be decoded.
  const std::vector<std::function<void(Json&)>> changes{
      [](Json& r) { r["version"] = 4; },
      [](Json& r) { r["sync"]["publicationBlocker"] = "low_quality"; },
      [](Json& r) { r["sync"]["sourceEbookPath"] = "other.epub"; },
      [](Json& r) { r["sync"]["sourceIdentity"] = 3; },
      [](Json& r) { r["sync"]["sourceSnapshot"] = "{}"; },
      [](Json& r) { r["sync"]["ebookHash"] = "00"; },
      [](Json& r) { r["blocks"] = "not blocks"; },
  };
  writePlain();
  for (size_t i = 0; i < changes.size(); ++i) {
    // Rewrites the whole file from a valid state, so the changes do not pile up from one round to
    // the next.
    writeAligned(changes[i]);
    EXPECT_EQ(shownText(), QStringLiteral("plain")) << i;
  }
  // The book row still points at this file, so text that does not parse must lead to the plain
  // document and not to an error.
  writeFile(QStringLiteral("b1.j1.ebook-sync.aligned.json"), "{not json");
  EXPECT_EQ(shownText(), QStringLiteral("plain"));
}

TEST_F(ReaderDocumentTest, ChangedChaptersOrReaderOnlyIgnoreTheAlignedFile) {
  writePlain();
  writeAligned();
  // The chapter is added after the snapshot was taken, which makes the aligned file stale although
  // the file itself is unchanged.
  addChapter(kBook, 1, 30000, QStringLiteral("b1-1.mp3"));
  EXPECT_EQ(shownText(), QStringLiteral("plain"));
  // A new snapshot that includes the second chapter makes the file valid again. The next fallback
  // can then come only from the reader_only state.
  writeAligned();
  EXPECT_EQ(shownText(), QStringLiteral("aligned"));
  db::BooksCompanion values;
  values.ebookAlignmentState = QStringLiteral("reader_only");
  setBook(kBook, values);
  EXPECT_EQ(shownText(), QStringLiteral("plain"));
}

TEST_F(ReaderDocumentTest, LegacyVersionFourLosesItsTiming) {
  // The legacy file is found by its own fixed name; no artefact path is stored in the book row
  // here.
  writeFile(QStringLiteral("b1.ebook.aligned.json"), QByteArray::fromStdString(documentJson(4, "legacy").dump()));
  const ebook::EbookBlock block = await(readReaderDocument(paths, kBook, dao)).document.blocks.at(0);
  EXPECT_EQ(*block.text, QStringLiteral("legacy"));
  EXPECT_EQ(block.startMs, std::nullopt);
  EXPECT_EQ(block.confidence, std::nullopt);
  ASSERT_EQ(block.words.size(), 1u);
  // The word itself is kept, and -1 marks its time as unknown. Block times are optional and become
  // empty instead.
  EXPECT_EQ(block.words[0].startMs, -1);
  EXPECT_EQ(block.words[0].endMs, -1);
  EXPECT_EQ(block.words[0].confidence, 0.0);
}

TEST_F(ReaderDocumentTest, MissingDocumentsAndOtherLegacyVersions) {
  // True only for a file system error with the missing-document message. Another message gives
  // false, and a different exception type escapes and fails the test.
  auto failsMissing = [&] {
    try {
      await(readReaderDocument(paths, kBook, dao));
    } catch (const platform::FileSystemError& e) {
      return e.message() == QLatin1String(kMissingDocumentMessage);
    }
    return false;
  };
  EXPECT_TRUE(failsMissing());
  // Version 3 is fine for the plain document but not under the legacy aligned name, so the book
  // still counts as having no document.
  writeFile(QStringLiteral("b1.ebook.aligned.json"), QByteArray::fromStdString(documentJson(3, "old").dump()));
  EXPECT_TRUE(failsMissing());
  // A plain document that exists but has no blocks is a decode error, because there is nothing
  // left to fall back to.
  writeFile(QStringLiteral("b1.ebook.document.json"), R"({"version":3})");
  EXPECT_THROW(await(readReaderDocument(paths, kBook, dao)), ebook::EbookDecodeError);
}

class ReaderDocumentControllerTest : public ReaderDocumentTest {
 protected:
  void SetUp() override {
    ReaderDocumentTest::SetUp();
    // A local copy lets the override capture the shared pointer by value instead of capturing the
    // fixture.
    auto database = db;
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        db::databaseProvider.overrideWith([database](services::Ref&) { return database; }),
        readerDocumentIdleGraceProvider.overrideWithValue(200ms), vn::test::pathsOverride(paths)});
  }
  void TearDown() override {
    // The registry goes first, so that it lets go of its controllers and the database before the
    // base fixture is torn down.
    registry.reset();
    ReaderDocumentTest::TearDown();
  }
  using Value = services::AsyncValue<ReaderDocument>;
  static QString textOf(const Value& v) { return v.value ? *v.value->document.blocks.at(0).text : QString(); }

  std::unique_ptr<services::Registry> registry;
  // Owner of the watches in most tests. A watch lasts as long as its owner, which the grace test
  // uses by destroying one.
  QObject context;
};

TEST_F(ReaderDocumentControllerTest, LoadingThenDataAndRefreshesKeepTheShownDocument) {
  writePlain();
  std::vector<Value> seen;
  registry->watch(ebookReaderDocumentProvider(kBook), &context, [&](const Value& v) { seen.push_back(v); });
  auto controller = registry->notifier(ebookReaderDocumentProvider(kBook));
  // The load is asynchronous and the event loop has not run since the watch began, so the state
  // must still be loading.
  EXPECT_TRUE(controller->state().isLoading());
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state().hasValue(); }, 10000));
  EXPECT_EQ(textOf(controller->state()), QStringLiteral("plain"));
  // The entry is a witness: it must survive the failed refresh, where the document stays, and
  // vanish once a new document replaces it.
  controller->pageLayouts().put(QStringLiteral("k"), std::make_shared<int>(1));
  // A refresh that fails keeps the document and shows no error.
  writeFile(QStringLiteral("b1.ebook.document.json"), "{broken");
  await(controller->refreshFromDisk());
  EXPECT_FALSE(controller->state().hasError());
  EXPECT_EQ(textOf(controller->state()), QStringLiteral("plain"));
  EXPECT_EQ(controller->pageLayouts().size(), 1);
  // A refresh that succeeds replaces it and empties the page layouts.
  writeAligned();
  await(controller->refreshFromDisk());
  EXPECT_EQ(textOf(controller->state()), QStringLiteral("aligned"));
  EXPECT_EQ(controller->pageLayouts().size(), 0);
}

TEST_F(ReaderDocumentControllerTest, FirstFailureIsTheErrorStateAndOnlyTheLatestLoadPublishes) {
  auto controller = registry->notifier(ebookReaderDocumentProvider(kBook));
  registry->watch(ebookReaderDocumentProvider(kBook), &context, [](const Value&) {});
  // No document exists yet, so the first load fails, and with nothing to keep showing, the error
  // becomes the state.
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state().hasError(); }, 10000));
  writePlain();
  // Two overlapping refreshes: the first one's result is dropped.
  int published = 0;
  // Connected only after the error has been published, so the counter sees the refreshes alone.
  QObject::connect(controller.get(), &services::NotifierBase::changed, &context, [&] { ++published; });
  // A QCoro task starts running when it is called, so this load is already under way when the
  // second one begins.
  QCoro::Task<void> first = controller->refreshFromDisk();
  writeAligned();
  await(controller->refreshFromDisk());
  // The first refresh must be finished before the count is checked; otherwise a late publication
  // could go unnoticed.
  await(std::move(first));
  EXPECT_EQ(published, 1);
  EXPECT_EQ(textOf(controller->state()), QStringLiteral("aligned"));
}

TEST_F(ReaderDocumentControllerTest, ControllerOutlivesItsLastWatcherForTheGrace) {
  writePlain();
  auto watcher = std::make_unique<QObject>();
  registry->watch(ebookReaderDocumentProvider(kBook), watcher.get(), [](const Value&) {});
  // Held weakly so that the test itself does not keep the controller alive.
  std::weak_ptr<EbookReaderDocumentController> first = registry->notifier(ebookReaderDocumentProvider(kBook));
  watcher.reset();
  QTest::qWait(20);
  // Within the 200 ms grace the registry already reports the provider as gone, although the
  // controller object still lives.
  EXPECT_FALSE(registry->exists(ebookReaderDocumentProvider(kBook)));
  ASSERT_FALSE(first.expired());
  // A watcher within the grace finds the same controller.
  auto again = std::make_unique<QObject>();
  registry->watch(ebookReaderDocumentProvider(kBook), again.get(), [](const Value&) {});
  EXPECT_EQ(registry->notifier(ebookReaderDocumentProvider(kBook)), first.lock());
  again.reset();
  // The grace starts anew after the second watcher leaves, and the controller is released when it
  // runs out.
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.expired(); }, 10000));
}

TEST_F(ReaderDocumentControllerTest, RefreshReachesOnlyExistingControllers) {
  writePlain();
  // Nobody watches the book yet, so the call must do nothing, and above all must not create a
  // controller.
  refreshReaderDocumentIfShown(*registry, kBook);
  EXPECT_FALSE(registry->exists(ebookReaderDocumentProvider(kBook)));
  registry->watch(ebookReaderDocumentProvider(kBook), &context, [](const Value&) {});
  auto controller = registry->notifier(ebookReaderDocumentProvider(kBook));
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state().hasValue(); }, 10000));
  writeAligned();
  refreshReaderDocumentIfShown(*registry, kBook);
  // The call hands back nothing to await, so the test polls until the new text appears.
  EXPECT_TRUE(QTest::qWaitFor([&] { return textOf(controller->state()) == QStringLiteral("aligned"); }, 10000));
}

}  // namespace
}  // namespace vn::readerdocument
