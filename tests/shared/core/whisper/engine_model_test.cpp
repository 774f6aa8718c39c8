// The engine models' ids, files, sizes and addresses, and the checks a model
// file must pass: the ggml header signature and the expected size.
#include "shared/core/prefs/engine_models/engine_model.h"
#include "shared/core/prefs/engine_models/model_host.h"
#include "shared/core/whisper/ggml_signature.h"
#include "shared/core/whisper/ggml_tensor_table.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>

#include <functional>
#include <vector>

namespace vn::whisper {
namespace {

// Pins the table of engine models, then tests the checks on model files from the smallest piece to
// the largest: the 48-byte header, the tensor table, and size and header together. Headers are
// either built by header() or read from generated models, and the faulty files are edited copies
// written to a temporary folder. The file checks answer nullopt for a good file and a description
// of the problem otherwise, so a test that expects a fault compares or requires that text.
TEST(EngineModels, IdsAndFiles) {
  // "earlier" is the same file name without the quantization suffix.
  struct Row {
    EngineModel model;
    const char* id;
    const char* file;
    const char* earlier;
    const char* label;
  };
  // The id "large" belongs to the file and label of the small model. Id, label and file name
  // therefore cannot be derived from one another.
  const Row rows[] = {
      {EngineModel::tiny, "tiny", "ggml-tiny.en-q5_1.bin", "ggml-tiny.en.bin", "Tiny"},
      {EngineModel::base, "base", "ggml-base.en-q5_1.bin", "ggml-base.en.bin", "Base"},
      {EngineModel::large, "large", "ggml-small.en-q5_1.bin", "ggml-small.en.bin", "Small"},
      {EngineModel::multilingual, "multilingual", "ggml-base-q5_1.bin", "ggml-base.bin", "Multilingual"},
      {EngineModel::turbo, "turbo", "ggml-large-v3-turbo-q5_0.bin", "ggml-large-v3-turbo.bin", "Turbo"},
  };
  // Stops the test before rows[i] could run past the end, should a model be added without a row
  // here.
  ASSERT_EQ(std::size(rows), kEngineModels.size());
  for (std::size_t i = 0; i < kEngineModels.size(); ++i) {
    const Row& r = rows[i];
    EXPECT_EQ(kEngineModels[i], r.model) << "listed in this order";
    EXPECT_EQ(engineModelId(r.model), r.id);
    EXPECT_EQ(engineModelFromId(QString::fromLatin1(r.id)), r.model);
    EXPECT_EQ(engineModelFileName(r.model), r.file);
    EXPECT_EQ(engineModelEarlierFileName(r.model), r.earlier);
    EXPECT_EQ(engineModelLabel(r.model), r.label);
    EXPECT_EQ(engineModelNeedsGpu(r.model), r.model == EngineModel::turbo);

    const QStringList urls = engineModelUrls(r.model);
    ASSERT_EQ(urls.size(), 1);
    const QUrl url(urls[0]);
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.host(), kModelDownloadHost);
    EXPECT_TRUE(url.path().endsWith(QStringLiteral("/resolve/main/") + r.file)) << urls[0].toStdString();

    // A whole file always passes the half-size test: nominal size below twice the real one.
    const qint64 real = modelFileExpectation(r.model).sizeBytes;
    // The cast comes before the multiplication so that the byte count is worked out in 64 bits.
    const qint64 nominal = qint64(engineModelSpec(r.model).nominalMiB) * 1048576;
    EXPECT_GT(real, nominal / 2) << r.id;
    EXPECT_LT(nominal, 2 * real) << r.id;
  }
  // "small" occurs in a label and a file name but is not an id, so the lookup has to refuse it.
  EXPECT_EQ(engineModelFromId(QStringLiteral("small")), std::nullopt);
  EXPECT_EQ(engineModelFromId(std::nullopt), std::nullopt);
}

// The first 48 bytes of a whisper model file.
QByteArray header(qint32 vocab, qint32 audioState, qint32 audioLayers, qint32 textLayers, qint32 fileType,
                  quint32 magic = 0x67676d6c) {
  // Bytes that are not set below stay zero. The 48 bytes are the magic and eleven 32-bit integers,
  // written as little endian whatever the host's order.
  QByteArray h(GgmlSignature::kHeaderBytes, '\0');
  qToLittleEndian<quint32>(magic, h.data());
  qToLittleEndian<qint32>(vocab, h.data() + 4);
  // This value is not among the five that GgmlSignature holds, so it has no effect on the
  // comparisons.
  qToLittleEndian<qint32>(1500, h.data() + 8);
  qToLittleEndian<qint32>(audioState, h.data() + 12);
  qToLittleEndian<qint32>(audioLayers, h.data() + 20);
  qToLittleEndian<qint32>(textLayers, h.data() + 36);
  qToLittleEndian<qint32>(fileType, h.data() + 44);
  return h;
}

TEST(GgmlSignatureRead, FromAHeader) {
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(GgmlSignature::fromHeader(header(51866, 1280, 32, 4, 8)), (GgmlSignature{51866, 1280, 32, 4, 8}));
  EXPECT_EQ(GgmlSignature::fromHeader(header(51864, 384, 4, 4, 2009))->fileType, 9) << "modulo 1000";
  EXPECT_FALSE(GgmlSignature::fromHeader(header(1, 2, 3, 4, 5, 0x46554747)).has_value()) << "another magic";
  // One byte less than a full header gives no signature at all, not a partly filled one.
  EXPECT_FALSE(GgmlSignature::fromHeader(header(1, 2, 3, 4, 5).left(47)).has_value());
  // A type without a name of its own is shown by its number, as in "quant 3".
  const std::pair<int, const char*> names[] = {{0, "f32"}, {1, "f16"}, {7, "q8_0"}, {8, "q5_0"}, {9, "q5_1"}, {3, "quant 3"}};
  for (const auto& [type, name] : names) EXPECT_EQ((GgmlSignature{0, 0, 0, 0, type}).quantName(), name);
}

TEST(GgmlSignatureRead, TheGeneratedTinyModelIsAWhisperFile) {
  const auto s = GgmlSignature::readFile(test::modelPath(QStringLiteral("tiny-whisper.bin")));
  ASSERT_TRUE(s.has_value());
  EXPECT_GT(s->vocabulary, 0);
}

TEST(GgmlTensorTable, EveryGeneratedModelHoldsWhatWhisperLoads) {
  for (const char* name : {"tiny-whisper.bin", "tiny-whisper-dtw.bin", "tiny-whisper-scripted.bin",
                           "tiny-whisper-q5_1.bin"}) {
    EXPECT_EQ(ggmlTensorTableProblem(test::modelPath(QString::fromLatin1(name))), std::nullopt) << name;
  }
  const auto tiny = GgmlSignature::readFile(test::modelPath(QStringLiteral("tiny-whisper-q5_1.bin")));
  ASSERT_TRUE(tiny);
  // The generated file matches the Tiny model's expectation in both header and size, so it can
  // stand in for a download of that model.
  EXPECT_EQ(*tiny, modelFileExpectation(EngineModel::tiny).signature) << "the Tiny model's header";
  EXPECT_TRUE(modelFileExpectation(EngineModel::tiny).sizeMatches(
      QFileInfo(test::modelPath(QStringLiteral("tiny-whisper-q5_1.bin"))).size()))
      << "and its size";
}

// Each row damages one place of a sound file and expects the exact message for it. The replaced
// names have the same length as the originals, so everything behind them stays where it was and
// only the intended fault is found.
TEST(GgmlTensorTable, EachFaultOfTheTableIsNamed) {
  QFile source(test::modelPath(QStringLiteral("tiny-whisper-q5_1.bin")));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray whole = source.readAll();
  QTemporaryDir dir;
  // A one-dimensional tensor's name follows its dims, name length, type and extent.
  auto at = [&whole](const char* name) { return whole.indexOf(name); };
  struct Case {
    const char* name;
    // The edits look up their offsets in the untouched original, which is valid because each one
    // receives a fresh copy.
    std::function<void(QByteArray&)> edit;
    QString problem;
  };
  // Counting back from a one-dimensional name, the extent is at -4 and the type at -8. The token
  // embedding has two extents, so its type is at -12. The vocabulary row keeps 4 bytes of magic,
  // 44 of header, 8 of filter dimensions, 80 * 201 floats and 100 bytes more, 64476 in all, which
  // ends inside the vocabulary.
  const std::vector<Case> cases{
      {"cut", [](QByteArray& b) { b.chop(10); }, "the weights of decoder.blocks.3.cross_attn.out.bias are cut short"},
      {"typed",
       [&](QByteArray& b) { qToLittleEndian<qint32>(1, b.data() + at("decoder.token_embedding.weight") - 12); },
       "the tensor decoder.token_embedding.weight is stored as f16, not q5_1"},
      {"renamed", [](QByteArray& b) { b.replace("encoder.ln_post.bias", "encoder.ln_post.bia_"); },
       "the tensor encoder.ln_post.bia_ is not one whisper knows"},
      {"narrow", [&](QByteArray& b) { qToLittleEndian<qint32>(383, b.data() + at("decoder.ln.weight") - 4); },
       "the tensor decoder.ln.weight has the shape [383, 1, 1, 1], not [384, 1, 1, 1]"},
      {"twice", [](QByteArray& b) { b.replace("encoder.blocks.0.mlp.2.bias", "encoder.blocks.0.mlp.0.bias"); },
       "the tensor encoder.blocks.0.mlp.0.bias comes twice"},
      {"vocabulary", [](QByteArray& b) { b.truncate(4 + 44 + 8 + 80 * 201 * 4 + 100); }, "the vocabulary is cut short"},
  };
  for (const Case& c : cases) {
    // A new copy for each row keeps the faults from adding up.
    QByteArray bytes = whole;
    c.edit(bytes);
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // Closing flushes the bytes to disk before the check opens the same path.
    out.close();
    EXPECT_EQ(ggmlTensorTableProblem(path), c.problem) << c.name;
  }
  // A file that ends after the last whole tensor lacks those after it.
  const qsizetype lastHeader = whole.lastIndexOf("decoder.blocks.3.cross_attn.out.bias") - 16;
  QFile shortened(dir.filePath(QStringLiteral("shortened")));
  ASSERT_TRUE(shortened.open(QIODevice::WriteOnly));
  // The cut is 16 bytes before the last name, where that tensor's four leading integers begin. The
  // table thus ends cleanly between two entries, and the fault is a missing tensor, not weights
  // cut short as in the first row above.
  shortened.write(whole.left(lastHeader));
  shortened.close();
  EXPECT_EQ(ggmlTensorTableProblem(shortened.fileName()),
            "the tensor decoder.blocks.3.cross_attn.out.bias is missing");
}

TEST(ModelFileExpectations, SizeAndHeader) {
  QTemporaryDir dir;
  // Writes the head and then sets the length, so a file of any size needs only its first bytes
  // spelled out. EXPECT is used because ASSERT cannot be used in a function that returns a value.
  auto write = [&](const QString& name, const QByteArray& head, qint64 size) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(head);
    f.resize(size);
    return path;
  };
  // With the exact flag set, a file one byte short is refused even though its header is right.
  const ModelFileExpectation exact{4096, true, {51864, 768, 12, 12, 9}, std::nullopt};
  const QByteArray good = header(51864, 768, 12, 12, 9);
  EXPECT_EQ(exact.checkFile(write("ok", good, 4096)), std::nullopt);
  EXPECT_TRUE(exact.checkFile(write("short", good, 4095)).has_value());
  EXPECT_TRUE(exact.checkFile(write("wrong header", header(51864, 512, 6, 6, 9), 4096)).has_value());
  // A web page saved in place of a model. Padding it to 48 bytes and the full size leaves its
  // content as the only reason to refuse it.
  EXPECT_TRUE(exact.checkFile(write("html", QByteArray("<!doctype html>").leftJustified(48, ' '), 4096)).has_value());
  EXPECT_TRUE(exact.checkFile(dir.filePath("missing")).has_value());

  // Without the exact flag the size may differ by 3 percent either way: for 10000 that is 300, so
  // 9700 and 10300 still pass and the next byte on each side does not.
  const ModelFileExpectation near{10000, false, {1, 2, 3, 4, 9}, std::nullopt};
  EXPECT_TRUE(near.sizeMatches(10300));
  EXPECT_TRUE(near.sizeMatches(9700));
  EXPECT_FALSE(near.sizeMatches(10301));
  EXPECT_FALSE(near.sizeMatches(9699));
  EXPECT_EQ(modelFileExpectation(EngineModel::turbo).signature, (GgmlSignature{51866, 1280, 32, 4, 8}));
  EXPECT_TRUE(modelFileExpectation(EngineModel::turbo).exactSize);
  EXPECT_EQ(modelFileExpectation(EngineModel::large).sizeBytes, 190098681);
}

}  // namespace
}  // namespace vn::whisper
