// The Discover page: head, results and the book layer.
#include "desktop/features/discover/discover_page.h"

#include "desktop/features/discover/discover_book_page.h"
#include "desktop/features/discover/discover_card.h"
#include "desktop/features/discover/discover_controls.h"
#include "desktop/features/discover/discover_copy.h"
#include "desktop/features/discover/discover_downloads.h"
#include "desktop/features/discover/discover_front.h"
#include "desktop/features/discover/discover_results_grid.h"
#include "desktop/features/discover/discover_rows.h"
#include "desktop/features/discover/discover_sample.h"
#include "desktop/ui/kit/layout/clear_layout.h"
#include "desktop/ui/kit/paint/library_icons.h"
#include "desktop/state/search_focus.h"
#include "shared/core/platform/platform_caps.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/layout/shell_metrics.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/text/vn_clamped_text.h"
#include "desktop/ui/kit/text/vn_fields.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/layout/vn_wrap_layout.h"
#include "shared/core/diagnostics/error_hooks.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vn::discover {

using catalog::CatalogSort;
using catalog::LibraryGenre;
using catalog::LibraryLanguage;
using desktopstore::StoreBrowseController;
using desktopstore::StoreBrowseState;
using desktopstore::StoreLoad;
using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;
using store::StoreLength;
using store::StoreProviderFilter;

namespace {

// Vertical space in pixels between the two placeholder rows that addResultsSkeleton builds.
constexpr int kPageRowGap = 24;
// Up and down arrows.
constexpr kit::VnIcon kSortIcon{0x21C5};

// The page's columns have a spacing of 0, so each gap is a widget of its own height. That lets
// neighbouring gaps differ, such as 24 above the results heading and 12 above the partial notice.
QWidget* pageGap(int height, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setFixedHeight(height);
  return box;
}

// Built once, on the first call, and shared from then on. The menu and the choiceIndex lookup in
// rebuildFilters both use this list, so the index of the current value always refers to the order
// the menu shows.
const std::vector<MenuChoice<StoreProviderFilter>>& sourceChoices() {
  static const std::vector<MenuChoice<StoreProviderFilter>> choices = [] {
    std::vector<MenuChoice<StoreProviderFilter>> out;
    for (StoreProviderFilter p : store::menuOrder()) out.push_back({p, store::displayLabel(p)});
    return out;
  }();
  return choices;
}

// The leading empty optional stands for "no language filter". A query without a language therefore
// finds its own entry here, like any other value.
const std::vector<MenuChoice<std::optional<LibraryLanguage>>>& languageChoices() {
  static const std::vector<MenuChoice<std::optional<LibraryLanguage>>> choices = [] {
    std::vector<MenuChoice<std::optional<LibraryLanguage>>> out{{std::nullopt, QStringLiteral("Any language")}};
    for (LibraryLanguage l : catalog::allLanguages()) out.push_back({l, catalog::languageDisplayLabel(l)});
    return out;
  }();
  return choices;
}

const std::vector<MenuChoice<StoreLength>>& lengthChoices() {
  static const std::vector<MenuChoice<StoreLength>> choices = [] {
    std::vector<MenuChoice<StoreLength>> out;
    for (StoreLength l : store::allLengths()) out.push_back({l, store::displayLabel(l)});
    return out;
  }();
  return choices;
}

const std::vector<MenuChoice<CatalogSort>>& sortChoices() {
  static const std::vector<MenuChoice<CatalogSort>> choices{{CatalogSort::popular, QStringLiteral("Most popular")},
                                                            {CatalogSort::recent, QStringLiteral("Newest")},
                                                            {CatalogSort::titleAz, QStringLiteral("Title A to Z")},
                                                            {CatalogSort::durationAsc, QStringLiteral("Shortest first")}};
  return choices;
}

// The empty first entry is the "All" tab. It compares equal to a query that has no genre, so that
// tab is the selected one until a genre is picked.
const std::vector<std::optional<LibraryGenre>>& genreTabs() {
  static const std::vector<std::optional<LibraryGenre>> tabs{
      std::nullopt,         LibraryGenre::fiction,    LibraryGenre::classics, LibraryGenre::mystery,
      LibraryGenre::horror, LibraryGenre::scienceFiction, LibraryGenre::history, LibraryGenre::philosophy,
      LibraryGenre::children, LibraryGenre::drama};
  return tabs;
}

// One string serves as the tab's object name suffix and as its "genre" property. rebuildFilters
// compares that property with the query's key to decide which tab is selected, so both sides must
// go through this function.
QString genreKey(const std::optional<LibraryGenre>& genre) {
  return genre ? catalog::valueName(*genre) : QStringLiteral("all");
}

// The typed text differs from the applied one (compared as the query compares it).
bool textPending(const StoreBrowseState& state) {
  // simplified() trims the ends and joins runs of spaces, so "  Jane   Eyre " counts as the
  // applied "jane eyre" and nothing is pending. An empty field is never pending, even while the
  // query still holds a search.
  const QString typed = state.searchText.simplified();
  return !typed.isEmpty() && typed.toLower() != state.query.search().toLower();
}

}  // namespace

