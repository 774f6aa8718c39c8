// AppLog on a real file in a temp folder: line shape, cuts, breadcrumbs,
// start-up and periodic trims, pending lines, concurrent writers, failures
// let go on purpose, and the lines the areas below the log report.
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/util/log/log_sink.h"
#include "tests/support/stderr_capture.h"

#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/data_folder/app_log_lines.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vn::diagnostics {
namespace {

// Drives AppLog against a real file in a temporary folder and reads that file back, so the checks
// are on what reached the disk. AppLog's state is shared by the whole process, so the fixture
// resets it before and after each test; leftover pending lines, breadcrumbs or counters would
// otherwise shift the exact line counts below. Lines logged before init() wait in memory, and
// init() trims the existing file before it adds them. Parsing goes through ordered_json because
// plain nlohmann::json sorts its keys and would hide a change in their order.
nlohmann::ordered_json parse(const QByteArray& line) {
  return nlohmann::ordered_json::parse(line.toStdString());
}

class AppLogTest : public ::testing::Test {
 protected:
  void SetUp() override { AppLog::resetForTests(); }
  void TearDown() override { AppLog::resetForTests(); }
  QString logPath() const { return dir_.filePath("diagnostics/app.log.ndjson"); }
  // The raw lines, as the file holds them.
  QList<QByteArray> lines() {
    // Text that ends in a newline splits into one extra empty piece. Just that last piece is
    // dropped, so a blank line inside the file still shows up in a test's count.
    QList<QByteArray> out = vn::test::appLogText(dir_.path()).split('\n');
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
  }
  // Writes {"old":0}, {"old":1} and so on, with a whitespace-only line after each of the first
  // `blank` entries. padTo is the number of spaces added to a line, not its final width. The
  // blanks are interleaved, so blank must not exceed nonBlank or fewer are written than asked for.
  void seed(int nonBlank, int blank, int padTo = 0) {
    QDir().mkpath(dir_.filePath("diagnostics"));
    QFile f(logPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < nonBlank; ++i) {
      QByteArray line = "{\"old\":" + QByteArray::number(i) + "}";
      if (padTo > 0) line += QByteArray(padTo, ' ');
      f.write(line + "\n");
      if (i < blank) f.write("   \n");
    }
  }
  // Waits for the task, so a line logged after this call finds init already finished. The paths
  // object is a temporary that lives to the end of the full expression; splitting the statement in
  // two would leave the task with a dangling reference.
  void init(const QString& folder) { test::await(AppLog::init(*test::pathsIn(folder))); }
  void init() { init(dir_.path()); }

  QTemporaryDir dir_;
};

TEST_F(AppLogTest, LinesCarryTheirKeysInOrderAndOnlyWhenPresent) {
  init();
  AppLog::error("db", QString("disk full"));
  // The breadcrumb sits between the two errors on purpose: the first line must have no "crumbs"
  // key at all, and the second must carry this one.
  AppLog::breadcrumb("opened library");
  AppLog::error("db", std::runtime_error("locked"), QString("#0 open\n#1 main"));
  AppLog::event("keep-awake", "released");
  auto file = lines();
  ASSERT_EQ(file.size(), 3);
  auto plain = parse(file[0]);
  std::vector<std::string> keys;
  for (auto& [k, v] : plain.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"ts", "feature", "error"}));
  EXPECT_EQ(plain["feature"], "db");
  EXPECT_EQ(plain["error"], "disk full");
  // Accepts milliseconds or microseconds, so three or six fraction digits, and insists on the
  // trailing Z of a UTC time.
  EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z$)")
                  .match(QString::fromStdString(plain["ts"].get<std::string>()))
                  .hasMatch());
  EXPECT_FALSE(file[0].contains("\": ") || file[0].contains(", ")) << "no whitespace between tokens";

  auto full = parse(file[1]);
  keys.clear();
  for (auto& [k, v] : full.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"ts", "feature", "error", "stack", "crumbs"}));
  EXPECT_EQ(full["error"], "locked");
  EXPECT_EQ(full["crumbs"], nlohmann::ordered_json::array({"opened library"}));
  EXPECT_EQ(parse(file[2])["feature"], "keep-awake");
}

