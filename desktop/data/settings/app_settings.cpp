// The settings record's tables, the demo settings, the settings notifier and
// their providers.
#include "desktop/data/settings/app_settings.h"
#include "desktop/data/settings/settings_fields.h"
#include "shared/core/services/inert_defaults.h"

#include "shared/core/diagnostics/error_hooks.h"

#include <QPointer>
#include <QRegularExpression>

#include <exception>

namespace vn::settings {

using prefs::AccessibilityProfile;
using prefs::DyslexiaOverlay;
using prefs::TranscriptFont;
using whisper::EngineModel;

namespace {

// Translates the desktop's reading fonts, speech models and overlays into the shared preference
// values and back, through two tables and two switches, and holds the current settings record for
// the screens. A change enters through SettingsNotifier::update, which publishes the new record
// first and then awaits the repository's save. A changed source token calls reload on the same
// notifier, which does nothing while a save runs. The demo repository keeps its record in memory
// only, so saved values last as long as that object.
struct FontEntry {
  ReadingFont font;
  const char* name;
  const char* family;
  TranscriptFont phone;
};
// Rows must stand in the order of ReadingFont, because fontEntry indexes by the enum value: lexend
// is 2 and takes the third row. A font added to the enum needs its row at the same position.
constexpr FontEntry kFonts[] = {
    {ReadingFont::system, "System", "", TranscriptFont::inter},
    {ReadingFont::openDyslexic, "OpenDyslexic", "OpenDyslexic", TranscriptFont::openDyslexic},
    {ReadingFont::lexend, "Lexend", "Lexend", TranscriptFont::lexend},
    {ReadingFont::andika, "Andika", "Andika", TranscriptFont::andika},
    {ReadingFont::comicNeue, "Comic Neue", "ComicNeue", TranscriptFont::comicNeue},
    {ReadingFont::atkinson, "Atkinson Hyperlegible", "AtkinsonHyperlegible", TranscriptFont::atkinsonHyperlegible},
};

const FontEntry& fontEntry(ReadingFont font) { return kFonts[static_cast<int>(font)]; }

struct ModelEntry {
  const char* name;
  const char* description;
  const char* size;
  EngineModel phone;
};
// These rows carry no enum value of their own, so only their position ties them to
// TranscriptionModel: large is 2 and reads kModels[2]. Reordering either side would silently
// change which engine model a choice stores.
constexpr ModelEntry kModels[] = {
    {"Tiny", "Fastest. Best for clear speech.", "75 MB", EngineModel::tiny},
    {"Regular", "Balanced speed and accuracy.", "142 MB", EngineModel::base},
    {"Large", "Highest English accuracy, slower to transcribe.", "1.5 GB", EngineModel::large},
    {"Universal", "Multilingual. Choose this for books not in English.", "466 MB", EngineModel::multilingual},
    {"Turbo", "Best accuracy with word-level timing. Needs a graphics card for speed.", "574 MB", EngineModel::turbo},
};

const ModelEntry& modelEntry(TranscriptionModel model) { return kModels[static_cast<int>(model)]; }

}  // namespace

QString readingFontName(ReadingFont font) { return QString::fromLatin1(fontEntry(font).name); }
QString readingFontFamily(ReadingFont font) { return QString::fromLatin1(fontEntry(font).family); }
TranscriptFont fontToPhone(ReadingFont font) { return fontEntry(font).phone; }

ReadingFont fontFromPhone(TranscriptFont font) {
  // `system` maps to inter on the way out, but only the named fonts come back.
  for (const FontEntry& e : kFonts) {
    if (e.font != ReadingFont::system && e.phone == font) return e.font;
  }
  // inter ends up here, since the loop skips the system row, and so does a font that has no row at
  // all.
  return ReadingFont::system;
}

ReadingFont defaultFontFor(AccessibilityProfile profile) {
  switch (profile) {
    case AccessibilityProfile::readingComprehension: return ReadingFont::system;
    case AccessibilityProfile::dyslexia: return ReadingFont::openDyslexic;
    case AccessibilityProfile::vision: return ReadingFont::atkinson;
  }
  return ReadingFont::system;
}

QString transcriptionModelName(TranscriptionModel model) { return QString::fromLatin1(modelEntry(model).name); }
QString transcriptionModelDescription(TranscriptionModel model) {
  return QString::fromLatin1(modelEntry(model).description);
}
QString transcriptionModelSize(TranscriptionModel model) { return QString::fromLatin1(modelEntry(model).size); }
EngineModel modelToPhone(TranscriptionModel model) { return modelEntry(model).phone; }

// Inverse of modelToPhone by linear search. The matching index is the enum value, so turbo, found
// at index 4, comes back as TranscriptionModel 4. An engine model without a row reads as
// universal, the same value a fresh AppSettings has.
TranscriptionModel modelFromPhone(EngineModel model) {
  for (int i = 0; i < static_cast<int>(std::size(kModels)); ++i) {
    if (kModels[i].phone == model) return static_cast<TranscriptionModel>(i);
  }
  return TranscriptionModel::universal;
}

DyslexiaOverlay overlayToPhone(ReadingOverlay overlay) {
  switch (overlay) {
    case ReadingOverlay::none: return DyslexiaOverlay::none;
    case ReadingOverlay::yellow: return DyslexiaOverlay::yellow;
    case ReadingOverlay::blue: return DyslexiaOverlay::blue;
    case ReadingOverlay::green: return DyslexiaOverlay::green;
    case ReadingOverlay::rose: return DyslexiaOverlay::rose;
  }
  return DyslexiaOverlay::none;
}

ReadingOverlay overlayFromPhone(DyslexiaOverlay overlay) {
  switch (overlay) {
    case DyslexiaOverlay::yellow: return ReadingOverlay::yellow;
    case DyslexiaOverlay::blue: return ReadingOverlay::blue;
    case DyslexiaOverlay::green: return ReadingOverlay::green;
    case DyslexiaOverlay::rose: return ReadingOverlay::rose;
    // Both cases leave the switch for the shared `none` below, so purple does not survive a trip
    // through ReadingOverlay and back.
    case DyslexiaOverlay::none:
    case DyslexiaOverlay::purple: break;
  }
  return ReadingOverlay::none;
}

AppSettings AppSettings::copyWith(const SettingsChanges& c) const {
  AppSettings n = *this;
  forEachSettingsField([&](const auto& field) {
    // A null change member marks a field that is stored but cannot be replaced through
    // SettingsChanges.
    if (!field.change) return;
    // The condition tests whether the optional is present, not what it holds, so a change to false
    // or 0 still replaces the old value.
    if (const auto& changed = c.*field.change) n.*field.value = *changed;
  });
  return n;
}

ReadingFont AppSettings::fontFor(AccessibilityProfile p) const {
  // find leaves the map untouched, where operator[] would insert an entry; a profile the user
  // never gave a font therefore keeps following defaultFontFor.
  const auto it = fonts.find(p);
  return it == fonts.end() ? defaultFontFor(p) : it->second;
}

QString UserProfile::initials() const {
  const QStringList words = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  if (words.isEmpty()) return {};
  auto firstGlyph = [](const QString& word) {
    // A character outside the basic plane takes two QChars, so both are kept; cutting after one
    // would leave half a surrogate pair.
    return word.size() > 1 && word[0].isHighSurrogate() ? word.left(2) : word.left(1);
  };
  QString out = firstGlyph(words.first());
  // Middle words are ignored: "red green blue" gives "RB", and the single word "red" gives "R".
  if (words.size() > 1) out += firstGlyph(words.last());
  return out.toUpper();
}

MockSettingsRepository::MockSettingsRepository() {
  profile_.name = QString::fromLatin1(kDemoName);
  profile_.companion = demoCompanion();
  profile_.streakDays = 12;
  profile_.hoursThisMonth = 17.6;
  profile_.booksFinished = 9;
  // Differs from the record's own default, which is universal.
  settings_.transcriptionModel = TranscriptionModel::regular;
  const QString theme = qEnvironmentVariable("VN_THEME");
  if (theme == QLatin1String("dark")) settings_.theme = ThemePreference::dark;
  if (theme == QLatin1String("system")) settings_.theme = ThemePreference::system;
}

companion::CompanionSpec demoCompanion() {
  return {QStringLiteral("otter"), companion::CompanionTint::clay, QDateTime(QDate(2026, 9, 1), QTime(0, 0))};
}

UserProfile MockSettingsRepository::profile() { return profile_; }

QCoro::Task<void> MockSettingsRepository::save(AppSettings settings) {
  settings_ = settings;
  co_return;
}

QCoro::Task<void> MockSettingsRepository::updateProfile(std::optional<companion::CompanionSpec> companion,
                                                        std::optional<QString> displayName) {
  // A name of blanks only becomes "Reader", which keeps the rule that UserProfile::name is never
  // empty. An absent name leaves the old one.
  if (displayName) profile_.name = displayName->trimmed().isEmpty() ? QStringLiteral("Reader") : displayName->trimmed();
  if (companion) profile_.companion = companion;
  co_return;
}

// The base is initialised before repository_, so load() runs while the parameter still holds the
// pointer, and the move empties it only afterwards. The pointer must not be null.
SettingsNotifier::SettingsNotifier(std::shared_ptr<SettingsRepository> repository)
    : Notifier(repository->load()), repository_(std::move(repository)) {}

QCoro::Task<void> SettingsNotifier::update(std::function<AppSettings(AppSettings)> change) {
  AppSettings next = change(state());
  setState(next);
  saving_ = true;
  // The notifier can be destroyed while the save is suspended. The QPointer shows whether the flag
  // can still be cleared, and the local `repository` keeps the saving object alive without the
  // member.
  QPointer<SettingsNotifier> alive(this);
  auto repository = repository_;
  std::exception_ptr failure;
  try {
    co_await repository->save(std::move(next));
  } catch (...) {
    // The exception is held so that the flag is cleared on both paths. If it escaped here, saving_
    // would stay true and reload would do nothing until a later save ended.
    failure = std::current_exception();
  }
  if (alive) alive->saving_ = false;
  if (failure) diagnostics::reportUncaughtAsync(failure);
}

const services::Provider<std::shared_ptr<SettingsRepository>> settingsRepositoryProvider{
    "settingsRepositoryProvider",
    [](services::Ref&) -> std::shared_ptr<SettingsRepository> { return std::make_shared<MockSettingsRepository>(); }};
VN_INERT_DEFAULT(settingsRepositoryProvider)

const services::Provider<ChangeToken> settingsSourceProvider{"settingsSourceProvider",
                                                             [](services::Ref&) { return ChangeToken(); }};
VN_INERT_DEFAULT(settingsSourceProvider)

void SettingsNotifier::reload() {
  if (saving_) return;
  setState(repository_->load());
}

const services::NotifierProvider<SettingsNotifier> settingsProvider{
    "settingsProvider", [](services::Ref& ref) {
      auto notifier = std::make_shared<SettingsNotifier>(ref.watch(settingsRepositoryProvider));
      // The same notifier reloads when the token changes, so holders of it stay current.
      ref.registry().watch(settingsSourceProvider, notifier.get(),
                           [n = notifier.get()](const ChangeToken&) { n->reload(); });
      return notifier;
    }};

const services::Provider<UserProfile> userProfileProvider{
    "userProfileProvider", [](services::Ref& ref) {
      // The token's value is not used; watching it is what makes the profile get read again after
      // a change.
      ref.watch(settingsSourceProvider);
      return ref.watch(settingsRepositoryProvider)->profile();
    }};

}  // namespace vn::settings
