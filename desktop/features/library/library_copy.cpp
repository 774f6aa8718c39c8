// The library's texts.
#include "desktop/features/library/library_copy.h"

#include <QStringList>

#include <algorithm>
#include <map>

#include "desktop/features/library/path_text.h"
#include "shared/core/platform/platform_caps.h"

namespace vn::libraryscreen {

using desktoplibrary::BulkAction;
using desktoplibrary::BulkOutcome;
using desktoplibrary::BulkSkip;
using desktoplibrary::MissingReason;
using platform::VnWords;

namespace {

// The singular is a complete phrase used as it stands, while the plural is only the tail put after
// the grouped number, so `many` has to bring its own leading space. With the words of books(), 1
// gives "1 book", 0 gives "0 books" and 1200 gives "1,200 books".
QString plural(qint64 n, const QString& one, const QString& many) {
  return n == 1 ? one : LibraryCopy::count(n) + many;
}

// The sentence for the single entry that missingNotice could not put down to an unconnected drive.
// `more` is true when a drive sentence stands before it; the title then sits between commas, as in
// "One more, Emma, lost its audio file."
QString movedOne(const LibraryEntry& entry, bool more) {
  const QString name = more ? QStringLiteral("One more, ") + entry.book.title + u',' : entry.book.title;
  const auto& problem = entry.firstProblem;
  // An entry without a recorded problem is treated as unknown and gets the general sentence at the
  // end.
  const MissingReason reason = problem ? problem->reason : MissingReason::unknown;
  // This sentence names the old folder, so it needs a path. A missing folder without one matches
  // neither of the next two tests and also ends at "was moved or renamed".
  if (reason == MissingReason::folderMissing && problem && !problem->path.isEmpty())
    return name + QStringLiteral(" was in ") + parentPath(problem->path) + QStringLiteral(" and that folder has moved.");
  if (reason == MissingReason::fileMissing) return name + QStringLiteral(" lost its audio file.");
  if (reason == MissingReason::unreachable) return name + QStringLiteral(" is in a folder Varnolet can't reach.");
  return name + QStringLiteral(" was moved or renamed.");
}

// One line of the summary's detail, without a full stop because the lines are stacked and not run
// together. bulkSummary asks only for reasons it has counted, so n is at least 1 there.
QString skipLine(BulkSkip skip, qint64 n) {
  const QString digits = QString::number(n);
  const QString counted = LibraryCopy::count(n);
  const bool one = n == 1;
  switch (skip) {
    case BulkSkip::alreadyFinished:
      return one ? QStringLiteral("1 was already finished") : digits + QStringLiteral(" were already finished");
    case BulkSkip::notFinished:
      return one ? QStringLiteral("1 wasn't finished") : digits + QStringLiteral(" weren't finished");
    case BulkSkip::alreadyTranscribed:
      return one ? QStringLiteral("1 already has a transcript") : counted + QStringLiteral(" already have a transcript");
    case BulkSkip::fileMissing:
      return one ? QStringLiteral("1 was left because its file is missing")
                 : counted + QStringLiteral(" were left because their files are missing");
    case BulkSkip::fileChanged:
      return one ? QStringLiteral("1 was left because its file changed since it was added")
                 : counted + QStringLiteral(" were left because their files changed");
    case BulkSkip::notReady:
      return one ? QStringLiteral("1 is still being added") : counted + QStringLiteral(" are still being added");
    case BulkSkip::notFound:
      return one ? QStringLiteral("1 was already gone from the library")
                 : counted + QStringLiteral(" were already gone from the library");
    // This reason has no text here because bulkSummary words it itself: it can replace the whole
    // summary instead of adding a line. Asking for it here gives an empty string.
    case BulkSkip::transcriptionUnavailable: break;
  }
  return {};
}

// `done` counts the books the action worked on, not those selected. At 0 the text turns into a
// "Nothing ..." phrase, so "Deleted 0 books" can't appear. The switch has no default, which lets a
// compiler that checks enum switches point at an action added without a text.
QString headline(BulkAction action, int done) {
  const bool any = done >= 1;
  const QString books = LibraryCopy::books(done);
  switch (action) {
    case BulkAction::transcribe:
      return any ? QStringLiteral("Queued ") + books + QStringLiteral(" for transcription") : QStringLiteral("Nothing to transcribe");
    case BulkAction::retranscribe:
      return any ? QStringLiteral("Queued ") + books + QStringLiteral(" to transcribe again")
                 : QStringLiteral("Nothing to transcribe again");
    case BulkAction::markFinished:
      return any ? QStringLiteral("Marked ") + books + QStringLiteral(" finished") : QStringLiteral("Nothing to mark finished");
    case BulkAction::markUnfinished:
      return any ? QStringLiteral("Marked ") + books + QStringLiteral(" unfinished")
                 : QStringLiteral("Nothing to mark unfinished");
    case BulkAction::delete_:
      return any ? QStringLiteral("Deleted ") + books : QStringLiteral("Nothing was deleted");
  }
  return {};
}

// The participle that ends "couldn't be " in bulkSummary's last line. Marking finished and
// unfinished share one word, as do both ways of queueing, since the headline already tells them
// apart.
QString failedVerb(BulkAction action) {
  switch (action) {
    case BulkAction::markFinished:
    case BulkAction::markUnfinished: return QStringLiteral("marked");
    case BulkAction::transcribe:
    case BulkAction::retranscribe: return QStringLiteral("queued");
    case BulkAction::delete_: return QStringLiteral("deleted");
  }
  return {};
}

}  // namespace

QString LibraryCopy::count(qint64 n) {
  // The sign is taken off before grouping and put back at the end; left in, it would count as a
  // digit and "-123456" would get a comma right after the minus.
  const QString digits = QString::number(n < 0 ? -n : n);
  QString out;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three. For 1234567 that
    // is at i = 1 with six left and at i = 4 with three left, giving "1,234,567". The test on i
    // keeps a number such as 123456 from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.append(u',');
    out.append(digits[i]);
  }
  return n < 0 ? u'-' + out : out;
}

