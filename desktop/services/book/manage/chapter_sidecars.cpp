// Following the transcript files of moved chapters, under a journal.
#include "desktop/services/book/manage/chapter_sidecars.h"

#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/whisper/transcript_leftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace vn::bookmanage {

namespace {

using json = nlohmann::json;

// interruptedBooks() cuts this suffix off a file name to get the book id back, so journalFile()
// must add nothing else after the id.
constexpr char kJournalSuffix[] = ".reorder.json";
constexpr qint64 kMaxJournalBytes = 1024 * 1024;
// decode() refuses any other number, and finishInterrupted() then deletes that journal with its
// copies. Raising it gives up the edits still pending under the old number.
constexpr int kJournalVersion = 1;
// The old order is recorded but no copy is named yet; recovery starts the move afresh.
constexpr char kBegun[] = "begun";
// The journal lists every copy and every file to delete; recovery goes on from that list.
constexpr char kMoving[] = "moving";

// Looks only at length and characters, so "a-1" passes too. That is enough for its use: the text
// is fit for a file name and for the tag in copyPattern().
bool isUuidText(const QString& id) {
  if (id.isEmpty() || id.size() > 36) return false;
  for (const QChar c : id) {
    const char16_t u = c.unicode();
    if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F') || u == '-')) return false;
  }
  return true;
}

// The result of the removal is dropped, so a file that cannot be deleted does not stop the move or
// the recovery.
void deleteQuietly(const QString& path) {
  if (QFileInfo::exists(path)) QFile::remove(path);
}

std::string copyFailure(const QString& source) {
  return (QStringLiteral("Cannot copy ") + QFileInfo(source).fileName() + QStringLiteral(" for the new chapter order"))
      .toStdString();
}

// One rename over the destination, so there is no moment without a file. A
// failed rename keeps its copy: once the journal names it, it is the only
// copy of a file whose source may already be replaced.
void placeCopy(const QString& copy, const QString& destination) {
  std::error_code error;
  // This rename replaces an existing file, whereas QFile::rename refuses when the destination
  // exists.
  std::filesystem::rename(QFile::encodeName(copy).toStdString(), QFile::encodeName(destination).toStdString(), error);
  if (error) {
    throw std::runtime_error((QStringLiteral("Cannot move ") + QFileInfo(destination).fileName() +
                              QStringLiteral(" into place: ") + QString::fromStdString(error.message()))
                                 .toStdString());
  }
  storage::syncFolderOf(destination);
}

// A finished copy waiting to be renamed over its destination; both are full paths.
struct Staged {
  QString copy;
  QString destination;
};


// "<bookId>.<n>.transcript[.state].json.reorder-<tag>.tmp"; group 1 is the book id.
const QRegularExpression& copyPattern() {
  // "b1.3.transcript.state.json.reorder-7.tmp" gives "b1". The id part takes no dot, so a name
  // cannot be split in two ways.
  static const QRegularExpression pattern(
      QStringLiteral("^([^.]+)\\.\\d+\\.transcript(?:\\.state)?\\.json\\.reorder-[0-9A-Za-z-]+\\.tmp$"));
  return pattern;
}

// What a journal holds. Files are kept by name: recovery only ever touches
// names of this book inside the journal's own folder.
struct Journal {
  QString stage;
  // The order before the edit. Recovery compares it with the library's present order to learn
  // whether the edit was committed.
  ChapterSidecars::Order before;
  std::vector<std::pair<QString, QString>> moves;  // copy, destination
  // Destinations whose incoming chapter has no file of that kind. What lies there belongs to the
  // chapter that held the index before.
  QStringList stale;
  // Files of indexes that no chapter has after the edit.
  QStringList dropped;
  // Indexes that got a new chapter or ceased to exist; their leftovers are cleaned at the end.
  std::set<int> touched;
};

QString nameOf(const QString& path) { return QFileInfo(path).fileName(); }

// The dot after the id matters: for book "b1" it lets "b1.0.transcript.json" through but not
// "b12.0.transcript.json". Separators and ".." are refused so that a name cannot lead out of the
// folder.
bool isBookFileName(const QString& name, const QString& bookId) {
  return name.startsWith(bookId + QLatin1Char('.')) && !name.contains(QLatin1Char('/')) &&
         !name.contains(QLatin1Char('\\')) && !name.contains(QStringLiteral(".."));
}

// Paths are cut to base names, and decode() puts them back into the journal's folder. The
// transcript and coverage files must therefore lie in that same folder.
QByteArray encode(const QString& bookId, const Journal& journal) {
  json before = json::array();
  for (const auto& [id, index] : journal.before) before.push_back(json::array({id.toStdString(), index}));
  json moves = json::array();
  for (const auto& [copy, destination] : journal.moves) {
    moves.push_back(json::array({nameOf(copy).toStdString(), nameOf(destination).toStdString()}));
  }
  auto names = [](const QStringList& paths) {
    json list = json::array();
    for (const QString& p : paths) list.push_back(nameOf(p).toStdString());
    return list;
  };
  const json doc = {{"version", kJournalVersion},
                    {"bookId", bookId.toStdString()},
                    {"stage", journal.stage.toStdString()},
                    {"before", before},
                    {"moves", moves},
                    {"stale", names(journal.stale)},
                    {"dropped", names(journal.dropped)},
                    {"touched", journal.touched}};
  return QByteArray::fromStdString(doc.dump());
}

// None for a journal that is unreadable, of another book or names a file
// outside the book.
std::optional<Journal> decode(const QString& path, const QString& bookId) {
  const std::optional<nlohmann::ordered_json> doc = transcripts::readJsonFile(path, kMaxJournalBytes);
  if (!doc || !doc->is_object()) return std::nullopt;
  try {
    if (doc->at("version").get<int>() != kJournalVersion) return std::nullopt;
    if (QString::fromStdString(doc->at("bookId").get<std::string>()) != bookId) return std::nullopt;
    Journal journal;
    journal.stage = QString::fromStdString(doc->at("stage").get<std::string>());
    if (journal.stage != QLatin1String(kBegun) && journal.stage != QLatin1String(kMoving)) return std::nullopt;
    const QString folder = QFileInfo(path).absolutePath();
    // Gives none for a name that is not this book's, and each caller then refuses the whole
    // journal instead of skipping the entry.
    auto inFolder = [&](const nlohmann::ordered_json& value) -> std::optional<QString> {
      const QString name = QString::fromStdString(value.get<std::string>());
      if (!isBookFileName(name, bookId)) return std::nullopt;
      return QDir(folder).filePath(name);
    };
    for (const auto& entry : doc->at("before")) {
      journal.before.emplace_back(QString::fromStdString(entry.at(0).get<std::string>()), entry.at(1).get<int>());
    }
    for (const auto& entry : doc->at("moves")) {
      const auto copy = inFolder(entry.at(0));
      const auto destination = inFolder(entry.at(1));
      // The first name must also look like a reorder copy, so a journal cannot have an ordinary
      // transcript renamed over another.
      if (!copy || !destination || !copyPattern().match(nameOf(*copy)).hasMatch()) return std::nullopt;
      journal.moves.emplace_back(*copy, *destination);
    }
    for (const char* key : {"stale", "dropped"}) {
      QStringList& list = std::string_view(key) == "stale" ? journal.stale : journal.dropped;
      for (const auto& entry : doc->at(key)) {
        const auto file = inFolder(entry);
        if (!file) return std::nullopt;
        list << *file;
      }
    }
    for (const auto& entry : doc->at("touched")) journal.touched.insert(entry.get<int>());
    return journal;
  } catch (const nlohmann::json::exception&) {
    // A missing key or a value of the wrong type throws and ends here, so a journal is used whole
    // or not at all.
    return std::nullopt;
  }
}

// Keyed by chapter id, so two orders compare equal whatever sequence their entries are listed in.
// If an id came twice, the first entry would count.
std::map<QString, int> indexesOf(const ChapterSidecars::Order& order) {
  return std::map<QString, int>(order.begin(), order.end());
}

// The parameters are taken by value because the coroutine still needs them after it has been
// suspended.
QCoro::Task<void> cleanLeftovers(QString folder, QString bookId, std::set<int> touched) {
  if (touched.empty()) co_return;
  QCoro::Task<void> cleaning = whisper::deleteTranscriptLeftovers(folder, bookId, touched);
  co_await std::move(cleaning);
}

}  // namespace

