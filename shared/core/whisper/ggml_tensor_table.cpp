// Walking a whisper ggml file: hyperparameters, mel filters, vocabulary,
// then one header per tensor, each followed by its weights.
#include "shared/core/whisper/ggml_tensor_table.h"

#include <QFile>
#include <QtEndian>

#include <array>
#include <map>

namespace vn::whisper {

namespace {

// Checks that a model file holds exactly the tensors its own header calls for, without loading any
// weights. The header's dimensions and file type yield a table of expected names, types and
// shapes; the walk then compares each tensor with that table and seeks past its data. One Reader
// carries the file position through all steps, so they must run in file order. Each step returns a
// problem text, or none to go on, and the first problem ends the walk.
constexpr quint32 kMagic = 0x67676d6c;
constexpr int kMaxDims = 4;
// Bounds the length word before that many bytes are read into memory.
constexpr qint32 kMaxNameBytes = 1024;
// Larger than any real model's values; beyond them the file is not one.
constexpr qint32 kMaxDimension = 1 << 20;
constexpr qint32 kMaxLayers = 1024;
constexpr qint32 kMaxTokenBytes = 1 << 16;

// Storage of one tensor type: blockValues consecutive values of a row take blockBytes bytes. In
// q5_0, 32 values take 22 bytes, so a row of 384 values takes 12 blocks, or 264 bytes.
struct GgmlType {
  const char* name;
  qint64 blockBytes;
  qint64 blockValues;
};

// The ggml types a whisper model file's tensors come in, by their number.
std::optional<GgmlType> ggmlType(qint32 id) {
  switch (id) {
    case 0: return GgmlType{"f32", 4, 1};
    case 1: return GgmlType{"f16", 2, 1};
    case 2: return GgmlType{"q4_0", 18, 32};
    case 3: return GgmlType{"q4_1", 20, 32};
    case 6: return GgmlType{"q5_0", 22, 32};
    case 7: return GgmlType{"q5_1", 24, 32};
    case 8: return GgmlType{"q8_0", 34, 32};
    default: return std::nullopt;
  }
}

// The type of the large weights for the header's file type, as whisper.cpp
// maps it; none for a file type it has no single type for.
std::optional<qint32> weightTypeFor(qint32 fileType) {
  // File types and tensor types are numbered apart: file type 9 means weights of tensor type 7,
  // q5_1. Each number returned here must also be known to ggmlType, because readTensor names the
  // wanted type without testing that it was found.
  switch (fileType) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 7: return 8;
    case 8: return 6;
    case 9: return 7;
    default: return std::nullopt;
  }
}

using Shape = std::array<qint64, kMaxDims>;

// Unused dimensions stay 1, as they do in the shape readTensor builds, so two shapes can be
// compared whole whatever their number of dimensions.
struct Expected {
  qint32 type = 0;
  Shape shape{1, 1, 1, 1};
};

// Takes at most kMaxDims extents; the loop does not check, and a fifth would write past the array.
Expected tensor(qint32 type, std::initializer_list<qint64> dims) {
  Expected e;
  e.type = type;
  int i = 0;
  for (const qint64 d : dims) e.shape[static_cast<size_t>(i++)] = d;
  return e;
}

struct Dimensions {
  qint32 vocabulary = 0, audioContext = 0, audioState = 0, audioHeads = 0, audioLayers = 0;
  qint32 textContext = 0, textState = 0, textHeads = 0, textLayers = 0, mels = 0, fileType = 0;
};

// What the loader makes for one transformer block, under `prefix`.
void addBlock(std::map<QString, Expected>& out, const QString& prefix, qint64 s, qint32 w, bool cross) {
  constexpr qint32 f32 = 0;
  auto add = [&](const char* name, Expected e) { out.emplace(prefix + QLatin1String(name), e); };
  add(".mlp_ln.weight", tensor(f32, {s}));
  add(".mlp_ln.bias", tensor(f32, {s}));
  // The inner layer is four times as wide: a state of 384 gives the shape [384, 1536], and .mlp.2
  // turns it round.
  add(".mlp.0.weight", tensor(w, {s, 4 * s}));
  add(".mlp.0.bias", tensor(f32, {4 * s}));
  add(".mlp.2.weight", tensor(w, {4 * s, s}));
  add(".mlp.2.bias", tensor(f32, {s}));
  // Decoder blocks carry a second attention set under .cross_attn. That makes 15 tensors for an
  // encoder block and 24 for a decoder block.
  for (const char* attention : cross ? std::initializer_list<const char*>{".attn", ".cross_attn"}
                                     : std::initializer_list<const char*>{".attn"}) {
    const QString a = prefix + QLatin1String(attention);
    out.emplace(a + QLatin1String("_ln.weight"), tensor(f32, {s}));
    out.emplace(a + QLatin1String("_ln.bias"), tensor(f32, {s}));
    out.emplace(a + QLatin1String(".query.weight"), tensor(w, {s, s}));
    out.emplace(a + QLatin1String(".query.bias"), tensor(f32, {s}));
    // The key has no bias in this table, so a file that brings one is refused as holding an
    // unknown tensor.
    out.emplace(a + QLatin1String(".key.weight"), tensor(w, {s, s}));
    out.emplace(a + QLatin1String(".value.weight"), tensor(w, {s, s}));
    out.emplace(a + QLatin1String(".value.bias"), tensor(f32, {s}));
    out.emplace(a + QLatin1String(".out.weight"), tensor(w, {s, s}));
    out.emplace(a + QLatin1String(".out.bias"), tensor(f32, {s}));
  }
}

std::map<QString, Expected> expectedTensors(const Dimensions& d, qint32 w) {
  constexpr qint32 f32 = 0;
  // The convolutions stay in half precision unless the whole file is f32.
  const qint32 conv = w == f32 ? f32 : 1;
  // With 4 audio and 4 text layers the table gets 7 + 4 × 15 encoder and 4 + 4 × 24 decoder
  // entries, 167 in all.
  std::map<QString, Expected> out;
  const qint64 a = d.audioState;
  const qint64 t = d.textState;
  out.emplace(QStringLiteral("encoder.positional_embedding"), tensor(f32, {a, d.audioContext}));
  out.emplace(QStringLiteral("encoder.conv1.weight"), tensor(conv, {3, d.mels, a}));
  // The leading 1 matters: a bias stored as [a] would read as [a, 1, 1, 1] and not match [1, a, 1,
  // 1].
  out.emplace(QStringLiteral("encoder.conv1.bias"), tensor(f32, {1, a}));
  out.emplace(QStringLiteral("encoder.conv2.weight"), tensor(conv, {3, a, a}));
  out.emplace(QStringLiteral("encoder.conv2.bias"), tensor(f32, {1, a}));
  out.emplace(QStringLiteral("encoder.ln_post.weight"), tensor(f32, {a}));
  out.emplace(QStringLiteral("encoder.ln_post.bias"), tensor(f32, {a}));
  for (int i = 0; i < d.audioLayers; ++i) addBlock(out, QStringLiteral("encoder.blocks.%1").arg(i), a, w, false);
  out.emplace(QStringLiteral("decoder.positional_embedding"), tensor(f32, {t, d.textContext}));
  out.emplace(QStringLiteral("decoder.token_embedding.weight"), tensor(w, {t, d.vocabulary}));
  out.emplace(QStringLiteral("decoder.ln.weight"), tensor(f32, {t}));
  out.emplace(QStringLiteral("decoder.ln.bias"), tensor(f32, {t}));
  for (int i = 0; i < d.textLayers; ++i) addBlock(out, QStringLiteral("decoder.blocks.%1").arg(i), t, w, true);
  return out;
}

QString shapeText(const Shape& shape) {
  return QStringLiteral("[%1, %2, %3, %4]").arg(shape[0]).arg(shape[1]).arg(shape[2]).arg(shape[3]);
}

// Little-endian reads that stop at the end of the file.
class Reader {
 public:
  // The size is taken once, here, so the file must already be open. The reader keeps a reference,
  // and the file must outlive it.
  explicit Reader(QFile& file) : file_(file), size_(file.size()) {}

