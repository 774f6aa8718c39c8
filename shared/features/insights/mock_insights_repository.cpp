// The demo insights repository and its invented history.
#include "shared/features/insights/mock_insights_repository.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/sql_executor.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <set>

namespace vn::insights {

namespace {

// The strings are UTF-8 and some hold accented letters, so populate() converts them with fromUtf8.
struct Classic {
  const char* title;
  const char* author;
  const char* genre;
};

// Sixty public-domain works; the demo needs only that each has all three.
constexpr Classic kClassics[60] = {
    {"Pride and Prejudice", "Jane Austen", "Classics"},
    {"Emma", "Jane Austen", "Classics"},
    {"Persuasion", "Jane Austen", "Classics"},
    {"Moby-Dick", "Herman Melville", "Fiction"},
    {"Bartleby, the Scrivener", "Herman Melville", "Fiction"},
    {"Great Expectations", "Charles Dickens", "Classics"},
    {"Bleak House", "Charles Dickens", "Classics"},
    {"A Tale of Two Cities", "Charles Dickens", "History"},
    {"Jane Eyre", "Charlotte Brontë", "Classics"},
    {"Wuthering Heights", "Emily Brontë", "Classics"},
    {"Middlemarch", "George Eliot", "Fiction"},
    {"Silas Marner", "George Eliot", "Fiction"},
    {"The Adventures of Sherlock Holmes", "Arthur Conan Doyle", "Mystery"},
    {"The Hound of the Baskervilles", "Arthur Conan Doyle", "Mystery"},
    {"A Study in Scarlet", "Arthur Conan Doyle", "Mystery"},
    {"The Moonstone", "Wilkie Collins", "Mystery"},
    {"The Woman in White", "Wilkie Collins", "Thriller/Fantasy"},
    {"The Mysterious Affair at Styles", "Agatha Christie", "Mystery"},
    {"The Time Machine", "H. G. Wells", "Sci-fi"},
    {"The War of the Worlds", "H. G. Wells", "Sci-fi"},
    {"The Invisible Man", "H. G. Wells", "Sci-fi"},
    {"Twenty Thousand Leagues Under the Seas", "Jules Verne", "Sci-fi"},
    {"Around the World in Eighty Days", "Jules Verne", "Fiction"},
    {"Frankenstein", "Mary Shelley", "Thriller/Fantasy"},
    {"Dracula", "Bram Stoker", "Thriller/Fantasy"},
    {"Strange Case of Dr Jekyll and Mr Hyde", "Robert Louis Stevenson", "Thriller/Fantasy"},
    {"Treasure Island", "Robert Louis Stevenson", "Fiction"},
    {"Alice's Adventures in Wonderland", "Lewis Carroll", "Thriller/Fantasy"},
    {"The Picture of Dorian Gray", "Oscar Wilde", "Classics"},
    {"Heart of Darkness", "Joseph Conrad", "Fiction"},
    {"The Secret Agent", "Joseph Conrad", "Thriller/Fantasy"},
    {"Little Women", "Louisa May Alcott", "Fiction"},
    {"Adventures of Huckleberry Finn", "Mark Twain", "Fiction"},
    {"The Adventures of Tom Sawyer", "Mark Twain", "Fiction"},
    {"The Scarlet Letter", "Nathaniel Hawthorne", "Classics"},
    {"The Call of the Wild", "Jack London", "Fiction"},
    {"The Age of Innocence", "Edith Wharton", "Fiction"},
    {"The Awakening", "Kate Chopin", "Fiction"},
    {"Anna Karenina", "Leo Tolstoy", "Classics"},
    {"War and Peace", "Leo Tolstoy", "History"},
    {"Crime and Punishment", "Fyodor Dostoevsky", "Classics"},
    {"The Brothers Karamazov", "Fyodor Dostoevsky", "Philosophy"},
    {"Madame Bovary", "Gustave Flaubert", "Classics"},
    {"Les Misérables", "Victor Hugo", "History"},
    {"The Count of Monte Cristo", "Alexandre Dumas", "Fiction"},
    {"Don Quixote", "Miguel de Cervantes", "Classics"},
    {"The Odyssey", "Homer", "Poetry"},
    {"Leaves of Grass", "Walt Whitman", "Poetry"},
    {"Paradise Lost", "John Milton", "Poetry"},
    {"Meditations", "Marcus Aurelius", "Philosophy"},
    {"The Republic", "Plato", "Philosophy"},
    {"Walden", "Henry David Thoreau", "Philosophy"},
    {"Self-Reliance", "Ralph Waldo Emerson", "Self-help"},
    {"As a Man Thinketh", "James Allen", "Self-help"},
    {"The Art of War", "Sun Tzu", "History"},
    {"The Autobiography of Benjamin Franklin", "Benjamin Franklin", "Biography"},
    {"Narrative of the Life of Frederick Douglass", "Frederick Douglass", "Biography"},
    {"Up from Slavery", "Booker T. Washington", "Biography"},
    {"On the Origin of Species", "Charles Darwin", "Science"},
    {"Relativity: The Special and General Theory", "Albert Einstein", "Science"},
};

// The null entry stands for a book without a genre. The table decides the genre only of books
// after the first sixty, which take theirs from kClassics.
const char* const kGenres[12] = {"Fiction", "Mystery", "Sci-fi",     "Biography", "History", "Self-help",
                                 "Classics", "Thriller/Fantasy", "Philosophy", "Science", "Poetry", nullptr};

// Pairs of hour and weight, with most weight in the evening. The weights add up to 106, the total
// that pickHour() scales by; change both together.
constexpr std::pair<int, int> kHourWeights[] = {{6, 3},   {7, 8},   {8, 9},   {9, 5},   {12, 5},
                                                {13, 5},  {17, 4},  {18, 6},  {19, 10}, {20, 14},
                                                {21, 15}, {22, 12}, {23, 6},  {0, 3},   {1, 1}};
constexpr double kDaySec = 86'400;

// The one source of chance for the demo data. The output of mt19937_64 is fixed by the C++
// standard while that of the standard distributions is not, so the shaping is done here. Each call
// advances the same sequence: adding, dropping or reordering a draw changes all that are drawn
// after it.
class Draws {
 public:
  explicit Draws(quint64 seed) : rng_(seed) {}
  // The top 53 bits fill a double's precision exactly, giving values from 0 up to but not
  // including 1.
  double uniform() { return static_cast<double>(rng_() >> 11) * 0x1.0p-53; }
  // Yields 0 to n - 1; n must be at least 1. The min() catches a product that rounds up to n.
  qint64 below(qint64 n) { return std::min<qint64>(static_cast<qint64>(std::floor(uniform() * static_cast<double>(n))), n - 1); }
  // Box-Muller transform, using two uniform draws per value. Taking 1 - u1 keeps the logarithm
  // away from zero, because u1 can be 0 but not 1.
  double normal() {
    const double u1 = uniform(), u2 = uniform();
    return std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(2.0 * std::numbers::pi * u2);
  }
  int pickHour() {
    // Walks the table, subtracting weights until nothing is left. A draw of 0.1 gives 10.6: hour 6
    // takes 3, hour 7 takes 8, and the rest of -0.4 picks 7.
    double rest = uniform() * 106.0;
    for (const auto& [hour, weight] : kHourWeights) {
      rest -= weight;
      if (rest <= 0) return hour;
    }
    // Reached only if the weights add up to less than the total used above.
    return 21;
  }

