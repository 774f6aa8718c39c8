// The kinds of event the app event bus carries: what happened to the user's
// library and listening, as immutable values. Listeners test the kind with
// std::get_if and ignore the kinds they do not handle.
#pragma once

#include <QString>

#include <variant>

namespace vn::events {

// A listening session was opened and stored.
struct SessionStarted {
  QString sessionId;  // the session's UUID
  QString bookId;
  bool operator==(const SessionStarted&) const = default;
};

// A listening session ended, after its final write was attempted.
struct SessionEnded {
  QString sessionId;
  QString bookId;
  bool thresholdReached = false;  // the session credited more than 149,999 ms of listening
  bool operator==(const SessionEnded&) const = default;
};

// A book was newly set finished.
struct BookCompleted {
  QString bookId;
  QString title;
  bool operator==(const BookCompleted&) const = default;
};

// A book's transcription job finished and the book still exists.
struct TranscriptReady {
  QString bookId;
  bool operator==(const TranscriptReady&) const = default;
};

// A downloaded catalogue book was written to the library.
struct BookImported {
  QString bookId;
  bool operator==(const BookImported&) const = default;
};

// A milestone or badge was reached ("streak_7", a badge code...).
struct MilestoneCrossed {
  QString code;
  bool operator==(const MilestoneCrossed&) const = default;
};

// The app came back after a long pause or the clock went back; every value is
// the same.
struct AppResumed {
  bool operator==(const AppResumed&) const = default;
};

using AppEvent = std::variant<SessionStarted, SessionEnded, BookCompleted, TranscriptReady, BookImported,
                              MilestoneCrossed, AppResumed>;

}  // namespace vn::events
