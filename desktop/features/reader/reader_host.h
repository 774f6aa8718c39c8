// The reader over the whole window: a page for the open book (keyed
// "reader-<id>", so another book gets a fresh page), nothing while none is
// open; it keeps the reader's full screen in step with the open book and the
// true-paper theme.
#pragma once

#include "desktop/features/reader/reader_page.h"
#include "shared/core/services/registry.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace vn::reader {

class ReaderFullscreen;

class ReaderHost final : public QWidget {
 public:
  ReaderHost(services::Registry& registry, QWidget* parent = nullptr);
  ~ReaderHost() override;
  bool showing() const { return page_ != nullptr; }
  ReaderPage* page() const { return page_; }
  ReaderFullscreen* fullscreen() const { return fullscreen_.get(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void follow(const std::optional<QString>& bookId);
  void sync();
  std::shared_ptr<ReaderFullscreen> ensureFullscreen();
  // Follows the theme once a reader has opened (a registry without a
  // preference store has no theme to follow).
  void watchTheme();

  services::Registry& registry_;
  std::shared_ptr<ReaderFullscreen> fullscreen_;
  QPointer<ReaderPage> page_;
  std::optional<QString> bookId_;
  bool truePaper_ = false;
  bool watchingTheme_ = false;
};

}  // namespace vn::reader
