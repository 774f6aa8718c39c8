// The bridge's dynamic symbol table holds exactly its 25 vn_* functions.
#include <gtest/gtest.h>

#include <set>

#include "tests/bridge/bridge_test_env.h"

namespace {

using namespace vn::bridge::test;

// Runs nm on the staged library and compares the names it exports with a fixed list. Symbols are
// sorted by type into functions and everything else; the first set must equal the list and the
// second must be empty. Adding, renaming or removing an exported function therefore means changing
// the list and its count here.
TEST(BridgeSurface, ExportsExactlyTheVnFunctions) {
  // -D reads the dynamic table, and --defined-only leaves out symbols the library merely imports.
  const ChildRun run = vn::test::run(QStringLiteral("nm"), {"-D", "--defined-only", bridgeLibrary()});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  std::set<std::string> functions;
  std::set<std::string> others;
  for (const QByteArray& line : run.out.split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    // A defined symbol prints as address, type and name; this skips the empty piece after the last
    // newline.
    if (fields.size() < 3) continue;
    (fields[1] == "T" ? functions : others).insert(fields[2].toStdString());
  }
  const std::set<std::string> expected = {"vn_whisper_init",
                                          "vn_whisper_init_ex",
                                          "vn_whisper_init_shared",
                                          "vn_state_new",
                                          "vn_state_free",
                                          "vn_whisper_free",
                                          "vn_whisper_transcribe",
                                          "vn_whisper_transcribe_with_state",
                                          "vn_result_word_count",
                                          "vn_result_word_at",
                                          "vn_result_error_code",
                                          "vn_result_error_msg",
                                          "vn_result_free",
                                          "vn_progress_new",
                                          "vn_progress_get",
                                          "vn_progress_cancel",
                                          "vn_progress_free",
                                          "vn_backends_load",
                                          "vn_backend_device_count",
                                          "vn_backend_device_info",
                                          "vn_backends_visible_vk",
                                          "vn_gpu_memory",
                                          "vn_crash_guard_install",
                                          "vn_crash_guard_log",
                                          "vn_crash_guard_test_crash"};
  // A set drops duplicates, so a name entered twice above would show up as a lower count.
  ASSERT_EQ(expected.size(), 25u);
  EXPECT_EQ(functions, expected);
  // Weak and data symbols land here as well, since only type T counts as a function. The message
  // is evaluated on failure alone, so begin() is not dereferenced on an empty set.
  EXPECT_TRUE(others.empty()) << *others.begin();
}

}  // namespace
