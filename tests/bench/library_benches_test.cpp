// The library, import and start-up benchmarks as CI runs them: once, at a
// tiny size, as programs; each prints its figures as JSON lines, and a
// missing tool or bad input ends with a clear error and no figure.
#include "bench/bench_support.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <map>
#include <set>

namespace vn::test {
namespace {

// Starts each staged benchmark as a child process, splits its standard output into JSON rows and
// checks exit codes, row sets and the relations between figures. Apart from the direct check of
// bench::spreadOf, a test calls bench, asserts the exit code so that the program's error text is
// shown, and then reads rows through linesOf or checks that nothing was printed. No test requires
// a benchmark to be fast: where a row carries a target, the test checks that its verdict agrees
// with its own figure.
std::vector<nlohmann::json> linesOf(const ProcessResult& result) {
  std::vector<nlohmann::json> lines;
  for (const QByteArray& line : result.out.split('\n')) {
    // A newline after the last row leaves an empty piece at the end of the split, which is not a
    // row.
    if (line.isEmpty()) continue;
    // With exceptions turned off, bad text becomes a discarded value. It stays in the vector, so
    // it still counts as a line and the check below can report its text.
    lines.push_back(nlohmann::json::parse(line.toStdString(), nullptr, false));
    EXPECT_FALSE(lines.back().is_discarded()) << line.toStdString();
  }
  return lines;
}

// The limit is in milliseconds, so the default is two minutes; the import and start-up runs that
// do real work ask for four.
ProcessResult bench(const QString& name, const QStringList& args, int timeoutMs = 120000,
                    const QProcessEnvironment& env = {}) {
  return run(stagePath(name), args, timeoutMs, env);
}

// The chain starts at zero and rises, so it also proves that p95 and the maximum are not negative.
// Equality is allowed because a few runs can share one timing.
void expectOrdered(const nlohmann::json& line) {
  EXPECT_GE(line["p50Ms"].get<double>(), 0) << line.dump();
  EXPECT_LE(line["p50Ms"].get<double>(), line["p95Ms"].get<double>()) << line.dump();
  EXPECT_LE(line["p95Ms"].get<double>(), line["maxMs"].get<double>()) << line.dump();
}

TEST(BenchSpread, NearestRankOverUnsortedTimings) {
  struct Case {
    std::vector<double> ms;
    double p50, p95, max;
  };
  // Nearest rank takes the value at position ceil(p * n) of the sorted timings. For 4 values p50
  // is position 2 and p95 is position ceil(3.8) = 4, giving 2 and 4; for 20 values they are
  // positions 10 and 19. No timings at all give zeros.
  const Case cases[] = {
      {{}, 0, 0, 0},
      {{7}, 7, 7, 7},
      {{4, 1, 3, 2}, 2, 4, 4},
      {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11}, 10, 19, 20},
  };
  for (const Case& c : cases) {
    const bench::Spread s = bench::spreadOf(c.ms);
    EXPECT_DOUBLE_EQ(s.p50, c.p50);
    EXPECT_DOUBLE_EQ(s.p95, c.p95);
    EXPECT_DOUBLE_EQ(s.max, c.max);
  }
}

TEST(LibraryBench, EveryQueryOfTheLibraryPageAndHomeOnceAtATinySize) {
  const ProcessResult result =
      bench(QStringLiteral("library_bench"), {"--books", "40", "--runs", "2", "--chapters", "400"});
  ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  // Being a set, it counts a query once even when it has several rows, as book:pageOpen does with
  // one row for each chapter count.
  std::set<std::string> names;
  // Both maps go from a row's chapter count to the cost measured for it, so the short and the long
  // book can be compared after the loop.
  std::map<int, int> pageWidgets;
  std::map<int, int> planStatements;
  for (const nlohmann::json& line : linesOf(result)) {
    EXPECT_EQ(line["books"], 40);
    const std::string query = line["query"].get<std::string>();
    names.insert(query);
    // Rows with fields of their own are checked in their branch and leave by continue, since the
    // shared checks at the end of the loop would read fields these branches do not rely on.
    if (query == "book:pageOpen") {
      // The real book page of a book of 20 chapter marks and of 400.
      EXPECT_EQ(line["shown"], true) << line.dump();
      pageWidgets[line["chapters"].get<int>()] = line["widgets"].get<int>();
      continue;
    }
    if (query == "phone:manifestPlan") {
      EXPECT_EQ(line["runs"], 2) << line.dump();
      EXPECT_LE(line["p50Ms"].get<double>(), line["maxMs"].get<double>()) << line.dump();
      planStatements[line["chapters"].get<int>()] = line["statements"].get<int>();
      continue;
    }
    if (query == "home:pageDrawn") {
      // The real page over the library, drawn once with both shelves.
      EXPECT_EQ(line["shelves"], true) << line.dump();
      EXPECT_GE(line["ms"].get<double>(), 0) << line.dump();
      EXPECT_GE(line["stallMaxMs"].get<double>(), 0) << line.dump();
      continue;
    }
    // The page-open and page-drawn rows have already left the loop, so a run count is expected of
    // whatever gets here.
    EXPECT_EQ(line["runs"], 2) << line.dump();
    if (query == "home:pageWhilePlaying") {
      EXPECT_LE(line["stallP50Ms"].get<double>(), line["stallP95Ms"].get<double>()) << line.dump();
      EXPECT_LE(line["stallP95Ms"].get<double>(), line["stallMaxMs"].get<double>()) << line.dump();
      EXPECT_GE(line["idleStallMaxMs"].get<double>(), 0) << line.dump();
      EXPECT_EQ(line["targetStallMs"], 50);
      // Either verdict passes as long as it matches the printed stall, so a slow machine does not
      // fail the test. A stall of exactly 50 ms counts as within the target.
      EXPECT_EQ(line["withinTarget"], line["stallMaxMs"].get<double>() <= 50) << line.dump();
      continue;
    }
    expectOrdered(line);
  }
  for (const char* sort : {"recentActivity", "title", "author", "progress", "length", "dateAdded"}) {
    EXPECT_TRUE(names.count(std::string("page:sort=") + sort)) << sort;
    EXPECT_TRUE(names.count(std::string("sections:sort=") + sort)) << sort;
  }
  for (const char* filter : {"all", "inProgress", "notStarted", "finished", "transcribed", "notTranscribed",
                             "downloading", "missingFile", "changedFile"}) {
    EXPECT_TRUE(names.count(std::string("page:filter=") + filter)) << filter;
  }
  for (const char* other : {"counts", "page:search", "sections:search", "counts:search", "ids:all", "home:featured",
                            "home:featuredList", "home:feed", "home:feedAfterSave", "home:pageDrawn",
                            "home:pageWhilePlaying", "book:pageOpen", "phone:manifestPlan"}) {
    EXPECT_TRUE(names.count(other)) << other;
  }
  // The lists above name 6 sorts twice, 9 filters and 13 others: 12 + 9 + 13 = 34. A query added
  // to the benchmark fails here until it is listed and counted.
  EXPECT_EQ(names.size(), 34u);
  // The long book costs what the short one does.
  ASSERT_EQ(pageWidgets.size(), 2u);
  // Equal counts mean that opening the page builds no widgets per chapter mark: 400 marks need as
  // many as 20.
  EXPECT_EQ(pageWidgets[400], pageWidgets[20]);
  ASSERT_EQ(planStatements.size(), 2u);
  // The same holds for the manifest plan, whose number of database statements must not grow with
  // the chapters.
  EXPECT_EQ(planStatements[400], planStatements[20]);
}

TEST(LibraryBench, KeepsItsDatabaseOnlyWhereNothingIsYet) {
  QTemporaryDir dir;
  const QString kept = dir.filePath(QStringLiteral("kept.sqlite"));
  const ProcessResult first = bench(QStringLiteral("library_bench"), {"--books", "5", "--runs", "1", "--keep", kept});
  ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
  EXPECT_TRUE(QFileInfo(kept).size() > 0);
  // Taken before the second run, so that a refused run which still wrote to the file would show as
  // a changed size.
  const qint64 size = QFileInfo(kept).size();
  const ProcessResult again = bench(QStringLiteral("library_bench"), {"--books", "5", "--runs", "1", "--keep", kept});
  // The same path is refused once a file is there: exit code 2, no row printed and the kept file
  // at its old size.
  EXPECT_EQ(again.exitCode, 2);
  EXPECT_TRUE(again.out.isEmpty());
  EXPECT_EQ(QFileInfo(kept).size(), size);
}

TEST(LibraryBenches, BadArgumentsEndWithAClearErrorAndNoFigure) {
  struct Case {
    const char* program;
    QStringList args;
    const char* says;
  };
  // Zero, a negative number and a word all fail the same whole-number rule. The pair of 4 and 4 is
  // refused although either option would be valid alone.
  const Case cases[] = {
      {"library_bench", {"--books", "0"}, "--books takes a whole number above 0"},
      {"library_bench", {"--runs", "many"}, "--runs takes a whole number above 0"},
      {"import_bench", {"--files", "-3"}, "--files takes a whole number above 0"},
      {"import_bench", {"--books", "0"}, "--books takes a whole number above 0"},
      {"import_bench", {"--books", "4", "--files", "4"}, "--books and --files cannot be given together"},
      {"startup_bench", {"stray"}, "no plain arguments are taken"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = bench(QString::fromLatin1(c.program), c.args);
    EXPECT_EQ(result.exitCode, 2) << c.program;
    EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    EXPECT_TRUE(result.err.contains(c.says)) << result.err.toStdString();
  }
}

TEST(LibraryBenches, AMissingToolIsNamedAndNoFigureIsPrinted) {
  QTemporaryDir empty;
  QProcessEnvironment bare;
  // The folder is new and empty, so a search along this PATH finds neither ffmpeg nor Xvfb, even
  // on a machine that has them installed.
  bare.insert(QStringLiteral("PATH"), empty.path());
  struct Case {
    const char* program;
    QStringList args;
    const char* says;
  };
  // The last case does not depend on PATH: it names a program file inside the empty folder, which
  // therefore cannot exist.
  const Case cases[] = {
      {"import_bench", {"--files", "2"}, "cannot find ffmpeg"},
      {"startup_bench", {"--books", "1", "--xvfb"}, "cannot find Xvfb"},
      {"startup_bench", {"--program", QDir(empty.path()).filePath("varnolet_desktop")}, "cannot find the program"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = bench(QString::fromLatin1(c.program), c.args, 60000, bare);
    // A missing tool ends with 3, which keeps it apart from the 2 given for bad arguments.
    EXPECT_EQ(result.exitCode, 3) << c.program << " " << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    EXPECT_TRUE(result.err.contains(c.says)) << result.err.toStdString();
  }
}

TEST(ImportBench, AddsEveryGeneratedBookAndComparesWithAPlainProbeLoop) {
  const ProcessResult result = bench(QStringLiteral("import_bench"), {"--files", "8", "--jobs", "2"}, 240000);
  ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  const std::vector<nlohmann::json> lines = linesOf(result);
  // Six stage rows and one summary. This has to stop the test on failure, because the checks below
  // index the rows by position.
  ASSERT_EQ(lines.size(), 7u) << result.out.toStdString();
  // The order is part of what is checked: below, row 0 is the scan, 3 the import, 4 the total and
  // 5 the plain probe loop.
  const char* stages[] = {"scan", "proposal", "review", "import", "total", "ffprobe"};
  for (size_t i = 0; i < std::size(stages); ++i) {
    EXPECT_EQ(lines[i]["stage"], stages[i]);
    EXPECT_GE(lines[i]["ms"].get<qint64>(), 0);
  }
  const nlohmann::json& summary = lines.back();
  EXPECT_EQ(summary["files"], 8);
  EXPECT_EQ(lines[0]["audioFiles"], 8);
  EXPECT_EQ(lines[0]["candidates"], summary["books"]);
  EXPECT_EQ(lines[3]["added"], summary["books"]);
  EXPECT_EQ(lines[3]["failed"], 0);
  EXPECT_EQ(summary["addFlowMs"], lines[4]["ms"]);
  EXPECT_EQ(summary["ffprobeMs"], lines[5]["ms"]);
  EXPECT_EQ(summary["jobs"], 2);
  // The divisor is at least 1 ms, so a probe loop that rounds down to 0 ms does not divide by
  // zero: 30 ms over 0 ms gives 30.
  const double ratio = summary["addFlowMs"].get<double>() / std::max(1.0, summary["ffprobeMs"].get<double>());
  // The margin leaves room for a printed ratio rounded to two decimals, which can be off by up to
  // 0.005.
  EXPECT_NEAR(summary["ratio"].get<double>(), ratio, 0.006);
  EXPECT_EQ(summary["targetRatio"], 2.0);
  EXPECT_EQ(summary["withinTarget"], summary["ratio"].get<double>() <= 2.0);
  // Stops one short of the end: the ffprobe row is not asked for a stall figure.
  for (size_t i = 0; i + 1 < std::size(stages); ++i) EXPECT_GE(lines[i]["stallMaxMs"].get<double>(), 0) << stages[i];
  EXPECT_GE(summary["addFlowStallMaxMs"].get<double>(), 0);
  EXPECT_GE(lines[4]["liveIdReads"].get<int>(), 1);
}

TEST(ImportBench, BooksOfOneFileEachAreAllAdded) {
  const ProcessResult result = bench(QStringLiteral("import_bench"), {"--books", "6", "--jobs", "2"}, 240000);
  ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  const std::vector<nlohmann::json> lines = linesOf(result);
  ASSERT_EQ(lines.size(), 7u) << result.out.toStdString();
  const nlohmann::json& summary = lines.back();
  // With --books each book is a single file, so files, books, candidates and added books must all
  // be 6.
  EXPECT_EQ(summary["files"], 6);
  EXPECT_EQ(summary["books"], 6);
  EXPECT_EQ(lines[0]["candidates"], 6);
  EXPECT_EQ(lines[3]["added"], 6);
}

TEST(StartupBench, StartsTheAppOnEmptyAndFilledDataFolders) {
  const ProcessResult result = bench(QStringLiteral("startup_bench"), {"--books", "20", "--runs", "1"}, 240000);
  ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  const std::vector<nlohmann::json> lines = linesOf(result);
  // One row for the empty data folder and then one for the filled folder, in that order.
  ASSERT_EQ(lines.size(), 2u) << result.out.toStdString();
  EXPECT_EQ(lines[0]["books"], 0);
  EXPECT_EQ(lines[1]["books"], 20);
  for (const nlohmann::json& line : lines) {
    EXPECT_EQ(line["platform"], "offscreen");
    EXPECT_GT(line["firstFrameP50Ms"].get<double>(), 0);
    // With a single run the median and the maximum may be the same figure, hence no strict
    // comparison.
    EXPECT_LE(line["firstFrameP50Ms"].get<double>(), line["firstFrameMaxMs"].get<double>());
    EXPECT_GT(line["peakRssMb"].get<double>(), 0);
  }
}

}  // namespace
}  // namespace vn::test