QString LibraryCopy::books(qint64 n) { return plural(n, QStringLiteral("1 book"), QStringLiteral(" books")); }
QString LibraryCopy::audiobooks(qint64 n) {
  return plural(n, QStringLiteral("1 audiobook"), QStringLiteral(" audiobooks"));
}
QString LibraryCopy::files(qint64 n) { return plural(n, QStringLiteral("1 file"), QStringLiteral(" files")); }
// Only zero has its own wording; any other number reads as in audiobooks(), so 1 gives "1
// audiobook".
QString LibraryCopy::subtitle(qint64 n) { return n == 0 ? QStringLiteral("No audiobooks yet") : audiobooks(n); }
QString LibraryCopy::selected(qint64 n) { return count(n) + QStringLiteral(" selected"); }
QString LibraryCopy::selectAll(qint64 n) { return QStringLiteral("Select all ") + count(n); }
QString LibraryCopy::moreFiles(qint64 n) { return QStringLiteral("and ") + count(n) + QStringLiteral(" more"); }

QString LibraryCopy::recycleOptIn(VnPlatform platform) {
  return QStringLiteral("Also move the files to ") + VnWords::theBin(platform);
}

// Noun, verb and pronoun all follow n: 1 gives "1 file stays because another book in your library
// uses it.", 3 gives "3 files stay because another book in your library uses them." Zero would
// read as a plural, so callers ask only when there are shared files.
QString LibraryCopy::sharedFilesNote(qint64 n) {
  return plural(n, QStringLiteral("1 file stays"), QStringLiteral(" files stay")) +
         QStringLiteral(" because another book in your library uses ") + (n == 1 ? QStringLiteral("it") : QStringLiteral("them")) +
         u'.';
}

// The title is used only for a single book, and "this audiobook" stands in when there is none. For
// any other count it is ignored, even if given.
QString LibraryCopy::deleteTitle(qint64 n, const std::optional<QString>& title) {
  if (n == 1) return QStringLiteral("Delete ") + title.value_or(QStringLiteral("this audiobook")) + QStringLiteral(" from your library?");
  return QStringLiteral("Delete ") + count(n) + QStringLiteral(" audiobooks from your library?");
}

