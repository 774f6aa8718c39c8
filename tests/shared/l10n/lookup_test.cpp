// Choosing a catalogue for a locale, the delegate, and the catalogue in the UI tree.
#include <gtest/gtest.h>

#include <QWidget>

#include <typeinfo>

#include "shared/l10n/app_localizations.h"

namespace vn::l10n {
namespace {

// Follows a locale from its codes to a catalogue object and on to the widgets that read it. Locale
// first normalises old codes, then the lookup returns the regional class if there is one, else the
// language class, else throws. The delegate offers the same lookup with a support check in front.
// Installed catalogues are found by walking up from a widget, so the nearest one wins.
TEST(LookupTest, PicksTheRegionalOrLanguageClass) {
  struct {
    const char* language;
    const char* country;
    const std::type_info& type;
    const char* localeName;
  } rows[] = {
      {"es", "ES", typeid(AppLocalizationsEsEs), "es_ES"}, {"es", "MX", typeid(AppLocalizationsEs), "es"},
      {"es", "", typeid(AppLocalizationsEs), "es"},        {"pt", "BR", typeid(AppLocalizationsPtBr), "pt_BR"},
      {"pt", "PT", typeid(AppLocalizationsPtPt), "pt_PT"}, {"pt", "AO", typeid(AppLocalizationsPt), "pt"},
      {"en", "GB", typeid(AppLocalizationsEn), "en"},      {"in", "", typeid(AppLocalizationsId), "id"},
      {"ar", "EG", typeid(AppLocalizationsAr), "ar"},      {"uk", "", typeid(AppLocalizationsUk), "uk"},
      {"ja", "JP", typeid(AppLocalizationsJa), "ja"},      {"vi", "", typeid(AppLocalizationsVi), "vi"},
  };
  for (const auto& r : rows) {
    const auto l = lookupAppLocalizations(Locale(r.language, r.country));
    SCOPED_TRACE(std::string(r.language) + "_" + r.country);
    // The dereferenced pointer gives the dynamic class, so a regional subclass returned for es_MX
    // would fail although it is also an AppLocalizationsEs.
    EXPECT_EQ(typeid(*l), r.type);
    EXPECT_EQ(l->localeName(), QLatin1String(r.localeName));
  }
  EXPECT_EQ(typeid(*lookupAppLocalizations(Locale::parse("pt-BR"))), typeid(AppLocalizationsPtBr));
  // Withdrawn codes are replaced inside Locale itself, before any lookup: DD becomes DE and iw
  // becomes he.
  EXPECT_EQ(Locale("de", "DD").countryCode(), "DE");
  EXPECT_EQ(Locale("iw").languageCode(), "he");
}

// The message names the normalised locale, so iw is reported as he, and a country is joined with
// an underscore.
TEST(LookupTest, UnsupportedLocaleRaisesTheGenerationError) {
  for (const auto& [locale, text] : {std::pair{Locale("zh"), "zh"}, std::pair{Locale("iw"), "he"},
                                     std::pair{Locale("zh", "TW"), "zh_TW"}}) {
    try {
      lookupAppLocalizations(locale);
      // Records a failure without throwing, so the catch below cannot hide it.
      ADD_FAILURE() << "no error for " << text;
    } catch (const UnsupportedLocaleError& e) {
      const std::string what = e.what();
      const std::string head = std::string("AppLocalizations.delegate failed to load unsupported locale \"") + text + "\".";
      EXPECT_EQ(what.substr(0, head.size()), head);
      // Only the head of the message is fixed word for word; the rest must be one space and a
      // sentence whose sole full stop is its last character.
      const std::string tail = what.substr(head.size());
      ASSERT_GT(tail.size(), 2u);
      EXPECT_EQ(tail[0], ' ');
      EXPECT_EQ(tail.back(), '.');
      EXPECT_EQ(tail.find('.'), tail.size() - 1) << "one sentence follows";
    }
  }
}

TEST(LookupTest, DelegateSupportsTheNineteenLanguages) {
  const AppLocalizationsDelegate& d = kAppLocalizationsDelegate;
  int supported = 0;
  for (const char* code : {"ar", "da", "de", "en", "es", "fr", "id", "it", "ja", "ko", "nl", "pl", "pt", "ru",
                           "sv", "th", "tr", "uk", "vi"}) {
    // ZZ has no regional catalogue, which shows that support depends on the language alone.
    EXPECT_TRUE(d.isSupported(Locale(code, "ZZ"))) << code;
    supported += d.isSupported(Locale(code)) ? 1 : 0;
  }
  EXPECT_EQ(supported, 19);
  EXPECT_TRUE(d.isSupported(Locale("in")));
  EXPECT_TRUE(d.isSupported(Locale("pt", "MZ")));
  // Upper case EN is refused: the language code is matched with its case.
  for (const char* code : {"he", "zh", "fi", "", "EN"}) EXPECT_FALSE(d.isSupported(Locale(code))) << code;
  EXPECT_FALSE(d.shouldReload(d));
  EXPECT_EQ(d.load(Locale("fr", "CA"))->localeName(), "fr");
}

// Each regional catalogue is checked once on a text it shares with its parent and once on a text
// it replaces. The two Portuguese ones mirror each other: the headline differs only in pt_PT, the
// syncing text only in pt_BR.
TEST(LookupTest, RegionalCataloguesInheritWhatTheyDoNotOverride) {
  const auto es = lookupAppLocalizations(Locale("es"));
  const auto esEs = lookupAppLocalizations(Locale("es", "ES"));
  EXPECT_EQ(esEs->transcribing(), es->transcribing());
  EXPECT_NE(esEs->companionNameDeer(), es->companionNameDeer());
  const auto pt = lookupAppLocalizations(Locale("pt"));
  const auto ptBr = lookupAppLocalizations(Locale("pt", "BR"));
  const auto ptPt = lookupAppLocalizations(Locale("pt", "PT"));
  EXPECT_EQ(ptBr->companionHeadline(), pt->companionHeadline());
  EXPECT_NE(ptPt->companionHeadline(), pt->companionHeadline());
  EXPECT_NE(ptBr->transcriptionSyncing(), pt->transcriptionSyncing());
  EXPECT_EQ(ptPt->transcriptionSyncing(), pt->transcriptionSyncing());
}

TEST(LookupTest, TheUiTreeCarriesTheInstalledCatalogue) {
  QWidget window;
  auto* page = new QWidget(&window);
  auto* label = new QWidget(page);
  // With nothing installed the strict accessor throws, while l10n falls back to English, for a
  // null widget as well.
  EXPECT_THROW(appLocalizationsOf(label), std::logic_error);
  EXPECT_EQ(l10n(label)->localeName(), "en");
  EXPECT_EQ(l10n(nullptr)->transcribing(), "Transcribing…");

  installAppLocalizations(&window, lookupAppLocalizations(Locale("de")));
  EXPECT_EQ(appLocalizationsOf(label).localeName(), "de");
  EXPECT_EQ(l10n(label)->paused(), "Pausiert");

  // A screen below the root may install its own English catalogue that derives from English.
  struct ProfileEnglish final : AppLocalizationsEn {
    // Builds on the base text, so the result shows both the inherited sentence and the added
    // ending.
    QString companionLessThanHour(const QString& since) const override {
      return AppLocalizationsEn::companionLessThanHour(since) + " on this PC";
    }
  };
  // Set on the page, it hides the window's German for the label below, while the window itself
  // keeps German.
  installAppLocalizations(page, std::make_shared<ProfileEnglish>());
  EXPECT_EQ(l10n(label)->companionLessThanHour("May"), "Together since May · less than an hour listened on this PC");
  EXPECT_EQ(appLocalizationsOf(&window).localeName(), "de");
}

}  // namespace
}  // namespace vn::l10n