// Builds the head and the two body hosts first, then the watchers, then shows the current values.
// showState touches the search field, the menus, the genre box, both hosts and the scroll bar, so
// all of them must exist before it can run. Controls do not change the page themselves: they call
// the controller or a provider's notifier, and the new state comes back through the watchers.
DiscoverPage::DiscoverPage(services::Registry& registry, QWidget* parent) : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("discover-page-host"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  list_ = new kit::VnScrollPage(20, this);
  list_->setObjectName(QStringLiteral("discover-page"));
  // With the bar always present, the width left for content does not change when the results grow
  // past the view or shrink below it.
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(list_);

  const auto type = VnTypeContext::type(this);
  const auto& palette = VnContext::vn(this);
  head_ = new QWidget(list_);
  auto* headColumn = new QVBoxLayout(head_);
  headColumn->setContentsMargins(0, 0, 0, 0);
  headColumn->setSpacing(0);
  auto* titleRow = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(kit::makeStyledLabel(QStringLiteral("Discover"), type.display(), head_));
  subtitle_ = kit::makeStyledLabel(QStringLiteral("Free public-domain audiobooks from LibriVox and Internet Archive."),
                                   type.bodyLarge().withColor(palette.textMuted), head_);
  subtitle_->setObjectName(QStringLiteral("discover-subtitle"));
  subtitle_->setWordWrap(true);
  titles->addWidget(subtitle_);
  titleRow->addLayout(titles, 1);
  titleRow->addSpacing(12);
  titleRow->addWidget(new DownloadsButton(registry_, head_), 0, Qt::AlignBottom);
  headColumn->addLayout(titleRow);
  headColumn->addSpacing(16);

  filtersBox_ = new QWidget(head_);
  search_ = new kit::VnSearchField(QStringLiteral("Search LibriVox and Internet Archive"), filtersBox_);
  search_->setObjectName(QStringLiteral("discover-search"));
  search_->lineEdit()->setAccessibleName(QStringLiteral("Search LibriVox and Internet Archive"));
  // The filter sees Escape before the line edit does, which lets a filled field clear itself
  // instead of closing something else.
  search_->lineEdit()->installEventFilter(this);
  // Runs when the text changes. syncing_ is set while showState writes the state's text into the
  // field, so that write is not sent back to the controller as if it had been typed.
  search_->setOnChanged([this](const QString& text) {
    syncSearchTrailing();
    if (!syncing_) controller()->setSearch(text);
  });
  connect(search_->lineEdit(), &QLineEdit::returnPressed, this, [this] { controller()->submitSearch(); });
  searchClear_ = new kit::VnIconButton(kit::icons::close, QStringLiteral("Clear search"));
  searchClear_->setObjectName(QStringLiteral("discover-search-clear"));
  searchClear_->setButtonSize(32);
  searchClear_->setIconSize(14);
  searchClear_->setOnPressed([this] {
    search_->lineEdit()->clear();
    controller()->setSearch(QString());
  });
  search_->addTrailing(searchClear_);
  const bool mac = registry_.read(platform::vnPlatformProvider) == platform::VnPlatform::macos;
  searchHint_ = kit::makeKeyHint(mac ? QStringLiteral("\u2318F") : QStringLiteral("Ctrl F"));
  searchHint_->setObjectName(QStringLiteral("discover-search-hint"));
  search_->addTrailing(searchHint_);
  // One height whether the clear button or the key hint shows, so typing never moves the filters.
  {
    // 6 above and 6 below the 32 pixel clear button make up the fixed 44. A larger button needs a
    // larger height here as well.
    const QMargins m = search_->layout()->contentsMargins();
    search_->layout()->setContentsMargins(m.left(), 6, m.right(), 6);
    search_->setFixedHeight(44);
  }
  // Starts without a layout, as does filtersBox_. layoutFilters gives both of them one, and
  // replaces it when the filters switch between one row and two.
  menus_ = new QWidget(filtersBox_);
  headColumn->addWidget(filtersBox_);
  headColumn->addSpacing(12);
  genres_ = new QWidget(head_);
  genres_->setAccessibleName(QStringLiteral("Genre"));
  auto* genreColumn = new QVBoxLayout(genres_);
  genreColumn->setContentsMargins(0, 0, 0, 0);
  headColumn->addWidget(genres_);
  list_->addChild(new kit::Gutter(head_));

  auto* body = new QWidget(list_);
  body->setObjectName(QStringLiteral("discover-body"));
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  // The front page and the results each keep their own host, so switching
  // between them does not rebuild the other.
  frontHost_ = new QWidget(body);
  frontColumn_ = new QVBoxLayout(frontHost_);
  frontColumn_->setContentsMargins(0, 0, 0, 0);
  frontColumn_->setSpacing(0);
  bodyLayout->addWidget(frontHost_);
  auto* resultsHost = new QWidget(body);
  resultsHost->setObjectName(QStringLiteral("discover-results"));
  bodyColumn_ = new QVBoxLayout(resultsHost);
  bodyColumn_->setContentsMargins(0, 0, 0, 0);
  bodyColumn_->setSpacing(0);
  bodyLayout->addWidget(resultsHost);
  resultsHost_ = resultsHost;
  list_->addChild(body);

  // The field sits in the list, which showOpen hides while a book is open. The callback handed
  // over with it closes that book, so that the field can be seen and used again.
  registry_.read(state::searchFocusProvider)->attach(search_->lineEdit(), [this] {
    registry_.notifier(discoverOpenProvider)->close();
  });
  // Both signals are needed: the value moves when the user scrolls, while the range changes when
  // content is added or the view is resized, without any scrolling.
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { maybeLoadMore(); });
  connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { maybeLoadMore(); });

  registry_.watch(desktopstore::storeBrowseControllerProvider, this,
                  [this](const StoreBrowseState& state) { showState(state); });
  registry_.watch(discoverOpenProvider, this, [this](const std::optional<DiscoverOpen>& open) { showOpen(open); });
  // The row is not part of the browse state, so a change of it needs its own trigger. The handler
  // ignores the value it gets, because showState and rebuildResults read the provider themselves.
  registry_.watch(discoverSeeAllProvider, this, [this](const std::optional<desktopstore::StoreRowSpec>&) {
    showState(registry_.read(desktopstore::storeBrowseControllerProvider));
  });
  // Either flag can change what the front shows. While the results are up the front is left alone,
  // and rebuildResults calls showFront when the front comes back. isVisibleTo asks about
  // visibility within the page, so the answer does not depend on the page itself being on screen.
  for (const auto* provider : {&desktopstore::storeFrontOfflineProvider, &desktopstore::storeFrontAnsweredProvider}) {
    registry_.watch(*provider, this, [this](const bool&) {
      if (frontHost_->isVisibleTo(this)) showFront();
    });
  }
  showState(registry_.read(desktopstore::storeBrowseControllerProvider));
  showOpen(registry_.read(discoverOpenProvider));
}

