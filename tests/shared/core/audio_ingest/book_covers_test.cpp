// Covers from audio files: folder searches, embedded pictures through FFmpeg,
// copies, and that no existing cover is ever overwritten.
#include "shared/core/audio_ingest/book_covers.h"

#include "tests/support/audio/ingest_fixtures.h"
#include "tests/shared/core/audio_ingest/audio_ingest_fixture.h"
#include "tests/support/audio/audio_fixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vn::audioingest {
namespace {

using test::AudioIngestFixture;
using vn::test::await;

// Follows a cover into the books folder by each route: an image found in a folder or beside a
// track and then copied, or a picture extracted from the audio by FFmpeg. New covers are named
// after the book id, a run of digits and the extension, which isCoverOf checks. Extraction takes
// its command runner as an argument, so tests wrap the real one to record or count the runs, or
// replace it with one that fails.
class BookCoversTest : public AudioIngestFixture {
 protected:
  // The default content is not empty because an empty image is not accepted for copying. The
  // assertion leaves only this helper, not the calling test, and needs the helper to return void.
  void touch(const QString& path, const QByteArray& bytes = "img") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // Folder, id and extension are escaped, so a dot in them matches only a dot; the digits are left
  // open because the number differs between covers.
  bool isCoverOf(const QString& path, const QString& bookId, const QString& ext) const {
    return QRegularExpression("^" + QRegularExpression::escape(books() + "/" + bookId) + "_cover_\\d+" +
                              QRegularExpression::escape(ext) + "$")
        .match(path)
        .hasMatch();
  }
};

TEST_F(BookCoversTest, FindsTheBestCoverOfTheFirstFolderThatHasOne) {
  QDir().mkpath(at("a"));
  QDir().mkpath(at("b"));
  // This name has no cover rank, so folder a yields nothing and the search must go on to b.
  touch(at("a/scan.jpg"));
  touch(at("b/Cover.JPG"));
  touch(at("b/folder.png"));
  touch(at("b/back.jpg"));
  QDir().mkpath(at("b/cover.jpg"));  // a folder is not a file
  // Blank entries, content URIs and folders that do not exist are passed over without failing the
  // search.
  EXPECT_EQ(findFolderCover({"", "content://media/1", at("missing"), at("a"), at("b")}), at("b/Cover.JPG"));
  touch(media("track.mp3"));
  touch(media("front.jpg"));
  EXPECT_EQ(findSidecarCover(media("track.mp3")), media("front.jpg"));
  // A content URI names no folder that could be searched, so there is no sidecar to find.
  EXPECT_EQ(findSidecarCover("content://com.android/track.mp3"), std::nullopt);
  EXPECT_EQ(findSidecarCover(""), std::nullopt);
}

TEST_F(BookCoversTest, CopiesAnImageToANewCoverName) {
  // The source has no extension; its copy is expected to get ".jpg".
  touch(media("cover"), "jpeg bytes");
  const std::optional<QString> copy = copyCoverFileForBook(*paths(), media("cover"), "book1");
  ASSERT_TRUE(copy.has_value());
  EXPECT_TRUE(isCoverOf(*copy, "book1", ".jpg")) << copy->toStdString();
  EXPECT_EQ(copyCoverFileForBook(*paths(), media("absent.png"), "book1"), std::nullopt);
  touch(media("empty.png"), "");
  EXPECT_EQ(copyCoverFileForBook(*paths(), media("empty.png"), "book1"), std::nullopt);
  touch(media("cover.jpg"), "beside");
  touch(media("track.mp3"));
  const std::optional<QString> sidecar = findAndCopySidecarCover(*paths(), media("track.mp3"), "book2");
  ASSERT_TRUE(sidecar.has_value());
  EXPECT_TRUE(isCoverOf(*sidecar, "book2", ".jpg"));
  // Makes an image that is still found by name but cannot be read. Unlike an absent or empty
  // image, which gives none, this throws, so callers must be ready for both outcomes.
  QFile(media("cover.jpg")).setPermissions(QFileDevice::WriteOwner);
  if (!QFile(media("cover.jpg")).open(QIODevice::ReadOnly)) {  // not as root, which reads anything
    EXPECT_ANY_THROW(findAndCopySidecarCover(*paths(), media("track.mp3"), "book2"));
  }
}

TEST_F(BookCoversTest, ACoverGoesToTheBooksFolderOfThePathsItIsGiven) {
  touch(media("cover.png"), "png bytes");
  // A second set of paths, to show that the target folder comes from the argument.
  const auto other = vn::test::pathsIn(at("other"));
  const std::optional<QString> copy = copyCoverFileForBook(*other, media("cover.png"), "book1");
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(QFileInfo(*copy).absolutePath(), other->books());
  EXPECT_TRUE(QDir(books()).entryList(QDir::Files).isEmpty()) << "nothing lands in the test's own books folder";
}

TEST_F(BookCoversTest, ExtractsAnAttachedPictureWithTheFirstAttempt) {
  test::makeMp3WithCover(media("cover.mp3"), 1.0);
  std::vector<AudioCommand> seen;
  AudioCommandRunner real = realRunner();
  // Records a copy before the command is moved on to the real runner; the other way round the
  // recorded command could be left empty.
  AudioCommandRunner recording = [&seen, real](AudioCommand command) {
    seen.push_back(command);
    return real(std::move(command));
  };
  const std::optional<QString> cover = await(extractEmbeddedCoverForBook(paths(), media("cover.mp3"), "b", recording));
  ASSERT_TRUE(cover.has_value());
  EXPECT_TRUE(isCoverOf(*cover, "b", ".jpg"));
  EXPECT_GT(QFileInfo(*cover).size(), 0);
  // An attached picture needs one run only; the second attempt must not be made once the first has
  // succeeded.
  ASSERT_EQ(seen.size(), 1u);
  // Built from the returned path, so FFmpeg was told to write to the very file that the caller
  // receives.
  EXPECT_EQ(seen[0].arguments, embeddedCoverExtractionArguments(media("cover.mp3"), *cover));
}

TEST_F(BookCoversTest, APictureNotMarkedAsAttachedComesFromTheSecondAttempt) {
  // Puts a single MJPEG frame into a Matroska file as an ordinary video stream, without the
  // attached-picture mark that the first attempt depends on.
  vn::test::makeFfmpegFile({"-f", "lavfi", "-i", "sine=duration=1", "-f", "lavfi", "-i", "color=blue:s=32x32:d=1",
                            "-map", "0:a", "-map", "1:v", "-frames:v", "1", "-c:a", "flac", "-c:v", "mjpeg",
                            media("picture.mkv")});
  int runs = 0;
  AudioCommandRunner real = realRunner();
  AudioCommandRunner counting = [&runs, real](AudioCommand command) {
    ++runs;
    return real(std::move(command));
  };
  const std::optional<QString> cover = await(extractEmbeddedCoverForBook(paths(), media("picture.mkv"), "b", counting));
  ASSERT_TRUE(cover.has_value());
  // The first attempt finds nothing and the second delivers the picture.
  EXPECT_EQ(runs, 2);
  EXPECT_GT(QFileInfo(*cover).size(), 0);
}

TEST_F(BookCoversTest, NoPictureOrAFailedRunGivesNoneAndLeavesNothing) {
  test::makeTone(media("plain.mp3"), 1.0);
  EXPECT_EQ(await(extractEmbeddedCoverForBook(paths(), media("plain.mp3"), "b", realRunner())), std::nullopt);
  // The inner lambda's co_return is never reached, but it makes the lambda a coroutine: the
  // exception then comes out of the awaited task, and not out of the call to the runner.
  AudioCommandRunner timingOut = [](AudioCommand) -> QCoro::Task<AudioCommandResult> {
    return []() -> QCoro::Task<AudioCommandResult> {
      throw ingest::AudioNormalizationException("Audio normalization timed out.");
      co_return AudioCommandResult{};
    }();
  };
  // An exception from the runner ends as no cover, so a timeout here does not reach the caller.
  EXPECT_EQ(await(extractEmbeddedCoverForBook(paths(), media("plain.mp3"), "b", timingOut)), std::nullopt);
  EXPECT_EQ(await(extractEmbeddedCoverForBook(paths(), "http://127.0.0.1:9/x.mp3", "b", realRunner())), std::nullopt);
  // Covers all three attempts above: none may leave a partial or empty file behind.
  EXPECT_TRUE(QDir(books()).entryList(QDir::Files).isEmpty());
}

TEST_F(BookCoversTest, NeverOverwritesAnExistingCover) {
  test::makeMp3WithCover(media("cover.mp3"), 1.0);
  std::optional<QString> first = await(extractEmbeddedCoverForBook(paths(), media("cover.mp3"), "b", realRunner()));
  ASSERT_TRUE(first.has_value());
  // Replaces the content with known bytes, so that any later write to this file would show.
  touch(*first, "user's own cover");
  for (int i = 0; i < 3; ++i) {
    const std::optional<QString> next = await(extractEmbeddedCoverForBook(paths(), media("cover.mp3"), "b", realRunner()));
    ASSERT_TRUE(next.has_value());
    // Each further extraction for the same book must choose a name other than the first one.
    EXPECT_NE(*next, *first);
  }
  // The names alone would not prove it, so the content is read back as well.
  QFile file(*first);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "user's own cover");
}

}  // namespace
}  // namespace vn::audioingest
