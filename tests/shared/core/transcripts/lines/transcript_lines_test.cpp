// Transcript files into lines, and the chapter now playing, over the player
// session with the scripted engine and a temporary books folder.
#include "shared/core/transcripts/lines/transcript_line_providers.h"
#include "shared/core/storage/app_paths.h"
#include "tests/support/player/player_fixture.h"

#include <QDir>
#include <QFile>

namespace vn::transcriptlines {
namespace {

using player::test::PlayerFixture;
using vn::test::await;

// Tests write transcript files into the books folder that the providers read, so a file must be in
// place before the provider that needs it is first asked.
class TranscriptLinesTest : public PlayerFixture {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because paths_ is used right after it.
    PlayerFixture::SetUp();
    // The fixture's folder, which its registry reads too.
    books_ = paths_->initBooksDir();
  }
  void write(const QString& name, const QByteArray& text) {
    // Opening for writing only empties an existing file, so a name can be used again, and the file
    // is closed when f goes out of scope.
    QFile f(QDir(books_).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // Flattens the lines into their words, so a test can compare text without depending on how the
  // words were grouped.
  static QStringList texts(const TranscriptLines& lines) {
    QStringList out;
    for (const auto& line : lines) {
      for (const auto& w : line.words) out << w.word;
    }
    return out;
  }
  // Waits for the first value, then lets pending updates settle before reading again. The result
  // -1 means no value came and cannot be mistaken for chapter 0.
  int active(const QString& bookId) {
    auto n = registry_->notifier(activeChapterIndexProvider(bookId));
    EXPECT_TRUE(QTest::qWaitFor([&] { return n->state().hasValue(); }, 10000));
    settle();
    return n->state().value.value_or(-1);
  }

  QString books_;
};

TEST_F(TranscriptLinesTest, DropsEmptyAbsentAndControlTokenWordsAndRegroups) {
  // Four entries give no word: the empty text, the absent one, the null one and the bracketed
  // control token. They are skipped without an error, leaving "Hello" and "world.".
  write(QStringLiteral("f.json"),
        R"([[{"w":"Hello","s":0,"e":300,"c":0.9},{"w":"","s":300,"e":400},{"s":400,"e":500},{"w":null}],
            [{"w":"[_BEG_]","s":0,"e":0},{"w":"world.","s":500,"e":900,"c":0.8}]])");
  const TranscriptLines lines = await(loadTranscriptLinesFile(QDir(books_).filePath(QStringLiteral("f.json"))));
  EXPECT_EQ(texts(lines), (QStringList{QStringLiteral("Hello"), QStringLiteral("world.")}));
  ASSERT_EQ(lines.size(), 1u);  // the file's own line break is not kept
  EXPECT_EQ(lines[0].words[1].start.count(), 500);
}

TEST_F(TranscriptLinesTest, BadShapesAndUnreadableFilesRaise) {
  // The shapes fail at different depths: no outer list, a line that is no list, a word that is no
  // object, a word whose text is a number, and JSON cut short.
  for (const char* bad : {"{}", "[1]", "[[1]]", R"([[{"w":5}]])", "[[{"}) {
    write(QStringLiteral("bad.json"), bad);
    EXPECT_THROW(await(loadTranscriptLinesFile(QDir(books_).filePath(QStringLiteral("bad.json")))), std::exception) << bad;
  }
  EXPECT_THROW(await(loadTranscriptLinesFile(QDir(books_).filePath(QStringLiteral("none.json")))), std::exception);
}

TEST_F(TranscriptLinesTest, ChapterFilesAndTheWholeBookTranscriptForChapterZeroOnly) {
  addBook(QStringLiteral("b1"), 180000, 0, separate(3));
  db::BooksCompanion values;
  // The stored path points to another folder. Only its file name is used, looked up in the current
  // books folder.
  values.transcriptPath = std::optional<QString>(QStringLiteral("C:\\old\\b1.transcript.json"));
  await(db_->update(db_->books(), values, db::Where{QStringLiteral("\"id\" = ?"), {QStringLiteral("b1")}}));
  write(QStringLiteral("b1.transcript.json"), R"([[{"w":"whole","s":0,"e":100}]])");
  write(QStringLiteral("b1.1.transcript.json"), R"([[{"w":"one","s":0,"e":100}]])");
  EXPECT_EQ(await(chapterTranscriptFileOf(paths_, dao_, QStringLiteral("b1"), 0)), QDir(books_).filePath(QStringLiteral("b1.transcript.json")));
  // Chapter 2 has no file of its own, and the whole-book transcript does not stand in for it.
  EXPECT_EQ(await(chapterTranscriptFileOf(paths_, dao_, QStringLiteral("b1"), 2)), std::nullopt);
  auto lines = [&](int chapter) {
    auto n = registry_->notifier(chapterTranscriptProvider(ChapterKey{QStringLiteral("b1"), chapter}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !n->state().isLoading(); }, 10000));
    // No value reads as an empty list here, which is what chapter 2 is expected to show.
    return texts(n->state().value.value_or(TranscriptLines{}));
  };
  EXPECT_EQ(lines(0), QStringList{QStringLiteral("whole")});
  EXPECT_EQ(lines(1), QStringList{QStringLiteral("one")});
  EXPECT_TRUE(lines(2).isEmpty());
}

TEST_F(TranscriptLinesTest, ActiveChapterFollowsTheEngineItemOfThePlayingBook) {
  addBook(QStringLiteral("b1"), 240000, 0, {});
  // Items 0, 1, 2 and 3 of the engine stand for chapters 0, 1, 4 and 5, so a position taken for a
  // chapter index would show up.
  for (qint64 index : {0, 1, 4, 5}) {  // chapter indexes with a gap
    db::BookChaptersCompanion::InsertOptions options;
    options.chapterId = QStringLiteral("b1-c%1").arg(index);
    await(db_->insert(db_->bookChapters(),
                      db::BookChaptersCompanion::insert(QStringLiteral("b1"), index, QStringLiteral("Chapter"),
                                                        QStringLiteral("b1-%1.mp3").arg(index), 60000, options)));
  }
  addBook(QStringLiteral("b2"), 60000, 0, separate(1));
  write(QStringLiteral("b2.0.transcript.json"), R"([[{"w":"zero","s":0,"e":100}]])");
  EXPECT_EQ(active(QStringLiteral("b1")), 0);  // not playing
  load(QStringLiteral("b1"));
  // The index is set before publishing, so the published state carries it. Item 2 is the third
  // chapter row, which has index 4.
  player_->indexNow = 2;
  player_->publish();
  EXPECT_TRUE(waitFor([&] { return active(QStringLiteral("b1")) == 4; }));
  // The engine's item belongs to b1, so b2 stays at 0 while b1 moves.
  EXPECT_EQ(active(QStringLiteral("b2")), 0);
  // A book that is not playing shows chapter 0's lines.
  EXPECT_TRUE(waitFor([&] {
    const auto v = registry_->read(transcriptLinesProvider(QStringLiteral("b2")));
    return v.value && texts(*v.value) == QStringList{QStringLiteral("zero")};
  }));
  // Without a current item the chapter falls back to 0, although b1 was the book loaded.
  player_->indexNow.reset();
  player_->publish();
  EXPECT_TRUE(waitFor([&] { return active(QStringLiteral("b1")) == 0; }));
}

}  // namespace
}  // namespace vn::transcriptlines
