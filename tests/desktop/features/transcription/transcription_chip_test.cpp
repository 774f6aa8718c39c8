// The transcription chip's state table and its pill.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/transcription/start_flow.h"
#include "desktop/features/transcription/transcription_chip.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "shared/theme/display_settings.h"

namespace vn::transcription {
namespace {

using repositories::Book;
using repositories::TranscriptionJob;
using repositories::TranscriptionPhase;
using repositories::TranscriptStatus;

// The status set here is the one stored with the book. A job is passed separately, so tests can
// make the two differ.
Book book(TranscriptStatus status = TranscriptStatus::none) {
  Book b;
  b.id = "b1";
  b.title = "The Time Machine";
  b.duration = std::chrono::hours(3);
  b.transcript = status;
  return b;
}

// The job's fields are filled by position, with progress before status and phase, unlike the
// parameters here. Without a download value modelDownload stays unset, which is how the "not
// started" row gets its 0%.
TranscriptionJob job(TranscriptStatus status, TranscriptionPhase phase, double progress,
                     std::optional<double> download = std::nullopt) {
  TranscriptionJob j{"b1", progress, status, phase};
  if (download) j.modelDownload = repositories::ModelDownloadProgress{*download};
  return j;
}

TEST(TranscriptionChipState, TextsLeadsAndActionsFollowTheStatus) {
  using S = TranscriptStatus;
  using P = TranscriptionPhase;
  struct Case {
    const char* what;
    S bookStatus;
    std::optional<TranscriptionJob> job;
    QString text;
    ChipLead lead;
    bool busy;
    QString action;
  };
  // Rows with a job keep the book's own status at none, so their text can only come from the job.
  // Rows without one use the book's status and have no progress to read, hence "Transcribing 0%"
  // and "Partly transcribed 0%". A preparing job counts as getting ready only at progress 0; at
  // 0.1 it already reads "Transcribing 10%".
  const std::vector<Case> cases{
      {"none", S::none, std::nullopt, "No transcript yet", ChipLead::none, false, "Transcribe"},
      {"queued, no job", S::queued, std::nullopt, "Waiting to start", ChipLead::icon, false, ""},
      {"downloading", S::none, job(S::queued, P::downloadingModel, 0, 0.42), "Downloading the model 42%",
       ChipLead::ring, true, ""},
      {"downloading, not started", S::none, job(S::queued, P::downloadingModel, 0), "Downloading the model 0%",
       ChipLead::ring, true, ""},
      {"queued, preparing", S::none, job(S::queued, P::preparing, 0), "Waiting to start", ChipLead::icon, false, ""},
      {"another window", S::none, job(S::running, P::waitingOtherWindow, 0.3), "Waiting for another window",
       ChipLead::none, false, "Pause"},
      {"getting ready", S::none, job(S::running, P::preparing, 0), "Getting ready", ChipLead::none, true, "Pause"},
      {"preparing with progress", S::none, job(S::running, P::preparing, 0.1), "Transcribing 10%", ChipLead::ring,
       true, "Pause"},
      {"transcribing", S::none, job(S::running, P::transcribing, 0.55), "Transcribing 55%", ChipLead::ring, true,
       "Pause"},
      {"running without a job", S::running, std::nullopt, "Transcribing 0%", ChipLead::ring, true, "Pause"},
      {"paused", S::none, job(S::paused, P::none, 0.4), "Paused 40%", ChipLead::ring, false, "Resume"},
      {"partial", S::partial, std::nullopt, "Partly transcribed 0%", ChipLead::ring, false, "Resume"},
      {"synced", S::synced, std::nullopt, "Transcript synced", ChipLead::icon, false, ""},
      {"failed", S::failed, std::nullopt, "Couldn't transcribe", ChipLead::icon, false, "Retry"},
  };
  for (const Case& c : cases) {
    // The service is available and gives no reason in all rows, so none of them may come out
    // disabled.
    const auto s = transcriptionChipState(book(c.bookStatus), c.job, true, std::nullopt);
    EXPECT_EQ(s.text, c.text) << c.what;
    EXPECT_EQ(s.lead, c.lead) << c.what;
    EXPECT_EQ(s.busy, c.busy) << c.what;
    EXPECT_EQ(s.actionLabel, c.action) << c.what;
    // The tooltip names what a click does, and falls back to the status text when there is no
    // action.
    EXPECT_EQ(s.tooltip, c.action.isEmpty() ? c.text : c.action) << c.what;
    EXPECT_FALSE(s.disabled) << c.what;
  }
  const auto& p = desktoptheme::VnPalette::light();
  EXPECT_EQ(transcriptionChipState(book(S::failed), {}, true, {}).iconColor(p), p.danger);
  EXPECT_EQ(transcriptionChipState(book(S::queued), {}, true, {}).iconColor(p), p.textMuted);
  EXPECT_EQ(transcriptionChipState(book(S::synced), {}, true, {}).iconColor(p), p.accent);
  const auto busy = transcriptionChipState(book(S::running), {}, true, {});
  // A busy chip keeps its text muted while the chip colour is the accent, so the two have to be
  // asked for separately.
  EXPECT_EQ(busy.textColor(p), p.textMuted);
  EXPECT_EQ(busy.chipColor(p), p.accent);
  // The spoken label joins the status and the action with a full stop, so a screen reader says
  // both.
  EXPECT_EQ(busy.semanticLabel(), "Transcribing 0%. Pause");
}

TEST(TranscriptionChipState, CopyingOrUnavailableDisablesTheAction) {
  Book copying = book();
  copying.importProgress = 0.3;
  auto s = transcriptionChipState(copying, {}, true, {});
  // The action keeps its label while the copy runs. It is only disabled, and the tooltip gives the
  // reason in place of the action.
  EXPECT_EQ(s.actionLabel, "Transcribe");
  EXPECT_TRUE(s.disabled);
  EXPECT_EQ(s.tooltip, "Available once the book has finished copying");
  EXPECT_EQ(s.chipColor(desktoptheme::VnPalette::light()), desktoptheme::VnPalette::light().textTertiary);

  Book failedCopy = copying;
  // The progress of 0.3 is still set here, so the error has to outweigh it.
  failedCopy.importError = "The copy failed";
  EXPECT_FALSE(transcriptionChipState(failedCopy, {}, true, {}).disabled) << "a failed copy is not copying";

  // No reason is passed, so the tooltip falls back to the general sentence. The next case passes
  // one, and it's shown as it is.
  s = transcriptionChipState(book(), {}, false, {});
  EXPECT_TRUE(s.unavailable);
  EXPECT_EQ(s.tooltip, "Transcription is not available.");
  s = transcriptionChipState(book(TranscriptStatus::paused), {}, false, QString("The speech model is missing."));
  EXPECT_EQ(s.tooltip, "The speech model is missing.");
  s = transcriptionChipState(book(TranscriptStatus::synced), {}, false, {});
  EXPECT_FALSE(s.disabled) << "without an action nothing is unavailable";
  EXPECT_EQ(s.tooltip, "Transcript synced");
}

// Jobs that record what the chip asked for.
class RecordingJobs final : public repositories::TranscriptionService {
 public:
  using Stream = services::ValueStream<std::optional<TranscriptionJob>>;
  // Changing this flag sends nothing on the stream, so a test sets it before building the chip
  // that should see it.
  bool isAvailable = true;
  // Both watch calls return this one stream whatever the book id, so a single add() reaches a chip
  // whichever way it listens.
  std::shared_ptr<Stream> stream = std::make_shared<Stream>();
  QStringList calls;
  bool available() const override { return isAvailable; }
  std::optional<QString> unavailableReason() const override { return std::nullopt; }
  std::shared_ptr<Stream> watchActive() override { return stream; }
  std::shared_ptr<Stream> watch(const QString&) override { return stream; }
  // A QCoro task starts running at once and nothing here suspends, so the entry is in calls by the
  // time pause() returns.
  QCoro::Task<void> pause(QString bookId) override {
    calls << "pause " + bookId;
    co_return;
  }
  QCoro::Task<void> resume(QString bookId) override {
    calls << "resume " + bookId;
    co_return;
  }
};

// Members are destroyed in reverse order, so the window and the chips it owns go first, while the
// registry and the jobs they use still exist. Keep window declared last.
struct ChipFixture : ::testing::Test {
  std::shared_ptr<RecordingJobs> jobs = std::make_shared<RecordingJobs>();
  std::vector<StartRequest> started;
  std::unique_ptr<services::Registry> registry;
  QWidget window;