ChapterSidecars::ChapterSidecars(std::shared_ptr<const storage::AppPaths> paths, ChapterFile transcript,
                                 ChapterFile coverage, BookFile bookCoverage, Folder journals)
    : paths_(std::move(paths)),
      transcript_(std::move(transcript)),
      coverage_(std::move(coverage)),
      bookCoverage_(std::move(bookCoverage)),
      journals_(std::move(journals)) {}

ChapterSidecars ChapterSidecars::standard(std::shared_ptr<storage::AppPaths> paths) {
  // paths is copied into each argument and not moved: the order in which arguments are evaluated
  // is not fixed, so a move could leave a lambda with an empty pointer.
  return ChapterSidecars(
      paths, [paths](const QString& bookId, int index) { return transcripts::chapterTranscriptFile(*paths, bookId, index); },
      [paths](const QString& bookId, int index) { return transcripts::chapterStateFile(*paths, bookId, index); },
      [paths](const QString& bookId) { return transcripts::bookStateFile(*paths, bookId); },
      [paths] { return paths->books(); });
}

// Hands out the same lookup functions that move() uses, so both agree on where a chapter's
// coverage lies.
transcripts::TranscriptSidecars ChapterSidecars::forProgress() const {
  transcripts::TranscriptSidecars sidecars;
  sidecars.chapterState = coverage_;
  sidecars.bookState = bookCoverage_;
  sidecars.paths = paths_;
  return sidecars;
}

