// The preference notifiers, the appearance reader, the photo migration and
// the providers that hold them.
#include "shared/core/prefs/preference_notifiers.h"

#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/path_inside.h"
#include "shared/core/storage/path_name.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace vn::prefs {

using services::Ref;
using whisper::EngineModel;

namespace {

// Turns stored preferences into observable state and writes changes back to the store. A notifier
// reads its key in its constructor, with a fallback for a missing value, and its setter uses one
// of the base class's two write orders; the appearance and the user profile arrange their own
// writes. The providers build the notifiers over the watched store, and most of the effective ones
// pick the state of the active accessibility profile, so a profile switch re-evaluates them. The
// photo migration is started by the user profile's constructor, runs beside it and reports its end
// through a latch.
double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// A number stored as an integer is accepted too, so 2 reads as 2.0; a missing key or a value of
// another type gives the fallback.
double storedDouble(const PreferenceStore& store, const QString& key, double fallback) {
  return store.getDouble(key).value_or(fallback);
}

QString key(const char* literal) { return QString::fromLatin1(literal); }

}  // namespace

// The pointer is copied into the base, not moved, because the other argument reads through it and
// the order in which arguments are evaluated is unspecified. The other constructors over
// StoredNotifier do the same.
DarkModeNotifier::DarkModeNotifier(std::shared_ptr<PreferenceStore> store)
    : StoredNotifier(store, store->getBool(key(keys::kDarkMode)).value_or(false)) {}
QCoro::Task<void> DarkModeNotifier::set(bool value) {
  return writeThenPublish(key(keys::kDarkMode), value, value);
}

LyricsDarkModeNotifier::LyricsDarkModeNotifier(std::shared_ptr<PreferenceStore> store)
    : StoredNotifier(store, store->getBool(key(keys::kLyricsDarkMode)).value_or(false)) {}
QCoro::Task<void> LyricsDarkModeNotifier::set(bool value) {
  return writeThenPublish(key(keys::kLyricsDarkMode), value, value);
}

// A missing id reaches fromId as none, so the default profile is settled there and not here.
AccessibilityProfileNotifier::AccessibilityProfileNotifier(std::shared_ptr<PreferenceStore> store)
    : StoredNotifier(store, fromId<AccessibilityProfile>(store->getString(key(keys::kAccessibilityProfile)))) {}
// Once published, the switch reaches the effective providers below that watch this state. The
// settings of the profile left behind stay under their own keys.
QCoro::Task<void> AccessibilityProfileNotifier::set(AccessibilityProfile profile) {
  return writeThenPublish(key(keys::kAccessibilityProfile), idOf(profile), profile);
}

// A missing id and an unrecognised one both come back as none and end at multilingual; the stored
// text stays as it is until set is called.
EngineModelNotifier::EngineModelNotifier(std::shared_ptr<PreferenceStore> store)
    : StoredNotifier(store, whisper::engineModelFromId(store->getString(key(keys::kEngineModel)))
                                .value_or(EngineModel::multilingual)) {}
QCoro::Task<void> EngineModelNotifier::set(EngineModel model) {
  return writeThenPublish(key(keys::kEngineModel), whisper::engineModelId(model), model);
}

DyslexiaOverlayNotifier::DyslexiaOverlayNotifier(std::shared_ptr<PreferenceStore> store)
    : StoredNotifier(store, fromId<DyslexiaOverlay>(store->getString(key(keys::kDyslexiaOverlayColor)))) {}
QCoro::Task<void> DyslexiaOverlayNotifier::set(DyslexiaOverlay overlay) {
  return writeThenPublish(key(keys::kDyslexiaOverlayColor), idOf(overlay), overlay);
}

// The finite check must come before the clamp: NaN would pass through std::clamp unchanged, and
// infinity would become 2.5. So 3.2 gives 2.5, 0.4 gives 1.0 and infinity gives 1.0.
double VisionTextScaleNotifier::normalize(double value) {
  return std::clamp(finiteOr(value, 1.0), 1.0, 2.5);
}
// Normalised on reading as well, since the file may hold a number outside the range; the corrected
// value is not written back.
VisionTextScaleNotifier::VisionTextScaleNotifier(std::shared_ptr<PreferenceStore> store)
    : StoredNotifier(store, normalize(storedDouble(*store, key(keys::kVisionTextScale), 1.0))) {}