  void SetUp() override {
    // "No job" is put on the stream before a chip starts to watch it, so the first state comes
    // from the book alone.
    jobs->stream->add(std::nullopt);
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        repositories::transcriptionServiceProvider.overrideWithValue(jobs),
        startTranscriptionProvider.overrideWithValue(
            [this](QWidget*, StartRequest request) -> QCoro::Task<void> {
              // The real start flow is replaced by one that stores the request, so a click can be
              // checked by what it asked for.
              started.push_back(request);
              co_return;
            })});
    // The theme goes on the window and not on the chip. A chip takes it from its parent, and a
    // test switches themes by installing another one here.
    desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
    theme::provideDisplaySettings(&window, {false, false});
    window.resize(400, 200);
  }
  // No layout manages the chip, so it's given its preferred size by hand; the clicks aim at the
  // centre of that rectangle. The window owns the chip.
  TranscriptionChip* chip(const Book& b) {
    auto* c = new TranscriptionChip(*registry, b, &window);
    c->move(10, 10);
    c->resize(c->sizeHint());
    window.show();
    return c;
  }
};

TEST_F(ChipFixture, ThePillRunsItsActionAndFollowsTheJob) {
  TranscriptionChip* c = chip(book());
  EXPECT_EQ(c->objectName(), "transcription-chip");
  EXPECT_EQ(c->accessibleName(), "No transcript yet. Transcribe");
  EXPECT_EQ(c->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
  // The size is asserted first, because reading started[0] from an empty vector would be
  // undefined.
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].bookId, "b1");
  EXPECT_EQ(started[0].title, "The Time Machine");
  EXPECT_EQ(started[0].duration, std::chrono::hours(3));

  // The chip is the same one that offered "Transcribe". The job's arrival changes its text, ring
  // and action at once, with no event loop run in between.
  jobs->stream->add(job(TranscriptStatus::running, TranscriptionPhase::transcribing, 0.25));
  EXPECT_EQ(c->chipState().text, "Transcribing 25%");
  auto* ring = c->findChild<QWidget*>("transcription-ring");
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->isVisible());
  EXPECT_DOUBLE_EQ(c->ringValue(), 25);
  EXPECT_TRUE(c->shimmer()->active()) << "busy texts shimmer";
  // The same click now pauses, because the action follows the job that is running.
  QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
  EXPECT_EQ(jobs->calls, QStringList{"pause b1"});

  // A progress of 1.4 would be 140 percent, so the ring has to stop at 100.
  jobs->stream->add(job(TranscriptStatus::paused, TranscriptionPhase::none, 1.4));
  EXPECT_DOUBLE_EQ(c->ringValue(), 100) << "the ring is clamped";
  EXPECT_FALSE(c->shimmer()->active());
  QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
  // The list still holds the earlier pause, so it also shows that each click made just one call.
  EXPECT_EQ(jobs->calls, QStringList({"pause b1", "resume b1"}));
}