ChapterSidecars::Order ChapterSidecars::orderOf(const std::vector<db::BookChapter>& chapters) {
  Order order;
  for (const db::BookChapter& c : chapters) order.emplace_back(c.chapterId, int(c.chapterIndex));
  return order;
}

QString ChapterSidecars::reorderCopyName(const QString& target, const QString& chapterId, int counter) {
  // For target "b1.2.transcript.json", chapter id "ch_7" and counter 4 the name ends in
  // ".reorder-4.tmp", since "ch_7" is no UUID text. An id that passes is used itself.
  const QString tag = isUuidText(chapterId) ? chapterId : QString::number(counter);
  return target + QStringLiteral(".reorder-") + tag + QStringLiteral(".tmp");
}

std::optional<QString> ChapterSidecars::journalFile(const QString& bookId) const {
  // None when no journal folder was given or the id is not fit for a transcript name. Edits then
  // go on without a journal and cannot be resumed after a stop.
  if (!journals_ || !transcripts::isTranscriptBookId(bookId)) return std::nullopt;
  return QDir(journals_()).filePath(bookId + QLatin1String(kJournalSuffix));
}

// Has to run before the library writes the new order: recovery takes a present order equal to this
// one as an edit that never happened. It writes over any journal the book still has.
void ChapterSidecars::beginEdit(const QString& bookId, const std::vector<db::BookChapter>& before) const {
  const std::optional<QString> file = journalFile(bookId);
  if (!file) return;
  Journal journal;
  journal.stage = QLatin1String(kBegun);
  journal.before = orderOf(before);
  QDir().mkpath(QFileInfo(*file).absolutePath());
  storage::writeFileAtomically(*file, encode(bookId, journal));
}

bool ChapterSidecars::hasPendingEdit(const QString& bookId) const {
  const std::optional<QString> file = journalFile(bookId);
  return file && QFileInfo::exists(*file);
}

// Removes the journal alone, for an edit that ended before move() made any copies.
void ChapterSidecars::abandonEdit(const QString& bookId) const {
  if (const std::optional<QString> file = journalFile(bookId)) deleteQuietly(*file);
}

