// The bridge bindings over the fake bridge: arguments as they reach the
// exports, texts copied before results are freed, a library that is missing
// or lacks an export, and progress cells.
#include "shared/core/whisper/progress_block.h"
#include "shared/core/whisper/varnolet_ffi.h"
#include "tests/shared/core/whisper/crew/crew_test_support.h"

#include <QDir>
#include <QFile>

namespace vn::whisper::test {
namespace {

// Adds nothing to the fixture; the subclass gives these tests a suite name of their own while they
// share its set-up and its wait for workers at the end.
class BindingsTest : public CrewFixture {};

TEST_F(BindingsTest, FlagsCrossAsOneOrZeroAndTextsAsUtf8) {
  // The letters ö and ß have different bytes in UTF-8 and Latin-1, so the path only comes back
  // equal if both sides agree on UTF-8.
  const QString path = QStringLiteral("/models/ggml-größe.bin");
  VnContext* context = VarnoletFfi::initShared(path, true, false, 2);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(FakeBridge::text("lastModelPath"), path);
  EXPECT_EQ(FakeBridge::get("lastGpu"), 1);
  EXPECT_EQ(FakeBridge::get("lastDtw"), 0);
  EXPECT_EQ(FakeBridge::get("lastGpuDevice"), 2);
  // The two flags are the reverse of the first call, so swapped or stuck arguments would show in
  // one of the two.
  VnContext* own = VarnoletFfi::initEx(path, false, true, 0);
  EXPECT_EQ(FakeBridge::get("lastGpu"), 0);
  EXPECT_EQ(FakeBridge::get("lastDtw"), 1);

  VarnoletFfi::backendsLoad(true, -1);
  EXPECT_EQ(FakeBridge::get("lastVulkan"), 1);
  EXPECT_EQ(FakeBridge::get("lastVkDevice"), -1);

  VnState* state = VarnoletFfi::stateNew(context);
  ASSERT_NE(state, nullptr);
  const std::vector<float> samples{0.0f, 0.1f};
  VnResult* result = VarnoletFfi::transcribeWithState(context, state, samples.data(), 2, "en", 3, true, nullptr);
  EXPECT_EQ(FakeBridge::get("lastKeepTags"), 1);
  EXPECT_EQ(FakeBridge::get("lastThreads"), 3);
  EXPECT_EQ(FakeBridge::text("lastLanguage"), "en");
  VarnoletFfi::resultFree(result);
  result = VarnoletFfi::transcribe(own, samples.data(), 2, "auto", 4, false, nullptr);
  EXPECT_EQ(FakeBridge::get("lastKeepTags"), 0);
  VarnoletFfi::resultFree(result);

  // States go before the contexts they were made from; the bridge counts a free it had to refuse,
  // and that count must stay at zero.
  VarnoletFfi::stateFree(state);
  VarnoletFfi::free(context);
  VarnoletFfi::free(own);
  EXPECT_EQ(FakeBridge::get("contextsLive"), 0);
  EXPECT_EQ(FakeBridge::get("freeRefused"), 0);
  // The fake only records the kind of crash asked for, so the test process lives on to read it.
  VarnoletFfi::crashGuardTestCrash(2);
  EXPECT_EQ(FakeBridge::get("testCrashKind"), 2);
}

TEST_F(BindingsTest, WordsAndMessagesAreCopiedBeforeTheResultIsFreed) {
  // The fake splits this text at the bar, so one transcription yields two words.
  FakeBridge::setText("words", QStringLiteral("héllo|wörld"));
  VnContext* context = VarnoletFfi::initShared(QStringLiteral("m.bin"), false, false, 0);
  VnState* state = VarnoletFfi::stateNew(context);
  const std::vector<float> words{0.0f};
  VnResult* result = VarnoletFfi::transcribeWithState(context, state, words.data(), 1, "en", 1, false, nullptr);
  ASSERT_EQ(VarnoletFfi::resultWordCount(result), 2);
  // Both records are taken before resultFree and compared after it. A record that merely pointed
  // into the result would then show overwritten text.
  const auto first = VarnoletFfi::resultWordAt(result, 0);
  const auto second = VarnoletFfi::resultWordAt(result, 1);
  // Valid indexes are 0 and 1; one past the last word gives no value rather than a stray read.
  EXPECT_FALSE(VarnoletFfi::resultWordAt(result, 2).has_value());
  VarnoletFfi::resultFree(result);  // overwrites the native texts
  EXPECT_EQ(first, (VnWordRecord{0, 80, 0.5, QStringLiteral("héllo")}));
  EXPECT_EQ(second, (VnWordRecord{100, 180, 0.5, QStringLiteral("wörld")}));

  // A first sample of 4 makes the fake return a result that carries an error, here code 7 with its
  // message.
  const std::vector<float> failing{4.0f};
  result = VarnoletFfi::transcribeWithState(context, state, failing.data(), 1, "en", 1, false, nullptr);
  EXPECT_EQ(VarnoletFfi::resultErrCode(result), 7);
  const QString message = VarnoletFfi::resultErrMsg(result);
  VarnoletFfi::resultFree(result);
  EXPECT_EQ(message, "bad audio");
  VarnoletFfi::stateFree(state);
  VarnoletFfi::free(context);
}

TEST_F(BindingsTest, DevicesAndCardMemory) {
  FakeBridge::setText("devices", QStringLiteral("Card A|Card B"));
  FakeBridge::set("gpuFree", 3000);
  FakeBridge::set("gpuTotal", 8000);
  // Two cards give three devices, because index 0 is the processor. Device 2 is therefore the
  // second card, "Card B", under the name "Vulkan1".
  EXPECT_EQ(VarnoletFfi::backendDeviceCount(), 3);
  const auto cpu = VarnoletFfi::backendDeviceInfo(0);
  ASSERT_TRUE(cpu.has_value());
  EXPECT_EQ(cpu->type, 0);
  const auto card = VarnoletFfi::backendDeviceInfo(2);
  ASSERT_TRUE(card.has_value());
  EXPECT_EQ(card->name, "Vulkan1");
  EXPECT_EQ(card->description, "Card B");
  EXPECT_EQ(card->type, 1);
  EXPECT_EQ(card->totalBytes, 8000);
  EXPECT_FALSE(VarnoletFfi::backendDeviceInfo(3).has_value());
  // Start values the bridge would not report, so the checks below prove that the call wrote to
  // both variables.
  std::int64_t freeBytes = -5;
  std::int64_t totalBytes = -5;
  EXPECT_EQ(VarnoletFfi::gpuMemory(1, &freeBytes, &totalBytes), 1);
  EXPECT_EQ(freeBytes, 3000);
  EXPECT_EQ(totalBytes, 8000);
  // gpuMemory counts cards only, unlike backendDeviceInfo: with two cards, 1 is the last valid
  // index, and 2 fails although device 2 exists. A failed call sets the free bytes to 0.
  EXPECT_EQ(VarnoletFfi::gpuMemory(2, &freeBytes, &totalBytes), 0);
  EXPECT_EQ(freeBytes, 0);
}

TEST_F(BindingsTest, AMissingLibraryThrowsAtEveryUseAndIsOpenedOnceItIsThere) {
  QTemporaryDir folder;
  VarnoletFfi::setSearchFolder(folder.path());
  // Tried twice, so that a first failed load cannot leave the second use without an error.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      VarnoletFfi::backendsLoad(false, -1);
      ADD_FAILURE() << "no library, yet the call went through";
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Cannot load libvarnolet.so: ")) << e.what();
    }
  }
  // The library appears in the same folder without another setSearchFolder call, so the success
  // below shows that the earlier failures were not remembered.
  ASSERT_TRUE(QFile::copy(QDir(FakeBridge::folder()).filePath(VarnoletFfi::libraryFileName()),
                          QDir(folder.path()).filePath(VarnoletFfi::libraryFileName())));
  EXPECT_EQ(VarnoletFfi::backendsLoad(false, -1), 1) << "the next use opens it";
}

