// The frame of the reader's text: the title bar (outside full screen), the top
// bar (in full screen), the centred message standing in for the text, the
// "Return to now" pill and the side pane column with its chapters,
// characters and text-and-layout panes.
#pragma once

#include "desktop/features/reading/state/reader_state.h"
#include "desktop/features/reading/state/reader_view.h"
#include "desktop/features/reading/typeset/reader_theme.h"
#include "shared/core/services/registry.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace vn::reader {

class ReaderIconButton;
class ReaderPill;
class AaPanel;

// 40 px: close, book title, chapter title, full screen; it drags the window
// and carries minimise, maximise and close.
class ReaderTitleBar final : public QWidget {
 public:
  static constexpr int kHeight = 40;
  ReaderTitleBar(const ReaderPalette& palette, std::function<void()> close, std::function<void()> fullScreen,
                 QWidget* parent = nullptr);
  void set(const ReaderPalette& palette, const QString& bookTitle, const std::optional<QString>& chapterTitle);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;

 private:
  void layoutRow();
  ReaderPalette palette_;
  QString book_;
  std::optional<QString> chapter_;
  ReaderIconButton* close_;
  ReaderIconButton* fullScreen_;
  std::vector<ReaderIconButton*> window_;
};

// 48 px, in full screen: close, titles, leave full screen.
class ReaderTopBar final : public QWidget {
 public:
  static constexpr int kHeight = 48;
  ReaderTopBar(const ReaderPalette& palette, std::function<void()> close, std::function<void()> leave,
               QWidget* parent = nullptr);
  void set(const ReaderPalette& palette, const QString& bookTitle, const std::optional<QString>& chapterTitle);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  ReaderPalette palette_;
  QString book_;
  std::optional<QString> chapter_;
  ReaderIconButton* close_;
  ReaderIconButton* leave_;
};

struct ReaderMessageAction {
  QString label;
  std::function<void()> run;
};

// A centred column: an optional spinner, a title, an optional body and action.
class ReaderMessage final : public QWidget {
 public:
  ReaderMessage(const QString& key, const ReaderPalette& palette, const QString& title, std::optional<QString> body,
                bool spinner, std::optional<ReaderMessageAction> action, QWidget* parent = nullptr);
  QString title() const { return title_; }
  std::optional<QString> body() const { return body_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  ReaderPalette palette_;
  QString title_;
  std::optional<QString> body_;
  bool spinner_;
  QPointer<ReaderPill> action_;
  double angle_ = 0;
};

// The "Return to now" pill while the view does not follow the narrator.
class ReturnToNow final : public QWidget {
 public:
  ReturnToNow(std::shared_ptr<ReaderViewLink> link, const ReaderPalette& palette, QWidget* parent = nullptr);
  void setPalette(const ReaderPalette& palette);
  bool pillShown() const;
  // The slot is laid out as wide as its pill, so the book beside it keeps
  // its clicks and drags.
  int pillWidth() const;

 private:
  void follow();
  std::shared_ptr<ReaderViewLink> link_;
  ReaderPill* pill_;
  QGraphicsOpacityEffect* opacity_;
  QPropertyAnimation* fade_;
};

// The 360 px column at the right with the open pane.
class ReaderPaneColumn final : public QWidget {
 public:
  static constexpr int kWidth = 360;
  ReaderPaneColumn(services::Registry& registry, QString bookId, QWidget* parent = nullptr);
  void set(std::optional<ReaderPane> pane, const ReaderPalette& palette, std::optional<AaAlignNarration> align);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuild();
  QWidget* chaptersBody(QWidget* parent);
  services::Registry& registry_;
  QString bookId_;
  std::optional<ReaderPane> pane_;
  ReaderPalette palette_ = ReaderPalette::of(ReaderTheme::dark);
  std::optional<AaAlignNarration> align_;
  QWidget* content_ = nullptr;
  QPointer<AaPanel> aa_;
};

}  // namespace vn::reader