void ChapterSidecars::removeCopies(const QString& bookId) const {
  if (!journals_) return;
  const QDir folder(journals_());
  for (const QString& name : folder.entryList({bookId + QStringLiteral(".*.reorder-*.tmp")}, QDir::Files)) {
    // The wildcard is wider than the real names: it would also find "b1.x.reorder-1.tmp". The
    // pattern has no match there, its group is empty and the file stays.
    if (copyPattern().match(name).captured(1) == bookId) deleteQuietly(folder.filePath(name));
  }
}

// Lists each book once, whether it left a journal, copies or both. finishInterrupted() is then to
// be called for each with its present order.
QStringList ChapterSidecars::interruptedBooks() const {
  QStringList books;
  if (!journals_) return books;
  const QDir folder(journals_());
  for (const QString& name : folder.entryList({QStringLiteral("*") + QLatin1String(kJournalSuffix)}, QDir::Files)) {
    const QString id = name.chopped(int(qstrlen(kJournalSuffix)));
    if (transcripts::isTranscriptBookId(id) && !books.contains(id)) books << id;
  }
  // Copies can remain without a journal, for instance when a move that keeps none was stopped;
  // such a book is found only through them.
  for (const QString& name : folder.entryList({QStringLiteral("*.reorder-*.tmp")}, QDir::Files)) {
    const QString id = copyPattern().match(name).captured(1);
    if (transcripts::isTranscriptBookId(id) && !books.contains(id)) books << id;
  }
  return books;
}

QCoro::Task<void> ChapterSidecars::follow(QString bookId, std::vector<db::BookChapter> before,
                                          std::vector<db::BookChapter> after) const {
  QCoro::Task<void> moving = move(bookId, orderOf(before), orderOf(after));
  co_await std::move(moving);
}

// Removing a from a=0, b=1, c=2 leaves b=0, c=1: b moves 1 to 0, c moves 2 to 1, the files of
// index 2 are dropped, and 0, 1 and 2 are touched. Copies, journal, deletions, renames and
// cleaning must keep this order.
QCoro::Task<void> ChapterSidecars::move(QString bookId, Order before, Order after) const {
  const std::map<QString, int> oldIndex = indexesOf(before);
  struct Moved {
    QString chapterId;
    int to;
    int from;
  };
  std::vector<Moved> moved;
  for (const auto& [id, index] : after) {
    const auto it = oldIndex.find(id);
    // A chapter that is new in the after order has no old files to bring along, and one that kept
    // its index needs nothing.
    if (it != oldIndex.end() && it->second != index) moved.push_back({id, index, it->second});
  }

  // The indexes that no longer exist lose their files; every index touched
  // loses its leftovers.
  std::set<int> afterIndexes;
  for (const auto& entry : after) afterIndexes.insert(entry.second);
  Journal journal;
  journal.stage = QLatin1String(kMoving);
  journal.before = before;
  for (const auto& [id, index] : before) {
    if (afterIndexes.contains(index)) continue;
    journal.touched.insert(index);
    for (const ChapterFile* kind : {&transcript_, &coverage_}) {
      if (const auto file = (*kind)(bookId, index)) journal.dropped << *file;
    }
  }
  for (const Moved& m : moved) journal.touched.insert(m.to);

  const std::optional<QString> journalPath = journalFile(bookId);
  std::vector<Staged> staged;
  // Declared outside the try because the handler needs to know how many copies are already in
  // place.
  std::size_t placed = 0;
  bool journalled = false;
  try {
    int counter = 0;
    // All copies come first, so no source is overwritten before it was copied.
    for (const ChapterFile* kind : {&transcript_, &coverage_}) {
      for (const Moved& m : moved) {
        const auto source = (*kind)(bookId, m.from);
        const auto destination = (*kind)(bookId, m.to);
        if (!source || !destination) continue;
        if (!QFileInfo::exists(*source)) {
          // Only noted here, not deleted: the file may be the source of another chapter that has
          // yet to be copied.
          journal.stale << *destination;
          continue;
        }
        const QString copy = reorderCopyName(*destination, m.chapterId, ++counter);
        // QFile::copy does not overwrite, so a copy left by an earlier attempt under the same name
        // would make this one fail.
        deleteQuietly(copy);
        if (!QFile::copy(*source, copy)) {
          throw std::runtime_error(copyFailure(*source));
        }
        staged.push_back({copy, *destination});
      }
    }
    // From here on the journal holds every copy, so a stop part-way through
    // the renames is finished at the next start.
    if (journalPath) {
      for (const Staged& s : staged) journal.moves.emplace_back(s.copy, s.destination);
      storage::writeFileAtomically(*journalPath, encode(bookId, journal));
      // Set only once the write has succeeded. If it throws, the handler still deletes the copies,
      // as no journal names them.
      journalled = true;
    }
    // Waits for the journal, so a stop from here on can be made good by repeating the deletions.
    for (const QString& path : journal.stale) deleteQuietly(path);
    // placed goes up only after a successful rename, so on an error it points at the copy that
    // failed.
    for (; placed < staged.size(); ++placed) placeCopy(staged[placed].copy, staged[placed].destination);
  } catch (...) {
    // The edit stands. Before the journal names the copies, they go; after,
    // the ones still to move stay for the next start to finish.
    if (!journalled) {
      for (std::size_t i = placed; i < staged.size(); ++i) deleteQuietly(staged[i].copy);
    }
    throw;
  }

  // These may have been sources, like index 2 in the example above, so they go only after every
  // rename has succeeded.
  for (const QString& path : journal.dropped) deleteQuietly(path);
  if (!journal.touched.empty()) {
    // The file at any touched index serves merely to find the folder; it need not exist.
    if (const auto anyFile = transcript_(bookId, *journal.touched.begin())) {
      QCoro::Task<void> cleaning = cleanLeftovers(QFileInfo(*anyFile).absolutePath(), bookId, journal.touched);
      co_await std::move(cleaning);
    }
  }
  // Last of all: an error in any earlier step leaves the journal, and the next start takes the
  // work up again.
  if (journalPath) deleteQuietly(*journalPath);
}