// State and key receive the same normalised number, which is finite and so passes the store's
// refusal of NaN and infinity.
QCoro::Task<void> VisionTextScaleNotifier::set(double scale) {
  const double next = normalize(scale);
  return publishThenWrite(key(keys::kVisionTextScale), next, next);
}

// 1.25 serves both for a missing key and for a non-finite number; a finite 2.6 is cut to 2.0.
double VisionLineSpacingNotifier::normalize(double value) {
  return std::clamp(finiteOr(value, 1.25), 1.0, 2.0);
}
VisionLineSpacingNotifier::VisionLineSpacingNotifier(std::shared_ptr<PreferenceStore> store)
    : StoredNotifier(store, normalize(storedDouble(*store, key(keys::kVisionLineSpacing), 1.25))) {}
QCoro::Task<void> VisionLineSpacingNotifier::set(double spacing) {
  const double next = normalize(spacing);
  return publishThenWrite(key(keys::kVisionLineSpacing), next, next);
}

double PlaybackSpeedNotifier::clamp(double value) {
  return std::clamp(finiteOr(value, 1.0), 0.5, 3.0);
}
// The base is built before profile_, so the key has to come from the parameter and not from the
// member.
PlaybackSpeedNotifier::PlaybackSpeedNotifier(std::shared_ptr<PreferenceStore> store,
                                             AccessibilityProfile profile)
    : StoredNotifier(store, clamp(storedDouble(*store, PrefsKeys::playbackSpeedFor(profile), 1.0))),
      profile_(profile) {}
QCoro::Task<void> PlaybackSpeedNotifier::set(double speed) {
  const double next = clamp(speed);
  return writeThenPublish(PrefsKeys::playbackSpeedFor(profile_), next, next);
}

double ProfileReaderLineSpacingNotifier::normalize(double value) {
  return std::clamp(finiteOr(value, 1.5), 1.0, 2.0);
}
// A missing key starts dyslexia at 1.6 and the other profiles at 1.5; both lie inside the range,
// so normalize leaves them alone.
ProfileReaderLineSpacingNotifier::ProfileReaderLineSpacingNotifier(
    std::shared_ptr<PreferenceStore> store, AccessibilityProfile profile)
    : StoredNotifier(store, normalize(storedDouble(*store, PrefsKeys::readerLineSpacingFor(profile),
                                                   profile == AccessibilityProfile::dyslexia ? 1.6 : 1.5))),
      profile_(profile) {}
QCoro::Task<void> ProfileReaderLineSpacingNotifier::set(double spacing) {
  const double next = normalize(spacing);
  return publishThenWrite(PrefsKeys::readerLineSpacingFor(profile_), next, next);
}

// The base reads the parameter before key_ takes it by move; bases are initialised before members.
// Inside this constructor the parameter also hides the helper function key.
ProfileReadAlongToggleNotifier::ProfileReadAlongToggleNotifier(std::shared_ptr<PreferenceStore> store,
                                                               QString key, bool fallback)
    : StoredNotifier(store, store->getBool(key).value_or(fallback)), key_(std::move(key)) {}
QCoro::Task<void> ProfileReadAlongToggleNotifier::set(bool value) {
  return publishThenWrite(key_, value, value);
}