// Picks one of three texts by how many of the n books keep their files in place (k): none, all or
// some. Both numbers count books, not files, and k is expected to lie between 0 and n. The
// sentence about offline drives can follow any of the three.
QString LibraryCopy::deleteBody(const DeletePreview& preview, VnPlatform platform, int offline) {
  const qint64 n = preview.books;
  const qint64 k = preview.keptInPlace;
  const bool one = n == 1;
  const QString opening = one ? QStringLiteral("It leaves") : QStringLiteral("They leave");
  QString text;
  // Tested before k == n, so a preview with both at 0 takes this text.
  if (k == 0) {
    text = opening + QStringLiteral(" Library and Home, and Varnolet deletes its copy of the audio. ") +
           (one ? QStringLiteral("Its") : QStringLiteral("Their")) + QStringLiteral(" listening time stays in Insights.");
  } else if (k == n) {
    text = opening + QStringLiteral(" Library and Home. The audio files stay where they are on ") + VnWords::thisComputer(platform) +
           QStringLiteral(", and ") + (one ? QStringLiteral("its") : QStringLiteral("their")) +
           QStringLiteral(" listening time stays in Insights.");
  } else {
    // Here k lies strictly between 0 and n, so there are at least two books and "their" needs no
    // singular. With n = 5 and k = 2 the text says that the files of 2 stay and that the copy of
    // "the other 3" is deleted; with k = 4 it says "the other one".
    const qint64 others = n - k;
    text = opening + QStringLiteral(" Library and Home, and their listening time stays in Insights. The files of ") + count(k) +
           QStringLiteral(" stay in your own folders; Varnolet deletes its own copy of ") +
           (others == 1 ? QStringLiteral("the other one") : QStringLiteral("the other ") + count(others)) + u'.';
  }
  if (offline > 0) {
    text += u' ';
    text += (offline == 1 ? QStringLiteral("1 of them is") : count(offline) + QStringLiteral(" of them are")) +
            QStringLiteral(" on a drive that isn't connected; ") + (offline == 1 ? QStringLiteral("it") : QStringLiteral("they")) +
            QStringLiteral(" can be removed anyway.");
  }
  return text;
}

QString LibraryCopy::retranscribeTitle(qint64 n) {
  return n == 1 ? QStringLiteral("Transcribe this audiobook again?") : QStringLiteral("Transcribe ") + count(n) + QStringLiteral(" audiobooks again?");
}

// m is how many of the n chosen books already have a transcript. When it covers all of them the
// text speaks only of replacing; otherwise it splits the books into replaced and new ones.
QString LibraryCopy::retranscribeBody(qint64 m, qint64 n) {
  // The single book is tested first because the next test would match it too and answer "All 1
  // already have a transcript".
  if (m >= n && n == 1)
    return QStringLiteral("It already has a transcript. The new one replaces it, and read along waits until it is ready.");
  if (m >= n)
    return QStringLiteral("All ") + count(n) +
           QStringLiteral(" already have a transcript. The new ones replace them, and read along waits until each is ready.");
  // At least 1 here, since m >= n has returned above. With m = 2 and n = 5 the text reads "2 of
  // the 5 already have transcripts. They are replaced; the other 3 are transcribed for the first
  // time."
  const qint64 rest = n - m;
  return count(m) + QStringLiteral(" of the ") + count(n) + QStringLiteral(" already ") +
         (m == 1 ? QStringLiteral("has a transcript") : QStringLiteral("have transcripts")) + QStringLiteral(". ") +
         (m == 1 ? QStringLiteral("It is") : QStringLiteral("They are")) + QStringLiteral(" replaced; the other ") + count(rest) + u' ' +
         (rest == 1 ? QStringLiteral("is") : QStringLiteral("are")) + QStringLiteral(" transcribed for the first time.");
}

QString LibraryCopy::nameOnlyTitle(qint64 n) {
  return n == 1 ? QStringLiteral("Use a file with a different size?")
                : QStringLiteral("Use ") + count(n) + QStringLiteral(" files with a different size?");
}

