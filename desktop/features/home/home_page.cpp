// The home page and its greeting.
#include "desktop/features/home/home_page.h"

#include "desktop/ui/kit/layout/clear_layout.h"
#include "desktop/ui/kit/paint/library_icons.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <map>

#include "desktop/data/library/file_health_index.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/data/store/store_home_row.h"
#include "desktop/state/discover_open.h"
#include "desktop/features/companion/companion_greeting_lead.h"
#include "desktop/theme/vn_motion.h"
#include "shared/l10n/app_localizations.h"
#include "desktop/features/library/cover_pieces.h"
#include "desktop/features/library/library_card.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/text/label_style.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/layout/shell_metrics.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/services/registry.h"
#include "shared/core/db/connection/sqlite_session.h"

#include <sqlite3.h>

namespace vn::home {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;
using libraryscreen::BookCarousel;
using libraryscreen::carouselCardWidth;
using libraryscreen::CoverCard;
using libraryscreen::MetaCaption;
using libraryscreen::PageTitle;
using libraryscreen::ProgressCaption;
using libraryscreen::SectionHeader;
using repositories::Book;
using repositories::BookSource;
using repositories::HomeFeed;
using state::Destination;

namespace {

// The companion's note, in its voice at 18 px, and the fade to another line.
constexpr qreal kNoteSize = 18;
constexpr int kLineFadeMs = 240;

int hourOf(const QDateTime& now) { return now.time().hour(); }

QWidget* spacer(int height, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setFixedHeight(height);
  return box;
}

// The rows below `root` (the row has no meta-object of its own, so findChildren cannot tell it apart).
std::vector<BookCarousel*> carouselsIn(QWidget* root) {
  std::vector<BookCarousel*> out;
  // Searches the whole tree below root and not just direct children. Callers tell the rows apart
  // by object name, not by their place in this list.
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (auto* c = dynamic_cast<BookCarousel*>(w)) out.push_back(c);
  }
  return out;
}

QString sourceLabel(const Book& book) {
  switch (book.source) {
    case BookSource::librivox: return QStringLiteral("LibriVox");
    case BookSource::internetArchive: return QStringLiteral("Internet Archive");
    case BookSource::added: break;
  }
  // An added book shows the part of its id before the first slash: "abc/def" gives "abc". An id
  // without a slash is shown whole.
  return book.id.section(u'/', 0, 0);
}

void openBook(services::Registry& registry, const QString& bookId) {
  registry.notifier(state::navigationProvider)->push(state::BookRoute{bookId, state::BookTab::chapters});
}

void go(services::Registry& registry, Destination destination) { registry.notifier(state::navigationProvider)->go(destination); }

// A library file SQLite cannot read at all (not a database, or damaged):
// waiting does not mend it, so the page does not ask the user to wait.
// The primary SQLite code of a database error, or 0 for any other error.
int sqlitePrimary(const std::exception_ptr& error) {
  try {
    // The test for null is required: rethrowing an empty exception_ptr is undefined. No error
    // therefore gives 0, like an error of another kind.
    if (error) std::rethrow_exception(error);
  } catch (const db::SqliteException& e) {
    // SQLite keeps the primary code in the low byte and the detail above it. SQLITE_IOERR_READ is
    // 266, and 266 & 0xff is 10, plain SQLITE_IOERR, so the callers need not list the detailed
    // codes.
    return e.code() & 0xff;
  } catch (...) {
  }
  return 0;
}

bool libraryFileDamaged(const std::exception_ptr& error) {
  const int primary = sqlitePrimary(error);
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// What helps when the library file could not be read for a cause that
// waiting does not mend; none for a passing failure.
std::optional<QString> libraryFileHelp(const std::exception_ptr& error, const QString& computer) {
  // Damaged files are not handled here: their codes reach the default like any unknown one, so the
  // caller has to ask libraryFileDamaged first. An error that is not from SQLite arrives as 0 and
  // also gives none.
  switch (sqlitePrimary(error)) {
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return QStringLiteral("Varnolet isn't allowed to open the library file on ") + computer +
             QStringLiteral(". Your books and progress are safe. Check that your account can read and change "
                            "Varnolet's folder, then try again.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return QStringLiteral("Another program is holding the library file on ") + computer +
             QStringLiteral(". Your books and progress are safe. Close the program that has it open (a backup, "
                            "sync or database tool), then try again.");
    case SQLITE_FULL:
      // Here the computer's name opens the sentence, so its first letter is raised: "this PC"
      // becomes "This PC". The other messages use it in mid-sentence, as it comes.
      return computer.left(1).toUpper() + computer.mid(1) +
             QStringLiteral(" is out of disk space, so Varnolet could not open the library. Your books and "
                            "progress are safe. Free some space, then try again.");
    case SQLITE_IOERR:
      return QStringLiteral("The disk of ") + computer +
             QStringLiteral(" did not give back the library file. Your books and progress are safe. Check that "
                            "the drive with Varnolet's folder is connected and working, then try again.");
    default: return std::nullopt;
  }
}

QWidget* textButton(const QString& label, std::function<void()> action, QWidget* parent) {
  auto* button = new kit::VnTextButton(label, parent);
  button->setOnPressed(std::move(action));
  return button;
}

}  // namespace

QString recentLine(const Book& book) {
  // The error is tested before the progress, so an import that broke off halfway reads as failed
  // and not as still being added. Author and length appear only once neither is set.
  if (book.importError) return QStringLiteral("Could not be added");
  if (book.importProgress) return QStringLiteral("Adding to your library, ") + formatting::formatPercent(*book.importProgress);
  return book.author + QStringLiteral(" · ") + formatting::formatLength(book.duration);
}

QString HomeGreeting::firstName(const QString& profileName) {
  // Leading and repeated spaces are skipped: "  Anna  Maria " gives "Anna". A blank profile name
  // gives "Reader", so the greeting does not end in a bare comma.
  const QString first = profileName.trimmed().section(u' ', 0, 0, QString::SectionSkipEmpty);
  return first.isEmpty() ? QStringLiteral("Reader") : first;
}

QString HomeGreeting::title(const QDateTime& now, const QString& profileName) {
  return formatting::greetingFor(now) + QStringLiteral(", ") + firstName(profileName);
}

QString HomeGreeting::line(const QDateTime& now) {
  // Only the hour counts, so 11:59 still gets the morning line and 12:00 the next. The last line
  // covers what the three ranges leave: 22 to 4, across midnight.
  const int h = hourOf(now);
  if (h >= 5 && h <= 11) return QStringLiteral("Ease into the day.");
  if (h >= 12 && h <= 16) return QStringLiteral("A chapter between things.");
  if (h >= 17 && h <= 21) return QStringLiteral("Time to unwind.");
  return QStringLiteral("One more chapter before sleep?");
}

// The books behind the cards on screen. Each list is shared with the card builder of its row, so a
// book replaced here is what the builder reads when that card is built again. While an error or
// the skeleton is shown there is no Shelves object at all.
struct HomePage::Shelves {
  // The books of each row on screen, by the row's key, in the row's order.
  std::map<QString, std::shared_ptr<std::vector<Book>>> rows;
};

// Defined here, after Shelves is complete, because the smart pointer to it needs the full type to
// destroy it.
HomePage::~HomePage() = default;

// Lays out three fixed parts, the greeting, a gap and the body, and later fills only the first and
// last. The greeting follows the profile, the body follows the feed, and single cards follow the
// file index; each has its own watch, so a change of name does not rebuild the rows.
HomePage::HomePage(services::Registry& registry, QWidget* parent) : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("home-page"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  page_ = new kit::VnScrollPage(20, this);
  layout->addWidget(page_);
  // The host stays for the life of the page, so a rebuilt greeting lands in the same place above
  // the gap.
  greetingHost_ = new QWidget(page_);
  auto* greetingColumn = new QVBoxLayout(greetingHost_);
  greetingColumn->setContentsMargins(0, 0, 0, 0);
  page_->addChild(greetingHost_);
  rebuildGreeting();
  // A new name or companion shows in the greeting at once.
  registry_.watch(settings::userProfileProvider, this, [this](const auto&) { rebuildGreeting(); });
  page_->addChild(spacer(36, page_));
  body_ = new QWidget(page_);
  body_->setObjectName(QStringLiteral("home-body"));
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  page_->addChild(body_);
  registry_.watch(desktopstore::homeFeedWithFreeAudiobooksProvider, this, [this](const auto&) { showFeed(); });
  connect(registry_.read(desktoplibrary::fileHealthProvider).get(), &desktoplibrary::FileHealthIndex::changes, this,
          [this] { showFileStates(); });
  // Draws the feed's state at this moment; the watches above serve the later changes.
  showFeed();
}

bool HomePage::filesMissing(const QString& bookId) const {
  // Only the state `missing` counts. A book in any other state keeps its normal card.
  return registry_.read(desktoplibrary::fileHealthProvider)->stateOf(bookId) == desktoplibrary::FileState::missing;
}

// Asks the file index about the books on the two library rows. The free row is left out, since its
// books come from the catalogues.
void HomePage::checkShownFiles() {
  QStringList ids;
  if (shelves_) {
    for (const QString& key : {QStringLiteral("carousel-continue"), QStringLiteral("carousel-recent")}) {
      const auto row = shelves_->rows.find(key);
      if (row == shelves_->rows.end()) continue;
      for (const Book& book : *row->second) ids << book.id;
    }
  }
  // A book can stand in both rows, for example one just added and already begun; it is asked about
  // once.
  ids.removeDuplicates();
  // The comparison includes order. A rebuild that shows the same books in the same order starts no
  // new check.
  if (ids.isEmpty() || ids == checkedIds_) return;
  // Recorded before the check starts, so a rebuild while it is still running does not ask a second
  // time.
  checkedIds_ = ids;
  // The answer arrives as the index's change, which showFileStates follows.
  auto health = registry_.read(desktoplibrary::fileHealthProvider);
  // The lambda captures nothing and takes its values as parameters on purpose. Parameters are
  // copied into the coroutine's frame, whereas captures live in the lambda object, which is gone
  // at the end of this statement while the coroutine may still be suspended.
  diagnostics::runDetached([](std::shared_ptr<desktoplibrary::FileHealthIndex> health, QStringList ids) -> QCoro::Task<void> {
    co_await health->checkIds(ids);
  }(health, ids));
}

// Compares what each card was built with against what the index says now, and refreshes a card
// where the two differ, so a changed file state does not redraw the whole page.
void HomePage::showFileStates() {
  if (!shelves_) return;
  std::map<QString, BookCarousel*> carousels;
  // A row's object name is the same string as its key in shelves_; buildRows sets both, and this
  // lookup depends on it.
  for (auto* carousel : carouselsIn(body_)) carousels[carousel->objectName()] = carousel;
  for (const auto& [key, books] : shelves_->rows) {
    const auto carousel = carousels.find(key);
    if (carousel == carousels.end()) continue;
    for (size_t i = 0; i < books->size(); ++i) {
      const QString& id = (*books)[i].id;
      const auto built = builtMissing_.find(id);
      // The card builders of the two library rows record the state they drew in builtMissing_. A
      // book without an entry has no drawn state to compare with and is skipped.
      if (built != builtMissing_.end() && built->second != filesMissing(id)) carousel->second->refreshCard(int(i));
    }
  }
}

QWidget* HomePage::buildGreeting() {
  const auto type = VnTypeContext::type(this);
  const QDateTime now = registry_.read(repositories::clockProvider)();
  const auto profile = registry_.read(settings::userProfileProvider);
  auto* greeting = new QWidget;
  greeting->setObjectName(QStringLiteral("home-greeting"));
  auto* row = new QHBoxLayout(greeting);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  bool companionChosen = false;
  try {
    // The key has to be present in the store as well: the profile's companion flag alone does not
    // show a companion to someone who has not chosen yet.
    companionChosen = registry_.read(prefs::sharedPrefsProvider)->containsKey(QStringLiteral("profile_companion"));
  } catch (const std::exception&) {
    // Without a preference store no companion is shown.
  }
  // Set before showGreetingLine runs further down, which reads it to decide between the
  // companion's note and the line of the hour.
  companionShown_ = companionChosen && profile.companion;
  if (companionShown_) {
    auto* holder = new QWidget(greeting);
    holder->setObjectName(QStringLiteral("home-companion"));
    auto* col = new QVBoxLayout(holder);
    col->setContentsMargins(0, 4, 0, 0);
    col->addWidget(new desktopcompanion::CompanionGreetingLead(registry_, holder));
    col->addStretch(1);
    row->addWidget(holder, 0, Qt::AlignTop);
    // The greeting is rebuilt on every profile change but the watch belongs to the page, so
    // without this flag each rebuild would add another one. It stays when the companion is
    // switched off; showGreetingLine then simply picks the hour's line.
    if (!momentWatched_) {
      // A moment picked again (after a long absence) brings its own line.
      momentWatched_ = true;
      registry_.watch(desktopcompanion::companionMomentProvider, this, [this](const auto&) { showGreetingLine(); });
    }
  }
  auto* texts = new QWidget(greeting);
  auto* col = new QVBoxLayout(texts);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  greetingTitle_ = kit::makeStyledLabel(HomeGreeting::title(now, profile.name), type.display(), texts);
  greetingTitle_->setObjectName(QStringLiteral("home-greeting-title"));
  col->addWidget(greetingTitle_);
  // A new switcher for each greeting, and made before showGreetingLine is called, which returns at
  // once without one.
  lineSwitch_ = new kit::CrossFadeSwitcher(texts);
  lineSwitch_->setObjectName(QStringLiteral("home-greeting-line"));
  col->addWidget(lineSwitch_);
  showGreetingLine();
  row->addWidget(texts, 1);
  return new kit::Gutter(greeting);
}

void HomePage::rebuildGreeting() {
  // The old greeting goes first, together with its labels and switcher, and buildGreeting then
  // points the members at new ones.
  delete greeting_;
  greeting_ = buildGreeting();
  greetingHost_->layout()->addWidget(greeting_);
  // A child added to a parent that is already visible starts out hidden, so it is shown
  // explicitly.
  greeting_->show();
}

// Picks the text below the title: the companion's note when a companion is shown and has one,
// otherwise the line for the current hour. Called on each rebuild and whenever the companion's
// moment changes.
void HomePage::showGreetingLine() {
  if (!lineSwitch_) return;
  const QDateTime now = registry_.read(repositories::clockProvider)();
  const auto profile = registry_.read(settings::userProfileProvider);
  const std::optional<QString> note =
      companionShown_ ? desktopcompanion::CompanionGreetingLead::noteOf(registry_, *l10n::l10n(this),
                                                                         HomeGreeting::firstName(profile.name))
                      : std::nullopt;
  const auto type = VnTypeContext::type(this);
  auto* line = kit::makeStyledLabel(note.value_or(HomeGreeting::line(now)),
                                    note ? desktoptheme::companionVoice(this).withSize(kNoteSize) : type.bodyLarge());
  line->setObjectName(QStringLiteral("home-greeting-line-text"));
  greetingLine_ = line;
  // The identity is the note, or one word for every line of the hour: a new
  // hour's line does not fade, a note coming, going or changing does.
  lineSwitch_->show(line, note.value_or(QStringLiteral("line")),
                    desktoptheme::VnMotion::of(this, std::chrono::milliseconds(kLineFadeMs)));
}

void HomePage::styleGreeting() {
  // A palette change can arrive before the greeting exists; there is nothing to style then.
  if (!greetingTitle_ || !greetingLine_) return;
  const auto type = VnTypeContext::type(this);
  kit::applyTextStyle(*greetingTitle_, type.display());
  // Tells a note from the hour's line by the identity that showGreetingLine gave the switcher. The
  // word "line" must be the same in both places.
  const bool note = lineSwitch_ && lineSwitch_->identity() != QLatin1String("line");
  kit::applyTextStyle(*greetingLine_, note ? desktoptheme::companionVoice(this).withSize(kNoteSize) : type.bodyLarge());
}

void HomePage::changeEvent(QEvent* event) {
  // The theme can arrive after the page is built (the saved choice is read
  // once the window is up) or change while it is shown.
  if (event->type() == QEvent::PaletteChange) styleGreeting();
  QWidget::changeEvent(event);
}

// Takes over a new feed without rebuilding, provided the same rows show the same books in the same
// order. All checks come before the first write, so a false answer leaves the shown books
// untouched for the full rebuild in showFeed.
bool HomePage::refreshInPlace(const HomeFeed& next) {
  if (!shelves_) return false;
  // The keys match those given in buildRows. The pointers refer into `next` and are used only
  // during this call.
  const std::pair<QString, const std::vector<Book>*> lists[] = {
      {QStringLiteral("carousel-continue"), &next.continueListening},
      {QStringLiteral("carousel-recent"), &next.recentlyAdded},
      {QStringLiteral("carousel-free"), &next.freeAudiobooks}};
  for (const auto& [key, books] : lists) {
    const auto shown = shelves_->rows.find(key);
    // True when a row has to appear or vanish. Shown with no books now: true == true, rebuild. Not
    // shown but books arrived: false == false, rebuild. Shown with books, or absent without any,
    // passes.
    if ((shown != shelves_->rows.end()) == books->empty()) return false;
    if (shown == shelves_->rows.end()) continue;
    const std::vector<Book>& now = *shown->second;
    if (now.size() != books->size()) return false;
    for (size_t i = 0; i < now.size(); ++i) {
      // Order counts: a list going from A, B to B, A is rebuilt, because cards are refreshed by
      // position and are not moved.
      if (now[i].id != (*books)[i].id) return false;
    }
  }
  std::map<QString, BookCarousel*> carousels;
  for (auto* carousel : carouselsIn(body_)) carousels[carousel->objectName()] = carousel;
  for (const auto& [key, books] : lists) {
    const auto shown = shelves_->rows.find(key);
    const auto carousel = carousels.find(key);
    if (shown == shelves_->rows.end() || carousel == carousels.end()) continue;
    std::vector<Book>& now = *shown->second;
    for (size_t i = 0; i < now.size(); ++i) {
      // Unchanged books keep their card, so a feed that differs in one book's progress touches
      // that card alone.
      if (now[i] == (*books)[i]) continue;
      // Written before the refresh: the row's builder reads the book from this same shared list.
      now[i] = (*books)[i];
      carousel->second->refreshCard(int(i));
    }
  }
  return true;
}

// Brings the body in line with the feed: in place if possible, otherwise cleared and built again
// as error, skeleton or rows. An error is tested before a value, so a feed that carries both shows
// the error.
void HomePage::showFeed() {
  const auto current = registry_.read(desktopstore::homeFeedWithFreeAudiobooksProvider);
  if (current.hasValue() && !current.hasError() && refreshInPlace(*current.value)) return;
  // Dropped along with the widgets it describes. The error and skeleton branches return without
  // making a new one, and a null shelves_ makes the next feed take the full path.
  shelves_.reset();
  builtMissing_.clear();
  auto* column = static_cast<QVBoxLayout*>(body_->layout());
  // Rows keep their scroll position across rebuilds.
  std::map<QString, int> offsets;
  // Read before the layout is cleared, while the old rows can still tell their position.
  for (auto* carousel : carouselsIn(body_)) offsets[carousel->objectName()] = carousel->offset();
  kit::clearLayout(column, kit::LayoutWidgets::retire);
  const auto feed = registry_.read(desktopstore::homeFeedWithFreeAudiobooksProvider);
  const auto& palette = VnContext::vn(this);
  const auto platform = registry_.read(platform::vnPlatformProvider);
  if (feed.hasError()) {
    auto* retry = new kit::VnPrimaryButton(QStringLiteral("Try again"), body_);
    retry->setIcon(libraryscreen::icons::refresh);
    // The press draws nothing itself. It invalidates the library feed, and the page is drawn again
    // through the watch set in the constructor.
    retry->setAction([this] { registry_.invalidate(repositories::homeFeedProvider); });
    const QString computer = platform::VnWords::thisComputer(platform);
    const QString body =
        libraryFileDamaged(feed.error)
            ? QStringLiteral("The library file on ") + computer +
                  QStringLiteral(" is damaged, so Varnolet left it as it is. Your audio files are safe. Restore the "
                                 "file from a backup, or move it out of Varnolet's folder to start a new library.")
            : libraryFileHelp(feed.error, computer)
                  .value_or(QStringLiteral("Varnolet could not read the library on ") + computer +
                            QStringLiteral(". Your books and progress are safe. Try again in a moment."));
    auto* error = new kit::EmptyState(kit::icons::exclamation, QStringLiteral("Your library didn't load"), body, {retry},
                                      true, body_);
    error->setObjectName(QStringLiteral("home-error"));
    column->addWidget(new kit::Gutter(error));
    return;
  }
  // Neither error nor value means the feed is still loading.
  if (!feed.hasValue()) {
    auto* skeleton = new QWidget;
    auto* col = new QVBoxLayout(skeleton);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    const qreal gutter = kit::ShellMetrics::of(this).gutter();
    // The cards get the width left between the two gutters, held at zero or more so that a very
    // narrow window does not yield a negative width.
    const qreal width = carouselCardWidth(std::max(0.0, kit::ShellMetrics::of(this).width - 2 * gutter));
    for (int r = 0; r < 2; ++r) {
      col->addWidget(new kit::Gutter(new kit::Skeleton(r == 0 ? 280 : 220, 28, 8)));
      auto* placeholders = new QWidget(skeleton);
      // Card width, plus 86 for the caption, plus 32 for the margins of 8 above and 24 below set
      // next. A card 160 wide gives 278. The 86 is also the caption height of the "Continue
      // listening" row, so the placeholder is planned like the row that replaces it.
      placeholders->setFixedHeight(int(width + 86 + 32));
      auto* row = new QHBoxLayout(placeholders);
      row->setContentsMargins(int(gutter), 8, int(gutter), 24);
      row->setSpacing(24);
      // Six placeholders whatever the window's width; the stretch after them takes up any space
      // left over.
      for (int i = 0; i < 6; ++i) row->addWidget(kit::makeCoverCardSkeleton(width, placeholders), 0, Qt::AlignTop);
      row->addStretch(1);
      col->addWidget(placeholders);
    }
    auto* scope = new kit::SkeletonScope(skeleton, body_);
    scope->setObjectName(QStringLiteral("home-skeleton"));
    scope->setAccessibleName(QStringLiteral("Loading your library"));
    column->addWidget(scope);
    return;
  }
  const HomeFeed& data = *feed.value;
  const auto restore = [&](BookCarousel* carousel) {
    // A row that was not on screen before has no entry and starts at its beginning.
    if (const auto it = offsets.find(carousel->objectName()); it != offsets.end()) {
      carousel->restoreOffset(it->second);
    }
    return carousel;
  };
  // Built even for an empty library: the free audiobooks can have a row of their own, which then
  // stands below the panel.
  auto* rows = buildRows(body_);
  (void)palette;
  // The free row does not count here. Someone with no books of their own gets the invitation even
  // when catalogue titles are on offer.
  if (data.continueListening.empty() && data.recentlyAdded.empty()) {
    // Drawn from the theme in force, so a switch of theme reaches the panel
    // and the texts on it.
    auto* panel = new kit::PaintLayer(
        QStringLiteral("home-empty"),
        [this](QPainter& p, const QRectF& r) {
          const auto& pal = VnContext::vn(this);
          kit::drawBox(p, r, 12, pal.surface, pal.border);
        },
        nullptr);
    // Qt applies this attribute to a widget's children too, so the two buttons on the panel could
    // not be pressed while it was set.
    panel->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    const auto type = VnTypeContext::type(this);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(40, 56, 40, 56);
    col->setSpacing(0);
    auto* badge = new kit::PaintLayer(
        QStringLiteral("home-empty-badge"),
        [this](QPainter& p, const QRectF& r) {
          const auto& pal = VnContext::vn(this);
          p.setRenderHint(QPainter::Antialiasing);
          p.setPen(Qt::NoPen);
          p.setBrush(pal.accentTint);
          p.drawEllipse(r);
          kit::paintIcon(p, libraryscreen::icons::upload, r, 32, pal.accent);
        },
        panel);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    badge->setFixedSize(88, 88);
    col->addWidget(badge, 0, Qt::AlignHCenter);
    col->addSpacing(24);
    col->addWidget(kit::makeStyledLabel(QStringLiteral("Add your first audiobook"), type.modalTitle(), panel), 0, Qt::AlignHCenter);
    col->addSpacing(10);
    col->addWidget(kit::makeStyledLabel(QStringLiteral("Drop audio files or a folder here"), type.bodyStrong(), panel), 0,
                   Qt::AlignHCenter);
    col->addSpacing(4);
    auto* body = kit::makeStyledLabel(QStringLiteral("Varnolet transcribes it on ") + platform::VnWords::thisComputer(platform) +
                                          QStringLiteral(", so you can read along word by word."),
                                      type.body(), panel);
    body->setObjectName(QStringLiteral("home-empty-body"));
    kit::addCentredText(*col, *body, 460);
    col->addSpacing(28);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto* add = new kit::VnPrimaryButton(QStringLiteral("Add audiobook"), panel);
    add->setObjectName(QStringLiteral("empty-add"));
    add->setIcon(libraryscreen::icons::plus);
    add->setAction([this] { state::openAddAudiobook(registry_, true); });
    auto* discover = new kit::VnSecondaryButton(QStringLiteral("Discover"), panel);
    discover->setIcon(libraryscreen::icons::compass);
    discover->setAction([this] { go(registry_, Destination::discover); });
    buttons->addWidget(add);
    buttons->addWidget(discover);
    buttons->addStretch(1);
    col->addLayout(buttons);
    column->addWidget(new kit::Gutter(panel));
    column->addWidget(spacer(40, body_));
  }
  // Done once the rows exist and before they join the page, matched by object name to the offsets
  // saved above.
  for (auto* carousel : carouselsIn(rows)) restore(carousel);
  column->addWidget(rows);
  // Comes last, because it collects the ids from the shelves that buildRows has just filled.
  checkShownFiles();
}

// Builds a section for each list that has books and records its books in a new shelves_. The feed
// must have a value: it is dereferenced unchecked, and showFeed calls this only after its error
// and loading branches have returned.
QWidget* HomePage::buildRows(QWidget* parent) {
  const auto feed = registry_.read(desktopstore::homeFeedWithFreeAudiobooksProvider);
  const HomeFeed& data = *feed.value;
  shelves_ = std::make_unique<Shelves>();
  auto* rows = new QWidget(parent);
  auto* col = new QVBoxLayout(rows);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // One section: header, gap and row. `key` becomes both the entry in shelves_ and the row's
  // object name, which refreshInPlace, showFileStates and the saved offsets all rely on.
  const auto section = [&](const QString& key, const QString& title, const QString& subtitle, QWidget* trailing,
                           const std::vector<Book>& books, qreal captionHeight,
                           std::function<QWidget*(QWidget*, const Book&, qreal)> card) {
    col->addWidget(new kit::Gutter(new SectionHeader(title, subtitle, trailing, rows)));
    col->addWidget(spacer(16, rows));
    // A copy of its own, since the feed read above ends with this method while the row builds
    // cards later. Row and shelves_ share it, so a book replaced in one is seen by the other.
    auto shelf = std::make_shared<std::vector<Book>>(books);
    shelves_->rows[key] = shelf;
    auto* carousel = new BookCarousel(
        int(books.size()), [shelf, card](QWidget* p, int i, qreal w) { return card(p, (*shelf)[size_t(i)], w); },
        captionHeight, title, rows);
    carousel->setObjectName(key);
    col->addWidget(carousel);
  };
  if (!data.continueListening.empty()) {
    section(QStringLiteral("carousel-continue"), QStringLiteral("Continue listening"), {},
            textButton(QStringLiteral("See all"), [this] { go(registry_, Destination::library); }, rows), data.continueListening, 86,
            [this](QWidget* p, const Book& book, qreal w) -> QWidget* {
              auto* glyph = libraryscreen::makeActiveTranscriptGlyph(registry_, book.id, nullptr);
              auto* caption = new ProgressCaption(book, glyph, p);
              // The caption's height is 14 less than the 86 passed for the row; the other two rows
              // keep the same difference, 66 to 52 and 84 to 70. Change both numbers of a row
              // together.
              caption->setFixedHeight(86 - 14);
              const bool missing = filesMissing(book.id);
              // Noted when the card is drawn, for showFileStates to compare with the index later.
              // Each refresh through this builder writes it anew.
              builtMissing_[book.id] = missing;
              return new CoverCard({book.title, book.author, book.coverTemplateId, book.coverPath, std::nullopt,
                                    [this, id = book.id] { openBook(registry_, id); }, missing},
                                   w, caption, missing ? nullptr : new libraryscreen::CoverPlayButton(registry_, book), p);
            });
    col->addWidget(spacer(16, rows));
  }
  if (!data.recentlyAdded.empty()) {
    section(QStringLiteral("carousel-recent"), QStringLiteral("Recently added"), {},
            textButton(QStringLiteral("See all"), [this] { go(registry_, Destination::library); }, rows), data.recentlyAdded, 66,
            [this](QWidget* p, const Book& book, qreal w) -> QWidget* {
              const QString line = recentLine(book);
              auto* glyph = libraryscreen::makeActiveTranscriptGlyph(registry_, book.id, nullptr);
              auto* caption = new MetaCaption(book.title, {line}, glyph, p);
              caption->setFixedHeight(66 - 14);
              const bool missing = filesMissing(book.id);
              builtMissing_[book.id] = missing;
              // Three things rule out the play button: an import still running, one that failed,
              // and missing files. A book 40 percent added shows its progress in the caption and
              // no button.
              const bool playable = !book.importProgress && !book.importError && !missing;
              return new CoverCard({book.title, book.author, book.coverTemplateId, book.coverPath, std::nullopt,
                                    [this, id = book.id] { openBook(registry_, id); }, missing},
                                   w, caption, playable ? new libraryscreen::CoverPlayButton(registry_, book) : nullptr, p);
            });
    col->addWidget(spacer(16, rows));
  }
  if (!data.freeAudiobooks.empty()) {
    section(QStringLiteral("carousel-free"), QStringLiteral("Free audiobooks"),
            QStringLiteral("Public-domain titles from LibriVox and Internet Archive"),
            textButton(QStringLiteral("Discover"), [this] { go(registry_, Destination::discover); }, rows), data.freeAudiobooks, 84,
            [this](QWidget* p, const Book& book, qreal w) -> QWidget* {
              auto* caption = new MetaCaption(
                  book.title, {book.author, sourceLabel(book) + QStringLiteral(" · ") + formatting::formatLength(book.duration)},
                  nullptr, p);
              caption->setFixedHeight(84 - 14);
              // These books are not in the library, so there is no missing mark, no play button
              // and no entry in builtMissing_. A press opens the book on Discover and not on the
              // library's book page.
              return new CoverCard({book.title, book.author, book.coverTemplateId, book.coverPath, std::nullopt,
                                    [this, id = book.id] { state::openDiscoverBook(registry_, id); }},
                                   w, caption, nullptr, p);
            });
  }
  return rows;
}

}  // namespace vn::home