// Covers the page going away with a book still open. The line edit can still be used here, since
// Qt deletes child widgets only after this body has run, and it has to be detached before that
// happens.
DiscoverPage::~DiscoverPage() {
  stopDiscoverSampleSoon(registry_);
  restoreSidebar();
  if (search_) registry_.read(state::searchFocusProvider)->detach(search_->lineEdit());
}

QLineEdit* DiscoverPage::searchEdit() const { return search_->lineEdit(); }

std::shared_ptr<StoreBrowseController> DiscoverPage::controller() const {
  return registry_.notifier(desktopstore::storeBrowseControllerProvider);
}

// Escape in a filled field clears the text and stops there, because returning true consumes the
// key. With an empty field nothing is intercepted, so a second Escape can travel on to
// keyPressEvent.
bool DiscoverPage::eventFilter(QObject* watched, QEvent* event) {
  if (search_ && watched == search_->lineEdit() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && !search_->lineEdit()->text().isEmpty()) {
      search_->lineEdit()->clear();
      controller()->setSearch(QString());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void DiscoverPage::keyPressEvent(QKeyEvent* event) {
  // An Escape the page has no use for goes on to the shell.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && escape()) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Goes back one layer per call and reports whether there was one. With a book open over a see-all
// row, the first Escape closes the book, the second returns to the front, and the third gets false
// here and is passed on to the parent widget. The book must be checked first because it covers the
// results.
bool DiscoverPage::escape() {
  if (registry_.read(discoverOpenProvider)) {
    registry_.notifier(discoverOpenProvider)->close();
    return true;
  }
  if (!discoverShowsResults(registry_.read(desktopstore::storeBrowseControllerProvider),
                            registry_.read(discoverSeeAllProvider))) {
    return false;
  }
  backToFront(registry_);
  return true;
}

void DiscoverPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const StoreBrowseState state = registry_.read(desktopstore::storeBrowseControllerProvider);
  const kit::ShellMetrics metrics = kit::ShellMetrics::of(this);
  // The usable width is the page less a gutter on each side. Results are built again only when
  // that width gives another number of columns than addResultsBody last recorded, not for every
  // pixel of a drag.
  if (resultsGrid(width() - 2 * metrics.gutter(), width()).columns != builtColumns_) rebuildResults(state);
  search_->lineEdit()->setPlaceholderText(compact() ? QStringLiteral("Search")
                                                    : QStringLiteral("Search LibriVox and Internet Archive"));
  subtitle_->setText(compact() ? QStringLiteral("Free audiobooks from LibriVox and Internet Archive.")
                               : QStringLiteral("Free public-domain audiobooks from LibriVox and Internet Archive."));
  syncSearchTrailing();
  layoutFilters();
  // Only crossing the compact limit changes the kind of tab layout, from a wrapping block to one
  // scrolling line or back. Within either kind the existing tabs stay.
  if (genresCompact_ != compact()) rebuildGenres(state);
  // At most one of these two is set: showFront clears both and then creates the one that matches
  // the offline flag.
  if (frontPage_) frontPage_->setPageWidth(width());
  if (offlineDownloaded_) offlineDownloaded_->setPageWidth(width());
}

// The clear button and the key hint never show together. A filled field has the button, an empty
// one has the hint, and an empty field in a compact window has neither.
void DiscoverPage::syncSearchTrailing() {
  const bool empty = search_->lineEdit()->text().isEmpty();
  searchClear_->setVisible(!empty);
  searchHint_->setVisible(empty && !compact());
}

// Decides between one row and two from the width inside the gutters and the labels the menus show
// now, so a longer choice can change the answer without any resize.
void DiscoverPage::layoutFilters() {
  std::vector<QString> labels;
  for (const DiscoverMenuButton* menu : menuButtons_) labels.push_back(menu->value());
  const int inner = width() - 2 * int(kit::ShellMetrics::of(this).gutter());
  const bool one = discoverFiltersFitOneLine(inner, labels);
  // The current layout is kept only if the row choice and the compact flag are unchanged and the
  // menus' layout already holds every button. A reset filtersOneLine_ equals neither true nor
  // false, which is how rebuildFilters forces a new layout.
  if (filtersOneLine_ == one && filtersCompact_ == compact() && menus_->layout() &&
      menus_->layout()->count() == int(menuButtons_.size())) {
    return;
  }
  filtersOneLine_ = one;
  filtersCompact_ = compact();
  // Layouts go, their widgets stay with their parents.
  delete filtersBox_->layout();
  delete menus_->layout();
  filtersBox_->setObjectName(one ? QStringLiteral("discover-filters-one-row") : QStringLiteral("discover-filters-two-rows"));
  if (one) {
    auto* menuRow = new QHBoxLayout(menus_);
    menuRow->setContentsMargins(0, 0, 0, 0);
    menuRow->setSpacing(8);
    for (DiscoverMenuButton* menu : menuButtons_) menuRow->addWidget(menu);
    // Fixed width keeps the menus as wide as their labels, so the search field is the part that
    // gives way or grows.
    menus_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(filtersBox_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The field has the row's only stretch factor and grows up to this cap, 460 normally and 640
    // in a compact window.
    search_->setMaxWidth(compact() ? 640 : 460);
    row->addWidget(search_, 1);
    row->addWidget(menus_);
    // Room beyond the capped field stays free at the end.
    row->addStretch(0);
    return;
  }
  // When the menus do not fit beside each other, they wrap onto further lines with 8 pixels
  // between them both ways.
  auto* wrap = new kit::VnWrapLayout(8, 8, menus_);
  for (DiscoverMenuButton* menu : menuButtons_) wrap->addWidget(menu);
  menus_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(filtersBox_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // Lifts the cap that the one-row layout may have set earlier. Without this the field would stay
  // at 460 or 640 on a line of its own.
  search_->setMaxWidth(QWIDGETSIZE_MAX);
  column->addWidget(search_);
  column->addWidget(menus_);
}

// The one entry for every change of the browse state or the see-all row. It brings the search
// field, the filters and the body in line with the state, in that order, and may be called again
// with the same state.
void DiscoverPage::showState(const StoreBrowseState& state) {
  // Text is written only when it differs. If the state returns with what is already in the field,
  // a setText would throw the cursor to the end and drop the undo history in the middle of typing.
  if (search_->lineEdit()->text() != state.searchText) {
    syncing_ = true;
    search_->lineEdit()->setText(state.searchText);
    search_->lineEdit()->setCursorPosition(int(state.searchText.size()));
    syncing_ = false;
  }
  // filtersFor_ is empty on the first call, which forces the first build. The text is compared
  // separately as well, so two queries that count as equal but carry different text still refresh
  // the controls.
  if (!filtersFor_ || !(*filtersFor_ == state.query) || filtersFor_->text() != state.query.text()) rebuildFilters(state);
  const bool results = discoverShowsResults(state, registry_.read(discoverSeeAllProvider));
  // Going from the front to the results or back starts at the top. The first call has no earlier
  // view to compare with, and a change within the results leaves the bar where it is.
  if (lastShowsResults_ && *lastShowsResults_ != results) list_->verticalScrollBar()->setValue(0);
  lastShowsResults_ = results;
  rebuildResults(state);
  // A first page too short to fill the view pulls the next one without scrolling.
  QTimer::singleShot(0, this, [this] { maybeLoadMore(); });
}

void DiscoverPage::rebuildFilters(const StoreBrowseState& state) {
  // Recorded first, so that the next showState can tell whether the controls already match its
  // query.
  filtersFor_ = state.query;
  const store::StoreQuery& query = state.query;
  // The first call finds no buttons and builds them; later calls only set new values. The
  // positions 0, 1 and 2 are source, language and length, and must match the order in which
  // menuButtons_ is filled below.
  if (menuButtons_.size() == 3) {
    // The menus and tabs stay and show the new values, so a control that has
    // the focus keeps it (and the page does not scroll to a successor).
    menuButtons_[0]->setCurrent(choiceIndex(sourceChoices(), query.provider()));
    menuButtons_[1]->setCurrent(choiceIndex(languageChoices(), query.filters().language));
    menuButtons_[2]->setCurrent(choiceIndex(lengthChoices(), query.length()));
    // A longer label can move the menus under the field.
    filtersOneLine_.reset();
    layoutFilters();
    // Tabs are matched by their stored key, not by position, so exactly the tab whose key equals
    // the query's genre, or "all", is selected.
    for (CategoryTab* tab : genreTabs_) tab->setSelected(tab->property("genre") == genreKey(query.filters().genre));
    return;
  }
  // Every choice first stops presenting a "See all" row.
  auto choose = [this](auto apply) {
    // The generic value lets one helper serve three menus of different types. The see-all row is
    // cleared before the controller changes, so the state that follows is shown without the row's
    // title and back button. The controller is looked up at the moment of the choice.
    return [this, apply](const auto& value) {
      registry_.notifier(discoverSeeAllProvider)->set(std::nullopt);
      apply(*controller(), value);
    };
  };
  const store::StoreQuery& q = state.query;
  auto* source = makeMenuButton<StoreProviderFilter>(
      kit::icons::book, QStringLiteral("Source"), sourceChoices(), q.provider(),
      choose([](StoreBrowseController& c, StoreProviderFilter v) { c.setProvider(v); }), false, menus_);
  source->setObjectName(QStringLiteral("filter-source"));
  auto* language = makeMenuButton<std::optional<LibraryLanguage>>(
      kit::icons::info, QStringLiteral("Language"), languageChoices(), q.filters().language,
      choose([](StoreBrowseController& c, std::optional<LibraryLanguage> v) { c.setLanguage(v); }), false, menus_);
  language->setObjectName(QStringLiteral("filter-language"));
  auto* length = makeMenuButton<StoreLength>(kit::icons::clock, QStringLiteral("Length"), lengthChoices(), q.length(),
                                             choose([](StoreBrowseController& c, StoreLength v) { c.setLength(v); }),
                                             true, menus_);
  length->setObjectName(QStringLiteral("filter-length"));
  // Must keep the order that the update branch above relies on.
  menuButtons_ = {source, language, length};
  // A longer label can move the menus under the field.
  filtersOneLine_.reset();
  layoutFilters();
  rebuildGenres(state);
}

void DiscoverPage::rebuildGenres(const StoreBrowseState& state) {
  genresCompact_ = compact();
  kit::clearLayout(genres_->layout(), kit::LayoutWidgets::retire);
  // The old tabs have just been retired, so their pointers have to go too. rebuildFilters calls
  // setSelected on every entry of this list.
  genreTabs_.clear();
  auto* tabs = new QWidget;
  tabs->setObjectName(QStringLiteral("genre-tabs"));
  QLayout* tabLayout = nullptr;
  if (compact()) {
    // One line that scrolls sideways, faded at the edge that hides tabs.
    auto* line = new QHBoxLayout(tabs);
    line->setContentsMargins(0, 3, 0, 3);
    line->setSpacing(8);
    tabLayout = line;
  } else {
    tabLayout = new kit::VnWrapLayout(8, 8, tabs);
  }
  for (const std::optional<LibraryGenre>& genre : genreTabs()) {
    const QString label = genre ? DiscoverCopy::genreTabLabel(*genre) : QStringLiteral("All");
    // As with the filter menus, picking a genre first leaves the see-all row and then changes the
    // query. Each handler holds its own copy of the genre.
    auto* tab = new CategoryTab(label, genre == state.query.filters().genre, [this, genre] {
      registry_.notifier(discoverSeeAllProvider)->set(std::nullopt);
      controller()->setGenre(genre);
    }, tabs);
    tab->setObjectName(QStringLiteral("genre-") + genreKey(genre));
    tab->setProperty("genre", genreKey(genre));
    genreTabs_.push_back(tab);
    tabLayout->addWidget(tab);
  }
  installDiscoverKeys(tabs, false);
  if (!compact()) {
    genres_->layout()->addWidget(tabs);
    return;
  }
  // The scroll area below does not resize its content, so the tabs must take their natural size
  // here. Their height then becomes the fixed height of the area.
  tabs->adjustSize();
  auto* scroll = new QScrollArea(genres_);
  scroll->setObjectName(QStringLiteral("genre-scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(false);
  // The area itself takes no focus, so moving by keyboard reaches the tabs without an extra stop
  // on their container.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  kit::setSeeThroughContent(*scroll, tabs);
  scroll->setFixedHeight(tabs->height());
  new ScrollEdgeFade(scroll);
  genres_->layout()->addWidget(scroll);
}

// What the results show this time, decided once for every step that builds
// them.
struct DiscoverPage::ResultsLook {
  // The row opened through "See all", if there is one. It brings the back button into the heading.
  std::optional<desktopstore::StoreRowSpec> seeAllRow;
  // That row's title, set only while the query has no search text. Once the user searches, the
  // heading speaks of the search instead.
  std::optional<QString> rowTitle;
  // Placeholders replace the content: a load is running, or a change is pending and there is
  // nothing to keep on screen.
  bool skeleton = false;
  // An earlier query's grid stays visible at half opacity while the next one is on its way. Never
  // set together with skeleton.
  bool dimmed = false;
  // The offline block takes the place of the grid and the head is disabled. Never set while the
  // skeleton shows.
  bool offline = false;
};

namespace {

// "Try again" with the refresh icon.
template <class Button>
Button* tryAgainButton(const QString& key, std::function<void()> action) {
  auto* button = new Button(QStringLiteral("Try again"));
  button->setObjectName(key);
  button->setIcon(libraryscreen::icons::refresh);
  button->setAction(std::move(action));
  return button;
}

QString resultsHeadingText(const StoreBrowseState& state, const std::optional<QString>& rowTitle, bool waiting,
                           bool offline) {
  // Waiting is checked before offline, since a dimmed view can be both. Typed text wins over the
  // row title: "emma " gives Searching for "emma", an empty field gives the row's title, and with
  // neither it says "Loading results".
  if (waiting) {
    const QString typed = state.searchText.trimmed();
    return !typed.isEmpty() ? QStringLiteral("Searching for \"") + typed + u'"'
                            : rowTitle.value_or(QStringLiteral("Loading results"));
  }
  if (offline) return DiscoverCopy::offlineHeading(rowTitle, state.query.search());
  return DiscoverCopy::resultsHeading(state.totalApproximate, rowTitle, state.query.search(), int(state.items.size()),
                                      state.total);
}

}  // namespace

// Shows one of the two hosts and rebuilds only that one. For the results everything in the column
// is made anew except a grid that still fits. The order matters: the old column is cleared, then
// the look is decided, then heading, notice and body are added from top to bottom.
void DiscoverPage::rebuildResults(const StoreBrowseState& state) {
  ResultsLook look;
  look.seeAllRow = registry_.read(discoverSeeAllProvider);
  const bool results = discoverShowsResults(state, look.seeAllRow);
  frontHost_->setVisible(!results);
  resultsHost_->setVisible(results);
  if (!results) {
    showFront();
    return;
  }
  const kit::ShellMetrics gridMetrics = kit::ShellMetrics::of(this);
  const int columns = resultsGrid(width() - 2 * gridMetrics.gutter(), width()).columns;
  // The keys are compared in order, so another sort order or an appended page gives a new grid. A
  // state that changes only a flag, such as loadingMore, gives the same list and the cards stay.
  QStringList keys;
  for (const store::StoreItem& item : state.items) keys << item.key();
  // The grid stays when its items and columns did not change.
  QWidget* kept = gridBox_ && keys == gridKeys_ && columns == gridColumns_ ? gridBox_.data() : nullptr;
  // Retires the column's contents but spares the kept grid, which addResultsGrid puts back at its
  // new place.
  kit::clearLayout(bodyColumn_, kit::LayoutWidgets::retire, kept);
  if (!kept) gridBox_ = nullptr;
  // shownQuery_ moves only when a page is ready and no refresh is running, so it names the query
  // whose items are on screen. This has to come before the two checks below, which compare against
  // it.
  if (!state.refreshing && state.load == StoreLoad::ready) shownQuery_ = state.query;
  const bool pending = state.refreshing || textPending(state);
  // Suppose results for "poe" are up and "emma" is typed. At first the text is pending but the
  // query is still the shown one, so the grid stays as it is. Once "emma" is the query and
  // refreshing, it differs from shownQuery_ and the grid dims. When its page is ready, shownQuery_
  // catches up and the dimming ends. With no items to keep, the same wait shows the skeleton.
  look.skeleton = state.load == StoreLoad::loading || (pending && (!shownQuery_ || state.items.empty()));
  look.dimmed = !look.skeleton && pending && shownQuery_ && !(*shownQuery_ == state.query);
  look.offline = !look.skeleton && state.offline();
  dimHead(look.offline);
  look.rowTitle = look.seeAllRow && state.query.search().isEmpty() ? std::optional<QString>(look.seeAllRow->title)
                                                                     : std::nullopt;

  bodyColumn_->addWidget(pageGap(24, this));
  bodyColumn_->addWidget(new kit::Gutter(resultsHeading(state, look)));
  if (state.partial() && !look.skeleton && !look.dimmed) addPartialNotice(state);
  // The grid keeps room of its own above its first row.
  const bool showsGrid = !look.skeleton && state.load != StoreLoad::error && !look.offline && !state.noResults();
  // The grid's own top room is taken off, so the visible distance under the heading is 20 in every
  // case. The condition above mirrors the branches of addResultsBody, and a new branch there needs
  // to be reflected in it.
  bodyColumn_->addWidget(pageGap(showsGrid ? 20 - ResultsGridView::kTopRoom : 20, this));
  addResultsBody(state, look, keys, columns);
  // A spared grid that no branch put back, for example because the skeleton or an error took its
  // place, would be left lying over the page. It is hidden at once and deleted later, and the next
  // results start with a new one.
  if (gridBox_ && bodyColumn_->indexOf(gridBox_) < 0) {
    gridBox_->hide();
    gridBox_->deleteLater();
    gridBox_ = nullptr;
  }
}

// The back button on a see-all row, the title, the count, the spinner while
// a refresh runs, and the sort menu.
QWidget* DiscoverPage::resultsHeading(const StoreBrowseState& state, const ResultsLook& look) {
  const auto type = VnTypeContext::type(this);
  const auto& palette = VnContext::vn(this);
  auto* heading = new QWidget(this);
  heading->setObjectName(QStringLiteral("results-heading"));
  auto* headingRow = new QHBoxLayout(heading);
  headingRow->setContentsMargins(0, 0, 0, 0);
  headingRow->setSpacing(0);
  if (look.seeAllRow) {
    auto* back = new kit::VnIconButton(libraryscreen::icons::chevronLeft, QStringLiteral("Back to Discover (Esc)"), heading);
    back->setObjectName(QStringLiteral("results-back"));
    back->setButtonSize(36);
    back->setIconSize(20);
    back->setToolTip(QStringLiteral("Back to Discover (Esc)"));
    back->setOnPressed([this] { backToFront(registry_); });
    headingRow->addWidget(back, 0, Qt::AlignVCenter);
    headingRow->addSpacing(12);
  }
  const QString headingText = resultsHeadingText(state, look.rowTitle, look.skeleton || look.dimmed, look.offline);
  auto* title = new kit::VnClampedText(headingText, type.paneTitle(), 2, heading);
  title->setObjectName(QStringLiteral("results-title"));
  title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  headingRow->addWidget(title, 0, Qt::AlignVCenter);
  // The number appears only beside a row title and only when the total is known, exact and belongs
  // to what is shown. While waiting it would still be the previous query's total.
  if (look.rowTitle && state.total && !state.totalApproximate && !look.skeleton && !look.dimmed) {
    headingRow->addSpacing(10);
    theme::VnTextStyle countStyle = type.body().withColor(palette.textMuted);
    countStyle.tabularFigures = true;
    auto* count = kit::makeStyledLabel(DiscoverCopy::count(*state.total), countStyle, heading);
    count->setObjectName(QStringLiteral("results-count"));
    headingRow->addWidget(count, 0, Qt::AlignVCenter);
  }
  // The spinner needs content to stand beside. A refresh with no items yet has the skeleton to
  // show that work is going on.
  if (look.dimmed || (state.refreshing && !state.items.empty())) {
    auto* spinner = new DiscoverSpinner(16, heading);
    spinner->setObjectName(QStringLiteral("results-spinner"));
    headingRow->addSpacing(12);
    headingRow->addWidget(spinner, 0, Qt::AlignVCenter);
  }
  headingRow->addStretch(1);
  headingRow->addSpacing(12);
  // Unlike the filters and the genre tabs, sorting does not clear the see-all row, so a row can be
  // reordered while its title and back button stay.
  auto* sort = makeMenuButton<CatalogSort>(kSortIcon, QStringLiteral("Sort"), sortChoices(),
                                           state.query.filters().sort,
                                           [this](const CatalogSort& s) { controller()->setSort(s); }, true, heading);
  sort->setObjectName(QStringLiteral("results-sort"));
  headingRow->addWidget(sort);
  return heading;
}

// Some sources answered and some did not.
void DiscoverPage::addPartialNotice(const StoreBrowseState& state) {
  // With one chosen source the text below names the first failed provider, so this list must not
  // be empty. rebuildResults calls this method only for a partial state.
  const auto failed = state.failedProviders();
  const QString body = state.query.provider() == StoreProviderFilter::all
                           ? DiscoverCopy::providersDownBody(failed)
                           : QStringLiteral("These results are what Varnolet saved the last time it reached ") +
                                 failed.front().displayName() + u'.';
  auto* retry = tryAgainButton<kit::VnSecondaryButton>(QStringLiteral("results-partial-retry"),
                                                       [this] { diagnostics::runDetached(controller()->retry()); });
  bodyColumn_->addWidget(pageGap(12, this));
  bodyColumn_->addWidget(new kit::Gutter(makeDiscoverNotice(QStringLiteral("results-partial"), kit::icons::warning,
                                                            DiscoverCopy::providersDown(failed), body, {retry}, false)));
}

// The skeleton, the error, the offline block, the empty message or the grid.
void DiscoverPage::addResultsBody(const StoreBrowseState& state, const ResultsLook& look, const QStringList& keys,
                                  int columns) {
  const kit::ShellMetrics metrics = kit::ShellMetrics::of(this);
  const ResultsGrid layout = resultsGrid(width() - 2 * metrics.gutter(), width());
  // Recorded for every branch, the skeleton and the messages included, so that resizeEvent
  // compares with the columns of whatever was built last.
  builtColumns_ = layout.columns;
  const qreal card = layout.cardWidth(width() - 2 * metrics.gutter());
  // The first match wins. The skeleton comes first so that a new load hides an older error or
  // offline state, and the empty message is reached only once neither of those applies.
  if (look.skeleton) {
    addResultsSkeleton(layout, card);
  } else if (state.load == StoreLoad::error) {
    auto* retry = tryAgainButton<kit::VnPrimaryButton>(QStringLiteral("results-retry"),
                                                       [this] { diagnostics::runDetached(controller()->retry()); });
    bodyColumn_->addWidget(new kit::Gutter(makeResultsMessage(
        QStringLiteral("results-error"), kit::icons::warning, QStringLiteral("Results didn't load"),
        QStringLiteral("Varnolet asked LibriVox and Internet Archive but got no answer. Try again in a moment."), retry,
        this)));
  } else if (look.offline) {
    bodyColumn_->addWidget(new kit::Gutter(makeOfflineBlock(
        registry_, [this] { diagnostics::runDetached(controller()->retry()); }, compact(), nullptr, state.sourcesAnswered())));
  } else if (state.noResults()) {
    addNoResults(state);
  } else {
    // The placeholders and the failure notice for the next page go below the grid, so the books
    // already loaded stay in place whatever happens to that page.
    addResultsGrid(state, look, keys, columns);
    if (state.loadingMore) addLoadingMore(layout, card);
    if (state.loadMoreFailed) addLoadMoreFailed();
  }
}

void DiscoverPage::addResultsSkeleton(const ResultsGrid& layout, qreal card) {
  auto* rows = new QWidget;
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kPageRowGap);
  // Two rows at the real column count and card width, for example 10 placeholders for 5 columns,
  // so the cards that follow land in the same places.
  for (int r = 0; r < 2; ++r) {
    auto* row = new QHBoxLayout;
    row->setSpacing(layout.gap);
    for (int c = 0; c < layout.columns; ++c) row->addWidget(makeDiscoverCardSkeleton(card, rows), 0, Qt::AlignTop);
    row->addStretch(1);
    column->addLayout(row);
  }
  auto* scope = new kit::SkeletonScope(rows, this);
  scope->setObjectName(QStringLiteral("results-skeleton"));
  bodyColumn_->addWidget(new kit::Gutter(scope));
}

// "Clear filters" is offered only when a filter narrowed the query.
void DiscoverPage::addNoResults(const StoreBrowseState& state) {
  QWidget* clear = nullptr;
  const catalog::CatalogFilters& f = state.query.filters();
  // Search text alone does not bring the button, and neither does a chosen source: a language, a
  // genre or a length other than "any" has to be set. A search for "emma" with all three left open
  // gets only the message.
  if (state.query.narrows() && (f.language || f.genre || state.query.length() != StoreLength::any)) {
    auto* button = new kit::VnSecondaryButton(QStringLiteral("Clear filters"));
    button->setObjectName(QStringLiteral("results-clear-filters"));
    button->setAction([this] { controller()->clearFilters(); });
    clear = button;
  }
  bodyColumn_->addWidget(new kit::Gutter(makeResultsMessage(QStringLiteral("results-empty"), kit::icons::search,
                                                            QStringLiteral("No recordings match"),
                                                            DiscoverCopy::noResultsBody(state.query), clear, this)));
}

// The kept grid, or a new one; dimmed while another query's page is on its
// way.
void DiscoverPage::addResultsGrid(const StoreBrowseState& state, const ResultsLook& look, const QStringList& keys,
                                  int columns) {
  // Keys and columns are recorded only when a grid is created, so they always describe the grid
  // that gridBox_ holds.
  if (!gridBox_) {
    gridBox_ = new kit::Gutter(grid(state, this));
    gridKeys_ = keys;
    gridColumns_ = columns;
  }
  // The present effect tells whether the grid is already dimmed, so repeated rebuilds do not
  // replace it. Setting a null effect makes Qt delete the old one.
  if (look.dimmed && !gridBox_->graphicsEffect()) {
    auto* effect = new QGraphicsOpacityEffect(gridBox_);
    effect->setOpacity(0.5);
    gridBox_->setGraphicsEffect(effect);
  } else if (!look.dimmed && gridBox_->graphicsEffect()) {
    gridBox_->setGraphicsEffect(nullptr);
  }
  bodyColumn_->addWidget(gridBox_);
  gridBox_->show();
}

void DiscoverPage::addLoadingMore(const ResultsGrid& layout, qreal card) {
  bodyColumn_->addWidget(pageGap(24, this));
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(layout.gap);
  // One row of placeholders with the grid's own columns, gap and card width, so they line up with
  // the cards above.
  for (int c = 0; c < layout.columns; ++c) line->addWidget(makeDiscoverCardSkeleton(card, row), 0, Qt::AlignTop);
  line->addStretch(1);
  bodyColumn_->addWidget(new kit::Gutter(new kit::SkeletonScope(row)));
}

void DiscoverPage::addLoadMoreFailed() {
  bodyColumn_->addWidget(pageGap(24, this));
  // maybeLoadMore stops while loadMoreFailed is set, so scrolling does not ask again after a
  // failure. This button calls loadMore directly instead.
  auto* again = tryAgainButton<kit::VnSecondaryButton>(QStringLiteral("results-load-more-retry"),
                                                       [this] { diagnostics::runDetached(controller()->loadMore()); });
  bodyColumn_->addWidget(new kit::Gutter(makeDiscoverNotice(
      QStringLiteral("results-load-more-failed"), kit::icons::warning, QStringLiteral("More results didn't load."),
      QStringLiteral("The results above are still good."), {again}, false)));
}

// Disabling the head also blocks the search, the filters, the genre tabs and the downloads button,
// not just their look. Both views call this each time they are shown, the front with its own
// offline flag and the results with theirs, so one view's dimming does not stay on for the other.
// Repeated calls with the same value change nothing visible.
void DiscoverPage::dimHead(bool dimmed) {
  head_->setEnabled(!dimmed);
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(head_->graphicsEffect());
  if (dimmed && !effect) {
    effect = new QGraphicsOpacityEffect(head_);
    effect->setOpacity(0.5);
    head_->setGraphicsEffect(effect);
  } else if (!dimmed && effect) {
    head_->setGraphicsEffect(nullptr);
  }
}

void DiscoverPage::showFront() {
  const bool offline = registry_.read(desktopstore::storeFrontOfflineProvider);
  dimHead(offline);
  // The front is kept as long as the offline answer is the same, so coming back from the results
  // finds its rows as they were.
  if (front_ && frontOffline_ == offline) return;
  kit::clearLayout(frontColumn_, kit::LayoutWidgets::retire);
  // All three pointers are cleared together with the column, because resizeEvent calls the two
  // page widgets whenever they are set.
  front_ = nullptr;
  frontPage_ = nullptr;
  offlineDownloaded_ = nullptr;
  frontOffline_ = offline;
  if (offline) {
    // What is already on disk still shows under the block.
    frontColumn_->addWidget(pageGap(24, this));
    front_ = new kit::Gutter(makeOfflineBlock(registry_, [this] { retryFront(registry_); }, compact(), nullptr,
                                              registry_.read(desktopstore::storeFrontAnsweredProvider)));
    frontColumn_->addWidget(front_);
    offlineDownloaded_ = new DownloadedRow(registry_, width(), this);
    frontColumn_->addWidget(offlineDownloaded_);
    return;
  }
  frontPage_ = new DiscoverFront(registry_, width(), this);
  front_ = frontPage_;
  frontColumn_->addWidget(front_);
}

QWidget* DiscoverPage::grid(const StoreBrowseState& state, QWidget* parent) {
  const kit::ShellMetrics metrics = kit::ShellMetrics::of(this);
  const qreal available = width() - 2 * metrics.gutter();
  // The card builder holds its own copy of the items and a pointer to the registry, so it does not
  // depend on the state passed in once this method has returned. The registry has to outlive the
  // grid.
  services::Registry* registry = &registry_;
  const std::vector<store::StoreItem> items = state.items;
  return new ResultsGridView(
      int(items.size()), resultsGrid(available, width()), available,
      [registry, items](QWidget* p, int i, qreal w) -> QWidget* {
        const store::StoreItem item = items[size_t(i)];
        return makeDiscoverCard(*registry, item, w, [registry, item] { openItem(*registry, item); }, p);
      },
      parent);
}

// Handles four cases: nothing open, the same recording again, another recording while a book is
// open, and a first book. The list is hidden rather than destroyed under a book, so its scroll
// position and cards are still there after closing.
void DiscoverPage::showOpen(const std::optional<DiscoverOpen>& open) {
  if (!open) {
    if (book_) {
      // Deleting later lets a handler inside the book that asked for the close finish before the
      // widget goes.
      book_->hide(), book_->deleteLater();
      // Closing the book silences its sample and gives the sidebar back.
      stopDiscoverSampleSoon(registry_);
      restoreSidebar();
    }
    book_ = nullptr;
    bookKey_.reset();
    list_->show();
    return;
  }
  // The same recording reported again leaves the open page untouched.
  if (bookKey_ == open->ref.key() && book_) return;
  if (book_) {
    // Another recording in the open page: only its content is built again.
    book_->showRecording(*open);
    bookKey_ = open->ref.key();
    return;
  }
  list_->hide();
  // Runs from the event loop, after the book has been created below. By then the book may be
  // closed again, which is why collapseSidebar checks for it.
  QTimer::singleShot(0, this, [this] { collapseSidebar(); });
  book_ = new DiscoverBookPage(registry_, *open, this);
  bookKey_ = open->ref.key();
  layout()->addWidget(book_);
  book_->show();
  // A text field that has the focus keeps it, so typing is not interrupted. Otherwise the book
  // takes it and receives the keys.
  if (!qobject_cast<QLineEdit*>(QApplication::focusWidget())) book_->setFocus(Qt::OtherFocusReason);
}

void DiscoverPage::collapseSidebar() {
  // Under a width of 1200 the sidebar is left as it is.
  if (!book_ || kit::ShellMetrics::of(this).width < 1200) return;
  auto sidebar = registry_.notifier(state::sidebarOverrideProvider);
  // An override that is already in place is respected. The new one is also kept in
  // sidebarOverride_, so that restoreSidebar can recognise it as the page's own.
  if (sidebar->state()) return;
  sidebarOverride_ = std::make_shared<const state::SidebarOverride>(state::SidebarOverride{QString(), false});
  sidebar->set(sidebarOverride_);
}

void DiscoverPage::restoreSidebar() {
  // Moving the pointer out leaves the member null, so a second call, such as the destructor's
  // after a book was closed, does nothing.
  state::SidebarOverrideState mine = std::move(sidebarOverride_);
  if (!mine) return;
  QPointer<services::Registry> registry(&registry_);
  // The timer belongs to the registry and not to the page, so it still fires when the destructor
  // asked for it. The lambda uses no member of the page for the same reason.
  QTimer::singleShot(0, registry, [registry, mine] {
    if (!registry) return;
    auto sidebar = registry->notifier(state::sidebarOverrideProvider);
    // Shared pointers compare by object, not by content. If something else has set an override in
    // the meantime, it stays, even one with equal values.
    if (sidebar->state() == mine) sidebar->set(nullptr);
  });
}

// May be called at any time and as often as signals arrive. It does nothing on the front, without
// further pages, while a page is loading, or after a failed one.
void DiscoverPage::maybeLoadMore() {
  QScrollBar* bar = list_->verticalScrollBar();
  const StoreBrowseState state = registry_.read(desktopstore::storeBrowseControllerProvider);
  if (!discoverShowsResults(state, registry_.read(discoverSeeAllProvider))) return;
  if (!state.hasMore || state.loadingMore || state.loadMoreFailed) return;
  // The distance left to the bottom decides. Content that does not fill the view has maximum 0 and
  // value 0, so the distance is 0 and the next page is fetched at once. Its arrival changes the
  // range and brings the check back, until there is enough to scroll or nothing more to load.
  if (bar->maximum() - bar->value() >= kLoadMoreWithin) return;
  diagnostics::runDetached(controller()->loadMore());
}

}  // namespace vn::discover