QString LibraryCopy::emptyBody(VnPlatform platform) {
  return QStringLiteral("Drop MP3 or M4B files, or a folder of them, anywhere in this window. Files on ") +
         VnWords::thisComputer(platform) + QStringLiteral(" stay where they are.");
}

// These labels are also used inside a sentence: noResultsBody writes "in Finished" with them, so a
// changed label has to read well there too.
QString LibraryCopy::filterLabel(LibraryFilter filter) {
  switch (filter) {
    case LibraryFilter::all: return QStringLiteral("All");
    case LibraryFilter::inProgress: return QStringLiteral("In progress");
    case LibraryFilter::notStarted: return QStringLiteral("Not started");
    case LibraryFilter::finished: return QStringLiteral("Finished");
    case LibraryFilter::transcribed: return QStringLiteral("Transcribed");
    case LibraryFilter::notTranscribed: return QStringLiteral("Not transcribed");
    case LibraryFilter::downloading: return QStringLiteral("Adding");
    case LibraryFilter::missingFile: return QStringLiteral("Missing files");
    case LibraryFilter::changedFile: return QStringLiteral("Changed files");
  }
  return {};
}

// A search outranks the filter here and in noResultsBody, so title and body give the same cause
// for the empty list. The search is quoted without its outer spaces.
QString LibraryCopy::noResultsTitle(const LibraryQuery& query) {
  if (query.hasSearch()) return QStringLiteral("Nothing matches \"") + query.search.trimmed() + u'"';
  switch (query.filter) {
    case LibraryFilter::inProgress: return QStringLiteral("Nothing in progress");
    case LibraryFilter::finished: return QStringLiteral("No finished books yet");
    case LibraryFilter::notStarted: return QStringLiteral("Every book has been started");
    case LibraryFilter::transcribed: return QStringLiteral("No transcripts yet");
    case LibraryFilter::missingFile: return QStringLiteral("Every file is where it was");
    // Takes the filters without a title of their own, such as all, notTranscribed and changedFile.
    default: return QStringLiteral("No books here");
  }
}

// Without a search the advice depends on the filter alone and libraryTotal is not used.
QString LibraryCopy::noResultsBody(const LibraryQuery& query, qint64 libraryTotal) {
  if (!query.hasSearch()) {
    switch (query.filter) {
      case LibraryFilter::inProgress: return QStringLiteral("Books you start listening to show up here.");
      case LibraryFilter::finished: return QStringLiteral("Books you listen to the end, or mark finished, show up here.");
      case LibraryFilter::transcribed: return QStringLiteral("Select books and choose Transcribe to read along as you listen.");
      default: return QStringLiteral("Try another filter.");
    }
  }
  // The total is named only when the search ran over the whole library, as in "in all 1,200
  // audiobooks". Under another filter it would claim too much, so the filter's label stands there
  // instead.
  const QString where = query.filter == LibraryFilter::all ? QStringLiteral("in all ") + audiobooks(libraryTotal)
                                                           : QStringLiteral("in ") + filterLabel(query.filter);
  return QStringLiteral("Search looks at titles, authors, readers and descriptions ") + where +
         QStringLiteral(". Check the spelling, or try Discover for free recordings.");
}

// The percentage is printed as given, here and in the next two texts; nothing rounds it or holds
// it within 0 to 100.
QString LibraryCopy::transcribing(int percent) { return QStringLiteral("Transcribing, ") + QString::number(percent) + u'%'; }
QString LibraryCopy::transcriptionPaused(int percent) {
  return QStringLiteral("Transcription paused at ") + QString::number(percent) + u'%';
}
QString LibraryCopy::partlyTranscribed(int percent) {
  return QStringLiteral("Partly transcribed, ") + QString::number(percent) + u'%';
}

