// Music notes and sound captions.
#include "shared/core/transcripts/sound_captions.h"

#include "shared/core/transcripts/word_values.h"

#include <QRegularExpression>

#include <algorithm>

namespace vn::transcripts {

namespace {

// Recognises words made of music notes and either captions or removes them. captionSoundWords
// changes only the text, so a captioned word keeps its times. The count from countHeardWords is
// the same before and after it, because notes and "[Music]" are both sound captions and a removed
// note was not counted.
bool isMusicWord(const TranscriptWord& word) {
  if (!word.is_object()) return false;
  const auto it = word.find("w");
  return it != word.end() && it->is_string() && isMusicNotes(QString::fromStdString(it->get<std::string>()));
}

}  // namespace

bool isMusicNotes(const QString& text) {
  // One note is required between the optional filler, so empty text and bare punctuation fail.
  // Brackets are punctuation, so a note inside square brackets matches too.
  static const QRegularExpression pattern(
      QStringLiteral("^[\\s\\p{P}\\x{FE0E}\\x{FE0F}]*"
                     "[\\x{2669}-\\x{266F}\\x{1D100}-\\x{1D1FF}\\x{1F3B5}\\x{1F3B6}\\x{1F3BC}]"
                     "[\\s\\p{P}\\x{FE0E}\\x{FE0F}\\x{2669}-\\x{266F}\\x{1D100}-\\x{1D1FF}\\x{1F3B5}\\x{1F3B6}"
                     "\\x{1F3BC}]*$"),
      QRegularExpression::UseUnicodePropertiesOption);
  return pattern.match(text).hasMatch();
}

bool isSoundCaption(const QString& text) {
  qsizetype at = 0;
  while (at < text.size() && text.at(at).isSpace()) ++at;
  return text.mid(at).startsWith(QLatin1Char('[')) || isMusicNotes(text);
}

int countHeardWords(const TranscriptWords& words) {
  return int(std::count_if(words.begin(), words.end(), [](const TranscriptWord& word) {
    if (!word.is_object()) return true;
    const auto it = word.find("w");
    if (it == word.end() || !it->is_string()) return true;
    return !isSoundCaption(QString::fromStdString(it->get<std::string>()));
  }));
}

TranscriptWords captionSoundWords(TranscriptWords words, bool captionSounds) {
  // Without a music word the list goes back as it came, with no rebuilding.
  if (std::none_of(words.begin(), words.end(), isMusicWord)) return words;
  TranscriptWords out;
  out.reserve(words.size());
  for (TranscriptWord& word : words) {
    if (!isMusicWord(word)) {
      out.push_back(std::move(word));
    } else if (captionSounds) {
      word["w"] = kMusicCaption;
      out.push_back(std::move(word));
    }
  }
  return out;
}

}  // namespace vn::transcripts
