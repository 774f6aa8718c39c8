// The repetition guard's run index over the history and the new words.
#include "shared/core/transcripts/repetition_guard.h"

#include <QHash>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace vn::transcripts {

namespace {

// Drops runs of eight words that repeat a recent run, comparing normalised tokens while returning
// the original words. filter lays the remembered tokens and the new ones end to end, so a loop
// that started in an earlier window is still found. Windows must therefore come in time order,
// since each call extends the history with the words it kept.
QString runKey(const QStringList& tokens, qsizetype from) {
  return tokens.mid(from, RepetitionGuard::kSpan).join(QLatin1Char(' '));
}

}  // namespace

QString RepetitionGuard::tokenOf(const TranscriptWord& word) {
  static const QRegularExpression notToken(QStringLiteral("[^a-z0-9']+"));
  QString text;
  if (word.is_object()) {
    const auto it = word.find("w");
    if (it != word.end() && !it->is_null()) {
      text = it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
    }
  }
  return text.toLower().remove(notToken);
}

TranscriptWords RepetitionGuard::filter(const TranscriptWords& words) {
  if (words.empty()) return words;
  const qsizetype h = history_.size();
  QStringList tokens = history_;
  for (const TranscriptWord& word : words) tokens.append(tokenOf(word));
  std::vector<bool> kept(words.size(), true);

  QHash<QString, qsizetype> index;
  // QHash::insert replaces an equal key, so the index holds the latest start of each run.
  for (qsizetype p = 0; p + kSpan <= h; ++p) index.insert(runKey(tokens, p), p);

  qsizetype j = h;
  while (j + kSpan <= tokens.size()) {
    const QString key = runKey(tokens, j);
    const auto found = index.constFind(key);
    bool anyDropped = false;
    for (qsizetype k = j; k < j + kSpan; ++k) anyDropped = anyDropped || !kept[std::size_t(k - h)];
    // The two copies may overlap: of nine equal words with no history, the run at 1 matches the
    // run at 0, so words 1 to 8 go and one stays.
    if (found == index.constEnd() || j - *found > kLookback || anyDropped) {
      index.insert(key, j);
      ++j;
      continue;
    }
    for (qsizetype k = j; k < j + kSpan; ++k) kept[std::size_t(k - h)] = false;
    j += kSpan;
  }

  TranscriptWords out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!kept[i]) continue;
    out.push_back(words[i]);
    history_.append(tokens[h + qsizetype(i)]);
  }
  if (history_.size() > kHistory) history_ = history_.mid(history_.size() - kHistory);
  return out;
}

}  // namespace vn::transcripts
