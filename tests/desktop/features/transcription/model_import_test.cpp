// The model file check and the import into the models folder, over real
// files: a 48-byte ggml header followed by a sparse tail up to the size wanted.
#include "desktop/features/transcription/model_import.h"
#include "desktop/features/transcription/transcription_texts.h"
#include "tests/desktop/features/transcription/model_file_fixture.h"
#include "tests/support/await_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace vn::transcription {
namespace {

using whisper::GgmlSignature;

using test::header;
using test::writeModel;

// Takes model files through the header parser, checkModelFile and ModelImporter, all on real files
// in a temporary folder. checkModelFile looks at header and size only; an import runs that check
// first and then also refuses a file whose tensors can't be loaded. Files from writeModel()
// therefore do for the check tests, while an import that should succeed needs a source from
// writeLoadableModel(). ImportBench holds the folder, the free space reported and the progress
// seen.
EngineModelInfo rowOf(const char* id) { return *EngineCatalog::byId(QString::fromLatin1(id)); }

// The name comes from the catalogue's model and not from the file the user chose.
QString modelFile(const QString& folder, const EngineModelInfo& row) {
  return QDir(folder).filePath(whisper::engineModelFileName(row.model));
}

TEST(ModelImportTest, HeaderFileTypeIsTakenModuloThousand) {
  const GgmlSignature turbo = rowOf("turbo").signature;
  // 2008 leaves 8. For -992 the C++ remainder is itself negative, so the parser has to bring it
  // back into range: -992 + 1000 = 8.
  for (const qint32 word : {8, 2008, -992}) {
    const auto parsed = GgmlSignature::fromHeader(header(turbo, word));
    ASSERT_TRUE(parsed) << word;
    EXPECT_EQ(parsed->fileType, 8) << word;
  }
  // One byte short of a header is no header.
  EXPECT_FALSE(GgmlSignature::fromHeader(header(turbo, 8).left(47)));
  EXPECT_FALSE(GgmlSignature::fromHeader(header(turbo, 8, 0x12345678)));
}

TEST(ModelImportTest, CheckRecognisesEachKindOfFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const EngineModelInfo turbo = rowOf("turbo");
  const EngineModelInfo small = rowOf("large");
  const EngineModelInfo base = rowOf("base");
  const EngineModelInfo tiny = rowOf("tiny");
  const qint64 baseSlack = 1791630;  // round(59721011 x 0.03)
  // Turbo's dimensions with another file type, so the row can still be named while the compression
  // is wrong.
  GgmlSignature turboF16 = turbo.signature;
  turboF16.fileType = 1;
  // Dimensions that fit no row of the catalogue.
  const GgmlSignature stranger{51865, 1024, 24, 24, 8};

  struct Case {
    const char* name;
    QByteArray head;
    qint64 size;
    std::optional<ImportProblem> problem;
    std::optional<EngineModelInfo> row;
  };
  // A file whose dimensions are known names its row even when it is refused, so the message can
  // say which model it is. "turbo-f16" is wrong in size as well, yet reports its compression, so
  // that is judged before the size. One byte too many is refused for small, while base is taken up
  // to its 3% limit.
  const std::vector<Case> cases{
      {"short", header(tiny.signature, 9), 47, ImportProblem::unreadable, std::nullopt},
      {"no-magic", header(tiny.signature, 9, 0x01020304), 48, ImportProblem::notWhisper, std::nullopt},
      {"tiny", header(tiny.signature, 9), tiny.size, std::nullopt, tiny},
      {"base-upper", header(base.signature, 9), base.size + baseSlack, std::nullopt, base},
      {"base-lower", header(base.signature, 9), base.size - baseSlack, std::nullopt, base},
      {"base-over", header(base.signature, 9), base.size + baseSlack + 1, ImportProblem::wrongSize, base},
      {"turbo", header(turbo.signature, 2008), turbo.size, std::nullopt, turbo},
      {"turbo-short", header(turbo.signature, 8), turbo.size - 1, ImportProblem::wrongSize, turbo},
      {"small-long", header(small.signature, 9), small.size + 1, ImportProblem::wrongSize, small},
      {"turbo-f16", header(turboF16, 1), turbo.size * 2, ImportProblem::wrongCompression, turbo},
      {"stranger", header(stranger, 8), 1000, ImportProblem::unknownModel, std::nullopt},
  };
  for (const Case& c : cases) {
    const QString path = writeModel(dir.filePath(QString::fromLatin1(c.name)), c.head, c.size);
    const ModelFileCheck check = checkModelFile(path);
    EXPECT_EQ(check.problem, c.problem) << c.name;
    EXPECT_EQ(check.row ? check.row->id() : QString(), c.row ? c.row->id() : QString()) << c.name;
    // Size and signature are filled in only once a header has been read. A file that is too short
    // or has the wrong magic reports size 0 and no signature.
    const bool headerRead = c.size >= 48 && c.problem != ImportProblem::notWhisper;
    EXPECT_EQ(check.size, headerRead ? c.size : 0) << c.name;
    EXPECT_EQ(check.signature.has_value(), headerRead) << c.name;
  }

  // Uses the file the loop above left behind. The signature is the file's own, with file type 1,
  // and not that of the row it was matched to.
  const ModelFileCheck f16 = checkModelFile(dir.filePath(QStringLiteral("turbo-f16")));
  EXPECT_EQ(f16.signature, turboF16);
  const ModelFileCheck missing = checkModelFile(dir.filePath(QStringLiteral("gone.bin")));
  EXPECT_EQ(missing.problem, ImportProblem::missing);
  EXPECT_EQ(missing.size, 0);
  // A folder exists but can't be read as a file, so it is unreadable and not missing.
  EXPECT_EQ(checkModelFile(dir.path()).problem, ImportProblem::unreadable);
}

// Members are initialised in the order they are declared, so dir must stay above models, which is
// built from it. The models folder itself is not created here; a test that puts something in it
// beforehand makes it first.
struct ImportBench {
  QTemporaryDir dir;
  QString models = dir.filePath(QStringLiteral("models"));
  // Empty means that the free space is unknown, and it is so until a test sets it.
  std::optional<qint64> free;
  std::vector<double> progress;
  EngineModelInfo tiny = rowOf("tiny");