QString LibraryCopy::driveName(const std::optional<QString>& path) {
  if (!path || path->isEmpty()) return QStringLiteral("The drive");
  const QString& p = *path;
  // isLetter() accepts letters of every script, so the limit to 128 narrows it to A to Z. The size
  // is tested first because both characters are read. What follows the colon is dropped:
  // "e:/Books" gives "Drive E:".
  if (p.size() >= 2 && p[0].isLetter() && p[0].unicode() < 128 && p[1] == u':')
    return QStringLiteral("Drive ") + p[0].toUpper() + u':';
  return p.endsWith(u'\\') ? p.chopped(1) : p;
}

QString LibraryCopy::missingLine(const LibraryEntry& entry) {
  const auto& problem = entry.firstProblem;
  // An entry without a problem is mapped to unknown, so the drive case below is reached only when
  // `problem` holds a value and may read its root.
  switch (problem ? problem->reason : MissingReason::unknown) {
    case MissingReason::unknown: return QStringLiteral("File not found");
    case MissingReason::driveNotConnected: return driveName(problem->driveRoot()) + QStringLiteral(" not connected");
    case MissingReason::folderMissing: return QStringLiteral("Folder moved or renamed");
    case MissingReason::fileMissing: return QStringLiteral("File moved or deleted");
    case MissingReason::unreachable: return QStringLiteral("Can't reach this folder");
  }
  return {};
}

// Splits the entries into books on unconnected drives, counted per drive, and all the others. Each
// drive yields one entry of `sentences` and the others share one. The first entry becomes the
// title; the rest and the closing advice become the body.
NoticeText LibraryCopy::missingNotice(const std::vector<LibraryEntry>& entries) {
  std::vector<std::pair<QString, int>> drives;  // in the order first met
  // Points into `entries`, which outlives the call and isn't changed by it, so no entry has to be
  // copied.
  std::vector<const LibraryEntry*> moved;
  for (const LibraryEntry& entry : entries) {
    if (entry.firstProblem && entry.firstProblem->reason == MissingReason::driveNotConnected) {
      // Drives are told apart by the name shown, so roots that differ only in a small or capital
      // drive letter are counted together. The list is searched in turn, not sorted, to keep the
      // order in which the drives were met.
      const QString name = driveName(entry.firstProblem->driveRoot());
      auto it = std::find_if(drives.begin(), drives.end(), [&](const auto& d) { return d.first == name; });
      if (it == drives.end()) drives.emplace_back(name, 1);
      else ++it->second;
    } else {
      // Entries without a recorded problem land here too; movedOne and the plural sentence both
      // word them as moved or renamed.
      moved.push_back(&entry);
    }
  }
  QStringList sentences;
  for (const auto& [name, n] : drives) {
    // The wording follows the name: one that driveName began with "Drive" isn't connected, while
    // one such as a network path isn't reachable.
    sentences.append(name + u' ' +
                     (name.startsWith(QStringLiteral("Drive")) ? QStringLiteral("isn't connected") : QStringLiteral("isn't reachable")) +
                     QStringLiteral(". ") + (n == 1 ? QStringLiteral("1 book is") : count(n) + QStringLiteral(" books are")) +
                     QStringLiteral(" on it."));
  }
  const bool anyDrive = !drives.empty();
  // A lone book is named with its own reason. From two on they are only counted, whatever their
  // reasons, as in "Another 3 books were moved or renamed."
  if (moved.size() == 1) {
    sentences.append(movedOne(*moved.front(), anyDrive));
  } else if (moved.size() >= 2) {
    sentences.append((anyDrive ? QStringLiteral("Another ") : QString()) + count(qint64(moved.size())) +
                     QStringLiteral(" books were moved or renamed."));
  }
  // Without entries there is neither a drive nor a moved book, so this title stands alone with an
  // empty body.
  if (sentences.isEmpty()) return {QStringLiteral("Every file is where it was"), {}};
  // The title is taken off before any advice is added, so it tells what happened and not what to
  // do. Two books on E: and one lost file give the title "Drive E: isn't connected. 2 books are on
  // it." and a body that starts with "One more, ".
  NoticeText notice{sentences.takeFirst(), {}};
  if (anyDrive) sentences.append(QStringLiteral("Connect the drive and they come back on their own."));
  if (!moved.empty()) sentences.append(QStringLiteral("Locate the folder to play them again."));
  sentences.append(QStringLiteral("Listening history is kept either way."));
  notice.body = sentences.join(u' ');
  return notice;
}