 private:
  std::mt19937_64 rng_;
};

// A book as drawn, before it becomes a row. Names ending in Sec are Unix seconds and those ending
// in Ms are milliseconds; the empty optionals become empty SQL values.
struct GenBook {
  QString id, title, author;
  std::optional<QString> genre;
  qint64 durationMs = 0, addedSec = 0, lastPositionMs = 0;
  std::optional<qint64> finishedSec, deletedSec;
  bool finished = false;
};

// `book` is an index into the vector of books, not an id. rewindDraw is drawn with the session but
// used only in the position walk, so that the walk itself needs no draws.
struct GenSession {
  QString id;
  int book = 0;
  qint64 startSec = 0, playedMs = 0, wallMs = 0, readAlongMs = 0, pauses = 0, seekBacks = 0;
  double minutes = 0, speed = 1, rewindDraw = 1;
  qint64 startPositionMs = 0;
};

db::SqlValue value(const std::optional<qint64>& v) { return v ? db::SqlValue(*v) : db::SqlValue(); }
db::SqlValue value(const std::optional<QString>& v) { return v ? db::SqlValue(*v) : db::SqlValue(); }

// Rows of one table written as INSERTs of many rows each, in the order they
// were added: the full history holds some sixteen thousand rows, and every
// statement is parsed anew.
class RowWriter {
 public:
  // `count` must match both the column list and the length of each added row, since values are
  // bound to placeholders purely by position. The writer keeps a reference to the batch, which has
  // to outlive it. head_ is built from the member table_, as the parameter has already been moved
  // from.
  RowWriter(db::Batch& batch, QString table, QString columns, int count)
      : batch_(batch), table_(std::move(table)), head_(QStringLiteral("INSERT INTO %1(%2) VALUES").arg(table_, columns)) {
    QStringList marks;
    for (int i = 0; i < count; ++i) marks << QStringLiteral("?");
    tuple_ = QStringLiteral("(") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
  }
  // Values are moved into one flat list. The widest table here has 14 columns, so a full statement
  // binds 1400 values; a larger kRowsPerInsert must stay within SQLite's limit on bound
  // parameters.
  void add(db::SqlArgs row) {
    args_.insert(args_.end(), std::make_move_iterator(row.begin()), std::make_move_iterator(row.end()));
    if (++rows_ == kRowsPerInsert) flush();
  }
  // Has to be called after the last add(), because no destructor writes the remaining rows. With
  // nothing pending it does nothing.
  void flush() {
    if (rows_ == 0) return;
    QStringList tuples;
    for (int i = 0; i < rows_; ++i) tuples << tuple_;
    batch_.customStatement(head_ + tuples.join(QStringLiteral(", ")), std::move(args_), {{table_, db::UpdateKind::insert}});
    // A moved-from list has no guaranteed content, so it is emptied before the next rows arrive.
    args_.clear();
    rows_ = 0;
  }

