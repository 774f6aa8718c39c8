// The other recordings of an open book through a real registry, over the real
// catalogue on a scripted loopback server: which results are kept, how many,
// in what order, the open book first, each looked up, and the empty group
// when the open book has no detail.
#include "desktop/data/store/store_recordings.h"

#include "desktop/data/store/store_catalog.h"
#include "desktop/data/store/store_environment.h"
#include "desktop/data/store/store_item_status.h"
#include "tests/desktop/data/store/store_catalog_fixture.h"
#include "tests/support/store/store_fixtures.h"
#include "tests/support/wait_until.h"

#include <QSet>

#include <map>

namespace vn::desktopstore {
namespace {

using store::test::ReceivedRequest;
using store::test::ScriptedAnswer;

// Drives the lookup of other recordings from start to finish, with only the open book's own detail
// put in by hand. A test fills the two document lists, the metadata map or the open detail, then
// calls lookUp, which builds a new registry and waits for the group. The server script reads those
// members at each request, so changes between lookups take effect, except that search pages may be
// cached by the catalogue, which outlives the registry. The server's request log shows which
// lookups were really made.
nlohmann::json doc(const QString& id, const QString& title, const QString& author) {
  nlohmann::json d = store::test::archiveDoc(id, title);
  d["creator"] = author.toStdString();
  return d;
}

// Holds the scripted world of one open book. Because its detail comes from an override, the
// metadata requests the server sees are for other recordings.
class StoreRecordingsLookupTest : public test::StoreCatalogFixture {
 protected:
  // Has to stay above the open detail, whose initialiser copies it: members are initialised in the
  // order they are declared.
  const store::StoreItemRef open{"librivox", "lv_open"};
  // What the open book's own lookup brings.
  StoreDetailResult openDetail = [this] {
    StoreDetailResult r;
    r.status = StoreDetailStatus::ready;
    store::StoreDetail d;
    d.ref = open;
    d.title = "The Time Machine";
    d.author = "H. G. Wells";
    d.genres = {"Science fiction"};
    r.detail = d;
    return r;
  }();
  // One list for each source. Both start empty, so a search in a source that a test leaves alone
  // finds nothing.
  nlohmann::json librivoxDocs = nlohmann::json::array();
  nlohmann::json archiveDocs = nlohmann::json::array();

  // The metadata answers by identifier; any other identifier is not found.
  std::map<QString, QByteArray> metadata;