// Starts from the profile's defaults and lays the stored values over them. A recognised preset
// decides theme and font and ends the reading early; otherwise the separate font and theme keys
// apply.
LyricsAppearance readLyricsAppearance(const PreferenceStore& store, AccessibilityProfile profile) {
  LyricsAppearance appearance = LyricsAppearance::defaultFor(profile);
  // Unlike the size, the mode is assigned without asking whether the key exists, so for a missing
  // key the value is what fromId makes of none, not the one in the defaults.
  appearance.readingMode = fromId<LyricsReadingMode>(store.getString(PrefsKeys::lyricsReadingModeFor(profile)));
  const auto preset = tryFromId<LyricsLookPreset>(store.getString(PrefsKeys::lyricsPresetFor(profile)));
  const QString sizeKey = PrefsKeys::transcriptFontSizeFor(profile);
  // Read before the preset branch returns, so a stored size holds with or without a preset. The
  // check keeps the profile's default size when nothing is stored, where fromId would replace it.
  if (store.containsKey(sizeKey)) appearance.size = fromId<TranscriptFontSize>(store.getString(sizeKey));
  // With a preset the stored theme and font keys are not consulted. An unknown preset id gives
  // none and falls through to them.
  if (preset) {
    appearance.theme = themeOf(*preset);
    appearance.font = fontOf(*preset, profile);
    appearance.preset = preset;
    return appearance;
  }
  if (auto font = store.getString(PrefsKeys::transcriptFontFor(profile))) {
    appearance.font = fromId<TranscriptFont>(font);
  }
  const QString themeKey = PrefsKeys::lyricsThemeFor(profile);
  if (store.containsKey(themeKey)) appearance.theme = fromId<LyricsTheme>(store.getString(themeKey));
  return appearance;
}

// The initial state is read through the parameter while the base is built; the move into store_
// happens afterwards.
LyricsAppearanceNotifier::LyricsAppearanceNotifier(std::shared_ptr<PreferenceStore> store,
                                                   AccessibilityProfile profile)
    : Notifier(readLyricsAppearance(*store, profile)), store_(std::move(store)), profile_(profile) {}

QCoro::Task<void> LyricsAppearanceNotifier::enqueue(std::function<QCoro::Task<void>()> writes) {
  return chain_.run<void>(std::move(writes));
}

// The defaults show at once, while the five keys go one by one in the chain. A failing removal
// ends the loop and leaves the keys after it in place.
QCoro::Task<void> LyricsAppearanceNotifier::reset() {
  setState(LyricsAppearance::defaultFor(profile_));
  const QStringList removed{PrefsKeys::lyricsPresetFor(profile_), PrefsKeys::lyricsThemeFor(profile_),
                            PrefsKeys::transcriptFontFor(profile_), PrefsKeys::transcriptFontSizeFor(profile_),
                            PrefsKeys::lyricsReadingModeFor(profile_)};
  // Store and key list are captured by value, so the queued work does not touch the notifier. A
  // lambda coroutine reads its captures from the closure, which therefore has to live until the
  // last removal has ended.
  return enqueue([store = store_, removed]() -> QCoro::Task<void> {
    for (const QString& k : removed) co_await store->remove(k);
  });
}

// Keeps the preset, because the size is stored and read independently of it.
QCoro::Task<void> LyricsAppearanceNotifier::setSize(TranscriptFontSize size) {
  setState(state().copyWith({.size = size}));
  return enqueue([store = store_, k = PrefsKeys::transcriptFontSizeFor(profile_), id = idOf(size)]() {
    return store->setString(k, id);
  });
}

// A font of the user's own choice ends the preset, which would otherwise override it at the next
// reading.
QCoro::Task<void> LyricsAppearanceNotifier::setFont(TranscriptFont font) {
  const LyricsAppearance next = state().copyWith({.font = font, .clearPreset = true});
  setState(next);
  // The theme is written along with the font because under a preset it came from the preset, not
  // from its own key. Without this write the next reading would show an older stored theme or the
  // profile's default.
  return enqueue([store = store_, profile = profile_, font = idOf(font),
                  theme = idOf(next.theme)]() -> QCoro::Task<void> {
    co_await store->setString(PrefsKeys::transcriptFontFor(profile), font);
    co_await store->setString(PrefsKeys::lyricsThemeFor(profile), theme);
    // Removed last: if an earlier write fails, the preset is still stored and goes on deciding the
    // look, instead of a half-written mixture.
    co_await store->remove(PrefsKeys::lyricsPresetFor(profile));
  });
}

