// The reader host: the page of the open book and the reader's full screen.
#include "desktop/features/reader/reader_host.h"

#include "desktop/state/window_state_suspension.h"
#include "desktop/features/reader/reader_page.h"
#include "desktop/features/reading/state/reader_fullscreen.h"
#include "desktop/features/reading/state/reader_state.h"
#include "desktop/state/reader_open.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/prefs/shared_prefs_provider.h"

#include <QTimer>

namespace vn::reader {

// Turns the id of the open book into one child page, and drives the reader's full screen from two
// inputs: that id and whether the theme is true paper. Each followed change of either ends in
// sync(), which compares the wanted state with the present one and enters or leaves. The full
// screen object is made on first need and then kept, so it outlives the page of any one book.
ReaderHost::ReaderHost(services::Registry& registry, QWidget* parent) : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("reader-host"));
  registry_.watch(state::readerOpenProvider, this, [this](const std::optional<QString>& id) { follow(id); });
  follow(registry_.read(state::readerOpenProvider));
  QPointer<ReaderHost> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    std::shared_ptr<prefs::PreferenceStore> store;
    try {
      store = self->registry_.read(prefs::sharedPrefsProvider);
    } catch (const std::exception&) {
      return;  // no preference store in this registry: nothing was saved
    }
    // The last run ended while the reader was full screen: bring the window back.
    if (store && store->containsKey(QString::fromLatin1(kFullscreenRestoreKey)) && !self->bookId_) {
      diagnostics::runDetached(ReaderFullscreen::restore(windowOpsFor(self), store));
    }
    self->sync();
  });
}

void ReaderHost::watchTheme() {
  if (watchingTheme_) return;
  watchingTheme_ = true;
  truePaper_ = registry_.read(readerThemeProvider) == ReaderTheme::truePaper;
  registry_.watch(readerThemeProvider, this, [this](ReaderTheme theme) {
    const bool truePaper = theme == ReaderTheme::truePaper;
    // Only the step into true paper clears the user's exit, so choosing that theme again enters
    // full screen again. The test needs the old truePaper_, which is why the assignment comes
    // after it.
    if (truePaper && !truePaper_ && fullscreen_) fullscreen_->clearUserExited();
    truePaper_ = truePaper;
    sync();
  });
}

ReaderHost::~ReaderHost() {
  if (fullscreen_ && fullscreen_->active()) diagnostics::runDetached(fullscreen_->exit());
}

std::shared_ptr<ReaderFullscreen> ReaderHost::ensureFullscreen() {
  if (fullscreen_) return fullscreen_;
  std::function<void()> suspend;
  std::function<void()> resume;
  if (auto s = registry_.read(state::windowStateSuspensionProvider)) {
    suspend = s->suspend;
    resume = s->resume;
  }
  fullscreen_ = std::make_shared<ReaderFullscreen>(windowOpsFor(this), registry_.read(prefs::sharedPrefsProvider),
                                                   std::move(suspend), std::move(resume));
  return fullscreen_;
}

void ReaderHost::follow(const std::optional<QString>& bookId) {
  if (bookId != bookId_) {
    // page_ is a QPointer, so the delete also nulls it; with no book to open, showing() turns
    // false without an assignment here.
    delete page_;
    bookId_ = bookId;
    if (bookId_) {
      watchTheme();
      page_ = new ReaderPage(registry_, *bookId_, ensureFullscreen(), this);
      page_->setGeometry(rect());
      page_->show();
      page_->setFocus();
    }
  }
  // With no reader open the layer neither draws nor takes the pointer.
  setAttribute(Qt::WA_TransparentForMouseEvents, !bookId_);
  sync();
}

// Closing the book forgets that the user left full screen, so the next book may enter it again.
// With a book open, true paper enters unless the user has left, and another theme leaves.
void ReaderHost::sync() {
  if (!bookId_) {
    if (!fullscreen_) return;
    fullscreen_->clearUserExited();
    if (fullscreen_->active()) diagnostics::runDetached(fullscreen_->exit());
    return;
  }
  auto fs = ensureFullscreen();
  if (truePaper_) {
    if (!fs->active() && !fs->userExited()) diagnostics::runDetached(fs->enter());
  } else if (fs->active()) {
    diagnostics::runDetached(fs->exit());
  }
}

void ReaderHost::resizeEvent(QResizeEvent*) {
  if (page_) page_->setGeometry(rect());
}

}  // namespace vn::reader
