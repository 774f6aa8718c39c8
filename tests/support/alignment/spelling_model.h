// A stand-in acoustic model whose log-probabilities spell known passages: the
// n-th run spells the n-th script entry, starting at a given frame, one
// letter per two frames with a blank between, so greedy decoding and forced
// alignment find exactly those words. Also a model file the manager accepts.
#pragma once

#include "shared/core/acoustic/acoustic_model.h"
#include "shared/core/acoustic/wav2vec2_model_manager.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

namespace vn::alignmentpipeline::test {

struct SpellingScript {
  struct Entry {
    QString text;     // lower-case words; empty spells nothing
    int startFrame = 0;
  };
  std::vector<Entry> entries;
  std::vector<qint64> sampleCounts;  // what each run was given
  int runs = 0;
  // Frames the model gives beyond (or, below 0, short of) what its input makes.
  int extraFrames = 0;
};

// Twelve passages of six made-up words, enough speech for a 240 s book: the
// e-book's paragraphs (each passage with a full stop) and the script entries
// that spell them, the first from frame 10 and the rest from frame 35.
struct TwelvePassages {
  QStringList paragraphs;
  std::vector<SpellingScript::Entry> entries;
};
TwelvePassages twelvePassages();

// The model's loader over a shared script.
acoustic::AcousticModelLoader spellingLoader(std::shared_ptr<SpellingScript> script);

// Sources whose asset is a small file under `folder`, with its own length and digest.
acoustic::Wav2Vec2ModelSources spellingModelSources(const QString& folder);

}  // namespace vn::alignmentpipeline::test
