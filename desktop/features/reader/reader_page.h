// The reader page: the full-window read-along view of one book. It shows the
// right message for every state of the player and the transcript, chooses the
// view for the layout, arranges the bars, the panel and the side panes, fades
// its chrome while reading, follows playback with its clock and answers its
// keys.
#pragma once

#include "desktop/features/reading/state/reader_fullscreen.h"
#include "shared/core/services/registry.h"

#include <QWidget>

#include <memory>

namespace vn::reader {

class ReaderPage final : public QWidget {
 public:
  ReaderPage(services::Registry& registry, QString bookId, std::shared_ptr<ReaderFullscreen> fullscreen,
             QWidget* parent = nullptr);
  ~ReaderPage() override;

  const QString& bookId() const;
  static QString keyFor(const QString& bookId) { return QStringLiteral("reader-") + bookId; }
  // The page's own operations, for the host and tests.
  void close();
  void toggleFullscreen();
  void seekWord(int word, bool play);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace vn::reader