  std::optional<qint32> int32() {
    const QByteArray bytes = file_.read(4);
    if (bytes.size() != 4) return std::nullopt;
    return qFromLittleEndian<qint32>(bytes.constData());
  }
  std::optional<QByteArray> bytes(qint64 count) {
    // Tested before the read, so a length beyond the end of the file fails without a buffer being
    // allocated for it.
    if (count < 0 || count > left()) return std::nullopt;
    QByteArray out = file_.read(count);
    if (out.size() != count) return std::nullopt;
    return out;
  }
  // QFile can seek past its end without an error, so the comparison with left() is what detects
  // cut-off data.
  bool skip(qint64 count) { return count >= 0 && count <= left() && file_.seek(file_.pos() + count); }
  qint64 left() const { return size_ - file_.pos(); }

 private:
  QFile& file_;
  qint64 size_;
};

bool within(qint32 value, qint32 most) { return value > 0 && value <= most; }

std::optional<QString> readDimensions(Reader& in, Dimensions& d) {
  const std::optional<qint32> magic = in.int32();
  if (!magic || static_cast<quint32>(*magic) != kMagic) return QStringLiteral("not a ggml file");
  // The array's order is the order of the words in the file; moving an entry would assign values
  // to the wrong fields.
  std::array<qint32*, 11> fields{&d.vocabulary, &d.audioContext, &d.audioState, &d.audioHeads,
                                 &d.audioLayers, &d.textContext, &d.textState, &d.textHeads,
                                 &d.textLayers, &d.mels, &d.fileType};
  for (qint32* field : fields) {
    const std::optional<qint32> value = in.int32();
    if (!value) return QStringLiteral("the header is cut short");
    *field = *value;
  }
  // Folds into 0..999, so 2008 becomes 8. The file type is left out of the range test below
  // because weightTypeFor refuses the unknown ones.
  d.fileType = ((d.fileType % 1000) + 1000) % 1000;
  const bool sane = within(d.vocabulary, kMaxDimension) && within(d.audioContext, kMaxDimension) &&
                    within(d.audioState, kMaxDimension) && within(d.audioHeads, kMaxLayers) &&
                    within(d.audioLayers, kMaxLayers) && within(d.textContext, kMaxDimension) &&
                    within(d.textState, kMaxDimension) && within(d.textHeads, kMaxLayers) &&
                    within(d.textLayers, kMaxLayers) && within(d.mels, kMaxDimension);
  if (!sane) return QStringLiteral("the header's dimensions are out of range");
  return std::nullopt;
}

std::optional<QString> skipFiltersAndVocabulary(Reader& in) {
  const std::optional<qint32> mels = in.int32();
  const std::optional<qint32> bins = in.int32();
  // The product is taken in 64 bits, since two extents at their limit give 2^42 bytes. For
  // example, 80 mels by 201 bins of 4-byte values skip 64320 bytes.
  if (!mels || !bins || !within(*mels, kMaxDimension) || !within(*bins, kMaxDimension) ||
      !in.skip(qint64{*mels} * *bins * 4)) {
    return QStringLiteral("the mel filters are cut short");
  }
  const std::optional<qint32> tokens = in.int32();
  if (!tokens || *tokens < 0 || *tokens > kMaxDimension) return QStringLiteral("the vocabulary is cut short");
  for (qint32 i = 0; i < *tokens; ++i) {
    const std::optional<qint32> length = in.int32();
    // An empty token is allowed and skips nothing.
    if (!length || *length < 0 || *length > kMaxTokenBytes || !in.skip(*length)) {
      return QStringLiteral("the vocabulary is cut short");
    }
  }
  return std::nullopt;
}

// One tensor's header and weights against what is expected of it; `seen`
// gathers the names found.
std::optional<QString> readTensor(Reader& in, const std::map<QString, Expected>& expected,
                                  std::map<QString, bool>& seen) {
  const std::optional<qint32> dims = in.int32();
  const std::optional<qint32> nameBytes = in.int32();
  const std::optional<qint32> typeId = in.int32();
  if (!dims || !nameBytes || !typeId) return QStringLiteral("a tensor's header is cut short");
  if (*dims < 1 || *dims > kMaxDims || *nameBytes < 1 || *nameBytes > kMaxNameBytes) {
    return QStringLiteral("a tensor's header is not readable");
  }
  Shape shape{1, 1, 1, 1};
  for (int i = 0; i < *dims; ++i) {
    const std::optional<qint32> extent = in.int32();
    // Only a coarse bound of 2^26 to refuse nonsense early; the exact extents are compared further
    // down.
    if (!extent || !within(*extent, kMaxDimension * 64)) return QStringLiteral("a tensor's shape is not readable");
    shape[static_cast<size_t>(i)] = *extent;
  }
  const std::optional<QByteArray> rawName = in.bytes(*nameBytes);
  if (!rawName) return QStringLiteral("a tensor's name is cut short");
  const QString name = QString::fromLatin1(*rawName);
  const auto wanted = expected.find(name);
  if (wanted == expected.end()) return QStringLiteral("the tensor %1 is not one whisper knows").arg(name);
  // The lookup inserts false for a new name, so only a repeated one is true here.
  if (seen[name]) return QStringLiteral("the tensor %1 comes twice").arg(name);
  seen[name] = true;
  const std::optional<GgmlType> type = ggmlType(*typeId);
  const std::optional<GgmlType> wantedType = ggmlType(wanted->second.type);
  if (!type || *typeId != wanted->second.type) {
    return QStringLiteral("the tensor %1 is stored as %2, not %3")
        .arg(name, type ? QString::fromLatin1(type->name) : QStringLiteral("type %1").arg(*typeId),
             QString::fromLatin1(wantedType->name));
  }
  if (shape != wanted->second.shape) {
    return QStringLiteral("the tensor %1 has the shape %2, not %3")
        .arg(name, shapeText(shape), shapeText(wanted->second.shape));
  }
  // Blocks run along the first dimension alone, so each row must fill whole blocks: with 32 values
  // to a block, 384 passes and 400 does not.
  if (shape[0] % type->blockValues != 0) return QStringLiteral("the tensor %1 does not fill its blocks").arg(name);
  // A q5_1 tensor of [384, 1536] has rows of 12 blocks × 24 bytes = 288 bytes, 442368 in all. The
  // shape has matched by now, so the header's limits keep the product far inside 64 bits.
  const qint64 bytes = shape[0] / type->blockValues * type->blockBytes * shape[1] * shape[2] * shape[3];
  if (!in.skip(bytes)) return QStringLiteral("the weights of %1 are cut short").arg(name);
  return std::nullopt;
}

}  // namespace

std::optional<QString> ggmlTensorTableProblem(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("the file cannot be read");
  Reader in(file);
  Dimensions d;
  if (auto problem = readDimensions(in, d)) return problem;
  const std::optional<qint32> weights = weightTypeFor(d.fileType);
  if (!weights) return QStringLiteral("the file type %1 is not one whisper loads").arg(d.fileType);
  // Nothing here is kept; the call moves the reader to the first tensor header.
  if (auto problem = skipFiltersAndVocabulary(in)) return problem;
  const std::map<QString, Expected> expected = expectedTensors(d, *weights);
  std::map<QString, bool> seen;
  // The loader stops where no further tensor header fits.
  while (in.left() >= 12) {
    // Those 12 bytes are the three words readTensor starts with, so a tail of up to 11 bytes is
    // ignored.
    if (auto problem = readTensor(in, expected, seen)) return problem;
  }
  // Unknown names were refused during the walk, so only absent ones remain to be found. This
  // catches a file that ends cleanly between two tensors.
  for (const auto& [name, unused] : expected) {
    if (!seen[name]) return QStringLiteral("the tensor %1 is missing").arg(name);
  }
  return std::nullopt;
}

}  // namespace vn::whisper