 private:
  static constexpr int kRowsPerInsert = 100;
  db::Batch& batch_;
  QString table_;
  QString head_;
  QString tuple_;
  db::SqlArgs args_;
  int rows_ = 0;
};

}  // namespace

QString toString(MockInsightsScenario scenario) {
  switch (scenario) {
    case MockInsightsScenario::full: return QStringLiteral("MockInsightsScenario.full");
    case MockInsightsScenario::sparse: return QStringLiteral("MockInsightsScenario.sparse");
    case MockInsightsScenario::single: return QStringLiteral("MockInsightsScenario.single");
    case MockInsightsScenario::empty: break;
  }
  return QStringLiteral("MockInsightsScenario.empty");
}

const SyntheticInsightsData SyntheticInsightsData::full{1800, 60, 420, 730, 8, 90, 0.08, 7};
const SyntheticInsightsData SyntheticInsightsData::sparse{5, 3, 1, 2, 4, 1, 0.0, 7};
const SyntheticInsightsData SyntheticInsightsData::single{1, 1, 1, 1, 3, 0, 0.0, 7};

// The empty scenario has no data set at all; runOpening() then skips populate() and leaves the new
// database unfilled.
std::optional<SyntheticInsightsData> SyntheticInsightsData::of(MockInsightsScenario scenario) {
  switch (scenario) {
    case MockInsightsScenario::full: return full;
    case MockInsightsScenario::sparse: return sparse;
    case MockInsightsScenario::single: return single;
    case MockInsightsScenario::empty: break;
  }
  return std::nullopt;
}

// Draws books and sessions in memory, lays the sessions out along each book, then queues rows for
// all tables in one batch. The database is not touched before the batch at the end. The result
// depends on the seed, the sizes, the local date of `now` and the time zone. It is a coroutine
// that reads members, so the object must live until the task ends.
QCoro::Task<void> SyntheticInsightsData::populate(std::shared_ptr<db::AppDatabase> db, QDateTime now) const {
  Draws draw(seed);
  const QDateTime localNow = now.toLocalTime();
  const QDateTime midnight(localNow.date(), QTime(0, 0), Qt::LocalTime);
  const qint64 T = midnight.toSecsSinceEpoch();
  // The first day of the history, `days` days counting today. Stepping by 86,400 seconds can end
  // an hour off local midnight when a clock change lies between.
  const qint64 S = T - static_cast<qint64>(days - 1) * 86'400;
  const int B = days - 1;
  const auto dateOf = [](qint64 sec) { return QDateTime::fromSecsSinceEpoch(sec).toLocalTime().date(); };

  std::vector<GenBook> books;
  for (int i = 0; i < this->books; ++i) {
    GenBook b;
    // Whole hours from 4 to 20 plus a part below one hour, so each book lasts at least four hours.
    // The position walk relies on that minimum.
    const qint64 o = draw.below(17), r = draw.below(3'600'000);
    b.durationMs = (o + 4) * 3'600'000 + r;
    // Drawn even when the share is 0, in which case it cannot be true, because uniform() is never
    // negative.
    const bool deleted = draw.uniform() < deletedShare;
    b.finished = draw.uniform() < 0.35;
    double f = 1.0;
    // Of the unfinished books, about 30 percent are untouched and the rest stand somewhere below
    // 95 percent. An unfinished book that has sessions gets its position replaced by the walk
    // below.
    if (!b.finished) f = draw.uniform() < 0.3 ? 0.0 : draw.uniform() * 0.95;
    b.id = QStringLiteral("book-%1").arg(i, 4, 10, QChar(u'0'));
    const Classic& c = kClassics[i % 60];
    b.title = QString::fromUtf8(c.title);
    // The titles repeat after sixty books; number 60 is the first title again, marked (2).
    if (i >= 60) b.title += QStringLiteral(" (%1)").arg(i / 60 + 1);
    b.author = QString::fromUtf8(c.author);
    b.addedSec = S + draw.below(days) * 86'400;
    // The draw is made for the first sixty books too, although its result is not used there, so it
    // belongs to the sequence.
    const char* drawn = kGenres[draw.below(12)];
    if (i < 60) b.genre = QString::fromUtf8(c.genre);
    else if (drawn) b.genre = QString::fromUtf8(drawn);
    if (b.finished) b.finishedSec = S + draw.below(days) * 86'400 + draw.below(24) * 3'600;
    if (deleted) b.deletedSec = T - draw.below(60) * 86'400;
    b.lastPositionMs = std::llround(static_cast<double>(b.durationMs) * f);
    books.push_back(std::move(b));
  }

  std::vector<GenSession> sessions;
  // Without books there is nothing to index, so no sessions are made.
  for (int i = 0; i < this->sessions && !books.empty(); ++i) {
    GenSession s;
    // The power pulls values toward 0, which is today: 0.5 becomes about 0.39, so half of the
    // sessions fall in the latest 39 percent or so of the span.
    const double h = std::pow(draw.uniform(), 1.35);
    const QDate day = dateOf(T - static_cast<qint64>(std::floor(h * B)) * 86'400);
    const int hour = draw.pickHour();
    const int minute = static_cast<int>(draw.below(60)), second = static_cast<int>(draw.below(60));
    // Built from local date and time, so the hour that was drawn is the local hour shown, on
    // either side of a clock change.
    s.startSec = QDateTime(day, QTime(hour, minute, second), Qt::LocalTime).toSecsSinceEpoch();
    const double u = draw.uniform();
    // Squaring favours low indexes: half of the sessions go to about the first quarter of the
    // books.
    s.book = std::clamp(static_cast<int>(std::floor(u * u * this->books)), 0, this->books - 1);
    // A log-normal length with a median near 22 minutes (e to the 3rd, plus 2), held between 1
    // minute and 3 hours.
    s.minutes = std::clamp(std::exp(draw.normal() * 0.8 + 3.0) + 2.0, 1.0, 180.0);
    s.playedMs = std::llround(s.minutes * 60'000.0);
    const double n = draw.normal();
    // Speed drifts from about 1.0 on the oldest day to 1.5 today, with some noise, rounded to
    // steps of 0.05. max(B, 1) avoids a division by zero when the history is one day long.
    s.speed = std::clamp(std::round((1 + 0.5 * (1 - h * B / std::max(B, 1)) + 0.1 * n) * 20) / 20, 0.75, 2.5);
    // Time on the clock: 30 minutes of audio at speed 1.5 take 20 minutes, plus up to a fifth
    // more.
    s.wallMs = std::llround(static_cast<double>(s.playedMs) / s.speed * (1 + 0.2 * draw.uniform()));
    // About 40 percent of sessions have the reader open, for 30 to 100 percent of the wall time,
    // so read-along time does not exceed it.
    s.readAlongMs = draw.uniform() < 0.4 ? std::llround(static_cast<double>(s.wallMs) * (0.3 + 0.7 * draw.uniform())) : 0;
    s.rewindDraw = draw.uniform();
    // Averages one pause per twelve minutes, and never more than one per six.
    s.pauses = static_cast<qint64>(std::floor(s.minutes / 12.0 * draw.uniform() * 2));
    s.seekBacks = draw.uniform() < 0.3 ? draw.below(4) : 0;
    // The checkpoints further down rebuild ids in this same format, so both must change together.
    s.id = QStringLiteral("sess-%1").arg(i, 5, 10, QChar(u'0'));
    sessions.push_back(std::move(s));
  }

  // Positions walk each book from where the last session stopped.
  std::vector<int> bookOrder;
  for (const GenSession& s : sessions) {
    if (std::find(bookOrder.begin(), bookOrder.end(), s.book) == bookOrder.end()) bookOrder.push_back(s.book);
  }
  for (int bi : bookOrder) {
    std::vector<GenSession*> own;
    // Pointers into `sessions` stay valid because the vector no longer grows.
    for (GenSession& s : sessions) {
      if (s.book == bi) own.push_back(&s);
    }
    // The sessions were drawn in no order of time, but positions only make sense chronologically.
    // Equal start times keep the order in which they were drawn.
    std::stable_sort(own.begin(), own.end(), [](const GenSession* a, const GenSession* b) { return a->startSec < b->startSec; });
    GenBook& b = books[static_cast<size_t>(bi)];
    const qint64 D = b.durationMs;
    // P is where the next session picks up; lastEnd is where the latest one stopped, which can lie
    // behind P after a rewind.
    qint64 P = 0, lastEnd = 0;
    for (GenSession* s : own) {
      qint64 start = P;
      // Some 7 percent of sessions step back first, by up to a tenth of the book. Dividing by 0.07
      // stretches the draw to 0 to 1 again: 0.035 goes back 5 percent.
      if (s->rewindDraw < 0.07 && P >= 1) {
        start = std::max<qint64>(P - std::llround(s->rewindDraw / 0.07 * 0.1 * static_cast<double>(D)), 0);
      }
      // A session that would run past the end starts the book over. From 0 it fits, as a session
      // lasts at most 3 hours and a book at least 4.
      if (start + s->playedMs > D) start = 0;
      const qint64 end = start + s->playedMs;
      // After a rewind the furthest point is kept: with P at 60 minutes, a session from 50 to 55
      // leaves P at 60. A session starting at P or at 0 simply sets it to its end.
      P = start > 0 && start < P ? std::max(P, end) : end;
      s->startPositionMs = start;
      lastEnd = end;
    }
    // A finished book keeps its full length as position, whatever its last session was.
    if (!b.finished) b.lastPositionMs = std::min(D, lastEnd);
  }

  // Books are queued first, then sessions, then the rows that carry their ids, so a row comes
  // after those it refers to.
  db::Batch batch;
  RowWriter bookRows(batch, QStringLiteral("books"),
                     QStringLiteral("id, title, author, genre, audio_path, duration_ms, added_at, last_position_ms, "
                                    "finished_at, deleted_at"),
                     10);
  for (const GenBook& b : books) {
    bookRows.add({b.id, b.title, b.author, value(b.genre), b.id + QStringLiteral(".mp3"), b.durationMs, b.addedSec,
                  b.lastPositionMs, value(b.finishedSec), value(b.deletedSec)});
  }
  bookRows.flush();
  RowWriter sessionRows(batch, QStringLiteral("listening_sessions"),
                        QStringLiteral("id, book_id, started_at, ended_at, start_position_ms, end_position_ms, "
                                       "total_played_ms, threshold_reached, pause_count, seek_back_count, read_along_ms, "
                                       "playback_speed, cover_ms, lyrics_ms"),
                        14);
  for (const GenSession& s : sessions) {
    const qint64 half = std::llround(static_cast<double>(s.wallMs) * 0.5);
    // The end time follows wall time while the end position follows played audio, so the two
    // differ at any speed but 1. The threshold flag is set from 150,000 ms of played time.
    sessionRows.add({s.id, books[static_cast<size_t>(s.book)].id, s.startSec, s.startSec + std::llround(s.wallMs / 1000.0),
                     s.startPositionMs, s.startPositionMs + s.playedMs, s.playedMs, qint64{s.playedMs > 149'999 ? 1 : 0},
                     s.pauses, s.seekBacks, s.readAlongMs, s.speed, half, half});
  }
  sessionRows.flush();
  RowWriter eventRows(batch, QStringLiteral("progress_events"),
                      QStringLiteral("session_id, book_id, recorded_at, position_ms, total_duration_ms"), 5);
  for (const GenSession& s : sessions) {
    const GenBook& b = books[static_cast<size_t>(s.book)];
    // One event per whole minute, at least one and at most eventsPerSession: a session of 22
    // minutes with a limit of 8 has events for minutes 1 to 8 only.
    const qint64 events = std::min<qint64>(eventsPerSession, std::max<qint64>(static_cast<qint64>(std::floor(s.minutes)), 1));
    for (qint64 j = 1; j <= events; ++j) {
      eventRows.add({s.id, b.id, s.startSec + j * 60, std::min(b.durationMs, s.startPositionMs + j * 60'000), b.durationMs});
    }
  }
  eventRows.flush();
  std::vector<qint64> offsets;
  for (int t = 0; t < days; ++t) offsets.push_back(t);
  // A Fisher-Yates shuffle on the seeded draws; std::shuffle may consume the generator differently
  // from one library to another. The first wordDays offsets are then a random choice of distinct
  // days.
  for (size_t i = offsets.size(); i > 1; --i) std::swap(offsets[i - 1], offsets[static_cast<size_t>(draw.below(static_cast<qint64>(i)))]);
  std::set<QString> seen;
  RowWriter dayRows(batch, QStringLiteral("daily_word_stats"),
                    QStringLiteral("date, words_read, read_along_ms, minutes_listened"), 4);
  for (int k = 0; k < std::min(wordDays, days); ++k) {
    const QString key = dateOf(T - offsets[static_cast<size_t>(k)] * 86'400).toString(QStringLiteral("yyyy-MM-dd"));
    // Across a clock change two offsets can fall on the same local date; the second is skipped, so
    // each date gets one row at most.
    if (!seen.insert(key).second) continue;
    // Log-normal with a floor of 500 words and a median near 2,300.
    const qint64 words = std::llround(std::exp(draw.normal() * 0.9 + 7.5) + 500);
    const qint64 readAlong = draw.below(2'400'000);
    // Minutes at 140 words each: 2,800 words count as 20 minutes.
    dayRows.add({key, words, readAlong, std::llround(static_cast<double>(words) / 140.0)});
  }
  dayRows.flush();
  // Both counts must be above zero, because below() needs a bound of at least 1.
  if (this->sessions > 0 && !books.empty()) {
    for (int i = 0; i < checkpoints; ++i) {
      const GenBook& b = books[static_cast<size_t>(draw.below(this->books))];
      const qint64 asked = S + draw.below(days) * 86'400 + draw.below(24) * 3'600;
      // Leaves room for a section of ten minutes before the end of the book.
      const qint64 section = draw.below(std::max<qint64>(b.durationMs - 600'000, 1));
      const QString session = QStringLiteral("sess-%1").arg(draw.below(this->sessions), 5, 10, QChar(u'0'));
      std::optional<qint64> score;
      // About one checkpoint in ten keeps an empty score; the others get 1 to 5.
      if (draw.uniform() < 0.9) score = draw.below(5) + 1;
      batch.customStatement(
          QStringLiteral("INSERT INTO comprehension_checkpoints(id, book_id, session_id, asked_at, section_start_ms, "
                         "section_end_ms, self_score) VALUES(?, ?, ?, ?, ?, ?, ?)"),
          {QStringLiteral("cp-%1").arg(i), b.id, session, asked, section, section + 600'000, value(score)},
          {{QStringLiteral("comprehension_checkpoints"), db::UpdateKind::insert}});
    }
  }
  if (!books.empty() && !sessions.empty()) {
    const qint64 nowSec = localNow.toSecsSinceEpoch();
    const std::pair<const char*, double> goals[] = {
        {"words_daily", 4'500}, {"books_weekly", 1}, {"books_monthly", 2}, {"books_yearly", 24}};
    for (const auto& [type, target] : goals) {
      batch.customStatement(QStringLiteral("INSERT OR REPLACE INTO user_goals(type, target_value, updated_at) VALUES(?, ?, ?)"),
                            {QString::fromLatin1(type), target, nowSec}, {{QStringLiteral("user_goals"), db::UpdateKind::insert}});
    }
    for (size_t i = 0; i < std::min<size_t>(books.size(), 60); ++i) {
      // Whole minutes first, then 150 words each: a book of 4 h 30 min 30 s counts 270 minutes, so
      // 40,500 words. The same figure fills both columns, which marks the book as fully
      // transcribed.
      const qint64 words = books[i].durationMs / 60'000 * 150;
      batch.customStatement(
          QStringLiteral("INSERT OR REPLACE INTO book_word_counts(book_id, total_words, words_transcribed, updated_at) "
                         "VALUES(?, ?, ?, ?)"),
          {books[i].id, words, words, S + static_cast<qint64>(days / 3) * 86'400},
          {{QStringLiteral("book_word_counts"), db::UpdateKind::insert}});
    }
    for (const char* code : {"books_1", "hours_1", "hours_10", "streak_3", "words_10k", "special_first_import"}) {
      batch.customStatement(QStringLiteral("INSERT OR REPLACE INTO earned_milestones(code, earned_at) VALUES(?, ?)"),
                            {QString::fromLatin1(code), S + 3 * 86'400},
                            {{QStringLiteral("earned_milestones"), db::UpdateKind::insert}});
    }
  }
  auto writing = db->batch(std::move(batch));
  co_await std::move(writing);
}

// The one opening of the demo database that every stream waits for.
struct MockInsightsRepository::Opening : std::enable_shared_from_this<Opening> {
  // db and repo are set together when the opening succeeds; on failure both stay null and `error`
  // is set. `done` becomes true either way.
  std::shared_ptr<db::AppDatabase> db;
  std::shared_ptr<RealInsightsRepository> repo;
  std::exception_ptr error;
  bool done = false;
  std::vector<std::function<void()>> waiters;

  // Runs f at once, inside this call, when the opening is over. There is no lock, so whenDone()
  // and finish() must be called from the same thread.
  void whenDone(std::function<void()> f) {
    if (done) f();
    else waiters.push_back(std::move(f));
  }
  void finish() {
    // Setting `done` and taking the list out come before the calls, so a waiter that calls
    // whenDone() again runs directly and does not alter the list being walked.
    done = true;
    auto pending = std::move(waiters);
    for (auto& f : pending) f();
  }
};

namespace {

// open() does not await this task, so an exception has to be stored in the opening to reach the
// streams. The shared pointer parameter keeps the opening alive even if the repository is disposed
// meanwhile.
QCoro::Task<void> runOpening(std::shared_ptr<MockInsightsRepository::Opening> opening, MockInsightsScenario scenario,
                             InsightsConfig config) {
  try {
    // An in-memory SQLite database, which vanishes with its connection.
    auto database = std::make_shared<db::AppDatabase>(std::make_unique<db::InlineConnection>(QStringLiteral(":memory:")));
    if (const auto data = SyntheticInsightsData::of(scenario)) {
      // `data` stays in scope across the await, which populate() needs, and config is read here
      // before it is moved below.
      auto filling = data->populate(database, config.now());
      co_await std::move(filling);
    }
    opening->db = database;
    // Built only after the data is written, so no stream computes on a half-filled database.
    opening->repo = std::make_shared<RealInsightsRepository>(database, std::move(config));
  } catch (...) {
    opening->error = std::current_exception();
  }
  // Reached on success and on failure, otherwise the waiting streams would stay silent. It stands
  // outside the try, so an exception from a waiter is not recorded as a failed opening.
  opening->finish();
}

}  // namespace

MockInsightsRepository::MockInsightsRepository(MockInsightsScenario scenario, InsightsConfig config)
    : scenario_(scenario), config_(std::move(config)) {}

MockInsightsRepository::~MockInsightsRepository() = default;

// The first stream asked for starts the opening and later ones share it. After dispose() the next
// call opens a fresh database.
std::shared_ptr<MockInsightsRepository::Opening> MockInsightsRepository::open() {
  if (!opening_) {
    opening_ = std::make_shared<Opening>();
    runOpening(opening_, scenario_, config_);
  }
  return opening_;
}

void MockInsightsRepository::dispose() {
  // Streams already made keep the database they hold until they end.
  opening_.reset();
}

// Null before the first stream, while the opening still runs, and when it failed.
std::shared_ptr<db::AppDatabase> MockInsightsRepository::database() const { return opening_ ? opening_->db : nullptr; }

// Returns an outer stream at once and connects it to the real one when the database is open.
// `make` may run later, so it must own what it captures, as the callers do by copying range or id.
template <class T>
InsightsStream<T> MockInsightsRepository::via(std::function<InsightsStream<T>(RealInsightsRepository&)> make) {
  auto proxy = std::make_shared<services::ValueStream<T>>();
  // Weak, so that a waiting opening does not keep a stream its caller has dropped; in that case
  // the real stream is never made.
  std::weak_ptr<services::ValueStream<T>> weak = proxy;
  std::shared_ptr<Opening> opening = open();
  // The waiter owns the opening whose list it may sit in. finish() empties that list, which breaks
  // the cycle.
  opening->whenDone([weak, opening, make] {
    auto out = weak.lock();
    if (!out) return;
    // A failed opening gives the outer stream its error and nothing after it; a new attempt needs
    // dispose() and a new stream.
    if (opening->error) {
      out->addError(opening->error);
      return;
    }
    InsightsStream<T> inner = make(*opening->repo);
    // `raw` is a plain pointer because a shared one inside the connection would keep the outer
    // stream alive forever. Qt drops the connection when the outer stream, its context object, is
    // destroyed.
    const auto forward = [raw = out.get(), inner] {
      const services::AsyncValue<T>& latest = inner->latest();
      // The error is checked first, so it goes out even if an earlier value is still held. A state
      // that is neither error nor data is not passed on.
      if (latest.hasError()) raw->addError(latest.error);
      else if (latest.kind == services::AsyncValue<T>::Kind::data) raw->add(*latest.value);
    };
    // The connection holds the inner stream (and the database through the
    // repository) for as long as the outer stream lives.
    QObject::connect(inner.get(), &services::StreamSignals::updated, out.get(), [forward, opening] { forward(); });
    // The inner stream may already have a result from before the connection existed; this call
    // delivers it.
    forward();
  });
  return proxy;
}

InsightsStream<InsightsOverview> MockInsightsRepository::watchOverview(TimeRange range) {
  return via<InsightsOverview>([range](RealInsightsRepository& r) { return r.watchOverview(range); });
}
InsightsStream<DailySeries> MockInsightsRepository::watchDailySeries(TimeRange range) {
  return via<DailySeries>([range](RealInsightsRepository& r) { return r.watchDailySeries(range); });
}
InsightsStream<ActivityMatrix> MockInsightsRepository::watchActivityMatrix(TimeRange range) {
  return via<ActivityMatrix>([range](RealInsightsRepository& r) { return r.watchActivityMatrix(range); });
}
InsightsStream<ListeningSplit> MockInsightsRepository::watchListeningSplit(TimeRange range) {
  return via<ListeningSplit>([range](RealInsightsRepository& r) { return r.watchListeningSplit(range); });
}
InsightsStream<InsightsDataSummary> MockInsightsRepository::watchDataSummary(TimeRange range) {
  return via<InsightsDataSummary>([range](RealInsightsRepository& r) { return r.watchDataSummary(range); });
}
InsightsStream<GenreMix> MockInsightsRepository::watchGenreMix(TimeRange range) {
  return via<GenreMix>([range](RealInsightsRepository& r) { return r.watchGenreMix(range); });
}
InsightsStream<BookBreakdown> MockInsightsRepository::watchBookBreakdown(TimeRange range, int limit) {
  return via<BookBreakdown>([range, limit](RealInsightsRepository& r) { return r.watchBookBreakdown(range, limit); });
}
InsightsStream<BookProgressList> MockInsightsRepository::watchBookProgress() {
  return via<BookProgressList>([](RealInsightsRepository& r) { return r.watchBookProgress(); });
}
InsightsStream<BookInsights> MockInsightsRepository::watchBook(QString bookId) {
  return via<BookInsights>([bookId](RealInsightsRepository& r) { return r.watchBook(bookId); });
}

InsightsStream<MilestoneBoard> MockInsightsRepository::watchMilestones() {
  return via<MilestoneBoard>([](RealInsightsRepository& r) { return r.watchMilestones(); });
}

}  // namespace vn::insights
