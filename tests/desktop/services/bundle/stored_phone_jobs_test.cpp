// The phone jobs file read without the phone side.
#include "desktop/services/bundle/stored_phone_jobs.h"

#include "tests/support/await_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::bundle {
namespace {

// Checks that the decoder takes what is usable from the phone jobs file and drops the rest without
// failing, and that the reader brings the same result from disk. A bad entry costs only itself,
// while a bad version or broken JSON gives an empty result.
TEST(DecodeStoredPhoneJobs, TakesLiveBooksAndGoodAliasesAndSkipsTheRest) {
  struct Case {
    const char* name;
    QByteArray text;
    std::set<QString> live;
    int aliases;
  };
  // Processing, waiting_upload and queued count as live, which gives a, c and d. Ready, lost and
  // expired do not, and a numeric or absent book id is skipped.
  const QByteArray jobs =
      R"("jobs":[{"desktopBookId":"a","state":"processing"},{"desktopBookId":"b","state":"ready"},)"
      R"({"desktopBookId":"c","state":"waiting_upload"},{"desktopBookId":"d","state":"queued"},)"
      R"({"desktopBookId":"e","state":"lost"},{"desktopBookId":7,"state":"queued"},{"state":"queued"},)"
      R"({"desktopBookId":"f","state":"expired"}])";
  // Only the first of the five is good. The others have an empty scheme, an overlong book id, an
  // id with a slash, and a plain number in place of an object.
  const QByteArray aliases =
      R"("aliases":[{"scheme":"src1","value":"v","desktopBookId":"a"},{"scheme":"","value":"v","desktopBookId":"a"},)"
      R"({"scheme":"s","value":"v","desktopBookId":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},)"
      R"({"scheme":"s","value":"v","desktopBookId":"a/b"},5])";
  // The version must be the integer 1: the text "1" and the fraction 1.0 are refused even with
  // good jobs beside them.
  const Case cases[] = {
      {"version 1", "{\"version\":1," + aliases + "," + jobs + "}", {"a", "c", "d"}, 1},
      {"version 2", "{\"version\":2," + jobs + "}", {}, 0},
      {"version as text", "{\"version\":\"1\"," + jobs + "}", {}, 0},
      {"version as a fraction", "{\"version\":1.0," + jobs + "}", {}, 0},
      {"not an object", "[1]", {}, 0},
      {"not JSON", "{\"version\":1,", {}, 0},
      {"no lists", "{\"version\":1}", {}, 0},
  };
  for (const Case& c : cases) {
    const StoredPhoneJobs read = decodeStoredPhoneJobs(c.text);
    EXPECT_EQ(read.liveBookIds, c.live) << c.name;
    EXPECT_EQ(int(read.aliases.size()), c.aliases) << c.name;
  }
  EXPECT_EQ(decodeStoredPhoneJobs("{\"version\":1," + aliases + "}").aliases.front(), (IdentityAlias{"src1", "v", "a"}));
}

TEST(ReadStoredPhoneJobs, AMissingFileIsNoJobsAndAPresentOneIsReadInAWorker) {
  QTemporaryDir dir;
  // Not even the folder exists yet, and the result equals a default-made value.
  EXPECT_EQ(test::await(readStoredPhoneJobs(dir.filePath("phone"))), StoredPhoneJobs{});
  QDir().mkpath(dir.filePath("phone"));
  QFile file(dir.filePath("phone/jobs.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"version":1,"jobs":[{"desktopBookId":"b1","state":"queued"}]})");
  // Closing flushes the buffered bytes, so the read below sees the whole text.
  file.close();
  EXPECT_EQ(test::await(readStoredPhoneJobs(dir.filePath("phone"))).liveBookIds, std::set<QString>{"b1"});
}

}  // namespace
}  // namespace vn::bundle