namespace {

// Does one step per start, by the first case that applies. With a legacy photo path, the first
// start moves it to the stale key and the next start deletes the file. The pointers are taken by
// value, so the coroutine can finish after the notifier is gone.
QCoro::Task<void> migratePhoto(std::shared_ptr<PreferenceStore> store, std::shared_ptr<const storage::AppPaths> paths,
                               std::shared_ptr<storage::Latch> done) {
  try {
    if (auto stale = store->getString(key(keys::kStaleAvatarPath))) {
      // The key goes before the file. If this removal fails, the outer catch leaves the file
      // alone; once it has succeeded, a failed deletion is ignored and not tried again.
      co_await store->remove(key(keys::kStaleAvatarPath));
      try {
        deleteManagedPhotoIn(QDir(paths->appDocumentsRoot()).filePath(QStringLiteral("profile")), *stale);
      } catch (...) {
        diagnostics::ignoreFailure("prefs.profile.stalePhoto");
      }
    } else if (auto legacy = store->getString(key(keys::kProfilePhotoPath))) {
      // Stored under the stale key before the legacy key is removed, so an interruption between
      // the two cannot lose the path.
      co_await store->setString(key(keys::kStaleAvatarPath), *legacy);
      co_await store->setBool(key(keys::kCompanionPickPending), true);
      co_await store->remove(key(keys::kProfilePhotoPath));
    } else if (store->getBool(key(keys::kOnboardingDone)).value_or(false) &&
               !companion::CompanionSpec::decode(store->getString(key(keys::kProfileCompanion)),
                                                 QDateTime::currentDateTime())) {
      // Reached when onboarding is done and even the lenient decode finds no companion. It is set
      // again at later starts until a readable companion is stored.
      co_await store->setBool(key(keys::kCompanionPickPending), true);
    }
  } catch (...) {
    // The migration is retried at the next start; nothing here may fail the profile.
    diagnostics::ignoreFailure("prefs.profile.migrate");
  }
  // Stands after the handlers so that waiters are released whether the migration succeeded or
  // failed.
  done->open();
}

}  // namespace

// The second candidate finds a photo whose recorded folder is no longer the current one: for
// /old/profile/a.jpg and the folder /new/profile it tries /new/profile/a.jpg. An empty path
// deletes nothing.
int deleteManagedPhotoIn(const QString& folder, const QString& path) {
  if (path.isEmpty()) return 0;
  QStringList candidates{path};
  const QString name = storage::lastPathComponent(path);
  if (!name.isEmpty()) candidates << QDir(folder).filePath(name);
  int deleted = 0;
  QStringList seen;
  for (const QString& candidate : candidates) {
    const QString real = QFileInfo(candidate).canonicalFilePath();  // empty when it does not exist
    // Both candidates are often the same file. Without the list, a file whose deletion failed
    // would be tried a second time, as it still exists.
    if (real.isEmpty() || seen.contains(real)) continue;
    seen << real;
    if (storage::deleteFileInside(real, folder)) ++deleted;
  }
  return deleted;
}

// Works out the fallbacks on each call and stores nothing, so the profile still shows that no
// strictly valid companion was read.
companion::CompanionSpec UserProfile::companionOr(const QDateTime& now) const {
  if (companion) return *companion;
  if (auto lenient = companion::CompanionSpec::decode(companionJson, now)) return *lenient;
  return companion::CompanionSpec::defaults(now);
}

// Keeps the raw text beside the strict result, so that companionOr can still try the lenient
// decode on text the strict one refused.
UserProfile UserProfileNotifier::read(const PreferenceStore& store) {
  UserProfile profile;
  profile.name = store.getString(key(keys::kUserName)).value_or(QString());
  profile.companionJson = store.getString(key(keys::kProfileCompanion));
  profile.companion = companion::CompanionSpec::decodeStrict(profile.companionJson, QDateTime::currentDateTime());
  return profile;
}

UserProfileNotifier::UserProfileNotifier(std::shared_ptr<PreferenceStore> store,
                                         std::shared_ptr<const storage::AppPaths> paths)
    : Notifier(read(*store)), store_(std::move(store)), migrated_(std::make_shared<storage::Latch>()) {
  // A QCoro task starts running when called and goes on after its handle is dropped. It catches
  // its own exceptions, so nobody has to await it here; the latch is what tells others of its end.
  migratePhoto(store_, std::move(paths), migrated_);
}

