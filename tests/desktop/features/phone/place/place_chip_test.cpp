// The place chip over a real place store, a hand-driven playback and the
// loaded book: when it offers a held place, what continue and keep do to the
// store, and what a failed seek logs.
#include "desktop/features/phone/place/place_chip.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/services/phone/place_sync.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/util/async/promise.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/playback/hand_playback.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::phone {
namespace {

using phoneengine::HeldPlace;
using phoneengine::PlaceRecord;
using phoneengine::PlaceStore;

// Stands in for whatever tells the chip which book is loaded. It starts with no book, and `set`
// publishes through the notifier, so a test can change the loaded book without touching the
// playback.
class LoadedBook final : public services::Notifier<std::optional<QString>> {
 public:
  LoadedBook() : Notifier(std::nullopt) {}
  void set(std::optional<QString> id) { setState(std::move(id)); }
};
const services::NotifierProvider<LoadedBook> loadedBook{"testLoadedBook",
                                                       [](services::Ref&) { return std::make_shared<LoadedBook>(); }};

// The registry overrides let the loaded book and the playback change separately, so a test can
// make them disagree. The store is real and writes under a temporary folder.
class PlaceChipTest : public ::testing::Test {
 protected:
  // The store must exist before the registry hands it out, and the host is built on the registry,
  // so the order is log, store, registry, host.
  void SetUp() override {
    log.emplace(dir.path());
    store = std::make_shared<PlaceStore>(dir.filePath("progress.json"), stamps);
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        placeStoreProvider.overrideWith([this](services::Ref&) {
          return std::make_shared<PlaceStoreNotifier>(services::AsyncValue<std::shared_ptr<PlaceStore>>::data(store));
        }),
        repositories::nowPlayingControllerProvider.overrideWithValue(
            std::shared_ptr<repositories::NowPlayingController>(playback)),
        placeChipLoadedBookProvider.overrideWith([](services::Ref& ref) { return ref.watch(loadedBook); }),
        placeChipSeekProvider.overrideWithValue(PlaceChipSeek([this](qint64 positionMs) -> QCoro::Task<void> {
          // The position is recorded before the coroutine suspends, so a test can count seeks
          // while the first is still under way.
          seeks.push_back(positionMs);
          // Every seek waits here until the test completes the gate. `seekFails` is read only
          // afterwards, so it has to be set before the gate opens.
          co_await seekGate.wait();
          if (seekFails) throw std::runtime_error("no sound device");
        })),
    });
    host = std::make_unique<PlaceChipHost>(*registry);
    host->resize(600, 48);
  }
  // The reverse of the set-up order: the host was built on the registry and must be gone before
  // it.
  void TearDown() override {
    host.reset();
    registry.reset();
    log.reset();
  }
  // Gives the loaded book and the playback the same id, which the chip needs before it offers
  // anything.
  void playLoaded(const QString& bookId, qint64 positionMs) {
    registry->notifier(loadedBook)->set(bookId);
    playback->showBook(bookId, true, std::chrono::milliseconds(positionMs));
  }
  // Asks for both the widget and the provider. A chip that is fading out is named
  // "place-chip-leaving", so it does not count as shown.
  bool chipShown() const { return host->findChild<QWidget*>("place-chip") && registry->read(placeChipVisibleProvider); }
  // Several buttons can carry the same key, so the first one not hidden inside the host is taken.
  // `isVisibleTo(host)` works even though most of these tests never show the host itself.
  kit::VnPressable* button(const char* key) const {
    for (auto* b : host->findChildren<kit::VnPressable*>(key)) {
      if (b->isVisibleTo(host.get())) return b;
    }
    return nullptr;
  }
  // Pending log writes are awaited before the file is read. An error line without a feature adds
  // an empty tag, so it still upsets an exact comparison.
  QStringList errorTags() {
    diagnostics::AppLog::waitForWrites();
    QStringList tags;
    for (const auto& line : test::appLogLines(dir.path())) {
      if (line.is_object() && line.contains("error")) tags << QString::fromStdString(line.value("feature", ""));
    }
    return tags;
  }

  // Declared first and therefore destroyed last, so the folder outlives the log and the store that
  // use it.
  QTemporaryDir dir;
  std::optional<test::ScopedAppLog> log;
  sync::HybridClock stamps;
  std::shared_ptr<PlaceStore> store;
  std::shared_ptr<test::HandPlayback> playback = std::make_shared<test::HandPlayback>();
  std::unique_ptr<services::Registry> registry;
  std::unique_ptr<PlaceChipHost> host;
  std::vector<qint64> seeks;
  async::Promise<std::monostate> seekGate;
  bool seekFails = false;
  // The phone is at 600,000 ms with stamp 5. The last number, 100,000 ms, is the computer's place
  // when this was held, and the 30 s limit is measured from there.
  const HeldPlace held{600'000, 5, QStringLiteral("p1"), QStringLiteral("Pixel"), 100'000};
};