  ModelImporter importer() {
    // Both callbacks read the bench when called, so a test may change free between runs.
    return ModelImporter([this] { return models; }, [this](const QString&) { return free; });
  }
  // 2009 is file type 9 after the modulo, which matches the tiny row's signature.
  QString source(const QString& name, qint64 size) {
    return test::writeLoadableModel(dir.filePath(name), tiny.signature, 2009, size);
  }
  ModelImportResult run(const QString& path, bool downloading = false) {
    // A named local, so the importer lives until the awaited import has ended. Progress adds up
    // over several runs and is not cleared.
    ModelImporter importer = this->importer();
    return vn::test::await(importer.import(path, downloading, [this](double f) { progress.push_back(f); }));
  }
  QString target() const { return modelFile(models, tiny); }
};

TEST(ModelImportTest, CopiesIntoTheModelsFolderUnderTheCatalogueName) {
  ImportBench bench;
  const QString chosen = bench.source(QStringLiteral("my download (1).bin"), bench.tiny.size);
  ASSERT_TRUE(QDir().mkpath(bench.models));
  // Left over from an interrupted download; the import must clear it away.
  writeModel(bench.target() + QStringLiteral(".part"), QByteArray("partial"), 7);

  const ModelImportResult result = bench.run(chosen);
  EXPECT_EQ(result.problem, std::nullopt);
  ASSERT_TRUE(result.row);
  EXPECT_EQ(result.row->id(), "tiny");
  EXPECT_EQ(result.destination, bench.target());
  EXPECT_EQ(QFileInfo(bench.target()).size(), bench.tiny.size);
  EXPECT_EQ(checkModelFile(bench.target()).problem, std::nullopt);
  EXPECT_FALSE(QFileInfo::exists(bench.target() + QStringLiteral(".part")));
  EXPECT_FALSE(QFileInfo::exists(bench.target() + QStringLiteral(".import")));
  // The chosen file is copied, not moved.
  EXPECT_TRUE(QFileInfo::exists(chosen));
  EXPECT_EQ(QDir(bench.models).entryList(QDir::Files), QStringList{QFileInfo(bench.target()).fileName()});

  // At least two reports, so progress is told during the copy and not only at its end.
  ASSERT_GE(bench.progress.size(), 2u);
  EXPECT_TRUE(std::is_sorted(bench.progress.begin(), bench.progress.end()));
  EXPECT_GT(bench.progress.front(), 0.0);
  EXPECT_DOUBLE_EQ(bench.progress.back(), 1.0);
}

TEST(ModelImportTest, ReplacesAnInstalledModel) {
  ImportBench bench;
  ASSERT_TRUE(QDir().mkpath(bench.models));
  writeModel(bench.target(), QByteArray("old model"), 9);
  // Five bytes over the catalogue size is still within what tiny allows, and it tells the new file
  // from one of exactly that size.
  const QString chosen = bench.source(QStringLiteral("fresh.bin"), bench.tiny.size + 5);

  const ModelImportResult result = bench.run(chosen);
  EXPECT_EQ(result.problem, std::nullopt);
  EXPECT_EQ(QFileInfo(bench.target()).size(), bench.tiny.size + 5);
  EXPECT_EQ(checkModelFile(bench.target()).row->id(), "tiny");
}

TEST(ModelImportTest, TheInstalledFileItselfSucceedsWithoutCopying) {
  ImportBench bench;
  ASSERT_TRUE(QDir().mkpath(bench.models));
  test::writeLoadableModel(bench.target(), bench.tiny.signature, 9, bench.tiny.size);
  writeModel(bench.target() + QStringLiteral(".part"), QByteArray("partial"), 7);
  bench.free = 0;  // no room for a copy, and none is needed

  // The second spelling names the same file with an extra "/./", so comparing the paths as text
  // would miss it and copy the file onto itself.
  for (const QString& path : {bench.target(), bench.models + QStringLiteral("/./") +
                                                  QFileInfo(bench.target()).fileName()}) {
    const ModelImportResult result = bench.run(path);
    EXPECT_EQ(result.problem, std::nullopt) << path.toStdString();
    EXPECT_EQ(result.destination, bench.target());
  }
  // A link to the installed file counts as that file too.
  QFile::link(bench.target(), bench.dir.filePath(QStringLiteral("shortcut.bin")));
  EXPECT_EQ(bench.run(bench.dir.filePath(QStringLiteral("shortcut.bin"))).problem, std::nullopt);

  EXPECT_TRUE(bench.progress.empty());
  // Unlike after a copy, the partial download stays: an import with nothing to do leaves the
  // folder as it was.
  EXPECT_TRUE(QFileInfo::exists(bench.target() + QStringLiteral(".part")));
  EXPECT_FALSE(QFileInfo::exists(bench.target() + QStringLiteral(".import")));
}

TEST(ModelImportTest, RefusesWhileDownloadingOrShortOfSpace) {
  ImportBench bench;
  const QString chosen = bench.source(QStringLiteral("tiny.bin"), bench.tiny.size);

  const ModelImportResult busy = bench.run(chosen, true);
  EXPECT_EQ(busy.problem, ImportProblem::downloading);
  // The file is checked before the refusal, so the result still names the model.
  EXPECT_EQ(busy.check.row->id(), "tiny");
  EXPECT_FALSE(QFileInfo::exists(bench.target()));

  const qint64 needed = bench.tiny.size + ModelImporter::kHeadroomBytes;
  // One byte short of the model plus the headroom, which is enough to refuse.
  bench.free = needed - 1;
  const ModelImportResult full = bench.run(chosen);
  EXPECT_EQ(full.problem, ImportProblem::noSpace);
  EXPECT_EQ(full.check.size, bench.tiny.size);
  EXPECT_FALSE(QFileInfo::exists(bench.target()));

  // The bytes of the model being replaced count as free.
  ASSERT_TRUE(QDir().mkpath(bench.models));
  // This one byte makes up exactly for the byte that was short, so the same free space now
  // suffices.
  writeModel(bench.target(), QByteArray("x"), 1);
  EXPECT_EQ(bench.run(chosen).problem, std::nullopt);

  // Free space that cannot be learned is no reason to refuse.
  bench.free = std::nullopt;
  // Removes the installed model so that its bytes can't be what lets this import through.
  QFile::remove(bench.target());
  EXPECT_EQ(bench.run(chosen).problem, std::nullopt);

  // A check problem comes first, with its check.
  const ModelImportResult wrong =
      bench.run(writeModel(bench.dir.filePath(QStringLiteral("cut.bin")), header(bench.tiny.signature, 9), 100));
  EXPECT_EQ(wrong.problem, ImportProblem::wrongSize);
  EXPECT_EQ(wrong.check.problem, ImportProblem::wrongSize);
  EXPECT_EQ(wrong.check.size, 100);
}

// A copy of `path` with `edit` applied to its bytes.
QString editedCopy(const QString& path, const QString& copy, const std::function<void(QByteArray&)>& edit) {
  QFile in(path);
  EXPECT_TRUE(in.open(QIODevice::ReadOnly));
  // Reads the whole file, holes included, so the edit can search and change any byte of it or
  // alter its length.
  QByteArray bytes = in.readAll();
  edit(bytes);
  QFile out(copy);
  EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write(bytes);
  // Leaving the function closes the file, which writes out what is still buffered before a caller
  // checks the copy.
  return copy;
}

TEST(ModelImportTest, AFileWhoseTensorsWhisperCannotLoadIsRefusedAsDamaged) {
  ImportBench bench;
  const QString good = bench.source(QStringLiteral("good.bin"), bench.tiny.size);
  // A two-dimensional tensor's name follows its dims, name length, type and two extents.
  auto typeOf = [](const char* name, qint32 type) {
    return [name, type](QByteArray& bytes) {
      const qsizetype at = bytes.indexOf(name);
      // ASSERT returns from this lambda only; the test itself goes on with an unedited copy.
      ASSERT_GT(at, 0) << name;
      // With two extents the words before the name are type at -12 and the extents at -8 and -4.
      qToLittleEndian<qint32>(type, bytes.data() + at - 4 * 3);
    };
  };
  struct Case {
    const char* name;
    std::function<void(QByteArray&)> edit;
  };
  // Each edit stays within the checks of header and size. Cutting 1000 bytes is far below 3% of
  // 32'166'155. The changed type makes the embedding's size disagree with its data. The new name
  // has the same length, so nothing after it moves. The narrow tensor has a single extent, the
  // word right before its name, set to 383 where the model is 384 wide.
  const std::vector<Case> cases{
      {"cut", [](QByteArray& bytes) { bytes.chop(1000); }},
      {"f16-embedding", typeOf("decoder.token_embedding.weight", 1)},
      {"renamed", [](QByteArray& bytes) { bytes.replace("encoder.ln_post.bias", "encoder.ln_post.bia_"); }},
      {"narrow", [](QByteArray& bytes) {
         const qsizetype at = bytes.indexOf("decoder.ln.weight");
         qToLittleEndian<qint32>(383, bytes.data() + at - 4);
       }},
  };
  for (const Case& c : cases) {
    const QString path = editedCopy(good, bench.dir.filePath(QString::fromLatin1(c.name)), c.edit);
    // Shows that the damage is found by the import's own look at the tensors and not by the quick
    // check.
    EXPECT_EQ(checkModelFile(path).problem, std::nullopt) << c.name << ": the header and size still pass";
    const ModelImportResult result = bench.run(path);
    EXPECT_EQ(result.problem, ImportProblem::damaged) << c.name;
    // The check inside the result is updated as well, so both places give the same reason.
    EXPECT_EQ(result.check.problem, ImportProblem::damaged) << c.name;
    ASSERT_TRUE(result.row) << c.name;
    EXPECT_EQ(result.row->id(), "tiny");
    EXPECT_EQ(copy::importProblem(result),
              "That Tiny file is damaged, so Varnolet could not load it. Copy it again, or download "
              "ggml-tiny.en-q5_1.bin again.")
        << c.name;
    EXPECT_FALSE(QFileInfo::exists(bench.target())) << c.name << ": nothing is copied";
  }
  // Nothing in this test makes the models folder, so the import has to create it.
  EXPECT_EQ(bench.run(good).problem, std::nullopt) << "the file they came from is whole";
}

TEST(ModelImportTest, AFailedReplaceLeavesWhatWasInPlace) {
  ImportBench bench;
  // The place of the model is taken by something a file cannot be renamed over.
  ASSERT_TRUE(QDir().mkpath(bench.target()));
  // With a file inside, the folder can't simply be removed as an empty one to make room.
  writeModel(QDir(bench.target()).filePath(QStringLiteral("keep")), QByteArray("kept"), 4);
  const QString chosen = bench.source(QStringLiteral("tiny.bin"), bench.tiny.size);

  const ModelImportResult result = bench.run(chosen);
  EXPECT_EQ(result.problem, ImportProblem::copyFailed);
  EXPECT_EQ(result.check.row->id(), "tiny");
  // The temporary copy is cleared away after the failure too.
  EXPECT_FALSE(QFileInfo::exists(bench.target() + QStringLiteral(".import")));
  EXPECT_EQ(QFileInfo(QDir(bench.target()).filePath(QStringLiteral("keep"))).size(), 4);
}

}  // namespace
}  // namespace vn::transcription
