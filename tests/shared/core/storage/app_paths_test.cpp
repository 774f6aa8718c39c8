// The data-folder override, the folders and per-book names, and re-rooting of
// stored paths, over temp folders standing in for the platform's.
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/data_dir_override.h"
#include "shared/core/storage/path_source.h"

#include "tests/support/data_folder/fixed_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::storage {
namespace {

using test::FixedPaths;

class AppPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_ = std::make_shared<FixedPaths>(at("support"));
    paths_ = std::make_shared<AppPaths>(platform_);
    // The environment belongs to the whole process, so a value set outside or by another test
    // would redirect the folders. TearDown clears both again for the tests that follow.
    qunsetenv("VARNOLET_DATA_DIR");
    qunsetenv("VARNOLET_MODELS_DIR");
  }
  void TearDown() override {
    qunsetenv("VARNOLET_DATA_DIR");
    qunsetenv("VARNOLET_MODELS_DIR");
  }
  QString at(const QString& name) const { return dir_.filePath(name); }
  // The paths start-up would choose over the stand-in platform folders.
  std::shared_ptr<AppPaths> overridden(std::shared_ptr<const PathSource> source) {
    return std::make_shared<AppPaths>(DataDirOverride::apply(std::move(source)));
  }

  // Everything the tests create lies below this folder, which is deleted with its contents when
  // the fixture goes.
  QTemporaryDir dir_;
  std::shared_ptr<FixedPaths> platform_;
  std::shared_ptr<AppPaths> paths_;
};

TEST_F(AppPathsTest, BlankOverrideInstallsNothing) {
  for (const char* value : {"", "   ", "\t"}) {
    qputenv("VARNOLET_DATA_DIR", value);
    // Pointers are compared: for a blank value apply() must hand back the same source and not an
    // equal wrapper around it.
    EXPECT_EQ(DataDirOverride::apply(platform_), platform_) << "'" << value << "'";
  }
  EXPECT_EQ(paths_->books(), at("support/books"));
  EXPECT_EQ(paths_->diagnostics(), at("support/diagnostics"));
  EXPECT_EQ(paths_->models(), at("support/varnolet-models"));
  // Nothing in the test made this folder; asking for books() created it.
  EXPECT_TRUE(QFileInfo(at("support/books")).isDir());
}

TEST_F(AppPathsTest, OverrideMovesDataButNotModels) {
  // The spaces around the value are there to be trimmed; the folder is expected under the plain
  // name and is created on the way.
  qputenv("VARNOLET_DATA_DIR", ("  " + at("first") + "  ").toUtf8());
  const auto first = overridden(platform_);
  EXPECT_TRUE(QFileInfo(at("first")).isDir());
  EXPECT_EQ(first->appDocumentsRoot(), at("first"));
  EXPECT_EQ(first->books(), at("first/books"));
  EXPECT_EQ(first->diagnostics(), at("first/diagnostics"));
  EXPECT_EQ(first->models(), at("support/varnolet-models"));
  EXPECT_EQ(first->source()->documents(), at("support-docs")) << "other folders keep their answers";
  // Applying an unchanged value again returns the same source, so repeated calls do not stack
  // wrappers.
  EXPECT_EQ(DataDirOverride::apply(first->source()), first->source()) << "same value changes nothing";

  qputenv("VARNOLET_DATA_DIR", at("second").toUtf8());
  // Starts from a source that is already overridden. The new override must wrap the platform
  // source directly, or each change of folder would add another layer.
  const auto second = overridden(first->source());
  auto overriding = std::dynamic_pointer_cast<const OverridingPaths>(second->source());
  ASSERT_TRUE(overriding);
  EXPECT_EQ(overriding->wrapped(), platform_) << "wraps the platform source, not the first override";
  EXPECT_EQ(second->books(), at("second/books"));
  EXPECT_EQ(second->models(), at("support/varnolet-models"));

  qputenv("VARNOLET_DATA_DIR", "");
  // A blank value means no change, not a return to the platform's folders.
  EXPECT_EQ(DataDirOverride::apply(second->source()), second->source()) << "blank keeps the override in force";
}

// paths_ was built in SetUp before the variable was set, so models() must look at the environment
// when it is called. Surrounding spaces are trimmed and missing parent folders are created.
TEST_F(AppPathsTest, ModelsFolderFromTheEnvironmentIsCreated) {
  qputenv("VARNOLET_MODELS_DIR", (" " + at("models/deep") + " ").toUtf8());
  EXPECT_EQ(paths_->models(), at("models/deep"));
  EXPECT_TRUE(QFileInfo(at("models/deep")).isDir());
}

