// The shared wire records: the field readers' messages, the chapter,
// topology, identity and producer records, the protocol error, the job and
// transfer records, the result manifest and the version rules.
#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/canonical_json.h"
#include "shared/core/sync/job_records.h"
#include "shared/core/sync/result_manifest.h"
#include "shared/core/sync/wire_records.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <set>

namespace vn::sync {
namespace {

using Json = nlohmann::ordered_json;

// The format error a reader raises, as "message" or "message | source".
template <class Read>
std::string refusal(Read read, const Json& value) {
  try {
    // The record read is thrown away, since only acceptance matters. An exception other than
    // FormatError passes through and fails the test.
    read(value);
  } catch (const FormatError& e) {
    return e.message().toStdString() + (e.source() ? " | " + e.source()->toStdString() : "");
  }
  return "accepted";
}

// It has the form of a SHA-256 digest, 64 lowercase hex characters, which is what the readers
// check.
const std::string kSha(64, 'a');

// A valid chapter without a title, its keys in the order toJson writes them. Tests take a fresh
// copy and spoil one key at a time, so a refusal can have only one cause.
Json chapterJson() {
  return Json::parse(R"({"chapterId":"c0","ordinal":0,"startMs":0,"endMs":1000,"durationMs":1000,"fileId":"f0"})");
}

TEST(WireFields, EachReaderNamesItsKey) {
  const auto chapter = [](const Json& v) { return WireChapter::fromJson(v); };
  // The numbers 1.0 and 1e3 are whole, but the JSON library holds them as floating point, and the
  // integer reader refuses them. The source after the bar appears when the type is right and the
  // content is not, as with "a.b".
  const struct {
    const char* key;
    Json value;
    std::string says;
  } cases[] = {
      {"chapterId", nullptr, "Missing or non-string \"chapterId\""},
      {"chapterId", "a.b", "\"chapterId\" is not a wire id | a.b"},
      {"ordinal", 1.0, "Missing or non-integer \"ordinal\""},
      {"startMs", "0", "Missing or non-integer \"startMs\""},
      {"endMs", 1e3, "Missing or non-integer \"endMs\""},
      {"fileId", 7, "Missing or non-string \"fileId\""},
      {"title", 7, "Non-string \"title\""},
      {"title", nullptr, "accepted"},
  };
  for (const auto& c : cases) {
    Json value = chapterJson();
    // Assigning replaces a key that is there and appends one that is not, which is how "title"
    // gets into the object.
    value[c.key] = c.value;
    EXPECT_EQ(refusal(chapter, value), c.says) << c.key;
  }
  // An erased key gives the same message as a value of the wrong type.
  Json missing = chapterJson();
  missing.erase("durationMs");
  EXPECT_EQ(refusal(chapter, missing), "Missing or non-integer \"durationMs\"");

  // The digest has the right length and characters but is in upper case. It is refused, not
  // converted to lower case.
  EXPECT_EQ(refusal([](const Json& v) { return CommitRequest::fromJson(v); }, Json{{"sha256", std::string(64, 'A')}}),
            "\"sha256\" is not 64 lowercase hex | " + std::string(64, 'A'));
  // One element that is not text refuses the whole list; the valid "a" is not kept.
  EXPECT_EQ(refusal([](const Json& v) { return JobOptions::fromJson(v); }, Json::parse(R"({"language":"en","chapterScope":["a",1]})")),
            "Non-wire-id-list \"chapterScope\"");
  // The three match requests separate the levels of checking: a list key holding an object, a list
  // holding a non-object, and an object key holding a list.
  EXPECT_EQ(refusal([](const Json& v) { return MatchRequest::fromJson(v); }, Json::parse(R"({"formats":{},"items":{}})")),
            "Missing or non-list \"items\"");
  EXPECT_EQ(refusal([](const Json& v) { return MatchRequest::fromJson(v); }, Json::parse(R"({"formats":{},"items":[1]})")),
            "Non-object in \"items\"");
  EXPECT_EQ(refusal([](const Json& v) { return MatchRequest::fromJson(v); }, Json::parse(R"({"formats":[],"items":[]})")),
            "Missing or non-object \"formats\"");
  // An element's own error passes through unchanged.
  EXPECT_EQ(refusal([](const Json& v) { return MatchItem::fromJson(v); },
                    Json::parse(R"({"localId":"b","canonical":[{"chapterId":"c","sha256":"x","durationMs":1}]})")),
            "\"sha256\" is not 64 lowercase hex | x");
}

TEST(WireRecords, ChapterTopologyIdentityAndProducer) {
  const WireChapter chapter = WireChapter::fromJson(chapterJson());
  EXPECT_EQ(chapter.toJson().dump(),
            R"({"chapterId":"c0","ordinal":0,"startMs":0,"endMs":1000,"durationMs":1000,"fileId":"f0","title":null})");
  // Written JSON carries "title":null while the input had no title at all. Both read as the same
  // chapter.
  EXPECT_EQ(WireChapter::fromJson(chapter.toJson()), chapter);

  // A topology added to the enum has to be added here by hand, or its wire name goes unchecked.
  for (const WireTopology t : {WireTopology::singleFile, WireTopology::separateFiles, WireTopology::embeddedTimeline}) {
    EXPECT_EQ(wireTopologyFromWire(wireName(t)), t);
  }
  EXPECT_EQ(refusal([](const Json& v) { return wireTopologyFromWire(QString::fromStdString(v.get<std::string>())); }, Json("single")),
            "Unknown topology | single");

  EXPECT_EQ(WireIdentity::fromJson(Json{{"scheme", "src1"}, {"value", "v"}}).toJson().dump(), R"({"scheme":"src1","value":"v"})");

  // The provenance is present but has no members, and the writer then leaves the key out.
  Producer producer{"varnolet-desktop", "1.0.1", "base.en", 3, TranscriptProvenance{}};
  EXPECT_EQ(producer.toJson().dump(), R"({"app":"varnolet-desktop","appVersion":"1.0.1","whisperModel":"base.en","timingVersion":3})");
  Json withProvenance = producer.toJson();
  // Provenance is optional extra information, so an unreadable value is dropped and the producer
  // is still accepted. A missing "whisperModel" further down refuses the whole record.
  withProvenance["provenance"] = "unreadable";
  EXPECT_FALSE(Producer::fromJson(withProvenance).provenance);
  withProvenance["provenance"] = Json{{"app", "x"}};
  EXPECT_EQ(Producer::fromJson(withProvenance).provenance->app, QString("x"));
  EXPECT_EQ(refusal([](const Json& v) { return Producer::fromJson(v); }, Json{{"app", "a"}, {"appVersion", "1"}}),
            "Missing or non-string \"whisperModel\"");
}

TEST(ProtocolErrors, JsonTextAndTheCodeTable) {
  ProtocolError used{409, PairingErrorCode::pairTokenUsed};
  // Members that are not set are left out of the error object, unlike in the job records, many of
  // which write them as null.
  EXPECT_EQ(used.toJson().dump(), R"({"error":{"code":"PAIR_TOKEN_USED"}})");
  ProtocolError closed{403, PairingErrorCode::pairWindowClosed, QStringLiteral("pairing is closed")};
  EXPECT_EQ(closed.toString(), "ProtocolError(403 PAIR_WINDOW_CLOSED: pairing is closed)");
  ProtocolError full{429, PairingErrorCode::pairRateLimited, QStringLiteral("slow")};
  // The optional members are all set here, so the dump fixes their order as well as their names.
  full.retryAfterMs = 5000;
  full.who = QStringLiteral("phone");
  full.minVersion = 2;
  full.details = Json{{"limit", "mime"}};
  EXPECT_EQ(full.toJson().dump(),
            R"({"error":{"code":"PAIR_RATE_LIMITED","message":"slow","retryAfterMs":5000,"who":"phone","minVersion":2,"details":{"limit":"mime"}}})");

  std::set<QString> texts;
  // The cast walks the enum by number, so the codes must run from 0 without gaps up to
  // kPairingErrorCodeCount. Reading each text back checks the pair of tables against each other.
  for (int i = 0; i < kPairingErrorCodeCount; ++i) {
    const auto code = static_cast<PairingErrorCode>(i);
    texts.insert(wireText(code));
    EXPECT_EQ(pairingErrorCodeFromWire(wireText(code)), code);
    EXPECT_GE(httpStatusOf(code), 400);
  }
  // The set drops equal texts, so two codes sharing one text would give fewer than 35. Adding a
  // code means raising this number.
  EXPECT_EQ(texts.size(), 35u);
  // A sample with the exact status; the loop above only requires that each code has one of at
  // least 400.
  const std::pair<PairingErrorCode, int> statuses[] = {
      {PairingErrorCode::badRequest, 400},          {PairingErrorCode::insufficientStorage, 507},
      {PairingErrorCode::sasTimeout, 408},          {PairingErrorCode::rangeNotSatisfiable, 416},
      {PairingErrorCode::topologyMismatch, 422},    {PairingErrorCode::transferUnknown, 404},
      {PairingErrorCode::upgradeRequired, 426},     {PairingErrorCode::pairTokenExpired, 410},
  };
  for (const auto& [code, status] : statuses) EXPECT_EQ(httpStatusOf(code), status) << wireText(code).toStdString();
  EXPECT_EQ(wireText(PairingErrorCode::sasCommitMismatch), "SAS_COMMIT_MISMATCH");
}

// The book's JSON exactly as toJson writes it, with null for unset members. Json keeps insertion
// order and a test compares the dumps as text, so moving a line here breaks that comparison.
Json jobBookJson() {
  Json book = Json::object();
  book["title"] = "T";
  book["author"] = nullptr;
  book["category"] = "fiction";
  book["identity"] = nullptr;
  book["claimedIdentity"] = Json{{"scheme", "src1"}, {"value", "v"}};
  book["canonical"] = Json::array({Json{{"chapterId", "c0"}, {"sha256", kSha}, {"durationMs", 1000}}});
  book["topology"] = "singleFile";
  Json chapter = chapterJson();
  chapter["title"] = nullptr;
  book["chapters"] = Json::array({chapter});
  book["durationMs"] = 1000;
  book["ebookHash"] = nullptr;
  return book;
}

TEST(JobRecords, JobBookReadsInItsOrderAndToleratesCoverIds) {
  const JobBook book = JobBook::fromJson(jobBookJson());
  EXPECT_EQ(JobBook::fromJson(book.toJson()), book);
  EXPECT_EQ(book.toJson().dump(), jobBookJson().dump());
  // Ids of 1 to 64 characters are kept, and others are dropped without refusing the book. The last
  // case shows that characters count and not bytes: its first letter takes two bytes in UTF-8, so
  // the id has 65 bytes but 64 characters.
  const struct {
    Json value;
    bool kept;
  } covers[] = {{std::string(64, 'x'), true}, {std::string(65, 'x'), false}, {"", false}, {5, false},
                {"\xC3\xA9" + std::string(63, 'x'), true}};
  for (const auto& c : covers) {
    Json value = jobBookJson();
    value["coverTemplateId"] = c.value;
    EXPECT_EQ(JobBook::fromJson(value).coverTemplateId.has_value(), c.kept) << c.value.dump();
  }
  // The identities are taken before the title.
  Json both = jobBookJson();
  // Two faults are present at once, and the message tells which member is read first. Setting the
  // identity to null removes the first fault and lets the missing title show.
  both.erase("title");
  both["identity"] = 3;
  EXPECT_EQ(refusal([](const Json& v) { return JobBook::fromJson(v); }, both), "Non-object \"identity\"");
  both["identity"] = nullptr;
  EXPECT_EQ(refusal([](const Json& v) { return JobBook::fromJson(v); }, both), "Missing or non-string \"title\"");
  // Here too the identity's error is the one raised, although the item has no other members.
  Json item = Json::parse(R"({"identity":3})");
  EXPECT_EQ(refusal([](const Json& v) { return MatchItem::fromJson(v); }, item), "Non-object \"identity\"");
}

TEST(JobRecords, OptionsErrorsAndWrittenRecords) {
  // An empty scope is a value of its own and stays an empty list, while no scope is written as
  // null. Captions of the wrong type read as absent and do not refuse the options.
  const JobOptions options = JobOptions::fromJson(Json::parse(R"({"language":"en","chapterScope":[],"captions":"yes"})"));
  ASSERT_TRUE(options.chapterScope);
  EXPECT_TRUE(options.chapterScope->isEmpty());
  EXPECT_FALSE(options.captions);
  JobOptions english;
  english.language = "en";
  EXPECT_EQ(english.toJson().dump(), R"({"language":"en","chapterScope":null})");

  // A code this program does not know reads as unknown, but its text is kept and written back
  // unchanged, so passing the error on loses nothing.
  const JobError unknown = JobError::fromJson(Json{{"code", "gpu_on_fire"}});
  EXPECT_EQ(unknown.code, WireJobErrorCode::unknown);
  EXPECT_EQ(unknown.toJson().dump(), R"({"code":"gpu_on_fire","message":null})");
  EXPECT_EQ(toString(WireJobErrorCode::cancelledOnPc), "WireJobErrorCode.cancelledOnPc");
  EXPECT_EQ(toString(WireJobState::waitingUpload), "WireJobState.waitingUpload");
  EXPECT_EQ(wireJobStateFromWire("waiting_upload"), WireJobState::waitingUpload);
  // States have no such fallback: an unknown name is refused.
  EXPECT_EQ(refusal([](const Json& v) { return wireJobStateFromWire(QString::fromStdString(v.get<std::string>())); }, Json("done")),
            "Unknown job state | done");
  EXPECT_EQ(refusal([](const Json& v) { return wireTransferStateFromWire(QString::fromStdString(v.get<std::string>())); }, Json("x")),
            "Unknown transfer state | x");

  JobStatus failed;
  failed.jobId = "j";
  failed.clientJobId = "c";
  failed.state = WireJobState::failed;
  // The percentage is a floating-point number, which is why compactJson gives 100.0.
  failed.pct = 100;
  failed.error = JobError::of(WireJobErrorCode::engineFailed);
  failed.updatedAtMs = 7;
  EXPECT_EQ(compactJson(failed.toJson()),
            R"({"jobId":"j","clientJobId":"c","state":"failed","stage":null,"pct":100.0,"etaSec":null,"queuePos":null,)"
            R"("activeChapterId":null,"error":{"code":"engine_failed","message":null},"resultSha256":null,"updatedAtMs":7})");
  // A result for a book that was not found still writes all its keys, with null for what it lacks.
  MatchResult notFound;
  notFound.localId = "p1";
  EXPECT_EQ(notFound.toJson().dump(),
            R"({"localId":"p1","found":false,"desktopBookId":null,"topologyMatch":null,"desktopChapters":null,"transcript":null,"job":null})");
  // The third member is unset and missing from the dump, where the match result above would have
  // null. The default chunk size is 8388608 bytes, or 8 MiB.
  UploadSlot slot{"audio", "f0", std::nullopt, UploadSlot::kDefaultChunkSize, 10, {0, 2}};
  EXPECT_EQ(slot.toJson().dump(), R"({"role":"audio","fileId":"f0","chunkSize":8388608,"size":10,"missing":[0,2]})");
  EXPECT_EQ(commitResponseJson().dump(), R"({"state":"committed"})");
  EXPECT_EQ(AckRequest::fromJson(Json{{"phoneBookId", "b"}, {"got", "all"}}).toJson().dump(), R"({"phoneBookId":"b","got":"all"})");
}

TEST(JobRecords, TheTimingFormatRuleAndArtifactVersions) {
  // An absent version, a null one and the current 3 all pass, so a caller that states no version
  // is not turned away.
  EXPECT_FALSE(timingFormatsRefusal(Json::object()));
  EXPECT_FALSE(timingFormatsRefusal(Json{{"timingVersion", nullptr}}));
  EXPECT_FALSE(timingFormatsRefusal(Json{{"timingVersion", 3}}));
  // The side that is behind is named, with the higher of the two versions: 2 against 3 gives
  // "phone" and 3, and 4 against 3 gives "desktop" and 4.
  const auto phone = timingFormatsRefusal(Json{{"timingVersion", 2}});
  ASSERT_TRUE(phone);
  EXPECT_EQ(phone->status, 426);
  EXPECT_EQ(phone->toJson().dump(), R"({"error":{"code":"UPGRADE_REQUIRED","who":"phone","details":{"format":"timingVersion","version":3}}})");
  const auto desktop = timingFormatsRefusal(Json{{"timingVersion", 4}});
  EXPECT_EQ(desktop->toJson().dump(), R"({"error":{"code":"UPGRADE_REQUIRED","who":"desktop","details":{"format":"timingVersion","version":4}}})");
  // A version that is not a JSON integer is a bad request and not a call to upgrade. This holds
  // for 3.0 too, though it equals 3.
  for (const Json& bad : {Json("3"), Json(3.0)}) {
    const auto answer = timingFormatsRefusal(Json{{"timingVersion", bad}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->toString(), "ProtocolError(400 BAD_REQUEST: formats.timingVersion)");
  }
  // The artifact's version comes first and the reader's second, so 6 against 5 means the reader is
  // behind. Swapping the arguments would swap the two verdicts.
  EXPECT_EQ(compareArtifactVersion(5, 5), VersionVerdict::same);
  EXPECT_EQ(compareArtifactVersion(6, 5), VersionVerdict::readerMustUpdate);
  EXPECT_EQ(compareArtifactVersion(4, 5), VersionVerdict::producerMustUpdate);
  EXPECT_EQ(toString(VersionVerdict::readerMustUpdate), "VersionVerdict.readerMustUpdate");
}

// The shared starting point. The identity stays unset, so one test can see it written as null and
// then set it to show that the digest changes.
ResultManifest manifest() {
  ResultManifest m;
  m.jobId = "job1";
  m.desktopBookId = "book1";
  m.producer = Producer{"varnolet-desktop", "1.0.1", "base.en", 3, std::nullopt};
  m.book = ManifestBook{"T", std::nullopt, "fiction", 1000, WireTopology::embeddedTimeline,
                        {WireChapter::fromJson(chapterJson())}, QStringLiteral("source")};
  m.files = {ManifestFile{"transcript", std::nullopt, QStringLiteral("c0"), 10, QString::fromStdString(kSha), std::nullopt}};
  m.createdAtMs = 99;
  return m;
}

TEST(ResultManifests, VersionCheckDigestAndRoundTrip) {
  const ResultManifest m = manifest();
  const Json written = m.toJson();
  EXPECT_TRUE(written["identity"].is_null());
  EXPECT_EQ(written["files"][0].dump(),
            R"({"role":"transcript","fileId":null,"chapterId":"c0","size":10,"sha256":")" + kSha + R"(","mime":null})");
  const ResultManifest read = ResultManifest::fromJson(written);
  EXPECT_EQ(read, m);
  // The digest is taken over the canonical form of the written JSON, so a manifest that was read
  // back has the same digest as its source.
  EXPECT_EQ(read.sha256(), canonicalSha256(written));
  EXPECT_EQ(m.sha256().size(), 64);
  ResultManifest identified = m;
  // The identity is part of the digested content; setting it alone gives another digest.
  identified.identity = WireIdentity{"src1", "v"};
  EXPECT_NE(identified.sha256(), m.sha256());

  // An integer above 1 means a newer format and raises an error type of its own, which lets a
  // caller tell it from a damaged manifest.
  for (const Json& version : {Json(2), Json(7)}) {
    Json value = written;
    value["manifestVersion"] = version;
    EXPECT_THROW(ResultManifest::fromJson(value), UnsupportedManifestVersion);
  }
  // None of these is a newer version: text, zero, null, and 2.0, which is above 1 but not written
  // as an integer. They must give the plain format error.
  for (const Json& version : {Json("1"), Json(0), Json(2.0), Json(nullptr)}) {
    Json value = written;
    value["manifestVersion"] = version;
    try {
      ResultManifest::fromJson(value);
      // FAIL returns from the whole test, so the versions after the failing one are not tried.
      FAIL() << version.dump();
    } catch (const UnsupportedManifestVersion&) {
      FAIL() << "newer for " << version.dump();
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), "Unsupported manifestVersion");
    }
  }
  Json missing = written;
  missing.erase("manifestVersion");
  EXPECT_THROW(ResultManifest::fromJson(missing), FormatError);
  Json one = written;
  // The supported version is accepted when written as 1.0 too, although 2.0 does not count as a
  // newer one.
  one["manifestVersion"] = 1.0;
  EXPECT_EQ(ResultManifest::fromJson(one), m);
  Json starts = written;
  // Chapter starts of the wrong type are dropped, and the rest of the manifest still reads.
  starts["book"]["chapterStarts"] = 5;
  EXPECT_FALSE(ResultManifest::fromJson(starts).book.chapterStarts);
}

TEST(ResultManifests, TranscriptArtifactDigest) {
  // Builds an entry whose digest is one character repeated 64 times, so it can be followed into
  // the expected list by eye. Passing 'A' gives an upper-case digest that has to be refused.
  const auto file = [](const char* role, std::optional<QString> chapter, char digit) {
    return ManifestFile{role, std::nullopt, std::move(chapter), 1, QString(64, QLatin1Char(digit)), std::nullopt};
  };
  // The second call swaps the transcripts and leaves out the audio. Equal results show that
  // entries are ordered by chapter and that other roles do not count.
  const auto ab = transcriptArtifactSha({file("transcript", "a", '1'), file("transcript", "b", '2'), file("audio", std::nullopt, '3')});
  const auto ba = transcriptArtifactSha({file("transcript", "b", '2'), file("transcript", "a", '1')});
  EXPECT_EQ(ab, ba);
  // The digest covers this exact text: chapter id and digest per transcript, sorted, without
  // spaces. Another key order or added white space would change it.
  const std::string list = R"([{"chapterId":"a","sha256":")" + std::string(64, '1') + R"("},{"chapterId":"b","sha256":")" +
                           std::string(64, '2') + R"("}])";
  EXPECT_EQ(ab, storage::sha256Hex(list));

  // Each row holds the files, the argument name and the message that the error must carry. The
  // last row has valid entries that clash only because both are for chapter "a".
  const struct {
    std::vector<ManifestFile> files;
    const char* name;
    const char* message;
  } refused[] = {
      {{file("audio", std::nullopt, '1')}, "files", "no transcript entry"},
      {{file("transcript", std::nullopt, '1')}, "chapterId", "needs a wire chapterId"},
      {{file("transcript", "a.b", '1')}, "chapterId", "needs a wire chapterId"},
      {{file("transcript", "a", 'A')}, "sha256", "must be 64 lowercase hex"},
      {{file("transcript", "a", '1'), file("transcript", "a", '2')}, "chapterId", "two transcript entries"},
  };
  for (const auto& c : refused) {
    try {
      transcriptArtifactSha(c.files);
      FAIL() << c.message;
    } catch (const WireArgumentError& e) {
      EXPECT_EQ(e.name(), c.name);
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

}  // namespace
}  // namespace vn::sync