TEST_F(BindingsTest, ARelativeFolderLoadsNothing) {
  VarnoletFfi::setSearchFolder(QStringLiteral("tests/fake-bridge"));
  EXPECT_THROW(VarnoletFfi::backendDeviceCount(), std::runtime_error);
}

TEST_F(BindingsTest, AMissingExportThrowsEachTimeWhileTheOthersServe) {
  FakeBridge::use(FakeBridge::partialFolder());
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      VarnoletFfi::initShared(QStringLiteral("m.bin"), false, false, 0);
      ADD_FAILURE() << "the export is missing, yet the call went through";
    } catch (const std::runtime_error& e) {
      // The message names the missing symbol, and does so on the second attempt as well.
      EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("The bridge library lacks vn_whisper_init_shared")) << e.what();
    }
  }
  // A different export of the same library still works, so exports fail one by one and not as a
  // whole.
  VnContext* context = VarnoletFfi::initEx(QStringLiteral("m.bin"), false, false, 0);
  EXPECT_NE(context, nullptr);
  VarnoletFfi::crashGuardLog(QStringLiteral("still here"));
  EXPECT_EQ(FakeBridge::lines("crumbs"), QStringList{"still here"});
  VarnoletFfi::free(context);
}

TEST_F(BindingsTest, AProgressCellIsMadeReadCancelledAndFreedByAddress) {
  ProgressBlock block;
  const qint64 cell = block.create();
  ASSERT_NE(cell, 0);
  EXPECT_EQ(block.percent(cell), 0);
  // Writes straight into the cell, as native code holding the address would. 250 is read back as
  // 100 and -3 as 0, so callers get a value from 0 to 100 whatever the cell holds.
  objectAt<VnProgress>(cell)->percent = 250;
  EXPECT_EQ(block.percent(cell), 100) << "clamped";
  objectAt<VnProgress>(cell)->percent = -3;
  EXPECT_EQ(block.percent(cell), 0);
  block.cancel(cell);
  EXPECT_EQ(objectAt<VnProgress>(cell)->cancel, 1);
  block.free(cell);
  // Address 0 stands for "no cell": cancelling it does nothing and its percent reads as 0.
  block.cancel(0);  // no cell: ignored
  EXPECT_EQ(block.percent(0), 0);
}

}  // namespace
}  // namespace vn::whisper::test