// The local copy keeps the latch alive if the notifier is destroyed during the wait.
QCoro::Task<void> UserProfileNotifier::migrationDone() {
  auto latch = migrated_;
  co_await latch->wait();
}

QCoro::Task<void> UserProfileNotifier::setProfile(QString name) {
  QPointer<UserProfileNotifier> alive(this);
  auto store = store_;
  co_await store->setString(key(keys::kUserName), name);
  if (!alive) co_return;
  // The state is taken after the await, not before, so a companion published while the name was
  // being written is kept.
  UserProfile next = state();
  next.name = name;
  setState(std::move(next));
}

QCoro::Task<void> UserProfileNotifier::setCompanion(companion::CompanionSpec spec) {
  QPointer<UserProfileNotifier> alive(this);
  auto store = store_;
  const QString json = spec.encode();
  co_await store->setString(key(keys::kProfileCompanion), json);
  // Cleared after the companion is stored, so a failed first write leaves the pick pending. If
  // this removal fails, the task fails and the new companion is not published.
  co_await store->remove(key(keys::kCompanionPickPending));
  if (!alive) co_return;
  UserProfile next = state();
  next.companion = spec;
  // Text and companion change together, since companionOr falls back on the text and equality
  // compares both.
  next.companionJson = json;
  setState(std::move(next));
}

// ---- providers ----

namespace {
// Watches the store instead of reading it once, so the settings built on it are rebuilt if the
// store's provider changes.
std::shared_ptr<PreferenceStore> storeOf(Ref& ref) { return ref.watch(sharedPrefsProvider); }
}  // namespace

const services::NotifierProvider<DarkModeNotifier> darkModeProvider{
    "darkModeProvider", [](Ref& ref) { return std::make_shared<DarkModeNotifier>(storeOf(ref)); }};

const services::NotifierProvider<LyricsDarkModeNotifier> lyricsDarkModeProvider{
    "lyricsDarkModeProvider", [](Ref& ref) { return std::make_shared<LyricsDarkModeNotifier>(storeOf(ref)); }};

const services::NotifierProvider<AccessibilityProfileNotifier> accessibilityProfileProvider{
    "accessibilityProfileProvider",
    [](Ref& ref) { return std::make_shared<AccessibilityProfileNotifier>(storeOf(ref)); }};

const services::NotifierProvider<EngineModelNotifier> engineModelProvider{
    "engineModelProvider", [](Ref& ref) { return std::make_shared<EngineModelNotifier>(storeOf(ref)); }};

const services::NotifierProvider<DyslexiaOverlayNotifier> dyslexiaOverlayProvider{
    "dyslexiaOverlayProvider", [](Ref& ref) { return std::make_shared<DyslexiaOverlayNotifier>(storeOf(ref)); }};

const services::NotifierProvider<VisionTextScaleNotifier> visionTextScaleProvider{
    "visionTextScaleProvider", [](Ref& ref) { return std::make_shared<VisionTextScaleNotifier>(storeOf(ref)); }};

const services::NotifierProvider<VisionLineSpacingNotifier> visionLineSpacingProvider{
    "visionLineSpacingProvider",
    [](Ref& ref) { return std::make_shared<VisionLineSpacingNotifier>(storeOf(ref)); }};

const services::Provider<TranscriptFont> transcriptFontProvider{
    "transcriptFontProvider",
    [](Ref& ref) { return fromId<TranscriptFont>(storeOf(ref)->getString(key(keys::kTranscriptFont))); }};

// The value system stands for no global choice and gives way to the profile's default font, not to
// the font stored for its lyrics. The profile is watched in that case alone, so with a global font
// a profile switch changes nothing here.
const services::Provider<TranscriptFont> effectiveTranscriptFontProvider{
    "effectiveTranscriptFontProvider", [](Ref& ref) {
      const TranscriptFont global = ref.watch(transcriptFontProvider);
      if (global != TranscriptFont::system) return global;
      return LyricsAppearance::defaultFor(ref.watch(accessibilityProfileProvider)).font;
    }};

