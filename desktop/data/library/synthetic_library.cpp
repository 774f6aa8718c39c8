// The synthetic demo library: titles, authors, states and histories drawn
// from one generator seeded with 42, in a fixed order.
#include "desktop/data/library/synthetic_library.h"

#include <algorithm>
#include <limits>

namespace vn::desktoplibrary {

namespace {

// Fills a list of SeedBook records from fixed word lists, drawing every choice through
// SeededRandom. generate makes the live books first and then the deleted ones from the same
// generator, so the order of the draws is part of the result: a draw added, removed or swapped
// changes the books after it. synopsis seeds a generator of its own from the book's number, so its
// text can be had for one book alone and never shifts the main sequence. Dates count back from a
// fixed base time, not from the clock.
const char* const kAdjectives[] = {"Silent",  "Golden", "Hidden",    "Last",      "Lonely",  "Crimson", "Distant",
                                   "Forgotten", "Wandering", "Secret", "Broken", "Eternal", "Gentle",  "Restless",
                                   "Hollow",  "Winter", "Burning",   "Pale",      "Sacred",  "Wild"};
const char* const kNouns[] = {"Garden", "River",   "Kingdom",  "Letter",    "Voyage", "Mirror",     "Harvest",
                              "Compass", "Lighthouse", "Orchard", "Fortress", "Lantern", "Meadow", "Cathedral",
                              "Atlas",  "Island",  "Bridge",   "Manuscript", "Theatre", "Observatory"};
const char* const kPlaces[] = {"Avonlea",   "Thornfield", "Marlowe",  "Penhallow", "Wexford",
                               "Ashbourne", "Larkspur",   "Dunmere",  "Highcliffe", "Eastgate"};
// Classic authors' names; a few carry diacritics so that name folding is exercised.
const char* const kGivenNames[] = {"Jane",   "Charles", "Émile", "George", "Edith",  "Anton",   "Léon",   "Mary",
                                   "Thomas", "Virginia", "Henry", "Willa",  "Zoë",    "Arthur",  "Louisa", "Walter"};
const char* const kSurnames[] = {"Austen", "Dickens",  "Zola",    "Eliot",   "Wharton", "Chekhov", "Brontë", "Hardy",
                                 "Woolf",  "James",    "Cather",  "Conrad",  "Gaskell", "Scott",   "Alcott", "Čapek"};
const char* const kNarrators[] = {"Clara Whitfield", "Thomas Ashdown", "Margaret Lindqvist", "Edwin Hartley",
                                  "Harriet Pemberton", "Julian Marsh",  "Samuel Okafor",      "Ruth Calloway"};
const char* const kGenres[] = {"Classics", "Mystery", "Romance", "Sci-fi", "History", "Philosophy", "Poetry", "Children"};
const char* const kThemes[] = {"a family secret that surfaces after many years",
                               "an unlikely friendship formed on a long journey",
                               "the slow collapse of an old and proud house",
                               "a young scholar who questions everything she was taught",
                               "a village that guards a promise nobody remembers making",
                               "two rivals who discover they want the same thing",
                               "a letter that arrives forty years too late",
                               "the price of ambition in a changing city",
                               "a winter that tests every loyalty in the valley",
                               "an inheritance that turns out to be a riddle"};
const char* const kTones[] = {"Gently comic and quietly moving", "Tense, atmospheric and beautifully observed",
                              "A sweeping story told with warmth and wit", "Spare, lyrical and impossible to put down",
                              "A classic of its age, still startlingly modern"};

// The list's length is deduced from the array, so the draw always fits the list, even after
// entries are added. One pick costs one call of next.
template <size_t N>
QString pick(SeededRandom& r, const char* const (&list)[N]) {
  return QString::fromUtf8(list[r.next(qint64(N))]);
}

// One draw chooses the pattern, then each word takes its own. Earlier words are stored in locals
// because C++ does not fix the order in which the operands of + are evaluated; two picks in one
// expression could swap between compilers and change the library.
QString titleOf(SeededRandom& r, int i) {
  switch (r.next(5)) {
    case 0: {
      const QString adjective = pick(r, kAdjectives);
      return QStringLiteral("The ") + adjective + QLatin1Char(' ') + pick(r, kNouns);
    }
    case 1: {
      const QString adjective = pick(r, kAdjectives);
      return QStringLiteral("A ") + adjective + QLatin1Char(' ') + pick(r, kNouns);
    }
    case 2: {
      const QString noun = pick(r, kNouns);
      return noun + QStringLiteral(" of ") + pick(r, kPlaces);
    }
    case 3: {
      // This pattern ends in the book's number, as in "Silent Garden 7", and is the only one that
      // uses i.
      const QString adjective = pick(r, kAdjectives);
      return adjective + QLatin1Char(' ') + pick(r, kNouns) + QLatin1Char(' ') + QString::number(i);
    }
    default: {
      const QString adjective = pick(r, kAdjectives);
      const QString noun = pick(r, kNouns);
      return QStringLiteral("An ") + adjective + QLatin1Char(' ') + noun + QStringLiteral(" in ") + pick(r, kPlaces);
    }
  }
}

QString authorOf(SeededRandom& r) {
  const QString given = pick(r, kGivenNames);
  return given + QLatin1Char(' ') + pick(r, kSurnames);
}

enum class State { importing, failed, finished, inProgress, notStarted };

// For s drawn from 0 to 99 the bounds give 3 importing, 2 failed, 15 finished, 25 in progress and
// 55 not started in 100. A draw of 19 is finished, 20 is in progress.
State stateOf(qint64 s) {
  if (s < 3) return State::importing;
  if (s < 5) return State::failed;
  if (s < 20) return State::finished;
  if (s < 45) return State::inProgress;
  return State::notStarted;
}

// The bounds are inclusive here, unlike in stateOf: 0 to 17 is 18 in 100, 18 to 29 is 12 in 100,
// and the other 70 have no origin.
std::optional<QString> originOf(qint64 p) {
  if (p <= 17) return QStringLiteral("librivox");
  if (p <= 29) return QStringLiteral("internet_archive");
  return std::nullopt;
}

}  // namespace

qint64 SeededRandom::next(qint64 n) {
  // Rejection keeps every value equally likely.
  const std::uint64_t range = std::uint64_t(n);
  // The limit is a multiple of range, so each remainder occurs equally often below it. For n = 100
  // the largest 64-bit value ends in 15, the limit ends in 00, and the 16 values from there up are
  // drawn again. An n of 0 would divide by zero.
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % range;
  std::uint64_t value = engine_();
  while (value >= limit) value = engine_();
  return qint64(value % range);
}

QDateTime SyntheticLibrary::baseTime() { return QDateTime(QDate(2026, 10, 12), QTime(12, 0)); }

std::optional<QString> SyntheticLibrary::synopsis(int i, const QString& title) {
  // The sum is formed in 64 bits and then cut to the 32-bit seed, so one i gives one seed,
  // whatever size of library was asked for.
  SeededRandom r(std::uint32_t(qint64(i) + kSynopsisSeedOffset));
  if (r.next(100) >= 85) return std::nullopt;
  const QString theme = pick(r, kThemes);
  const QString tone = pick(r, kTones);
  // Drawn independently of the first theme, so both may be the same phrase.
  const QString second = pick(r, kThemes);
  return title + QStringLiteral(" is a story about ") + theme + QStringLiteral(". ") + tone +
         QStringLiteral(", it follows ") + second +
         QStringLiteral(", and keeps its secrets until the very last chapter. Recorded in full, with each chapter read "
                        "in order. This edition includes an introduction and notes on the text, and is suited to long "
                        "evenings and longer journeys alike.");
}

std::vector<SeedBook> SyntheticLibrary::generate(int count) {
  SeededRandom r(kSeed);
  const QDateTime base = baseTime();
  std::vector<SeedBook> books;
  // The max calls matter for a negative count, which would otherwise turn into a huge size_t; both
  // loops then run zero times and the result is empty. A count of 1000 reserves 1030.
  books.reserve(size_t(std::max(count, 0) + std::max(count, 0) / kDeletedEvery));
  for (int i = 0; i < count; ++i) {
    SeedBook b;
    // Padding to five digits makes text order equal number order up to 99999; larger numbers
    // simply get longer.
    b.id = QStringLiteral("syn-") + QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
    b.title = titleOf(r, i);
    // One book in 25 has no author, and then the two name draws are not made at all.
    if (r.next(25) != 0) b.author = authorOf(r);
    const qint64 hours = r.next(30);
    const qint64 minutes = r.next(60);
    const qint64 ageDays = r.next(900);
    const qint64 ageMinutes = r.next(1440);
    b.addedAt = base.addSecs(-ageMinutes * 60).addDays(-ageDays);
    const State state = stateOf(r.next(100));
    const std::optional<QString> origin = originOf(r.next(100));
    // The value called hours counts half hours, and one is added so that no book is shorter than
    // 30 minutes. Draws of 3 and 20 give 4 * 30 + 20 = 140 minutes, or 8,400,000 ms.
    b.durationMs = (hours + 1) * 1'800'000 + minutes * 60'000;
    if (state == State::finished) {
      b.lastPositionMs = b.durationMs;
    } else if (state == State::inProgress) {
      // Keeps the position at least one minute in and more than one minute before the end. A
      // 30-minute book draws below 1,680,000, which gives 60,000 to 1,739,999 ms.
      b.lastPositionMs = r.next(std::max<qint64>(b.durationMs - 120'000, 60'000)) + 60'000;
    }
    if (state == State::finished || state == State::inProgress) {
      const qint64 days = r.next(400);
      const qint64 mins = r.next(1440);
      b.lastPlayedAt = base.addSecs(-mins * 60).addDays(-days);
    }
    if (origin) b.narrator = pick(r, kNarrators);
    b.genre = pick(r, kGenres);
    b.synopsis = synopsis(i, b.title);
    // Has to follow the block that sets lastPlayedAt, since a finished book ends with its last
    // listening.
    if (state == State::finished) b.finishedAt = b.lastPlayedAt;
    if (state != State::importing && state != State::failed) b.transcriptReady = r.next(10) < 3;
    b.sourceProvider = origin;
    if (origin) b.sourceId = QStringLiteral("src-") + QString::number(i);
    if (state == State::importing) {
      b.audioImportState = QStringLiteral("importing");
      // Gives 5 to 94, so an import under way shows neither 0 nor 100.
      b.audioImportProgress = int(r.next(90) + 5);
    } else if (state == State::failed) {
      b.audioImportState = QStringLiteral("import_failed");
      b.audioImportProgress = 12;
      b.audioImportError = QStringLiteral("The audio could not be read.");
    }
    if (b.lastPlayedAt) b.historySessions = int(r.next(14) + 1);
    books.push_back(std::move(b));
  }
  // Carries on with the same generator, so the words in these titles and authors depend on the
  // draws made for the live books.
  for (int i = 0; i < count / kDeletedEvery; ++i) {
    SeedBook b;
    b.id = QStringLiteral("syn-deleted-") + QString::number(i);
    const QString noun = pick(r, kNouns);
    b.title = QStringLiteral("The Deleted ") + noun + QLatin1Char(' ') + QString::number(i);
    b.author = authorOf(r);
    // The three dates stay in order for every i: added at least 30 days back, played 2 to 21 days
    // back, deleted one day after that. For i = 25 they are 55, 7 and 6 days before the base time.
    b.addedAt = base.addDays(-(i + 30));
    b.deletedAt = base.addDays(-(i % 20 + 1));
    b.lastPlayedAt = base.addDays(-(i % 20 + 2));
    b.durationMs = 7'200'000;
    b.lastPositionMs = 3'600'000;
    b.historySessions = 2;
    books.push_back(std::move(b));
  }
  return books;
}

}  // namespace vn::desktoplibrary