  void SetUp() override {
    script = [this](const ReceivedRequest& r) {
      if (r.target.startsWith("/metadata/")) {
        // Whatever follows the prefix is taken as the identifier, without decoding, which is
        // enough for the plain ids used here.
        const auto found = metadata.find(r.target.mid(QStringLiteral("/metadata/").size()));
        return found == metadata.end() ? ScriptedAnswer{404, {}, "no"} : ScriptedAnswer{200, {}, found->second};
      }
      // A request that is not for metadata counts as a search, of LibriVox or else of the whole
      // Archive. The total equals the list's size, so the first page already holds everything.
      const bool lv = store::test::isLibriVoxSearch(r);
      const nlohmann::json& docs = lv ? librivoxDocs : archiveDocs;
      return ScriptedAnswer{200, {}, store::test::searchAnswer(docs, qint64(docs.size()))};
    };
  }
  // Each call starts with a new registry, so no provider state is carried over from an earlier
  // lookup, neither a group nor a failure. The catalogue is the fixture's and stays the same.
  StoreRecordingGroup lookUp() {
    services::Registry registry({
        storeCatalogProvider.overrideWithValue(catalog),
        storeDetailProvider.overrideWith([this](services::Ref&, const store::StoreItemRef&) {
          // Gives the same detail for any reference, as it stands when the provider is built. A
          // test that changes the open detail therefore has to do so before it calls lookUp.
          return std::make_shared<services::FutureNotifier<StoreDetailResult>>(
              services::AsyncValue<StoreDetailResult>::data(openDetail));
        }),
    });
    QObject watcher;
    std::optional<StoreRecordingGroup> group;
    // The group can come in two ways: by the callback when the state changes later, or by the read
    // below when it is there already.
    registry.watch(storeOtherRecordingsProvider(open), &watcher, [&](const services::AsyncValue<StoreRecordingGroup>& v) {
      if (v.kind == services::AsyncValue<StoreRecordingGroup>::Kind::data) group = *v.value;
    });
    const auto now = registry.read(storeOtherRecordingsProvider(open));
    if (now.kind == services::AsyncValue<StoreRecordingGroup>::Kind::data) group = *now.value;
    EXPECT_TRUE(vn::test::waitUntil([&] { return group.has_value(); }));
    // A group that never arrives gets a title of its own. An empty group here would look like the
    // right answer to the tests that expect one.
    return group.value_or(StoreRecordingGroup{"unanswered", "", {}});
  }
  int detailLookups() const {
    int n = 0;
    for (const ReceivedRequest& r : server.requests()) n += r.target.startsWith("/metadata/") ? 1 : 0;
    return n;
  }
};

TEST_F(StoreRecordingsLookupTest, TheOpenBookComesFirstThenAtMostElevenOfTheSameWorkLibriVoxFirst) {
  // The open book itself, other works, an unknown reader and a name written
  // surname first among nine recordings of each source.
  librivoxDocs.push_back(doc("lv_open", "The Time Machine", "H. G. Wells"));
  archiveDocs.push_back(doc("ia_other", "The Invisible Man", "H. G. Wells"));
  archiveDocs.push_back(doc("ia_jules", "The Time Machine", "Jules Verne"));
  // Nine matching books in each source make 18 candidates for eleven places, so at least two
  // places go to the Archive. The odd spellings among them, a missing article, a surname written
  // first, an unknown author and initials without a space, must not split the work.
  for (int i = 0; i < 9; ++i) {
    librivoxDocs.push_back(doc(QString("lv_%1").arg(i), i == 0 ? "Time Machine!" : "The Time Machine",
                               i == 1 ? "Wells, H. G." : "H. G. Wells"));
    archiveDocs.push_back(doc(QString("ia_%1").arg(i), "the time  machine", i == 2 ? "Unknown" : "H.G. Wells"));
  }
  const StoreRecordingGroup group = lookUp();
  EXPECT_EQ(group.title, "The Time Machine");
  EXPECT_EQ(group.author, "H. G. Wells");
  // Stops here if the count is wrong, since the lines below read the first entry directly.
  ASSERT_EQ(group.recordings.size(), 12u) << "the open book and eleven others";
  EXPECT_EQ(group.others(), 11);
  EXPECT_TRUE(group.recordings[0].isCurrent);
  EXPECT_EQ(group.recordings[0].key(), open.key());
  EXPECT_EQ(group.recordings[0].item.genres, QStringList{"Science fiction"}) << "the open book's item is its detail's";
  EXPECT_EQ(group.recordings[0].detail->title, "The Time Machine");
  QStringList keys;
  // Set at the first Archive recording; a LibriVox one after that breaks the order.
  bool archiveSeen = false;
  for (size_t i = 1; i < group.recordings.size(); ++i) {
    const StoreRecording& r = group.recordings[i];
    keys << r.item.ref.sourceId;
    EXPECT_FALSE(r.isCurrent);
    // The metadata map is empty, so each lookup is answered with 404. That costs the recording its
    // detail and its reader, but not its place.
    EXPECT_FALSE(r.detail.has_value()) << "a lookup that brings nothing keeps the recording";
    EXPECT_EQ(r.readerKind(), store::StoreReaderKind::unknown);
    if (r.item.ref.providerId == "librivox") {
      EXPECT_FALSE(archiveSeen) << "LibriVox's recordings come before the Archive's: " << keys.join(',').toStdString();
    } else {
      archiveSeen = true;
    }
  }
  EXPECT_FALSE(keys.contains("lv_open")) << "the open book is not among the others";
  EXPECT_FALSE(keys.contains("ia_other"));
  EXPECT_FALSE(keys.contains("ia_jules"));
  // The call returns how many entries it removed, so zero means that all eleven ids differ.
  EXPECT_EQ(keys.removeDuplicates(), 0);
  EXPECT_EQ(detailLookups(), 11) << "each other recording is looked up once";

  // Fewer than the limit: every recording of the work is kept, whatever its
  // punctuation, a surname written first or an unknown reader.
  forgetCachedPages();
  // Without the cached pages being dropped first, the searches could be answered from the earlier
  // lists. Two recordings from each source match and Jules Verne's book does not, so with the open
  // book there are five.
  librivoxDocs = nlohmann::json::array({doc("lv_open", "The Time Machine", "H. G. Wells"),
                                        doc("lv_0", "Time Machine!", "H. G. Wells"), doc("lv_1", "The Time Machine", "Wells, H. G.")});
  archiveDocs = nlohmann::json::array({doc("ia_0", "the time  machine", "Unknown"), doc("ia_1", "The Time Machine", ""),
                                       doc("ia_jules", "The Time Machine", "Jules Verne")});
  const StoreRecordingGroup few = lookUp();
  QStringList all;
  for (const StoreRecording& r : few.recordings) all << r.item.ref.sourceId;
  ASSERT_EQ(all.size(), 5) << all.join(',').toStdString();
  // The order is pinned for the open book and LibriVox. The Archive's two are compared as a set,
  // as their order among themselves is left open.
  EXPECT_EQ(all.mid(0, 3), (QStringList{"lv_open", "lv_0", "lv_1"}));
  EXPECT_EQ(QSet<QString>(all.begin() + 3, all.end()), (QSet<QString>{"ia_0", "ia_1"}));
}

// A recording whose lookup brings a detail carries it, and with it its reader
// and its sample; the others keep none.
TEST_F(StoreRecordingsLookupTest, ARecordingCarriesTheDetailItsLookupBrought) {
  archiveDocs.push_back(doc("ia_read", "The Time Machine", "H. G. Wells"));
  archiveDocs.push_back(doc("ia_bare", "The Time Machine", "H. G. Wells"));
  // Only one of two otherwise equal books has metadata. Its single file supplies what is checked
  // below: the artist becomes the narrator, one narrator makes it a solo reading, and the file's
  // name ends the sample's address.
  metadata["ia_read"] = R"({"metadata": {"title": "The Time Machine", "creator": "H. G. Wells", "language": "eng"},
    "files": [{"name": "one_64kb.mp3", "format": "64Kbps MP3", "track": "1", "title": "Chapter One",
               "length": "10:00", "artist": "Reader One"}]})";
  const StoreRecordingGroup group = lookUp();
  ASSERT_EQ(group.recordings.size(), 3u);
  std::map<QString, const StoreRecording*> bySource;
  for (const StoreRecording& r : group.recordings) bySource[r.item.ref.sourceId] = &r;
  // Checked before the map is indexed, because indexing a missing key would insert a null pointer
  // that the next lines dereference.
  ASSERT_TRUE(bySource.count("ia_read") && bySource.count("ia_bare"));
  const StoreRecording& read = *bySource["ia_read"];
  ASSERT_TRUE(read.detail.has_value()) << "the looked-up detail is kept with its recording";
  EXPECT_EQ(read.detail->ref, (store::StoreItemRef{"internet_archive", "ia_read"}));
  EXPECT_EQ(read.detail->narrators, QStringList{"Reader One"});
  EXPECT_EQ(read.readerKind(), store::StoreReaderKind::solo);
  ASSERT_TRUE(read.sample().has_value());
  EXPECT_TRUE(read.sample()->url.endsWith("/download/ia_read/one_64kb.mp3")) << read.sample()->url.toStdString();
  const StoreRecording& bare = *bySource["ia_bare"];
  EXPECT_FALSE(bare.detail.has_value());
  EXPECT_FALSE(bare.sample().has_value());
  EXPECT_EQ(bare.readerKind(), store::StoreReaderKind::unknown);
}