TEST_F(ChipFixture, WithoutAnEnabledActionTheChipIsNoButton) {
  TranscriptionChip* synced = chip(book(TranscriptStatus::synced));
  EXPECT_EQ(synced->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(synced->toolTip(), "Transcript synced");
  EXPECT_EQ(synced->accessibleName(), "Transcript synced");
  EXPECT_EQ(synced->findChild<QWidget*>("transcription-ring"), nullptr) << "an icon leads, not a ring";

  Book copying = book();
  copying.importProgress = 0.5;
  TranscriptionChip* c = chip(copying);
  EXPECT_EQ(c->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(c->toolTip(), "Available once the book has finished copying");
  // The click is sent although the action is disabled, to show that it starts nothing and that the
  // arrow cursor isn't the only difference.
  QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
  EXPECT_TRUE(started.empty());

  copying.importProgress.reset();
  // setBook() has to work the state out again on the existing chip, since the end of a copy
  // arrives as a changed book and not as a job.
  c->setBook(copying);
  EXPECT_EQ(c->cursor().shape(), Qt::PointingHandCursor) << "the copy finished";

  jobs->isAvailable = false;
  // This chip is built after the service went away. A failed book would normally offer "Retry", so
  // it has an action for the missing service to disable.
  TranscriptionChip* off = chip(book(TranscriptStatus::failed));
  EXPECT_EQ(off->toolTip(), "Transcription is not available.");
  EXPECT_EQ(off->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ChipFixture, ItsColoursAndShimmerFollowAThemeChange) {
  TranscriptionChip* c = chip(book());
  // A running job makes the chip busy, and the colours checked below are those of the shimmer over
  // busy text.
  jobs->stream->add(job(TranscriptStatus::running, TranscriptionPhase::transcribing, 0.25));
  // The base colour is read from the palette and the highlight is given by each call, so a theme
  // switch that updates just one of the two fails.
  const auto expect = [&](const desktoptheme::VnPalette& palette, const QColor& highlight) {
    EXPECT_EQ(c->shimmer()->base(), palette.textMuted) << "busy text";
    EXPECT_EQ(c->shimmer()->highlight(), highlight);
  };
  expect(desktoptheme::VnPalette::light(), QColor(0xC9, 0x8A, 0x3D));
  // Installing a theme on the same window has to reach the chip that already exists; it isn't
  // built again.
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::dark()));
  expect(desktoptheme::VnPalette::dark(), QColor(0xFF, 0xE2, 0xBD));
  // This picture is kept for the comparison at the end, which tests the painted pixels and not
  // just the colours the shimmer reports.
  const QImage dark = c->grab().toImage();
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
  expect(desktoptheme::VnPalette::light(), QColor(0xC9, 0x8A, 0x3D));
  EXPECT_NE(c->grab().toImage(), dark) << "the pill is drawn in the light theme again";
}

}  // namespace
}  // namespace vn::transcription
