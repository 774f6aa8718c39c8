// The demo settings, the settings notifier and their providers.
#include "desktop/data/settings/app_settings.h"

#include <QRegularExpression>

namespace vn::settings {

QString UserProfile::initials() const {
  const QStringList words = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  if (words.isEmpty()) return {};
  auto firstGlyph = [](const QString& word) {
    return word.size() > 1 && word[0].isHighSurrogate() ? word.left(2) : word.left(1);
  };
  QString out = firstGlyph(words.first());
  if (words.size() > 1) out += firstGlyph(words.last());
  return out.toUpper();
}

MockSettingsRepository::MockSettingsRepository() {
  settings_.transcriptionModel = TranscriptionModel::regular;
  const QString theme = qEnvironmentVariable("VN_THEME");
  if (theme == QLatin1String("dark")) settings_.theme = ThemePreference::dark;
  if (theme == QLatin1String("system")) settings_.theme = ThemePreference::system;
}

companion::CompanionSpec demoCompanion() {
  return {QStringLiteral("otter"), companion::CompanionTint::clay, QDateTime(QDate(2026, 9, 1), QTime(0, 0))};
}

UserProfile MockSettingsRepository::profile() {
  UserProfile p;
  p.name = QString::fromLatin1(kDemoName);
  p.companion = demoCompanion();
  p.streakDays = 12;
  p.hoursThisMonth = 17.6;
  p.booksFinished = 9;
  return p;
}

QCoro::Task<void> MockSettingsRepository::save(AppSettings settings) {
  settings_ = settings;
  co_return;
}

SettingsNotifier::SettingsNotifier(std::shared_ptr<SettingsRepository> repository)
    : Notifier(repository->load()), repository_(std::move(repository)) {}

QCoro::Task<void> SettingsNotifier::update(std::function<AppSettings(AppSettings)> change) {
  AppSettings next = change(state());
  setState(next);
  auto repository = repository_;
  co_await repository->save(next);
}

const services::Provider<std::shared_ptr<SettingsRepository>> settingsRepositoryProvider{
    "settingsRepositoryProvider",
    [](services::Ref&) -> std::shared_ptr<SettingsRepository> { return std::make_shared<MockSettingsRepository>(); }};

const services::Provider<ChangeToken> settingsSourceProvider{"settingsSourceProvider",
                                                             [](services::Ref&) { return ChangeToken(); }};

void SettingsNotifier::reload() { setState(repository_->load()); }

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
      ref.watch(settingsSourceProvider);
      return ref.watch(settingsRepositoryProvider)->profile();
    }};

}  // namespace vn::settings
