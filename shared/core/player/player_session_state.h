// The published state of the one player session: which book it is about,
// whether that book is loaded into the engine, the engine's transport for it
// and where in the book the listener is.
#pragma once

#include "shared/core/audio/chapter_timeline.h"
#include "shared/core/db/tables/book_chapters.h"

#include <QString>

#include <chrono>
#include <exception>
#include <optional>
#include <vector>

namespace vn::player {

// Where a chapter asked for by a load opens: where the listener left it, or
// at its start (a move to the previous or next chapter).
enum class ChapterPlace { saved, start };


// The engine's transport for one book.
struct BookTransportState {
  std::optional<QString> bookId;
  bool loading = false;
  bool playing = false;
  bool completed = false;
  std::exception_ptr error;

  bool operator==(const BookTransportState&) const = default;
};

struct PlayerSessionState {
  std::optional<QString> bookId;  // none when idle
  QString title;                  // "" unless ready
  std::optional<QString> author;
  // The logical chapters' durations summed (the book row's when that is below 1); 0 unless ready.
  qint64 durationMs = 0;
  std::vector<db::BookChapter> chapters;  // the logical chapters; empty unless ready
  bool ready = false;
  std::exception_ptr error;  // why the load or the last play request failed
  BookTransportState transport;
  audio::AudioTopology topology = audio::AudioTopology::singleFile;
  int activeChapterOrdinal = 0;
  std::chrono::milliseconds sourcePosition{0};   // inside the current engine item
  std::chrono::milliseconds chapterPosition{0};  // inside the current chapter

  // Nothing loaded.
  static PlayerSessionState idle();
  // A load of the book is running.
  static PlayerSessionState loading(const QString& bookId);
  // The load of the book failed with `error`.
  static PlayerSessionState failed(const QString& bookId, std::exception_ptr error);

  // The fields copyWith may change; an absent one keeps its value.
  struct Changes {
    std::optional<int> activeChapterOrdinal{};
    std::optional<std::optional<QString>> author{};
    std::optional<std::chrono::milliseconds> chapterPosition{};
    std::optional<std::chrono::milliseconds> sourcePosition{};
    std::optional<QString> title{};
  };
  PlayerSessionState copyWith(const Changes& changes) const;
  // The transport replaced; the state's error becomes the transport's.
  PlayerSessionState withTransport(BookTransportState next) const;

  bool operator==(const PlayerSessionState&) const = default;
};

}  // namespace vn::player