// current is the order the library holds now, empty for a book that is gone. Returns true when a
// journal was found and dealt with, false when there was none, even if stray copies were removed.
QCoro::Task<bool> ChapterSidecars::finishInterrupted(QString bookId, Order current) const {
  const std::optional<QString> path = journalFile(bookId);
  if (!path) co_return false;
  if (!QFileInfo::exists(*path)) {
    // Without a journal nothing tells whether the copies are complete, so they are removed and the
    // files in place stay as they are.
    removeCopies(bookId);
    co_return false;
  }
  const std::optional<Journal> journal = decode(*path, bookId);
  // An edit the library never committed, a book that is gone, or a journal
  // that cannot be read: nothing was moved that can be put right, so only
  // the copies go.
  if (!journal || current.empty() || indexesOf(current) == indexesOf(journal->before)) {
    removeCopies(bookId);
    deleteQuietly(*path);
    co_return true;
  }
  if (journal->stage == QLatin1String(kBegun)) {
    // No file had moved yet: the whole move again, from sources untouched.
    removeCopies(bookId);
    // Goes from the journal's old order to the library's present one. move() writes its own
    // journal over this one, so a second stop can be resumed as well.
    QCoro::Task<void> moving = move(bookId, journal->before, std::move(current));
    co_await std::move(moving);
    co_return true;
  }
  for (const QString& stale : journal->stale) deleteQuietly(stale);
  for (const auto& [copy, destination] : journal->moves) {
    // A missing copy means its rename was done before the stop, so the destination is already
    // right. If placeCopy throws, the journal stays and the rest is tried again later.
    if (QFileInfo::exists(copy)) placeCopy(copy, destination);
  }
  for (const QString& dropped : journal->dropped) deleteQuietly(dropped);
  QCoro::Task<void> cleaning = cleanLeftovers(QFileInfo(*path).absolutePath(), bookId, journal->touched);
  co_await std::move(cleaning);
  removeCopies(bookId);
  // Deleted after everything else, because the steps above can be repeated without harm only while
  // the journal still lists them.
  deleteQuietly(*path);
  co_return true;
}

}  // namespace vn::bookmanage