TEST_F(AppLogTest, TextsAreCutWithAnEllipsis) {
  struct Case {
    int length;
    int limit;
  };
  // Each limit is tried at its exact length and one past it. A text of 600 comes back unchanged,
  // while 601 becomes 600 characters plus the ellipsis, so a cut text is one character longer than
  // its limit.
  for (const Case& c : {Case{600, 600}, Case{601, 600}, Case{2000, 2000}, Case{2001, 2000}}) {
    const QString text(c.length, u'x');
    const QString cut = AppLog::truncate(text, c.limit);
    if (c.length <= c.limit) {
      EXPECT_EQ(cut, text);
    } else {
      EXPECT_EQ(cut, QString(c.limit, u'x') + QChar(0x2026));
    }
  }
  init();
  // Both texts are one over their own limit, which shows that the error is held to 600 and the
  // stack to 2000 when a line is written.
  AppLog::error("cut", QString(601, u'e'), QString(2001, u's'));
  auto line = parse(lines().at(0));
  EXPECT_EQ(QString::fromStdString(line["error"]), QString(600, u'e') + QChar(0x2026));
  EXPECT_EQ(QString::fromStdString(line["stack"]), QString(2000, u's') + QChar(0x2026));
}

TEST_F(AppLogTest, BreadcrumbRingHoldsTheLatestTwentyCut) {
  // No init() is needed, as the ring lives in memory. Crumbs 0 to 20 make 21 entries for 20
  // places, so "crumb 0" is pushed out and "crumb 1" becomes the oldest.
  for (int i = 0; i < 21; ++i) AppLog::breadcrumb(QString("crumb %1").arg(i));
  auto crumbs = AppLog::breadcrumbs();
  ASSERT_EQ(crumbs.size(), 20);
  EXPECT_EQ(crumbs.first(), "crumb 1");
  EXPECT_EQ(crumbs.last(), "crumb 20");
  AppLog::breadcrumb(QString(200, u'c'));
  EXPECT_EQ(AppLog::breadcrumbs().last(), QString(120, u'c') + QChar(0x2026));
}

TEST_F(AppLogTest, StartUpTrimKeepsTheLastNonBlankLinesThenAddsPendingOnes) {
  seed(250, 50);
  AppLog::error("early", QString("before init"));
  EXPECT_EQ(AppLog::filePath(), std::nullopt);
  init();
  AppLog::error("late", QString("after init"));
  auto file = lines();
  // The file starts with 250 entries and 50 blanks. Blanks do not count towards the 200 kept, so
  // entries 50 to 249 stay; the pending line and the later one follow, giving 202. The pending
  // line is added after the trim and takes no place from the old ones.
  ASSERT_EQ(file.size(), 202);
  EXPECT_EQ(file[0], "{\"old\":50}");
  EXPECT_EQ(file[199], "{\"old\":249}");
  EXPECT_EQ(parse(file[200])["feature"], "early");
  EXPECT_EQ(parse(file[201])["feature"], "late");
}

TEST_F(AppLogTest, LargeFileIsRewrittenEvenWithFewLines) {
  seed(100, 10, 3000);  // ~300 KiB in 100 lines, with blank lines between
  init();
  auto file = lines();
  // With 100 entries the file is under the 200-line limit, so its size alone must cause the
  // rewrite. No entry is lost, and the missing blank lines are the sign that the rewrite took
  // place.
  ASSERT_EQ(file.size(), 100);
  for (const QByteArray& line : file) EXPECT_FALSE(line.trimmed().isEmpty());
  EXPECT_TRUE(file[0].startsWith("{\"old\":0}"));
}

