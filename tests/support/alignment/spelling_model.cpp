// The spelling stand-in model.
#include "tests/support/alignment/spelling_model.h"

#include "shared/core/alignment/wav2vec2_vocabulary.h"
#include "shared/core/storage/file_digest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vn::alignmentpipeline::test {

namespace {

// A fake acoustic model that writes chosen text into its output, along with the files and passages
// needed to drive it. Each run turns the sample count into a frame count, takes the next script
// entry, lays its token ids over the frames and returns one row of scores per frame. The script is
// shared with the test, so run count, sample counts and extra frames can be read or changed from
// outside between runs. Entries are consumed in run order.
constexpr int kLabels = 32;
// Every other label scores 0, so a softmax over a row gives the spelled label about 0.9998.
constexpr float kHigh = 12.f;

class SpellingModel final : public acoustic::AcousticModel {
 public:
  explicit SpellingModel(std::shared_ptr<SpellingScript> script) : script_(std::move(script)) {}
  QStringList inputNames() const override { return {QStringLiteral("input_values")}; }
  std::vector<acoustic::AcousticTensor> run(const QString&, const std::vector<float>& values,
                                            const std::vector<std::int64_t>&) override {
    const qint64 m = static_cast<qint64>(values.size());
    // One frame needs 400 samples and each further one 320 more: 16000 samples make 15600 / 320 +
    // 1 = 49 frames, while 399 make none.
    const qint64 frames = m < 400 ? 0 : (m - 400) / 320 + 1;
    std::vector<int> labels(static_cast<size_t>(frames), alignment::Wav2Vec2Base960hVocabulary::kBlank);
    const int n = script_->runs++;
    script_->sampleCounts.push_back(m);
    // Runs past the last entry still return frames, all of them blank.
    if (n < static_cast<int>(script_->entries.size())) {
      const auto& entry = script_->entries[static_cast<size_t>(n)];
      const alignment::CtcTarget target = alignment::Wav2Vec2Base960hVocabulary::tokenize(entry.text);
      qint64 f = entry.startFrame;
      for (const int id : target.ids) {
        // A letter takes three frames, two spelled and one blank, so from frame 10 the first
        // letter holds 10 and 11 and the second 13 and 14. The blank keeps doubled letters, as in
        // "deltaa", from collapsing into one. Text that outruns the input is cut off at the last
        // frame.
        for (int k = 0; k < 2 && f < frames; ++k) labels[static_cast<size_t>(f++)] = id;
        if (f < frames) ++f;  // a blank between letters
      }
    }
    const qint64 given = std::max<qint64>(0, frames + script_->extraFrames);
    acoustic::AcousticTensor logits{QStringLiteral("logits"), {1, given, kLabels}, {}};
    logits.values.assign(static_cast<size_t>(given * kLabels), 0.f);
    // Stops at the shorter count, so neither the labels nor the scores are read or written out of
    // bounds. With 49 frames and extraFrames 2, rows 49 and 50 stay all zero and favour no label.
    for (qint64 f = 0; f < std::min(frames, given); ++f) {
      logits.values[static_cast<size_t>(f * kLabels + labels[static_cast<size_t>(f)])] = kHigh;
    }
    return {logits};
  }

 private:
  std::shared_ptr<SpellingScript> script_;
};

}  // namespace

acoustic::AcousticModelLoader spellingLoader(std::shared_ptr<SpellingScript> script) {
  // The captured pointer is the same for every model made here, so a second model goes on from the
  // first one's run count.
  return [script](const QString&, const acoustic::AcousticSessionOptions&) {
    return std::make_unique<SpellingModel>(script);
  };
}

acoustic::Wav2Vec2ModelSources spellingModelSources(const QString& folder) {
  QDir().mkpath(folder);
  const QString asset = folder + QStringLiteral("/asset.onnx");
  QFile f(asset);
  if (f.open(QIODevice::WriteOnly)) f.write("spelling model");
  // Closing flushes the text to disk, which the size and digest below depend on.
  f.close();
  acoustic::Wav2Vec2ModelSources sources;
  sources.folder = [folder] {
    QDir().mkpath(folder + QStringLiteral("/models"));
    return folder + QStringLiteral("/models");
  };
  sources.assetFile = [asset] { return asset; };
  sources.spec.expectedBytes = QFileInfo(asset).size();
  sources.spec.expectedSha256 = QString::fromLatin1(storage::sha256HexOfFile(asset).value_or("none"));
  return sources;
}

TwelvePassages twelvePassages() {
  const QStringList words = {"amber", "birch", "cedar", "delta", "ember", "fable", "grove", "harbor", "island",
                             "jasper", "kettle", "lantern", "meadow", "nectar", "orchard", "pepper", "quartz", "raven",
                             "saddle", "timber", "umber", "velvet", "willow", "yonder", "zephyr", "anchor", "basket",
                             "candle", "dagger", "falcon", "garnet", "hollow", "iris", "juniper", "kindle", "ledger"};
  TwelvePassages passages;
  for (int i = 0; i < 12; ++i) {
    QStringList passage;
    // Neighbouring passages share three base words, and the letter added for the passage keeps
    // them apart: "deltaa" in the first, "deltab" in the second. The last passage reaches index
    // 38, which wraps to 2.
    for (int k = 0; k < 6; ++k) passage << words[(i * 3 + k) % words.size()] + QString(QChar(u'a' + i));
    passages.paragraphs << passage.join(QLatin1Char(' ')) + QLatin1Char('.');
    passages.entries.push_back({passage.join(QLatin1Char(' ')), i == 0 ? 10 : 35});
  }
  return passages;
}

}  // namespace vn::alignmentpipeline::test