// Counts the skipped books by reason, builds the headline from what was done, then adds detail
// lines in a fixed order: unavailable transcription, other skips, what happened to the files of a
// deletion, and failures.
BulkSummaryText LibraryCopy::bulkSummary(const BulkResult& result, VnPlatform platform) {
  std::map<BulkSkip, qint64> skipped;
  for (const auto& item : result.items) {
    // A skipped item without a reason is left out of the counts, so no line mentions it.
    if (item.outcome == BulkOutcome::skipped && item.skip) ++skipped[*item.skip];
  }
  const int done = result.done();
  const int failed = result.failed();
  BulkSummaryText summary{headline(result.action, done), std::nullopt, false};
  QStringList lines;
  if (const auto it = skipped.find(BulkSkip::transcriptionUnavailable); it != skipped.end()) {
    // With nothing queued, this reason is the whole message: it returns at once, marked as an
    // error, and drops any other skips and failures. If some books were queued, it becomes an
    // ordinary line instead.
    if (done == 0) return {QStringLiteral("Transcription isn't available on ") + VnWords::thisComputer(platform), std::nullopt, true};
    lines.append(it->second == 1 ? QStringLiteral("1 book wasn't queued: transcription isn't available")
                                 : count(it->second) + QStringLiteral(" books weren't queued: transcription isn't available"));
  }
  // This list sets the order of the lines, not the enum's order in the map. A new reason shows up
  // only if it is added both here and in skipLine.
  for (BulkSkip skip : {BulkSkip::alreadyFinished, BulkSkip::notFinished, BulkSkip::alreadyTranscribed, BulkSkip::fileMissing,
                        BulkSkip::fileChanged, BulkSkip::notReady, BulkSkip::notFound}) {
    if (const auto it = skipped.find(skip); it != skipped.end()) lines.append(skipLine(skip, it->second));
  }
  if (result.action == BulkAction::delete_) {
    // Summed over all items whatever their outcome, and counted in files, not books: two books
    // with 3 and 2 trashed files read "Moved 5 files to ...".
    qint64 moved = 0, kept = 0, notMoved = 0, inUse = 0;
    for (const auto& item : result.items) {
      moved += item.trashedFiles.size();
      kept += item.sharedFiles.size();
      notMoved += item.untrashedFiles.size();
      inUse += item.deferredFiles.size();
    }
    const QString bin = platform::VnWords::theBin(platform);
    if (moved > 0) lines.append(QStringLiteral("Moved ") + files(moved) + QStringLiteral(" to ") + bin);
    if (kept > 0)
      lines.append((kept == 1 ? QStringLiteral("1 file was") : count(kept) + QStringLiteral(" files were")) +
                   QStringLiteral(" left because another book uses ") + (kept == 1 ? QStringLiteral("it") : QStringLiteral("them")));
    if (notMoved > 0)
      lines.append(files(notMoved) + QStringLiteral(" couldn't be moved to ") + bin + QStringLiteral(" and ") +
                   (notMoved == 1 ? QStringLiteral("is still where it was") : QStringLiteral("are still where they were")));
    if (inUse > 0)
      lines.append(files(inUse) + QStringLiteral(" in use ") + (inUse == 1 ? QStringLiteral("is") : QStringLiteral("are")) +
                   QStringLiteral(" removed the next time Varnolet starts"));
  }
  if (failed > 0)
    lines.append((failed == 1 ? QStringLiteral("1 couldn't be ") : count(failed) + QStringLiteral(" couldn't be ")) +
                 failedVerb(result.action));
  // Without lines the detail stays unset, which is not the same as an empty text.
  if (!lines.isEmpty()) summary.detail = lines.join(u'\n');
  // A partial success is no error: 3 done and 1 failed only adds a line. Books that were all
  // skipped are no error either, as nothing failed.
  summary.error = done == 0 && failed > 0;
  return summary;
}

}  // namespace vn::libraryscreen
