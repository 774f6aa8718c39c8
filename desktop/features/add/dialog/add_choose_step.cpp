// The choose step: what is being added and the picker for it, the copy
// switch, the remembered library folders, and the scanning and failed views.
#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>

#include <memory>
#include <optional>
#include <vector>

#include "desktop/features/add/dialog/add_controls.h"
#include "desktop/features/add/dialog/add_dialog_rules.h"
#include "desktop/features/add/dialog/add_step_screen.h"
#include "desktop/services/add/import_engine/add_options.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"

namespace vn::add {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;
using importengine::AddSource;
using Tone = AddText::Tone;

namespace {

// Builds the first step of the add dialog, a view that is thrown away and made anew from the
// current state, options and remembered folders. Scanning and failed states have their own views,
// and other states show the source cards, the drop zone and the copy switch. Buttons call the
// controller and change no widgets themselves; a change of the options or a finished folder load
// leads back to rebuild. Only the footer stays in place throughout.
QString sourceName(AddSource source) {
  switch (source) {
    case AddSource::files: return QStringLiteral("files");
    case AddSource::folder: return QStringLiteral("folder");
    case AddSource::library: return QStringLiteral("library");
  }
  // Reached only by a value outside the enum. With no default label, a compiler that checks enum
  // switches can point out a source added later.
  return QString();
}

struct SourceTexts {
  kit::VnIcon icon;
  QString title, description, headline, body, button;
};

// `copy`: whether the books are copied into Varnolet's folder, which the
// drop zone's text must not deny.
SourceTexts textsOf(AddSource source, platform::VnPlatform platform, bool copy) {
  // Used by the files and folder sources only; the library text says nothing of copying, so `copy`
  // changes nothing there.
  const QString from = QStringLiteral("Or choose from ") + platform::VnWords::thisComputer(platform) +
                       (copy ? QStringLiteral(". Varnolet copies each book into its own folder.")
                             : QStringLiteral(". Nothing is copied; Varnolet plays the files from where they are."));
  switch (source) {
    case AddSource::files:
      return {glyphs::documents, QStringLiteral("Files"),
              QStringLiteral("MP3, M4B or M4A. One file is one book; several files you pick together become one book."),
              QStringLiteral("Drop audio files here"), from, QStringLiteral("Choose files")};
    case AddSource::folder:
      return {glyphs::folder, QStringLiteral("A book in a folder"),
              QStringLiteral("The folder is one book and its files are chapters. CD1, CD2 or Part 1, Part 2 folders are "
                             "joined."),
              QStringLiteral("Drop a book folder, or several"), from, QStringLiteral("Choose folder")};
    case AddSource::library:
      return {kit::icons::book, QStringLiteral("Library folder"),
              platform == platform::VnPlatform::windows
                  ? QStringLiteral("Import every book under a folder such as D:\\Audiobooks once. Rescan picks up new "
                                   "ones later.")
                  : QStringLiteral("Import every book under a folder such as Audiobooks in your home folder once. Rescan "
                                   "picks up new ones later."),
              QStringLiteral("Drop your audiobooks folder"),
              QStringLiteral("Varnolet doesn't watch the folder. It reads it now, and again whenever you press Rescan."),
              QStringLiteral("Choose library folder")};
  }
  return {};
}

// The system's cloud drive, whose online-only files the dialog speaks of;
// none on Linux, which has no such drive of its own.
std::optional<QString> cloudName(platform::VnPlatform platform) {
  switch (platform) {
    case platform::VnPlatform::macos: return QStringLiteral("iCloud Drive");
    case platform::VnPlatform::windows: return QStringLiteral("OneDrive");
    case platform::VnPlatform::linuxDesktop: break;
  }
  return std::nullopt;
}

// One selectable source. Its look is fixed when it is built: a new selection shows because rebuild
// makes new cards, not because a card is updated.
class SourceCard final : public kit::VnPressable {
 public:
  SourceCard(const SourceTexts& texts, bool selected, bool compact, QWidget* parent)
      : VnPressable(parent), selected_(selected) {
    setBorderRadius(12);
    setSemanticLabel(texts.title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    column->addWidget(new AddIcon(texts.icon, 24, this));
    auto* title = new AddText(texts.title, this);
    title->setStyle(VnTypeContext::type(this).bodyStrong());
    column->addWidget(title);
    // The compact card drops the description and keeps the icon and title, which is also the name
    // given to assistive technology.
    if (!compact) {
      auto* description = new AddText(texts.description, this, Tone::secondary);
      description->setStyle(VnTypeContext::type(this).caption());
      description->setObjectName(QStringLiteral("source-description"));
      column->addWidget(description);
    }
    // Takes up the spare height, so icons and titles line up at the top when a neighbour's
    // description runs over more lines.
    column->addStretch(1);
  }
  bool selected() const { return selected_; }

 protected:
  // The card's size follows its child widgets, since paintContent draws only the box behind them.
  QSizeF contentSizeHint() const override { return QSizeF(layout()->sizeHint()); }
  void paintContent(QPainter& p, const QRectF& content, const kit::VnStates& states) override {
    const auto& palette = VnContext::vn(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 1.5 wide selected border, which is drawn centred on its path. Without the inset,
    // the outer half would fall outside the content area and be cut.
    const QRectF box = content.adjusted(0.75, 0.75, -0.75, -0.75);
    if (selected_) {
      p.setPen(QPen(palette.accent, 1.5));
      p.setBrush(palette.hoverFill);
    } else {
      p.setPen(QPen(palette.border, 1));
      // Hovering changes only a card that is not selected, with a half-strength fill that stays
      // weaker than the selected one.
      p.setBrush(states.hovered ? kit::withAlpha(palette.hoverFill, 0.5) : palette.surface);
    }
    p.drawRoundedRect(box, 12, 12);
  }

 private:
  bool selected_;
};

// Only paints the area. It handles no drag events, so dropping has to be taken care of by a widget
// around it.
class DropZone final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& palette = VnContext::vn(this);
    QPainterPath area;
    area.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(area, palette.canvas);
    paintDashedBorder(p, QRectF(rect()), palette.border);
  }
};

// Centres a child in a row of its own. Without `maxWidth` the child has no stretch and the two
// sides share what is left. With it, the child's stretch of 100 against 1 on each side lets it
// grow to the limit first: at 560 in a 900 wide row it gets 560 with 170 on each side, and in a
// 500 wide row about 490.
QWidget* centred(QWidget* child, QWidget* parent, int maxWidth = 0) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  if (maxWidth > 0) child->setMaximumWidth(maxWidth);
  layout->addWidget(child, maxWidth > 0 ? 100 : 0);
  layout->addStretch(1);
  return row;
}

class ChooseStep final : public AddStepScreen {
 public:
  // `context.registry` must not be null and must outlive the step, which keeps a reference to it.
  // view_ has to exist before loadFolders is called, because a finished load rebuilds into it.
  ChooseStep(const AddStepContext& context, QWidget* parent)
      : AddStepScreen(parent), context_(context), registry_(*context.registry) {
    setObjectName(QStringLiteral("choose-step"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    view_ = new QWidget(this);
    // The stretch gives the view all the spare height and keeps the footer at the bottom edge.
    column->addWidget(view_, 1);
    column->addWidget(new AddRule(false, this));
    column->addWidget(footer());
    registry_.watch(importengine::addOptionsProvider, this, [this](const importengine::AddOptions&) { rebuild(); });
    loadFolders();
  }


 private:
  QWidget* footer() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("choose-footer"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 12, 24, 12);
    row->setSpacing(10);
    row->addWidget(new AddIcon(kit::icons::info, 18, bar));
    auto* tip = new AddText(QStringLiteral("Tip: drop files or folders anywhere in the window to start here."), bar,
                            Tone::secondary, true);
    tip->setObjectName(QStringLiteral("choose-tip"));
    row->addWidget(tip, 1);
    auto* cancel = new kit::VnSecondaryButton(QStringLiteral("Cancel"), bar);
    cancel->setObjectName(QStringLiteral("choose-cancel"));
    // The close function is copied into the button and may be empty; calling an empty
    // std::function would throw.
    cancel->setAction([close = context_.close] {
      if (close) close();
    });
    row->addWidget(cancel);
    return bar;
  }

  // Reads the remembered folders in the background and rebuilds when they arrive. Until then the
  // page shows without them, or with the list from the load before.
  void loadFolders() {
    auto controller = registry_.notifier(addControllerProvider);
    QPointer<ChooseStep> self(this);
    // The lambda captures nothing on purpose: captures live in the lambda object, which is gone
    // after this statement, while parameters are kept in the coroutine. The shared pointer also
    // keeps the controller alive until the load ends.
    diagnostics::runDetached([](std::shared_ptr<AddController> controller, QPointer<ChooseStep> self) -> QCoro::Task<void> {
      QCoro::Task<std::vector<importindex::LibraryRoot>> loading = controller->libraryFolders();
      auto folders = co_await std::move(loading);
      // The dialog can be closed while the folders load; the QPointer is null by then and the
      // result is dropped.
      if (!self) co_return;
      self->folders_ = std::move(folders);
      self->rebuild();
    }(controller, self));
  }

  // Has the controller forget the folder and reads the list again only after that has finished, so
  // the new list is not fetched too early. No row is removed here; it goes with the rebuild after
  // the load.
  void forget(const QString& path) {
    auto controller = registry_.notifier(addControllerProvider);
    QPointer<ChooseStep> self(this);
    // The path is handed over by value. The caller's text belongs to a button that a rebuild can
    // delete while the coroutine waits.
    diagnostics::runDetached(
        [](std::shared_ptr<AddController> controller, QPointer<ChooseStep> self, QString path) -> QCoro::Task<void> {
          QCoro::Task<void> forgetting = controller->forgetFolder(std::move(path));
          co_await std::move(forgetting);
          if (self) self->loadFolders();
        }(controller, self, path));
  }

  void rebuild() override {
    // Clearing comes first because Qt does not install a second layout on a widget that still has
    // one. Pointers to widgets of the old view must not be kept across this call.
    clearWidget(view_);
    auto* column = new QVBoxLayout(view_);
    column->setContentsMargins(0, 0, 0, 0);
    if (const auto* scanning = stateAs<AddScanning>(state_)) {
      column->addWidget(scanningView(*scanning));
    } else if (const auto* failed = stateAs<AddFailed>(state_)) {
      column->addWidget(failedView(*failed));
    } else {
      // Also the fallback for states without a view of their own. Picking shows the same page and
      // differs only in the busy button.
      column->addWidget(chooseView(stateAs<AddPicking>(state_) != nullptr));
    }
  }

  // Reads the platform and the options once, so cards, drop zone and copy row agree with each
  // other. The handlers hold the controller by shared pointer and don't depend on this step.
  QWidget* chooseView(bool picking) {
    const auto platform = registry_.read(platform::vnPlatformProvider);
    const auto options = registry_.read(importengine::addOptionsProvider);
    auto controller = registry_.notifier(addControllerProvider);

    auto* scroll = new QScrollArea(view_);
    scroll->setObjectName(QStringLiteral("choose-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget(scroll->viewport());
    page->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(page);
    // Compact uses 12 between the blocks and 16 at the sides, otherwise 20 and 24.
    const int gap = compact_ ? 12 : 20;
    column->setContentsMargins(compact_ ? 16 : 24, gap, compact_ ? 16 : 24, gap);
    column->setSpacing(gap);

    // The source cards.
    auto* cards = new QWidget(page);
    cards->setAccessibleName(QStringLiteral("What are you adding"));
    auto* cardRow = new QHBoxLayout(cards);
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(12);
    for (AddSource source : {AddSource::files, AddSource::folder, AddSource::library}) {
      // Each card gets the texts of its own source, with the current copy choice; only the one
      // equal to options.source is drawn selected.
      auto* card = new SourceCard(textsOf(source, platform, options.copy), source == options.source, compact_, cards);
      card->setObjectName(QStringLiteral("source-") + sourceName(source));
      card->setOnPressed([controller, source] { controller->setSource(source); });
      cardRow->addWidget(card, 1);
    }
    column->addWidget(cards);

    // The drop zone.
    const SourceTexts texts = textsOf(options.source, platform, options.copy);
    auto* zone = new DropZone(page);
    zone->setObjectName(QStringLiteral("drop-zone"));
    auto* zoneColumn = new QVBoxLayout(zone);
    zoneColumn->setContentsMargins(24, compact_ ? 16 : 28, 24, compact_ ? 16 : 28);
    zoneColumn->setSpacing(10);
    // The library source shares the folder icon here, though its card shows a book.
    const kit::VnIcon zoneIcon = options.source == AddSource::files ? glyphs::documents : glyphs::folder;
    zoneColumn->addWidget(centred(new AddIcon(zoneIcon, compact_ ? 40 : 56, zone, true), zone));
    auto* headline = new AddText(texts.headline, zone);
    headline->setObjectName(QStringLiteral("drop-headline"));
    headline->setStyle(VnTypeContext::type(this).bodyLargeStrong());
    headline->setAlignment(Qt::AlignCenter);
    zoneColumn->addWidget(headline);
    auto* body = new AddText(texts.body, zone, Tone::secondary);
    body->setObjectName(QStringLiteral("drop-body"));
    body->setAlignment(Qt::AlignCenter);
    // Long text wraps at 560 instead of running the full width of a wide dialog.
    zoneColumn->addWidget(centred(body, zone, 560));
    // While the picker is open the button reads "Choosing" and is marked busy. The label comes
    // from the state, so leaving the picking state needs a rebuild to bring the old text back.
    auto* go = new kit::VnPrimaryButton(picking ? QStringLiteral("Choosing") : texts.button, zone);
    go->setObjectName(QStringLiteral("choose-go"));
    go->setIcon(zoneIcon);
    go->setIconPainter(paintAddGlyph);
    go->setAction([controller] { diagnostics::runDetached(controller->chooseSelected()); });
    go->setBusy(picking);
    zoneColumn->addWidget(centred(go, zone));
    // The remembered folders show only for the library source and only when there are some;
    // otherwise the heading would stand over an empty list.
    if (options.source == AddSource::library && !folders_.empty()) zoneColumn->addWidget(centred(foldersBlock(zone), zone, 560));
    column->addWidget(zone);

    // The copy row.
    auto* copyRow = new QWidget(page);
    copyRow->setObjectName(QStringLiteral("copy-row"));
    auto* copyLayout = new QHBoxLayout(copyRow);
    copyLayout->setContentsMargins(0, 0, 0, 0);
    auto* copyTexts = new QVBoxLayout;
    copyTexts->setSpacing(2);
    const QString copyLabel = QStringLiteral("Copy files into Varnolet's folder");
    auto* copyTitle = new AddText(copyLabel, copyRow);
    copyTitle->setStyle(VnTypeContext::type(this).bodyStrong());
    copyTexts->addWidget(copyTitle);
    // With copying on, the cloud sentence is left out. With it off, the sentence names the
    // platform's drive; on Linux cloudName gives none and the text ends after "where they are."
    auto* explanation = new AddText(
        options.copy ? QStringLiteral("On: Varnolet copies each book into its own folder. It uses more disk space and "
                                      "survives moving the originals.")
                     : QStringLiteral("Off: Varnolet plays files where they are.") +
                           (cloudName(platform) ? QStringLiteral(" ") + *cloudName(platform) +
                                                      QStringLiteral(" files are never downloaded or copied for you.")
                                                : QString()),
        copyRow, Tone::secondary);
    explanation->setObjectName(QStringLiteral("copy-explanation"));
    copyTexts->addWidget(explanation);
    copyLayout->addLayout(copyTexts, 1);
    auto* toggle = new AddToggle(copyRow);
    toggle->setObjectName(QStringLiteral("copy-toggle"));
    toggle->setLabel(copyLabel);
    // The value is set before the handler is attached, so showing the current choice cannot be
    // taken for a change by the user.
    toggle->setValue(options.copy);
    toggle->setOnChanged([controller](bool copy) { controller->setCopy(copy); });
    copyLayout->addWidget(toggle, 0, Qt::AlignVCenter);
    column->addWidget(copyRow);

    if (!compact_) column->addWidget(facts(page, platform));
    column->addStretch(1);
    // The page is handed over last: Qt needs a scroll area's widget to have its layout before
    // setWidget. The scroll area then owns the page.
    scroll->setWidget(page);
    return scroll;
  }

  // Lists the remembered folders with a rescan and a forget button each. It reads folders_ as it
  // is now; later changes show after the next rebuild.
  QWidget* foldersBlock(QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("library-folders"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    column->addWidget(new AddRule(true, block));
    auto* heading = new AddText(QStringLiteral("Your library folders"), block);
    heading->setStyle(VnTypeContext::type(this).label());
    column->addWidget(heading);
    auto controller = registry_.notifier(addControllerProvider);
    for (const auto& folder : folders_) {
      auto* row = new QWidget(block);
      row->setObjectName(QStringLiteral("folder-row"));
      auto* layout = new QHBoxLayout(row);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(new AddIcon(glyphs::folder, 18, row, false, Tone::muted));
      // The path takes the spare width, which keeps both buttons at the right edge of each row.
      layout->addWidget(new AddText(folder.path, row, Tone::primary, true), 1);
      auto* rescan = new kit::VnTextButton(QStringLiteral("Rescan"), row);
      rescan->setObjectName(QStringLiteral("folder-rescan"));
      rescan->setIcon(glyphs::refresh);
      // The folder is copied into the handler. A reference would dangle once a later load replaces
      // folders_.
      rescan->setOnPressed([controller, folder] { diagnostics::runDetached(controller->rescan(folder)); });
      layout->addWidget(rescan);
      auto* forgetButton = new kit::VnIconButton(kit::icons::close, QStringLiteral("Stop remembering this folder"), row);
      forgetButton->setObjectName(QStringLiteral("folder-forget"));
      // Goes through this step rather than straight to the controller, as the list has to be
      // loaded again afterwards. Capturing `this` works because the button is a descendant of the
      // step and is deleted with it.
      forgetButton->setOnPressed([this, path = folder.path] { forget(path); });
      layout->addWidget(forgetButton);
      column->addWidget(row);
    }
    return block;
  }

  QWidget* facts(QWidget* parent, platform::VnPlatform platform) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("choose-facts"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    struct Item {
      kit::VnIcon icon;
      QString title, text;
    };
    std::vector<Item> items{
        {glyphs::folder, QStringLiteral("Kept in place"),
         QStringLiteral("Files stay where they are. Move them later and the book shows as missing until you locate it.")},
        {glyphs::padlock, QStringLiteral("Protected files are skipped"),
         QStringLiteral("Audible .aax and other copy-protected files can't be played.")},
    };
    if (const std::optional<QString> cloud = cloudName(platform)) {
      // Goes between the two fixed entries, giving three columns on macOS and Windows and two on
      // Linux. The insert has to come before the loop below, which makes one column per entry.
      items.insert(items.begin() + 1,
                   {glyphs::cloud, *cloud + QStringLiteral(" stays in charge"),
                    QStringLiteral("Online-only files are not downloaded for you. They download from ") + *cloud +
                        QStringLiteral(" when you play the book.")});
    }
    for (const auto& item : items) {
      auto* fact = new QWidget(row);
      auto* column = new QVBoxLayout(fact);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(4);
      column->addWidget(new AddIcon(item.icon, 20, fact));
      auto* title = new AddText(item.title, fact);
      title->setStyle(VnTypeContext::type(this).bodyStrong());
      column->addWidget(title);
      auto* text = new AddText(item.text, fact, Tone::secondary);
      text->setStyle(VnTypeContext::type(this).caption());
      column->addWidget(text);
      column->addStretch(1);
      // Equal stretch gives the columns the same share of the width, whatever the length of their
      // texts.
      layout->addWidget(fact, 1);
    }
    return row;
  }

  // Shows the label and count of the scan as they were when the view was built; newer progress
  // needs another rebuild.
  QWidget* scanningView(const AddScanning& scanning) {
    auto* view = new QWidget(view_);
    view->setObjectName(QStringLiteral("add-scanning"));
    auto* column = new QVBoxLayout(view);
    column->setSpacing(12);
    // This stretch and the one at the end share the spare height and centre the block vertically.
    column->addStretch(1);
    column->addWidget(centred(new AddSpinner(40, view), view));
    auto* label = new AddText(scanning.label + QStringLiteral("..."), view);
    label->setObjectName(QStringLiteral("scan-label"));
    label->setStyle(VnTypeContext::type(this).bodyLargeStrong());
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    auto* count = new AddText(scanCountLine(scanning.progress), view, Tone::secondary);
    count->setObjectName(QStringLiteral("scan-count"));
    count->setAlignment(Qt::AlignCenter);
    column->addWidget(count);
    auto* cancel = new kit::VnSecondaryButton(QStringLiteral("Cancel"), view);
    cancel->setObjectName(QStringLiteral("scan-cancel"));
    auto controller = registry_.notifier(addControllerProvider);
    // Stops the scan only. The footer's Cancel, which stays visible below, calls the dialog's
    // close function instead.
    cancel->setAction([controller] { controller->cancelScan(); });
    column->addWidget(centred(cancel, view));
    column->addStretch(1);
    return view;
  }

  // Offers the way back to the review when there is one, and below it either a retry or a fresh
  // start. Both buttons can show at once.
  QWidget* failedView(const AddFailed& failed) {
    auto* view = new QWidget(view_);
    view->setObjectName(QStringLiteral("add-failed"));
    auto* column = new QVBoxLayout(view);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(centred(new AddIcon(kit::icons::exclamation, 36, view, false, Tone::danger), view));
    auto* headline = new AddText(failed.error.title(), view);
    headline->setObjectName(QStringLiteral("failed-headline"));
    headline->setStyle(VnTypeContext::type(this).bodyLargeStrong());
    headline->setAlignment(Qt::AlignCenter);
    column->addWidget(headline);
    // The message is asked for by platform, so its wording can differ between systems; the title
    // does not depend on it.
    auto* message = new AddText(failed.error.messageOn(registry_.read(platform::vnPlatformProvider)), view,
                                Tone::secondary);
    message->setObjectName(QStringLiteral("failed-message"));
    message->setAlignment(Qt::AlignCenter);
    column->addWidget(centred(message, view, 460));
    auto controller = registry_.notifier(addControllerProvider);
    if (failed.review) {
      // A confirmed add that failed keeps what the review held.
      auto* back = new kit::VnPrimaryButton(QStringLiteral("Back to the review"), view);
      back->setObjectName(QStringLiteral("failed-back"));
      back->setAction([controller] { controller->backToReview(); });
      column->addWidget(centred(back, view));
    }
    // A retry needs both a path to go back to and an error that allows it. A retryable error
    // without a path still gives "Choose something else", as does a path whose error is final.
    const bool again = failed.path.has_value() && failed.error.retryable();
    auto* button =
        new kit::VnSecondaryButton(again ? QStringLiteral("Try again") : QStringLiteral("Choose something else"), view);
    button->setObjectName(QStringLiteral("failed-action"));
    button->setIcon(glyphs::refresh);
    if (again) {
      // Retrying is a coroutine that runs on after the click, while reset finishes within the
      // call.
      button->setAction([controller] { diagnostics::runDetached(controller->retry()); });
    } else {
      button->setAction([controller] { controller->reset(); });
    }
    column->addWidget(centred(button, view));
    column->addStretch(1);
    return view;
  }

  AddStepContext context_;
  services::Registry& registry_;
  // Holds the view of the current state and is emptied on each rebuild. The footer lies outside it
  // and survives.
  QWidget* view_;
  // Empty until the first load finishes, then replaced as a whole by each later one.
  std::vector<importindex::LibraryRoot> folders_;
};

}  // namespace

// The only way to make this step from outside, as its class is local to this source file. The
// caller gets the base type, and a given parent owns the widget.
AddStepScreen* makeChooseStep(const AddStepContext& context, QWidget* parent) { return new ChooseStep(context, parent); }

}  // namespace vn::add