// A plain file stands where a folder is needed, so creating one below it fails whatever the user's
// access rights are.
TEST_F(AppPathsTest, FailuresToCreateFoldersReachTheCaller) {
  QFile blocker(at("occupied"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  qputenv("VARNOLET_DATA_DIR", at("occupied/data").toUtf8());
  EXPECT_THROW(DataDirOverride::apply(platform_), std::runtime_error);
  const AppPaths blocked(std::make_shared<FixedPaths>(at("occupied")));
  EXPECT_THROW(blocked.books(), std::runtime_error);
  // Asking for a file name fails as well, because it needs the books folder first.
  EXPECT_THROW(blocked.chapterTranscript("b", 0), std::runtime_error);
}

// The chapter number stands between the id and the suffix, and chapter 0 is written out like any
// other (".0."). Chapter audio uses two underscores instead of a dot, and the extension passed in
// already holds its own dot.
TEST_F(AppPathsTest, PerBookFilesFollowTheNamingTable) {
  const QString id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const QString books = at("support/books") + "/";
  struct Case {
    QString got;
    QString want;
  };
  for (const Case& c : {
           Case{paths_->bookTranscript(id), id + ".transcript.json"},
           Case{paths_->chapterTranscript(id, 3), id + ".3.transcript.json"},
           Case{paths_->bookTranscriptState(id), id + ".transcript.state.json"},
           Case{paths_->chapterTranscriptState(id, 0), id + ".0.transcript.state.json"},
           Case{paths_->bookEbookDocument(id), id + ".ebook.document.json"},
           Case{paths_->bookAlignedEbookDocument(id), id + ".ebook.aligned.json"},
           Case{paths_->bookChapterAudio(id, 12, ".mp3"), id + "__12.mp3"},
       }) {
    EXPECT_EQ(c.got, books + c.want);
  }
  const QString cover = paths_->bookCover(id, ".jpg");
  // The digits change from call to call, so the name is matched by pattern. The path is escaped
  // because a folder name may hold characters with a meaning in a regular expression.
  EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(books + id) + "_cover_\\d{13}\\.jpg$")
                  .match(cover)
                  .hasMatch())
      << cover.toStdString();
  EXPECT_FALSE(QFile::exists(cover)) << "file operations create nothing";

  // The books folder comes back when it was deleted behind our back.
  ASSERT_TRUE(QDir(at("support/books")).removeRecursively());
  // Only a name is asked for, yet the call must bring the deleted folder back, so that a caller
  // can write to the returned path straight away.
  paths_->bookTranscript(id);
  EXPECT_TRUE(QFileInfo(at("support/books")).isDir());
}

// The resolved...Path helpers accept this local type, so they rely on the member names and not on
// one particular record class.
struct Row {
  std::optional<QString> audioPath;
  std::optional<QString> transcriptPath;
  std::optional<QString> coverPath;
};

TEST_F(AppPathsTest, ResolveKeepsOnlyTheFileNameUnderTheBooksFolder) {
  // This must run before initBooksDir(): until the books folder is known, resolve() returns the
  // stored path unchanged.
  EXPECT_EQ(paths_->resolve("/old/place/a.mp3"), "/old/place/a.mp3") << "before initBooksDir";
  EXPECT_EQ(paths_->initBooksDir(), at("support/books"));
  struct Case {
    std::optional<QString> stored;
    std::optional<QString> want;
  };
  const QString books = at("support/books");
  // Null and empty both give no path. Otherwise all up to the last slash or backslash is cut, so a
  // path stored on another system still resolves: "C:\Users\ann\books\b.m4b" becomes b.m4b in the
  // current books folder.
  for (const Case& c : {
           Case{std::nullopt, std::nullopt},
           Case{QString(""), std::nullopt},
           Case{QString("/elsewhere/x/book__0.mp3"), books + "/book__0.mp3"},
           Case{QString("C:\\Users\\ann\\books\\b.m4b"), books + "/b.m4b"},
           Case{QString("plain.json"), books + "/plain.json"},
       }) {
    EXPECT_EQ(paths_->resolve(c.stored), c.want);
  }
  // The audio helper returns an empty string where resolve() has no answer, while the transcript
  // helper below passes the missing value on.
  EXPECT_EQ(resolvedAudioPath(*paths_, Row{QString(""), {}, {}}), "");
  EXPECT_EQ(resolvedAudioPath(*paths_, Row{QString("/a/b/c.mp3"), {}, {}}), books + "/c.mp3");
  EXPECT_EQ(resolvedTranscriptPath(*paths_, Row{{}, std::nullopt, {}}), std::nullopt);
  EXPECT_EQ(resolvedCoverPath(*paths_, Row{{}, {}, QString("D:/covers/k.png")}), books + "/k.png");
}