const services::NotifierProviderFamily<PlaybackSpeedNotifier, AccessibilityProfile> playbackSpeedProvider{
    "playbackSpeedProvider", [](Ref& ref, const AccessibilityProfile& profile) {
      return std::make_shared<PlaybackSpeedNotifier>(storeOf(ref), profile);
    }};

// The inner watch selects the profile and the outer one follows that profile's speed, so a change
// of either updates the result.
const services::Provider<double> effectivePlaybackSpeedProvider{
    "effectivePlaybackSpeedProvider",
    [](Ref& ref) { return ref.watch(playbackSpeedProvider(ref.watch(accessibilityProfileProvider))); }};

const services::NotifierProviderFamily<ProfileReaderLineSpacingNotifier, AccessibilityProfile>
    profileReaderLineSpacingProvider{"profileReaderLineSpacingProvider",
                                     [](Ref& ref, const AccessibilityProfile& profile) {
                                       return std::make_shared<ProfileReaderLineSpacingNotifier>(storeOf(ref),
                                                                                                 profile);
                                     }};

// The vision profile takes its spacing from the vision setting, so a change to the per-profile
// spacing of vision does not show here.
const services::Provider<double> effectiveReaderLineSpacingProvider{
    "effectiveReaderLineSpacingProvider", [](Ref& ref) {
      const AccessibilityProfile profile = ref.watch(accessibilityProfileProvider);
      if (profile == AccessibilityProfile::vision) return ref.watch(visionLineSpacingProvider);
      return ref.watch(profileReaderLineSpacingProvider(profile));
    }};

const services::NotifierProviderFamily<LyricsAppearanceNotifier, AccessibilityProfile> lyricsAppearanceProvider{
    "lyricsAppearanceProvider", [](Ref& ref, const AccessibilityProfile& profile) {
      return std::make_shared<LyricsAppearanceNotifier>(storeOf(ref), profile);
    }};

const services::Provider<LyricsAppearance> effectiveLyricsAppearanceProvider{
    "effectiveLyricsAppearanceProvider",
    [](Ref& ref) { return ref.watch(lyricsAppearanceProvider(ref.watch(accessibilityProfileProvider))); }};

namespace {
// The closure outlives this call, so it captures the function pointer and the fallback by value.
// The key is worked out when a profile's cell is built.
auto toggleFamily(QString (*keyFor)(AccessibilityProfile), bool fallback) {
  return [keyFor, fallback](Ref& ref, const AccessibilityProfile& profile) {
    return std::make_shared<ProfileReadAlongToggleNotifier>(storeOf(ref), keyFor(profile), fallback);
  };
}
}  // namespace

const services::NotifierProviderFamily<ProfileReadAlongToggleNotifier, AccessibilityProfile>
    sentenceHighlightProvider{"sentenceHighlightProvider", toggleFamily(&PrefsKeys::sentenceHighlightFor, false)};
const services::NotifierProviderFamily<ProfileReadAlongToggleNotifier, AccessibilityProfile>
    emphasizeCurrentTextProvider{"emphasizeCurrentTextProvider",
                                 toggleFamily(&PrefsKeys::emphasizeCurrentTextFor, true)};
const services::NotifierProviderFamily<ProfileReadAlongToggleNotifier, AccessibilityProfile>
    highlightCurrentTextProvider{"highlightCurrentTextProvider",
                                 toggleFamily(&PrefsKeys::highlightCurrentTextFor, true)};

// A missing key gives 0, and so does a value that is not stored as an integer, as getInt does not
// convert 250.0.
const services::ProviderFamily<qint64, QString> ebookNarrationOffsetProvider{
    "ebookNarrationOffsetProvider", [](Ref& ref, const QString& bookId) {
      return storeOf(ref)->getInt(PrefsKeys::ebookNarrationOffsetFor(bookId)).value_or(0);
    }};

// The paths are read and not watched, so a change of them neither rebuilds the profile nor starts
// the migration again.
const services::NotifierProvider<UserProfileNotifier> userProfileProvider{
    "userProfileProvider", [](Ref& ref) {
      return std::make_shared<UserProfileNotifier>(storeOf(ref), ref.read(storage::appPathsProvider));
    }};

}  // namespace vn::prefs
