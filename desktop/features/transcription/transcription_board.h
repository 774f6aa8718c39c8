// What a book page shows of the book's transcription, all drawn from the
// book's chapter board: a transcript cell on each chapter row (with its
// chapter menu), the note line and the time label under the book's actions,
// and the book's play button beside them.
#pragma once

#include "desktop/data/repositories/library_models.h"
#include "desktop/ui/kit/controls/vn_pressable.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QHBoxLayout;
class QVBoxLayout;

namespace vn::services {
class Registry;
}
namespace vn::platform {
enum class VnPlatform;
}
namespace vn::kit {
class VnFlyout;
class VnPrimaryButton;
}  // namespace vn::kit

namespace vn::transcription {

struct ChapterBoard;
struct ChapterStatus;
struct SpeedEstimate;

// The board's time left as (long line, short line); none when every chapter
// is done or no time is known.
std::optional<std::pair<QString, QString>> transcriptEstimate(const ChapterBoard& board,
                                                              const std::optional<SpeedEstimate>& estimate,
                                                              platform::VnPlatform platform);

// Keyed "chapter-status-<index>"; while the chapter can be transcribed and
// the pointer is over it, the word "Transcribe" (key
// "chapter-transcribe-<index>"). A click opens the chapter menu.
class ChapterTranscriptCell final : public kit::VnPressable {
 public:
  static constexpr int kMenuWidth = 280;

  ChapterTranscriptCell(services::Registry& registry, repositories::Book book, repositories::Chapter chapter,
                        bool emphasis, QWidget* parent = nullptr);
  ~ChapterTranscriptCell() override;

  std::optional<ChapterStatus> status() const;
  bool actionable() const { return actionable_; }
  // The open chapter menu, or none.
  kit::VnFlyout* menu() const { return menu_; }

 protected:
  void paintContent(QPainter& p, const QRectF& content, const kit::VnStates& states) override;
  void statesChanged() override;

 private:
  void rebuild();
  void openMenu();
  void act(bool again);

  services::Registry& registry_;
  repositories::Book book_;
  repositories::Chapter chapter_;
  bool emphasis_;
  bool actionable_ = false;
  QPointer<QWidget> word_;
  bool rebuilding_ = false;
  QHBoxLayout* row_;
  QWidget* content_ = nullptr;
  QPointer<kit::VnFlyout> menu_;
};

// The one message under the book's actions (key "book-transcript-note"),
// with the model download's bar (key "book-transcript-progress") or, when
// the transcript files could not be read, "Try again".
class TranscriptNote final : public QWidget {
 public:
  static constexpr int kMaxWidth = 640;
  TranscriptNote(services::Registry& registry, repositories::Book book, QWidget* parent = nullptr);

 private:
  void rebuild();

  services::Registry& registry_;
  repositories::Book book_;
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
};

// The short time left (key "book-transcript-eta"), its long line as tooltip.
class TranscriptEta final : public QWidget {
 public:
  TranscriptEta(services::Registry& registry, repositories::Book book, QWidget* parent = nullptr);

 private:
  void rebuild();

  services::Registry& registry_;
  repositories::Book book_;
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
};

// Keyed "book-play": Play, Resume or Pause the book.
class BookPlayButton final : public QWidget {
 public:
  BookPlayButton(services::Registry& registry, repositories::Book book, QWidget* parent = nullptr);

 private:
  void rebuild(const repositories::PlaybackSnapshot& snapshot);
  void press();

  services::Registry& registry_;
  repositories::Book book_;
  kit::VnPrimaryButton* button_;
};

}  // namespace vn::transcription
