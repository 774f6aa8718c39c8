// The source snapshot of a book's rows.
#include "shared/core/alignment/jobs/ebook_sync_source_snapshot.h"

#include <nlohmann/json.hpp>

namespace vn::alignmentjobs {

namespace {

// Builds one JSON object from the book row and its chapters and returns it as unindented text.
// Optional strings pass through a helper that turns an absent value into null, so absent and empty
// stay distinct. The ordered JSON type writes keys as they were first assigned, so moving an
// assignment changes the text.
nlohmann::ordered_json text(const std::optional<QString>& value) {
  if (!value) return nullptr;
  return value->toStdString();
}

}  // namespace

QString ebookSyncSourceSnapshot(const db::Book& book, const std::vector<db::BookChapter>& chapters) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const db::BookChapter& c : chapters) {
    nlohmann::ordered_json chapter;
    chapter["id"] = c.chapterId.toStdString();
    chapter["index"] = c.chapterIndex;
    chapter["audioPath"] = c.audioPath.toStdString();
    chapter["audioSourceId"] = text(c.audioSourceId);
    chapter["startMs"] = c.startMs;
    chapter["endMs"] = c.endMs ? nlohmann::ordered_json(*c.endMs) : nlohmann::ordered_json(nullptr);
    chapter["durationMs"] = c.durationMs;
    list.push_back(std::move(chapter));
  }
  // Chapters are listed as given, with no sort here, so the same rows in another order yield a
  // different snapshot.
  nlohmann::ordered_json snapshot;
  snapshot["audioPath"] = book.audioPath.toStdString();
  snapshot["audioSourceId"] = text(book.audioSourceId);
  snapshot["durationMs"] = book.durationMs;
  snapshot["ebookHash"] = text(book.ebookHash);
  snapshot["ebookPath"] = text(book.ebookPath);
  snapshot["chapters"] = std::move(list);
  return QString::fromStdString(snapshot.dump());
}

}  // namespace vn::alignmentjobs