TEST_F(AppLogTest, EveryThirtiethAppendTrims) {
  // Exactly 200 lines, so the start-up trim removes nothing and the count is easy to follow: 200 +
  // 29 = 229, then the 30th append makes 230 and the trim brings it back to 200.
  seed(200, 0);
  init();
  for (int i = 0; i < 29; ++i) AppLog::event("tick", QString::number(i));
  EXPECT_EQ(lines().size(), 229) << "no trim after 29 appends";
  AppLog::event("tick", "29");
  auto file = lines();
  ASSERT_EQ(file.size(), 200);
  EXPECT_EQ(parse(file.last())["error"], "29");
}

TEST_F(AppLogTest, ConcurrentWritersLoseNothingToTrims) {
  init();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 125; ++i) AppLog::event("worker", QString("%1:%2").arg(t).arg(i));
    });
  }
  for (auto& th : threads) th.join();
  auto file = lines();
  // 500 appends: the trim after the 480th keeps 200, then 20 more arrive.
  ASSERT_EQ(file.size(), 220);
  std::set<std::string> seen;
  std::map<int, int> lastOfThread;
  for (const QByteArray& line : file) {
    std::string text;
    // A line torn by another writer or by a trim would not parse, so this catches damage that a
    // line count alone would miss.
    ASSERT_NO_THROW(text = parse(line)["error"].get<std::string>()) << line.toStdString();
    seen.insert(text);
    // Texts look like "2:17". The thread number must stay a single digit for these fixed offsets
    // to hold, so more than ten threads would need another split.
    const int t = std::stoi(text.substr(0, 1));
    const int i = std::stoi(text.substr(2));
    // Trims drop older lines, so a thread's first surviving number can be anything; after that its
    // numbers just have to rise.
    if (lastOfThread.count(t)) {
      EXPECT_GT(i, lastOfThread[t]) << "each thread's lines stay in order";
    }
    lastOfThread[t] = i;
  }
  EXPECT_EQ(seen.size(), 220u) << "no line written twice or torn";
}

