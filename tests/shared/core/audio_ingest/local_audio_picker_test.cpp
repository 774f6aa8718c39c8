// The desktop picker: picks filtered by format, commits of plain paths, the
// fingerprint of a pick, and copies through a ".part" file.
#include "shared/core/audio_ingest/local_audio_picker.h"

#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/db/daos/dao_errors.h"
#include "tests/shared/core/audio_ingest/audio_ingest_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vn::audioingest {
namespace {

using test::AudioIngestFixture;
using vn::test::await;

// Drives the desktop picker with a scripted dialog answer in place of a real dialog. A pick goes
// through the same stages as in use: pick filters the paths into a batch, commit turns the batch
// into sources, and copySourceToOwned copies one source into the library's folder. The tests check
// file sizes and contents on disk, and separate the cases that return nothing from those that
// throw.
class LocalAudioPickerTest : public AudioIngestFixture {
 protected:
  // Opening for writing truncates, so a second call with the same name replaces the file. The
  // bytes are flushed when the QFile goes out of scope on return.
  QString write(const QString& name, const QByteArray& bytes) {
    QFile file(media(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return media(name);
  }
  // The answer is captured by value, so the picker can be returned and asked repeatedly. An empty
  // optional stands for a cancelled dialog.
  DesktopLocalAudioPicker pickerOf(std::optional<QStringList> answer) {
    return DesktopLocalAudioPicker([answer](bool) -> QCoro::Task<std::optional<QStringList>> { co_return answer; });
  }
};

TEST_F(LocalAudioPickerTest, PicksSupportedFilesWithTheirPathSizeAndTime) {
  const QString mp3 = write("01 Intro.MP3", "abcd");
  const QString text = write("notes.txt", "x");
  DesktopLocalAudioPicker picker = pickerOf(QStringList{"", text, mp3});
  const std::optional<LocalAudioSelectionBatch> batch = await(picker.pick(true));
  ASSERT_TRUE(batch.has_value());
  // The pattern is a random UUID of version 4: the third group starts with 4 and the fourth with
  // 8, 9, a or b.
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                  .match(batch->operationId)
                  .hasMatch());
  ASSERT_EQ(batch->selections.size(), 1u);
  const LocalAudioSelection& s = batch->selections[0];
  // On the desktop the token is simply the path. The upper-case extension passed the filter, and
  // the name keeps its case.
  EXPECT_EQ(s.token, mp3);
  EXPECT_EQ(s.displayName, "01 Intro.MP3");
  EXPECT_EQ(s.mimeType, std::nullopt);
  EXPECT_EQ(s.sizeBytes, 4);
  // The revision is the modification time in milliseconds, written as text, so it changes when a
  // file is rewritten at a later time.
  EXPECT_EQ(s.revision, QString::number(QFileInfo(mp3).lastModified().toMSecsSinceEpoch()));

  // Nothing usable, a cancelled dialog, or no dialog at all: none, no error.
  EXPECT_EQ(await(pickerOf(QStringList{text, media("book.aax")}).pick(false)), std::nullopt);
  EXPECT_EQ(await(pickerOf(std::nullopt).pick(false)), std::nullopt);
  EXPECT_EQ(await(DesktopLocalAudioPicker().pick(false)), std::nullopt);

  const std::vector<CommittedLocalAudioSource> committed = await(picker.commit(*batch));
  ASSERT_EQ(committed.size(), 1u);
  EXPECT_EQ(committed[0], (CommittedLocalAudioSource{mp3, audio::LocalAudioSourceKind::desktopPath, mp3,
                                                     "01 Intro.MP3", std::nullopt, 4, s.revision, false}));
  // Same value as the resolver gives for the path, so a pick can be compared with stored sources
  // before it is imported.
  EXPECT_EQ(await(picker.fingerprintSelection(*batch, s)), await(audio::AudioSourceResolver::fingerprintFile(mp3)));
  // A file that has vanished gives no fingerprint and does not throw.
  EXPECT_EQ(await(picker.fingerprintSelection(*batch, {media("gone.mp3"), "gone.mp3", {}, {}, {}})), std::nullopt);
}

TEST_F(LocalAudioPickerTest, TheDialogFilterNamesTheSeventeenExtensions) {
  EXPECT_EQ(localAudioDialogFilter(),
            "Audio files (*.mp3 *.m4a *.m4b *.mp4 *.aac *.wav *.flac *.ogg *.opus *.oga *.aiff *.aif *.caf *.wma "
            "*.mka *.webm *.webma)");
}

TEST_F(LocalAudioPickerTest, CopiesThroughAPartFileThatReplacesTheDestinationWhole) {
  DesktopLocalAudioPicker picker;
  const QString source = write("book.mp3", QByteArray(300000, 'n'));
  CommittedLocalAudioSource committed{source, audio::LocalAudioSourceKind::desktopPath, source, "book.mp3",
                                      {},     {},                                       {},     false};
  const QString destination = at("support/books/b__0.mp3");
  EXPECT_EQ(await(picker.copySourceToOwned(destination, committed)), 300000);
  EXPECT_EQ(QFileInfo(destination).size(), 300000);
  EXPECT_FALSE(QFileInfo::exists(destination + ".part"));

  // The shorter file makes the point: had the copy written over the old bytes in place, the size
  // would stay 300000 and not drop to 3.
  write("book.mp3", "new");
  EXPECT_EQ(await(picker.copySourceToOwned(destination, committed)), 3);

  // A failed copy leaves the earlier destination as it was.
  committed.locator = media("missing.mp3");
  EXPECT_ANY_THROW(await(picker.copySourceToOwned(destination, committed)));
  EXPECT_EQ(QFileInfo(destination).size(), 3);
  // A destination of nothing but spaces is refused as a bad argument.
  EXPECT_THROW(await(picker.copySourceToOwned("  ", committed)), db::ArgumentError);
  // Both calls need just to finish without throwing.
  await(picker.releasePersisted(committed));
  await(picker.cancel({}));
}

}  // namespace
}  // namespace vn::audioingest