TEST_F(AppPathsTest, ResolveJoinsWithABackslashWhenTheBooksFolderHasOne) {
  // A folder name holding a backslash stands in for a Windows books folder.
  const QString root = at("C:\\Users\\ann");
  AppPaths paths(std::make_shared<FixedPaths>(root));
  const QString books = paths.initBooksDir();
  // The books path here holds both kinds of separator, and the backslash is the one chosen for the
  // join. The stored path may use either kind.
  EXPECT_EQ(paths.resolve(QString("/music/other/a.mp3")), books + "\\a.mp3");
  EXPECT_EQ(paths.resolve(QString("x\\y\\b.mp3")), books + "\\b.mp3");
}

// Each registry holds its own paths: a second data folder in the same process
// neither sees the first one's books folder nor answers it.
TEST_F(AppPathsTest, TwoRegistriesKeepTheirOwnDataFolders) {
  services::Registry first(
      {appPathsProvider.overrideWithValue(std::make_shared<AppPaths>(std::make_shared<FixedPaths>(at("one"))))});
  services::Registry second(
      {appPathsProvider.overrideWithValue(std::make_shared<AppPaths>(std::make_shared<FixedPaths>(at("two"))))});
  const std::shared_ptr<AppPaths> one = first.read(appPathsProvider);
  const std::shared_ptr<AppPaths> two = second.read(appPathsProvider);
  EXPECT_EQ(one->initBooksDir(), at("one/books"));
  EXPECT_EQ(one->resolve(QString("/old/a.mp3")), at("one/books/a.mp3"));
  // Only the first object has run initBooksDir(), so the second must remember nothing and return
  // the old path as it came.
  EXPECT_EQ(two->rememberedBooksFolder(), std::nullopt) << "the first registry's books folder stays its own";
  EXPECT_EQ(two->resolve(QString("/old/a.mp3")), "/old/a.mp3");
  EXPECT_EQ(two->bookTranscript("b"), at("two/books/b.transcript.json"));
  EXPECT_EQ(two->initBooksDir(), at("two/books"));
  // Asked again after the second object has set its own folder, to show that this did not replace
  // the first one's.
  EXPECT_EQ(one->resolve(QString("x.json")), at("one/books/x.json"));
}

// Two calls in a row can fall within the same millisecond, so the clock alone would not keep the
// names apart and one cover could overwrite another.
TEST_F(AppPathsTest, CoverNamesDifferWithinOneMillisecond) {
  const QString first = paths_->bookCover("b", ".jpg");
  const QString second = paths_->bookCover("b", ".jpg");
  EXPECT_NE(first, second);
}

TEST_F(AppPathsTest, PrivateTemporaryFolderIsTheUsersOwnAndClosedToOthers) {
  const QString folder = paths_->privateTemp();
  EXPECT_TRUE(folder.startsWith(platform_->temporary() + "/varnolet-")) << folder.toStdString();
  const QFileInfo info(folder);
  EXPECT_TRUE(info.isDir());
  // The mask keeps only the read and write bits of group and others; a result of 0 means that none
  // of them is set.
  EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0);
  // Opened up by someone: closed again on the next call.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
  // The folder already exists at this point, so the call must return the same path and also
  // correct its permissions.
  EXPECT_EQ(paths_->privateTemp(), folder);
  EXPECT_EQ(QFileInfo(folder).permissions() & QFile::ReadOther, 0);
  // A link in its place is refused, not followed.
  ASSERT_TRUE(QDir(folder).removeRecursively());
  ASSERT_TRUE(QDir().mkpath(at("elsewhere")));
  // The link leads to a real folder, so a check that followed it would find nothing wrong; the
  // call must look at the link itself.
  ASSERT_TRUE(QFile::link(at("elsewhere"), folder));
  EXPECT_THROW(paths_->privateTemp(), std::runtime_error);
}

}  // namespace
}  // namespace vn::storage
