// transcribe_vs_cli as CI runs it: once, at a tiny size, on the scripted
// model and two short spoken chapters; every setup runs and gets its medians
// and ratios (never checked against a time), and bad input ends with a clear
// error and no figure. Both whisper-cli builds (against the project's
// libraries, and with whisper.cpp's own defaults) are made for the benchmark
// alone, so a build without one runs the rest and says which is left out.
#include "tests/support/test_env.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>

namespace vn::test {
namespace {

// Runs the staged transcribe_vs_cli program with a five-minute limit and checks what it prints.
// The first test sorts the JSON rows by setup into per-round rows and summaries, works out which
// setups to expect from the whisper-cli programs found in the stage folder, and checks each
// summary against its round. The second passes bad arguments and expects an error with no rows.
ProcessResult bench(const QStringList& args) { return run(stagePath(QStringLiteral("transcribe_vs_cli")), args, 300000); }

TEST(TranscribeVsCli, EverySetupRunsOnceAndIsComparedWithTheCli) {
  const ProcessResult result =
      bench({"--model", modelPath(QStringLiteral("tiny-whisper-scripted.bin")), "--chapters", "2", "--seconds", "1",
             "--threads", "2", "--rounds", "1", "--compare", stagePath(QStringLiteral("crew_bench")), "--compare",
             "other=" + stagePath(QStringLiteral("crew_bench"))});
  ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  std::map<std::string, nlohmann::json> runs;
  std::map<std::string, nlohmann::json> summaries;
  for (const QByteArray& text : result.out.split('\n')) {
    if (text.isEmpty()) continue;
    const auto line = nlohmann::json::parse(text.toStdString(), nullptr, false);
    ASSERT_FALSE(line.is_discarded()) << text.toStdString();
    (line.contains("round") ? runs : summaries)[line["setup"].get<std::string>()] = line;
  }
  // The same file check decides the expected setups, the notice on standard error and the ratio
  // fields, so the test holds with both, one or neither of the programs built.
  const bool withCli = QFileInfo(stagePath(QStringLiteral("whisper-cli"))).isExecutable();
  // Two threads split as lanes x threads give 1x2 and 2x1. The "was" rows come from the --compare
  // without a name, the "other" rows from the named one.
  std::vector<std::string> setups{"book 1x2", "crew 1x2", "was 1x2", "other 1x2",
                                  "book 2x1", "crew 2x1", "was 2x1", "other 2x1"};
  if (withCli) setups.insert(setups.begin(), {"cli", "cliEach"});
  const bool withUpCli = QFileInfo(stagePath(QStringLiteral("whisper-cli-upstream/whisper-cli"))).isExecutable();
  if (withUpCli) setups.insert(setups.begin(), {"upCli", "upCliEach"});
  // The notice must appear exactly when the program is absent; a notice beside a working program
  // fails as well.
  EXPECT_EQ(QString::fromUtf8(result.err).contains(QStringLiteral("the cli setups are left out")), !withCli)
      << result.err.toStdString();
  EXPECT_EQ(QString::fromUtf8(result.err).contains(QStringLiteral("the upCli setups are left out")), !withUpCli)
      << result.err.toStdString();
  // The size is 8, 10 or 12 depending on the programs found. Together with the lookup by name
  // below, equal sizes rule out unexpected setups.
  ASSERT_EQ(runs.size(), setups.size()) << result.out.toStdString();
  ASSERT_EQ(summaries.size(), setups.size()) << result.out.toStdString();
  for (const std::string& setup : setups) {
    SCOPED_TRACE(setup);
    // Lookup with at throws for a missing setup, where the index operator would add an empty
    // entry.
    const nlohmann::json& line = summaries.at(setup);
    // Two chapters of one second each make 2000 ms of audio.
    EXPECT_EQ(line["audioMs"], 2000);
    EXPECT_EQ(line["rounds"], 1);
    EXPECT_GT(line["wallMs"].get<double>(), 0);
    EXPECT_GT(line["cpuMs"].get<double>(), 0) << "the processor time of the programs it ran";
    EXPECT_GT(line["throughput"].get<double>(), 0);
    // Without a cli run there is nothing to divide by, so the ratio must be left out altogether.
    EXPECT_EQ(line.contains("vsCli"), withCli) << line.dump();
    if (withCli) {
      EXPECT_GT(line["vsCli"].get<double>(), 0);
    }
    EXPECT_EQ(line.contains("vsUpCli"), withUpCli) << line.dump();
    EXPECT_EQ(line["wallMs"].get<double>(), runs.at(setup)["wallMs"].get<double>()) << "one round is its median";
    // The book, was and other setups are measured against crew; crew itself and the cli setups
    // carry no such ratio.
    EXPECT_EQ(line.contains("cpuVsCrew"),
              setup.starts_with("book ") || setup.starts_with("was ") || setup.starts_with("other "))
        << line.dump();
  }
  if (withCli) {
    // The cli setup is its own baseline, so its ratio is exactly 1. The guard matters because the
    // index operator would otherwise create the row.
    EXPECT_DOUBLE_EQ(summaries["cli"]["vsCli"].get<double>(), 1.0);
  }
  if (withUpCli) {
    EXPECT_DOUBLE_EQ(summaries["upCli"]["vsUpCli"].get<double>(), 1.0);
  }
}

TEST(TranscribeVsCli, BadInputEndsWithAClearError) {
  const QString model = modelPath(QStringLiteral("tiny-whisper-scripted.bin"));
  struct Case {
    QStringList args;
    QString error;
  };
  // A comparison name may not be one of the built-in row names, such as book, nor contain a space.
  // In the last case the first --compare has no name and so takes "was", which makes the explicit
  // "was=" a second use.
  const Case cases[] = {
      {{"--chapters", "1"}, "--model is needed"},
      {{"--model", model + ".missing"}, "no model file"},
      {{"--model", model, "--splits", "2by4"}, "--splits takes lanes x threads pairs"},
      {{"--model", model, "--rounds", "0"}, "--rounds takes a whole number above 0"},
      {{"--model", model, "--audio", stageDir(), "--seconds", "5"}, "--audio excludes --chapters and --seconds"},
      {{"--model", model, "--compare", stagePath(QStringLiteral("no-such-bench"))}, "--compare names no program"},
      {{"--model", model, "--compare", "fast=" + stagePath(QStringLiteral("no-such-bench"))},
       "--compare names no program"},
      {{"--model", model, "--compare", "book=" + stagePath(QStringLiteral("crew_bench"))},
       "--compare cannot name its rows book"},
      {{"--model", model, "--compare", "two words=" + stagePath(QStringLiteral("crew_bench"))},
       "--compare cannot name its rows two words"},
      {{"--model", model, "--compare", stagePath(QStringLiteral("crew_bench")), "--compare",
        "was=" + stagePath(QStringLiteral("crew_bench"))},
       "--compare names was twice"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = bench(c.args);
    EXPECT_EQ(result.exitCode, 2) << c.args.join(' ').toStdString();
    EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    // The message must follow the program's own name, so the user can tell which tool refused the
    // input.
    EXPECT_TRUE(QString::fromUtf8(result.err).contains(QStringLiteral("transcribe_vs_cli: ") + c.error))
        << result.err.toStdString();
  }
}

}  // namespace
}  // namespace vn::test
