// The phone link's registry cells and the phone failure log: the demo link,
// the start after the first drawn frame (and none after the boot cell went),
// the pane counter, the Windows settings opener, the illustration's scenes,
// and what reaches diagnostics/app.log.ndjson for each kind of failure.
#include "desktop/data/phone/jobs/phone_failure_log.h"
#include "desktop/data/phone/jobs/phone_job_engine.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "desktop/data/phone/jobs/uploaded_book_importer.h"
#include "desktop/data/phone/link/mock_phone_link.h"
#include "desktop/data/phone/link/phone_link_provider.h"
#include "desktop/features/phone/pairing/pairing_scene.h"
#include "desktop/features/phone/parts/open_windows_settings.h"
#include "desktop/features/phone/parts/phone_speech.h"
#include "desktop/platform/windows_settings.h"
#include "desktop/services/phone/phone_link_state.h"
#include "desktop/state/frame_scheduler.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/wait_until.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace vn::phone {
namespace {

using namespace std::chrono_literals;
using phonelink::MockPhoneLink;
using phonelink::PhoneLinkFailure;

// The link and the scheduler are declared before the registry because its overrides use them, and
// members are built in the order of declaration. They also outlive it, and the tests can ask the
// link for its calls without reading its cell.
struct BootFixture : ::testing::Test {
  std::shared_ptr<MockPhoneLink> link = std::make_shared<MockPhoneLink>();
  std::shared_ptr<state::FrameScheduler> frames = std::make_shared<state::FrameScheduler>();
  services::Registry registry{{
      phonelink::phoneLinkProvider.overrideWithValue(std::shared_ptr<phonelink::PhoneLink>(link)),
      state::frameSchedulerProvider.overrideWithValue(frames),
  }};
  // From here a frame counts as drawn when a test calls frameDrawn(), which makes the moment of
  // the first frame exact.
  void SetUp() override { frames->setDrivenByView(true); }
};

TEST_F(BootFixture, TheLinkIsReadAndStartedOnceAfterTheFirstDrawnFrame) {
  registry.read(phonelink::phoneLinkBootProvider);
  // The condition is never true, so this is a plain 20 ms wait that gives an early start the
  // chance to show itself. Its result is of no use and is ignored.
  test::waitUntil([] { return false; }, 20ms);
  // exists() looks without creating. Calling read() here would build the link's cell and spoil the
  // very thing being checked.
  EXPECT_FALSE(registry.exists(phonelink::phoneLinkProvider)) << "nothing reads the link before the frame";
  frames->frameDrawn();
  ASSERT_TRUE(test::waitUntil([&] { return link->calls().contains("start"); }));
  // A second frame must not start the link again; the wait leaves time for a second call before
  // the count.
  frames->frameDrawn();
  test::waitUntil([] { return false; }, 20ms);
  EXPECT_EQ(link->calls().count("start"), 1);
}

TEST_F(BootFixture, ABootCellDisposedBeforeTheFrameStartsNothing) {
  registry.read(phonelink::phoneLinkBootProvider);
  // The start is still pending when its cell goes away, so disposing the cell has to withdraw it.
  // The frame that follows then finds nothing to run.
  registry.invalidate(phonelink::phoneLinkBootProvider);
  frames->frameDrawn();
  test::waitUntil([] { return false; }, 30ms);
  EXPECT_FALSE(link->calls().contains("start"));
}

// The registry has no overrides, so this reads the cells' defaults, including the scripted link.
TEST(PhoneRegistry, DemoDataHasTheScriptedLinkAndTheSmallCells) {
  services::Registry registry;
  EXPECT_TRUE(std::dynamic_pointer_cast<MockPhoneLink>(registry.read(phonelink::phoneLinkProvider)));
  EXPECT_TRUE(registry.read(phonescreen::phoneLinkStateProvider).ready) << "the state follows the scripted link";

  auto speech = registry.read(phonescreen::phoneSpeechProvider);
  // Both calls return the count as it was before their own change. Two panes shown give 0 and then
  // 1, and one going gives 2 and leaves 1, so a pane that gets 0 knows it is the first.
  EXPECT_EQ(speech->paneShown(), 0);
  EXPECT_EQ(speech->paneShown(), 1);
  EXPECT_EQ(speech->paneGone(), 2);
  EXPECT_EQ(speech->panes(), 1);

  EXPECT_EQ(toString(phonescreen::PairingScene::hero), "PairingScene.hero");
  EXPECT_EQ(toString(phonescreen::PairingScene::connecting), "PairingScene.connecting");
  EXPECT_EQ(toString(phonescreen::PairingScene::success), "PairingScene.success");
}

class LogFixture : public ::testing::Test {
 protected:
  // The log needs the folder's path, so it is opened here and not as a plain member. TearDown
  // closes it while the folder still exists, before the folder is removed with the fixture.
  void SetUp() override { log_.emplace(dir_.path()); }
  void TearDown() override { log_.reset(); }
  // The (tag, error text) of every error line.
  std::vector<std::pair<QString, QString>> errors() {
    // Log lines are written in the background, so reading the file without this wait could miss
    // the latest ones.
    diagnostics::AppLog::waitForWrites();
    std::vector<std::pair<QString, QString>> found;
    for (const auto& line : test::appLogLines(dir_.path())) {
      // Lines of other kinds share the file; those without an error field are passed over, which
      // lets a test compare the whole list.
      if (!line.is_object() || !line.contains("error")) continue;
      found.emplace_back(QString::fromStdString(line.value("feature", "")),
                         QString::fromStdString(line.value("error", "")));
    }
    return found;
  }
  QTemporaryDir dir_;
  std::optional<test::ScopedAppLog> log_;
};

TEST_F(LogFixture, OnlyTypesAndFixedDetailsReachTheLog) {
  // The path is planted as an exception's message and as a field of the store failure, places from
  // which it could slip into the log. The last check searches the whole file for a word from it.
  const QString secret = "/home/ann/Books/secret.mp3";
  logPhoneLinkFailure("phone.one", PhoneLinkFailure("LanBindException", QStringLiteral("bind")));
  // A failure may come as an object or as an exception_ptr, and both must give the same form of
  // text. For a foreign exception only the type's name is kept, not what().
  logPhoneLinkFailure("phone.two", std::make_exception_ptr(PhoneLinkFailure("StateError")));
  logPhoneLinkFailure("phone.three", std::make_exception_ptr(std::runtime_error(secret.toStdString())));
  logPhoneJobsFailure("phone.four", phoneengine::PhoneStoreFailure{secret, "vn::platform::FileSystemError"});
  // The second value is a fixed detail written after the type. When it is empty, as in the next
  // call, the comma is dropped too.
  logPhoneJobsFailure("phone.five", phoneengine::PhoneJobEngineFailure{"std::out_of_range", "redo"});
  logPhoneJobsFailure("phone.six", phoneengine::PhoneJobEngineFailure{"std::logic_error", ""});
  logPhoneJobsFailure("phone.seven", phoneengine::UploadedImportFailure{"vn::audioingest::ProbeError"});
  logPhoneJobsFailure("phone.eight", std::make_exception_ptr(std::invalid_argument(secret.toStdString())));
  const std::vector<std::pair<QString, QString>> want{
      {"phone.one", "PhoneLinkFailure(LanBindException, bind)"},
      {"phone.two", "PhoneLinkFailure(StateError)"},
      {"phone.three", "PhoneLinkFailure(std::runtime_error)"},
      {"phone.four", "PhoneLinkFailure(vn::platform::FileSystemError)"},
      {"phone.five", "PhoneLinkFailure(std::out_of_range, redo)"},
      {"phone.six", "PhoneLinkFailure(std::logic_error)"},
      {"phone.seven", "PhoneLinkFailure(vn::audioingest::ProbeError)"},
      {"phone.eight", "PhoneLinkFailure(std::invalid_argument)"},
  };
  // The order is compared as well: lines must appear in the order of the calls.
  EXPECT_EQ(errors(), want);
  EXPECT_FALSE(test::appLogText(dir_.path()).contains("secret")) << "no message, path or name is logged";
}

// The opener takes a page only if it is in the phone help's list. Accepted pages leave a
// breadcrumb, which is how the test sees them without a settings window.
TEST_F(LogFixture, OnlyThePhoneHelpsSettingsPagesAreTakenAndNothingOpensHere) {
  services::Registry registry;
  const phonescreen::OpenWindowsSettings open = registry.read(phonescreen::openWindowsSettingsProvider);
  for (const QString& page : desktopplatform::windowsSettingsPages()) test::await(open(page));
  // This has the right scheme but is not in the list as a whole, so a check of the beginning alone
  // would let it through. The next one has another scheme altogether.
  test::await(open("ms-settings:network-wifi & calc"));
  test::await(open("https://example.invalid"));
  const QStringList crumbs = diagnostics::AppLog::breadcrumbs();
  // Three listed pages give three breadcrumbs. The two refused ones add none of this kind, and
  // each leaves one log line instead, counted below.
  EXPECT_EQ(crumbs.filter("windows settings: ").size(), 3);
  EXPECT_TRUE(crumbs.contains("windows settings: ms-settings:windowsdefender"));
  EXPECT_FALSE(crumbs.join('\n').contains("calc"));
  diagnostics::AppLog::waitForWrites();
  EXPECT_EQ(test::appLogText(dir_.path()).count("outside the phone help's list"), 2);
}

}  // namespace
}  // namespace vn::phone