// Any failure on the way (here the search, as a catalogue whose cache cannot
// be read) gives the empty group, not the open book alone and not an error.
TEST_F(StoreRecordingsLookupTest, AFailedSearchGivesTheEmptyGroup) {
  archiveDocs.push_back(doc("ia_1", "The Time Machine", "H. G. Wells"));
  catalog->fail = true;
  EXPECT_EQ(lookUp(), StoreRecordingGroup{});
  // Shows that the search really ran into the failure; an empty group alone could also come from a
  // lookup that never asked.
  EXPECT_GE(catalog->failures, 1);
  catalog->fail = false;
  EXPECT_EQ(lookUp().others(), 1) << "the same lookup without the failure finds the other recording";
}

TEST_F(StoreRecordingsLookupTest, WithoutTheOpenBooksDetailTheGroupIsEmptyAndNothingIsSearched) {
  archiveDocs.push_back(doc("ia_1", "The Time Machine", "H. G. Wells"));
  // Kept aside because the loop overwrites the open detail, and the last check needs the ready one
  // again.
  const StoreDetailResult ready = openDetail;
  for (const StoreDetailStatus status : {StoreDetailStatus::notFound, StoreDetailStatus::offline, StoreDetailStatus::blocked,
                                         StoreDetailStatus::failed}) {
    SCOPED_TRACE(valueName(status).toStdString());
    openDetail = StoreDetailResult{};
    openDetail.status = status;
    // The log grows over the whole test, so each status compares with the count just before its
    // own lookup. Equal counts rule out metadata requests as well as searches.
    const size_t before = server.requests().size();
    EXPECT_EQ(lookUp(), StoreRecordingGroup{});
    EXPECT_EQ(server.requests().size(), before) << "no search without the book's detail";
  }
  openDetail = ready;
  // Proves that the document list does hold a match, so the empty groups above come from the
  // missing detail.
  EXPECT_EQ(lookUp().others(), 1) << "the same fixture with the detail finds the other recording";
}

}  // namespace
}  // namespace vn::desktopstore