TEST_F(PlaceChipTest, OfferedUpTo30sFromWhereItWasHeldAndForgottenPastIt) {
  store->setHeld("b1", held);
  playLoaded("b1", 130'000);
  EXPECT_TRUE(chipShown()) << "exactly 30,000 ms from where it was held";
  ASSERT_NE(button("place-chip-continue"), nullptr);
  EXPECT_EQ(button("place-chip-continue")->accessibleName(), QStringLiteral("Continue from 10:00 (from Pixel)"));
  EXPECT_EQ(button("place-chip-keep")->accessibleName(), QStringLiteral("Keep my place"));

  // 130,001 - 100,000 = 30,001 ms, one past the limit. The entry must leave the store too, not
  // just be hidden.
  playback->showBook("b1", true, std::chrono::milliseconds(130'001));
  EXPECT_FALSE(chipShown());
  EXPECT_EQ(store->held("b1"), std::nullopt) << "a stale held place is forgotten";
}

TEST_F(PlaceChipTest, ThePhonesPlaceWithin30sIsNoOfferAndAnotherBookLeavesTheHeldPlace) {
  store->setHeld("b1", HeldPlace{120'000, 5, "p1", "Pixel", 100'000});
  playLoaded("b2", 100'000);
  EXPECT_FALSE(chipShown());
  // The position still belongs to b2. At 100,000 ms it is only 20,000 ms from b1's held 120,000,
  // so measuring b1 against it would forget a place that b1 never came near.
  registry->notifier(loadedBook)->set(QStringLiteral("b1"));
  EXPECT_FALSE(chipShown()) << "the player holds b1 but b2 still plays";
  EXPECT_NE(store->held("b1"), std::nullopt);

  // 120,000 - 90,000 = 30,000 ms. The computer has moved only 10,000 ms from where the place was
  // held, so nearness to the phone's place alone rules the offer out.
  playback->showBook("b1", true, std::chrono::milliseconds(90'000));
  EXPECT_FALSE(chipShown()) << "exactly 30,000 ms from the phone's place counts as the same place";
  EXPECT_EQ(store->held("b1"), std::nullopt);
}

TEST_F(PlaceChipTest, ContinueSeeksOnceAndAdoptsThePhonesPlace) {
  store->setHeld("b1", held);
  playLoaded("b1", 100'000);
  ASSERT_TRUE(chipShown());
  button("place-chip-continue")->activate();
  // The second press arrives while the first seek is still waiting at the gate, so it must not
  // start another.
  button("place-chip-continue")->activate();
  EXPECT_EQ(seeks, std::vector<qint64>({600'000}));
  EXPECT_TRUE(host->busy());
  seekGate.complete({});
  ASSERT_TRUE(vn::test::waitUntil([&] { return !host->busy(); }));
  EXPECT_EQ(store->held("b1"), std::nullopt);
  EXPECT_EQ(store->place("b1"), (PlaceRecord{5, 600'000})) << "the phone's stamp comes with its place";
  EXPECT_FALSE(chipShown());
}

TEST_F(PlaceChipTest, ANewerHeldPlaceDuringTheSeekIsNotAdopted) {
  store->setHeld("b1", held);
  playLoaded("b1", 100'000);
  button("place-chip-continue")->activate();
  // Replaces the held place between the seek's start and its end. The finished seek went to
  // 600,000, so adopting now would either store a place nobody offered or lose the newer one.
  const HeldPlace newer{900'000, 9, "p1", "Pixel", 100'000};
  store->setHeld("b1", newer);
  seekGate.complete({});
  ASSERT_TRUE(vn::test::waitUntil([&] { return !host->busy(); }));
  EXPECT_EQ(store->held("b1"), newer);
  // Nothing is adopted, not even the place that was sought, and the chip goes on offering the
  // newer one.
  EXPECT_EQ(store->place("b1"), std::nullopt);
  EXPECT_TRUE(chipShown());
}

TEST_F(PlaceChipTest, AFailedSeekIsLoggedOnceAndTheChipStays) {
  store->setHeld("b1", held);
  playLoaded("b1", 100'000);
  // Set before the press; the throw comes only once the gate opens, so the failure arrives after
  // the chip has become busy.
  seekFails = true;
  button("place-chip-continue")->activate();
  seekGate.complete({});
  ASSERT_TRUE(vn::test::waitUntil([&] { return !host->busy(); }));
  EXPECT_EQ(errorTags(), QStringList({"phone.placeChip.seek"}));
  EXPECT_FALSE(test::appLogText(dir.path()).contains("no sound device")) << "the type only";
  // A failed seek leaves the store as it was, so the same offer can be tried again.
  EXPECT_EQ(store->held("b1"), held);
  EXPECT_TRUE(chipShown());
}

TEST_F(PlaceChipTest, KeepForgetsTheHeldPlaceAndStampsTheComputersPlace) {
  store->setPlace("b1", PlaceRecord{1, 100'000});
  store->setHeld("b1", held);
  // The playback is 4,000 ms past the stored place, which shows that keep writes the live position
  // and not the one already in the store.
  playLoaded("b1", 104'000);
  button("place-chip-keep")->activate();
  EXPECT_EQ(store->held("b1"), std::nullopt);
  EXPECT_EQ(store->place("b1")->positionMs, 104'000);
  // The new stamp must be later than the old stamp 1, and keeping never seeks.
  EXPECT_GT(store->place("b1")->stampMs, 1);
  EXPECT_FALSE(chipShown());
  EXPECT_TRUE(seeks.empty());
}

TEST_F(PlaceChipTest, TheChipFadesInAndOutAndItsSidesEaseIntoTheirHoverFill) {
  // The fades and the hover fill are checked on a real, shown window with a theme installed.
  QWidget window;
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::dark()));
  window.resize(600, 48);
  host->setParent(&window);
  host->setGeometry(0, 0, 600, 48);
  window.show();
  store->setHeld("b1", held);
  playLoaded("b1", 100'000);
  auto* chip = host->findChild<QWidget*>("place-chip");
  ASSERT_NE(chip, nullptr);
  auto* fading = qobject_cast<QGraphicsOpacityEffect*>(chip->graphicsEffect());
  ASSERT_NE(fading, nullptr) << "the chip fades in";
  EXPECT_LT(fading->opacity(), 1.0);
  // The opacity effect is removed once the fade ends, so its absence marks the end of the
  // animation.
  ASSERT_TRUE(vn::test::waitUntil([&] { return chip->graphicsEffect() == nullptr; }));

  kit::VnPressable* keep = button("place-chip-keep");
  ASSERT_NE(keep, nullptr);
  // Four pixels from the left edge at half height, a spot that samples the button's fill.
  const QPoint inside(4, keep->height() / 2);
  const auto fillAt = [&] { return keep->grab().toImage().pixelColor(inside); };
  const QColor before = fillAt();
  const QPointF at(inside);
  // The enter event is sent by hand, so the hover does not depend on where the real pointer is.
  QEnterEvent enter(at, at, QPointF(keep->mapToGlobal(inside)));
  QCoreApplication::sendEvent(keep, &enter);
  EXPECT_EQ(fillAt(), before) << "the hover fill eases in, it does not jump";
  ASSERT_TRUE(vn::test::waitUntil([&] { return fillAt() != before; }));

  keep->activate();
  EXPECT_FALSE(chipShown());
  // A `QPointer` turns null when its widget is deleted, so the last wait proves that the leaving
  // chip is destroyed and not merely hidden.
  QPointer<QWidget> leaving = host->findChild<QWidget*>("place-chip-leaving");
  ASSERT_FALSE(leaving.isNull()) << "the chip fades out before it goes";
  // While it fades, clicks pass through it, so its buttons cannot answer a second time.
  EXPECT_TRUE(leaving->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(vn::test::waitUntil([&] { return leaving.isNull(); }));
  // The fixture's `unique_ptr` owns the host. It is detached before `window` is destroyed, because
  // a widget deletes its children.
  host->setParent(nullptr);
}

TEST_F(PlaceChipTest, PicturesOfTheChipInBothThemes) {
  // 3,725,000 ms is 1 h 2 min 5 s, so the pictures show a place beyond the first hour.
  store->setHeld("b1", HeldPlace{3'725'000, 5, "p1", "Ann's Pixel", 100'000});
  playLoaded("b1", 100'000);
  // The pictures go to the folder named by the environment variable, or else into the temporary
  // folder that disappears with the test.
  const QString folder = qEnvironmentVariable("VN_TEST_GRABS", dir.filePath("grabs"));
  QDir().mkpath(folder);
  for (const bool dark : {false, true}) {
    QWidget window;
    desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(dark ? desktoptheme::VnPalette::dark()
                                                                          : desktoptheme::VnPalette::light()));
    window.resize(600, 48);
    host->setParent(&window);
    host->setGeometry(0, 0, 600, 48);
    // Changing a widget's parent hides it, so it has to be shown again on each pass.
    host->show();
    window.show();
    QCoreApplication::processEvents();
    const QImage picture = window.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    picture.save(QDir(folder).filePath(dark ? QStringLiteral("place-chip-dark.png") : QStringLiteral("place-chip-light.png")));
    const auto* chip = host->findChild<QWidget*>("place-chip");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->height(), 40);
    // The bar is dark in both themes.
    EXPECT_LT(picture.pixelColor(chip->geometry().center().x(), chip->geometry().top() + 3).lightness(), 128);
    // Detached for the same reason as above, and ready for the next theme's window.
    host->setParent(nullptr);
  }
}

}  // namespace
}  // namespace vn::phone
