// TranscriptProvenance: which application, models, language and timing made a
// chapter transcript, and which stretches were settled without words. It
// travels in coverage files, bundles and result manifests.
#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace vn::sync {

// One stretch of a chapter and what made it. No model means a hole: a
// stretch settled without words, with the timing "none".
struct ProvenanceRange {
  qint64 startMs = 0;
  qint64 endMs = 0;
  std::optional<QString> model;
  QString timing;

  bool operator==(const ProvenanceRange&) const = default;
};

// Every field may be absent: the producer did not say.
struct TranscriptProvenance {
  static constexpr int kMaxModels = 16;
  static constexpr int kMaxRanges = 32;
  static constexpr qint64 kJoinGapMs = 100;

  std::optional<QString> app;
  std::optional<QString> appVersion;
  std::optional<QStringList> models;  // normalised: non-empty, unique, sorted, at most 16
  std::optional<QString> language;
  std::optional<QString> languageMode;
  std::optional<QString> timing;
  std::optional<QString> guard;
  std::optional<bool> captions;
  std::optional<std::vector<ProvenanceRange>> ranges;  // 1 to 32 entries
  bool holes = false;                                  // only without ranges

  bool operator==(const TranscriptProvenance&) const = default;

  // No field is set.
  bool isEmpty() const;
  // Some range has no model, or the holes flag is set.
  bool hasHoles() const;

  // Only the set members, in the order app, appVersion, models, language,
  // languageMode, timing, guard, captions, ranges, holes.
  nlohmann::ordered_json toJson() const;
  // None unless `value` is an object with at least one usable member;
  // unusable members are left out without complaint.
  static std::optional<TranscriptProvenance> tryParse(const nlohmann::ordered_json& value);

  // This provenance after [startMs, endMs) was settled without words, given
  // the chapter's completed stretches before it. Unchanged for an empty or
  // negative stretch.
  TranscriptProvenance recordChunk(const std::vector<std::pair<qint64, qint64>>& completed, qint64 startMs,
                                   qint64 endMs) const;

  // Absent fields filled: app "varnolet-desktop", this app's version, and
  // the given language, language mode and (normalised) models. Present
  // fields are never replaced.
  TranscriptProvenance withDefaults(std::optional<QString> language = std::nullopt,
                                    std::optional<QString> languageMode = std::nullopt,
                                    std::optional<QStringList> models = std::nullopt) const;
  // Without per-stretch detail: no ranges and no holes flag.
  TranscriptProvenance withoutRanges() const;
  // The merge of two chapters' provenances, as a book's is folded from its
  // chapters': texts agree or become "mixed" (absent when either is absent),
  // the version only when equal, models united when both have them,
  // captions true when either is, never ranges or holes.
  static TranscriptProvenance mergeBook(const TranscriptProvenance& a, const TranscriptProvenance& b);

  // Non-empty texts, without duplicates, sorted by code unit, the first 16;
  // none when nothing is left.
  static std::optional<QStringList> normaliseModels(const QStringList& models);
};

}  // namespace vn::sync

namespace vn::sync {

// What a desktop transcription run records of itself: this application and
// version, the run's model, and the language ("auto" only for the
// multilingual model, otherwise fixed English).
TranscriptProvenance desktopRunProvenance(const QString& modelId, const QString& appVersion);

}  // namespace vn::sync