TEST_F(AppLogTest, InitFailureIsPrintedAndLinesWait) {
  // A plain file stands where the data folder should be, so the diagnostics folder cannot be
  // created beneath it and init fails.
  QFile blocker(dir_.filePath("blocked"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QString console;
  {
    test::StderrCapture capture;
    AppLog::error("boot", QString("kept for later"));
    init(dir_.filePath("blocked"));
    console = capture.text();
  }
  EXPECT_TRUE(console.contains("[AppLog:boot] kept for later")) << console.toStdString();
  EXPECT_TRUE(console.contains("[AppLog] init error: ")) << console.toStdString();
  EXPECT_EQ(AppLog::filePath(), std::nullopt);

  // A second init with a usable folder writes the line that waited through the failed one. The
  // count of one also shows that the init error itself was printed but not queued.
  init();
  auto file = lines();
  ASSERT_EQ(file.size(), 1);
  EXPECT_EQ(parse(file[0])["error"], "kept for later");
}

TEST_F(AppLogTest, PendingLinesAreBounded) {
  // With 50 lines too many, entries 0 to 49 are dropped and "50" is the first to reach the file.
  for (int i = 0; i < AppLog::kMaxPendingLines + 50; ++i) AppLog::event("flood", QString::number(i));
  init();
  auto file = lines();
  ASSERT_EQ(file.size(), AppLog::kMaxPendingLines);
  EXPECT_EQ(parse(file[0])["error"], "50") << "the oldest pending lines go first";
}

TEST_F(AppLogTest, AFailureLetGoIsLoggedOnceForItsPlace) {
  init();
  // ignoreFailure gets the place alone and finds the error through the exception being handled, so
  // it must be called inside a catch block. Of the three messages just "locked 0" is logged,
  // because the place counts and not the text.
  for (int i = 0; i < 3; ++i) {
    try {
      throw std::runtime_error("locked " + std::to_string(i));
    } catch (...) {
      ignoreFailure("db.vacuum");
    }
  }
  try {
    throw 7;
  } catch (...) {
    ignoreFailure("phone.records.clear");
  }
  // Four threads fail 200 times at one place and still leave one line, so the check for an already
  // logged place has to hold across threads.
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([] {
      for (int i = 0; i < 50; ++i) {
        try {
          throw std::runtime_error("busy");
        } catch (...) {
          ignoreFailure("worker.step");
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  auto file = lines();
  ASSERT_EQ(file.size(), 3) << "one line per place, however often it fails";
  const std::vector<std::pair<std::string, std::string>> want = {
      {"db.vacuum", "Ignored: locked 0"},
      {"phone.records.clear", "Ignored: Unknown error"},
      {"worker.step", "Ignored: busy"},
  };
  for (int i = 0; i < 3; ++i) {
    auto line = parse(file[i]);
    EXPECT_EQ(line["feature"], want[i].first);
    EXPECT_EQ(line["error"], want[i].second);
  }
  // The reset forgets which places were logged but leaves the file alone, so the same place adds a
  // fourth line to the three already there.
  AppLog::resetForTests();
  init();
  try {
    throw std::runtime_error("locked again");
  } catch (...) {
    ignoreFailure("db.vacuum");
  }
  file = lines();
  ASSERT_EQ(file.size(), 4) << "a log that starts over logs the place again";
  EXPECT_EQ(parse(file[3])["error"], "Ignored: locked again");
}

TEST_F(AppLogTest, WhatTheAreasBelowReportLandsInTheLogOnceItIsTheSink) {
  init();
  // The sink is shared by the process. Clearing it first keeps one installed earlier from catching
  // the next report, and clearing it again at the end keeps later reports out of this log.
  log::installSink({});
  log::report(log::Level::error, "storage.before", "not yet the sink");
  AppLog::installAsSink();
  log::report(log::Level::error, "sync.atomic-replace", "Cannot put the backup back");
  log::report(log::Level::info, "platform.feedback", "no haptics");
  log::installSink({});
  auto file = lines();
  ASSERT_EQ(file.size(), 2) << "a line reported before the log took over went to the warning output";
  EXPECT_EQ(parse(file[0])["feature"], "sync.atomic-replace");
  EXPECT_EQ(parse(file[0])["error"], "Cannot put the backup back");
  EXPECT_EQ(parse(file[1])["feature"], "platform.feedback");
  EXPECT_EQ(parse(file[1])["error"], "no haptics");
}

TEST(ScrubText, ReplacesAppFoldersAndPhoneStoragePaths) {
  const QStringList folders{"/home/ann/.local/share/varnolet", ""};
  struct Case {
    const char* in;
    const char* out;
  };
  // An app folder is replaced as a prefix and the rest of the path stays readable, while a phone
  // storage path is replaced whole. Such a path ends at a space, a quote or a colon, which is why
  // "a b.mp3" leaves " b.mp3" behind and ":1" survives.
  for (const Case& c : {
           Case{"open /home/ann/.local/share/varnolet/books/x.mp3 failed",
                "open <app-dir>/books/x.mp3 failed"},
           Case{"at /storage/emulated/0/Music/a b.mp3", "at <user-file> b.mp3"},
           Case{"\"/sdcard/x/y.m4b\",", "\"<user-file>\","},
           Case{"/data/user/10/com.app/f:1", "<user-file>:1"},
           Case{"uri content://media/external/1 gone", "uri <user-file> gone"},
           Case{"nothing here", "nothing here"},
       }) {
    EXPECT_EQ(scrubText(c.in, folders), c.out) << c.in;
  }
}

TEST(ErrorText, NamesTheErrorObject) {
  EXPECT_EQ(AppLog::errorText(std::make_exception_ptr(std::runtime_error("boom"))), "boom");
  EXPECT_EQ(AppLog::errorText(std::make_exception_ptr(42)), "Unknown error");
  // Rethrowing a null exception_ptr is undefined behaviour, so null has to get its answer without
  // a rethrow.
  EXPECT_EQ(AppLog::errorText(nullptr), "Unknown error");
}

}  // namespace
}  // namespace vn::diagnostics
