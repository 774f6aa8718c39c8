// The messages of every catalogue: English texts, parameters, plural forms,
// texts shared across catalogues and the regional override sets.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <set>

#include "shared/l10n/app_localizations.h"
#include "shared/l10n/app_localizations_inspect.h"
#include "tests/support/test_env.h"

namespace vn::l10n {
namespace {

// Checks message texts at three levels: the plural rules on their own, the catalogue objects that
// apply them, and the JSON files that declare the forms and overrides. Most tests walk this list
// of codes and get each catalogue through the lookup, so regional codes are tested with their
// inherited texts. Rendering every message with marker values shows whether a translation dropped
// a parameter. A new catalogue has to be added here and, by its kind, to the tables of forms or
// override sets further down.
const char* const kCodes[] = {"ar", "da", "de", "en", "es", "es_ES", "fr", "id", "it", "ja", "ko",
                              "nl", "pl", "pt", "pt_BR", "pt_PT", "ru", "sv", "th", "tr", "uk", "vi"};

std::unique_ptr<AppLocalizations> catalogue(const QString& code) { return lookupAppLocalizations(Locale::parse(code)); }

// Throws with the code in the message when the file can't be opened, so a test fails on the
// missing file and not on a parse of empty text.
nlohmann::json catalogueFile(const std::string& code) {
  QFile f(vn::test::sourcePath(QStringLiteral("shared/l10n/catalogues/%1.json").arg(QString::fromStdString(code))));
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("missing catalogue file " + code);
  return nlohmann::json::parse(f.readAll().toStdString());
}

TEST(MessagesTest, EnglishTextsAndIntegerInsertion) {
  const auto en = catalogue("en");
  // English has two forms here: 1 takes the singular, and 0 takes the plural like 2.
  EXPECT_EQ(en->analyticsRecapYearlyNotifBody(1), "You finished 1 book this year.");
  EXPECT_EQ(en->analyticsRecapYearlyNotifBody(0), "You finished 0 books this year.");
  EXPECT_EQ(en->analyticsRecapYearlyNotifBody(2), "You finished 2 books this year.");
  // The goal is passed as ready text and inserted as it stands; only the count chooses the form.
  EXPECT_EQ(en->analyticsRecapYearlyNotifBodyGoal(3, "12"), "You finished 3 books this year. Your goal was 12.");
  EXPECT_EQ(en->transcriptionWords(1234), "1234 words") << "no grouping separators";
  EXPECT_EQ(en->transcriptionWords(-5), "-5 words");
  EXPECT_EQ(en->storeHoursMinutesShort(1, 5), "1 hr 5 min");
  EXPECT_EQ(en->notificationTranscriptReadyBody("Emma"),
            "\"Emma\" is ready — tap to listen with word-by-word highlighting");
  EXPECT_EQ(en->notificationGoalBody(2, 4), "You have finished 2 of 4 books this week. Every one counts.");
  EXPECT_EQ(en->companionTogetherSince("March", 12), "Together since March · 12 h listened");
  EXPECT_EQ(en->transcriptionUnknownError(), en->notificationTranscriptFailedTitle());
  // This text has no words to translate, so it must be the same in all the catalogues.
  for (const char* code : kCodes) EXPECT_EQ(catalogue(code)->companionShelfMore(7), "+7") << code;
}

// The rows sit on the edges of the rules. Russian 21 ends in 1 and is one, but 11 is many; Polish
// keeps one for exactly 1, so 21 is many. Arabic goes by the last two digits from 3 up: 3 to 10
// few, 11 to 99 many, and 100 other. Japanese, Korean, Thai, Vietnamese and Indonesian have just
// other.
TEST(MessagesTest, PluralCategoriesFollowTheLocaleRules) {
  struct {
    const char* locale;
    long long count;
    PluralForm category;
  } rows[] = {
      {"en", 1, PluralForm::one},   {"en", 0, PluralForm::other},  {"en", 2, PluralForm::other},
      {"en", 5, PluralForm::other}, {"ru", 21, PluralForm::one},   {"ru", 3, PluralForm::few},
      {"ru", 5, PluralForm::many},  {"ru", 11, PluralForm::many},  {"uk", 22, PluralForm::few},
      {"pl", 22, PluralForm::few},  {"pl", 21, PluralForm::many},  {"ar", 0, PluralForm::zero},
      {"ar", 1, PluralForm::one},   {"ar", 2, PluralForm::two},    {"ar", 3, PluralForm::few},
      {"ar", 10, PluralForm::few},  {"ar", 11, PluralForm::many},  {"ar", 99, PluralForm::many},
      {"ar", 100, PluralForm::other}, {"ja", 1, PluralForm::other}, {"ko", 1, PluralForm::other},
      {"th", 1, PluralForm::other}, {"vi", 1, PluralForm::other},  {"id", 1, PluralForm::other},
  };
  for (const auto& r : rows)
    EXPECT_EQ(pluralCategory(r.locale, r.count), r.category) << r.locale << " " << r.count;

  using namespace PluralForms;
  // The mask tells which forms a message has. The count's category is used if present, otherwise
  // other.
  EXPECT_EQ(selectPluralForm("en", 0, one | other), PluralForm::other);
  // The same count as above, but now a zero form exists and is taken although English has no zero
  // category.
  EXPECT_EQ(selectPluralForm("en", 0, zero | one | other), PluralForm::zero) << "an exact zero form wins";
  // 5 is many in Russian, and the mask lacks it.
  EXPECT_EQ(selectPluralForm("ru", 5, one | other), PluralForm::other) << "a missing category falls back";
  EXPECT_EQ(selectPluralForm("ja", 1, other), PluralForm::other);
  // An exact two form wins in the same way, though 2 is other in French.
  EXPECT_EQ(selectPluralForm("fr", 2, two | one | other), PluralForm::two);
}

TEST(MessagesTest, PluralMessagesPickTheirForms) {
  const auto ru = catalogue("ru");
  EXPECT_EQ(ru->analyticsRecapYearlyNotifBody(21), "В этом году вы дочитали 21 книгу.");
  EXPECT_EQ(ru->analyticsRecapYearlyNotifBody(3), "В этом году вы дочитали 3 книги.");
  EXPECT_EQ(ru->analyticsRecapYearlyNotifBody(5), "В этом году вы дочитали 5 книг.");
  const auto ar = catalogue("ar");
  const QString two = ar->analyticsRecapYearlyNotifBody(2);
  EXPECT_FALSE(two.contains(QRegularExpression("\\d"))) << "the two form spells the number out";
  EXPECT_FALSE(ar->analyticsRecapYearlyNotifBody(1).contains(QRegularExpression("\\d")));
  // One count for each Arabic category, in order: 0 zero, 1 one, 2 two, 3 few, 11 many, 100 other.
  std::set<QString> arabicForms;
  for (int n : {0, 1, 2, 3, 11, 100}) {
    QString text = ar->analyticsRecapYearlyNotifBodyGoal(n, "9");
    EXPECT_TRUE(text.contains("9")) << n;
    // The forms for 1 and 2 may spell the number out, so no digit is asked of them.
    if (n != 1 && n != 2) {
      EXPECT_TRUE(text.contains(QString::number(n))) << n;
    }
    // The count is cut out so that the wording alone is compared; otherwise differing digits would
    // make six texts even from a single form. The goal 9 shares no digit with the counts and
    // stays. This changes text, so it comes after the checks on it.
    arabicForms.insert(text.remove(QString::number(n)));
  }
  EXPECT_EQ(arabicForms.size(), 6u) << "zero, one, two, few, many and other differ";
  const auto ja = catalogue("ja");
  // Japanese has a single form, so swapping the digit turns one sentence into the other.
  EXPECT_EQ(ja->analyticsRecapYearlyNotifBody(1), ja->analyticsRecapYearlyNotifBody(7).replace("7", "1"));
}

TEST(MessagesTest, EveryCatalogueHasEveryMessageAndUsesEveryParameter) {
  // The English rendering serves only for its number of messages; the parameter values passed here
  // don't matter.
  const auto english = renderAllMessages(*catalogue("en"), [](const QString& p) { return p; },
                                         [](const QString&) { return 0; });
  ASSERT_EQ(english.size(), 118u);
  for (const char* code : kCodes) {
    const auto l = catalogue(code);
    // Distinct markers per parameter; counts that land on each catalogue's "other" or "many"
    // forms, which always show the number.
    int next = 40000;
    std::map<QString, int> numbers;
    // The second callback gives a parameter name the number from its first use: emplace leaves an
    // existing entry alone, although next still moves on. The first number is 40007. Keeping them
    // in the map lets the loop below look for the very number that was inserted.
    const auto rendered = renderAllMessages(
        *l, [](const QString& p) { return QStringLiteral("⟦%1⟧").arg(p); },
        [&](const QString& p) { return numbers.emplace(p, next += 7).first->second; });
    ASSERT_EQ(rendered.size(), 118u) << code;
    for (const RenderedMessage& m : rendered) {
      SCOPED_TRACE(std::string(code) + "." + m.name.toStdString());
      EXPECT_FALSE(m.text.trimmed().isEmpty());
      EXPECT_FALSE(m.text.contains(u'{')) << "no unfilled place";
      // Each rendered message lists its own parameters, so a translation that leaves one out fails
      // under its code and message name.
      for (const QString& p : m.textParams) EXPECT_TRUE(m.text.contains(QStringLiteral("⟦%1⟧").arg(p)));
      for (const QString& p : m.intParams) EXPECT_TRUE(m.text.contains(QString::number(numbers.at(p))));
    }
    EXPECT_EQ(l->appTitle(), "Varnolet") << code;
    EXPECT_TRUE(l->notificationChannelDescription().contains("Varnolet")) << code;
    EXPECT_TRUE(l->notificationModelReadyTitle().contains("Varnolet")) << code;
  }
}

TEST(MessagesTest, TranslationsThatEqualEnglishAreExactlyTheListedOnes) {
  const auto en = catalogue("en");
  // Languages whose short form for minutes is the same as the English one.
  const std::set<std::string> minutes = {"da", "de", "es", "es_ES", "fr", "it", "nl", "pl", "pt", "pt_BR", "pt_PT", "sv"};
  for (const char* code : kCodes) {
    // English would equal itself in every comparison.
    if (std::string(code) == "en") continue;
    const auto l = catalogue(code);
    const std::string c = code;
    SCOPED_TRACE(c);
    // Two truth values are compared, so it fails both ways: when an unlisted language equals
    // English, and when a listed one stops doing so.
    EXPECT_EQ(l->storeMinutesShort(9) == en->storeMinutesShort(9), minutes.count(c) == 1);
    // German shares the short minutes text but has its own wording for less than a minute.
    EXPECT_EQ(l->transcriptionLessThanMinute() == en->transcriptionLessThanMinute(), minutes.count(c) == 1 && c != "de");
    EXPECT_EQ(l->companionNameOtter() == en->companionNameOtter(), c == "de" || c == "nl");
    EXPECT_EQ(l->companionNamePenguin() == en->companionNamePenguin(), c == "id");
    EXPECT_EQ(l->companionTintRose() == en->companionTintRose(), c == "fr");
    EXPECT_EQ(l->notificationChannelTranscription() == en->notificationChannelTranscription(), c == "fr");
  }
}

// Reads the JSON files directly, not the catalogue classes. Regional files are left out of the
// first table because they are checked through their parent and override set.
TEST(MessagesTest, CatalogueFilesDeclareTheirFormsAndOverrideSets) {
  const std::map<std::string, std::vector<std::string>> forms = {
      {"en", {"one", "other"}}, {"ar", {"zero", "one", "two", "few", "many", "other"}},
      {"da", {"one", "other"}}, {"de", {"one", "other"}}, {"es", {"one", "other"}}, {"fr", {"one", "other"}},
      {"id", {"other"}}, {"it", {"one", "other"}}, {"ja", {"other"}}, {"ko", {"other"}}, {"nl", {"one", "other"}},
      {"pl", {"one", "few", "many", "other"}}, {"pt", {"one", "other"}}, {"ru", {"one", "few", "many", "other"}},
      {"sv", {"one", "other"}}, {"th", {"other"}}, {"tr", {"one", "other"}},
      {"uk", {"one", "few", "many", "other"}}, {"vi", {"other"}}};
  for (const auto& [code, expected] : forms) {
    const auto file = catalogueFile(code);
    // Compared as a list, so the order of the declared forms counts too.
    EXPECT_EQ(file.at("pluralForms").get<std::vector<std::string>>(), expected) << code;
    std::set<std::string> keys;
    for (const auto& [k, form] : file.at("messages").at("analyticsRecapYearlyNotifBodyGoal").items())
      keys.insert(k);
    // The message must supply exactly the declared forms: a missing one and an extra one both
    // fail.
    EXPECT_EQ(keys, std::set<std::string>(expected.begin(), expected.end())) << code;
  }

  // The messages es_ES replaces; whatever is not named here has to come from es.
  const std::set<std::string> spain = {
      "analyticsRecapYearlyNotifBody", "analyticsRecapYearlyNotifBodyGoal", "companionMomentMetCharacter",
      "companionMomentQuoteKept", "companionNameDeer", "companionShelfSemantics", "companionTemperBear",
      "companionTemperDeer", "companionTemperDolphin", "companionTemperFox", "companionTemperHedgehog",
      "companionTemperMouse", "companionTemperOtter", "companionTemperRabbit", "companionTemperRaccoon",
      "companionTemperSprout", "companionTemperSquirrel", "companionWelcomeBack", "milestoneNotifNeuron50Body",
      "milestoneNotifNeuron80Body"};
  // Starts from the 20 names for Spain and adds 9 more, which gives the 29 checked at the end.
  std::set<std::string> portugal = spain;
  portugal.insert({"companionHeadline", "companionNameDog", "companionNameSprout", "companionPickerSave",
                   "companionTemperDog", "companionTemperPenguin", "companionTintSage", "decodingAudio",
                   "milestoneNotifNeuron50Title"});
  const std::set<std::string> brazil = {
      "transcriptionModelDownloadFailed", "transcriptionModelDownloading", "transcriptionPausedRestart",
      "transcriptionPreparingChapter", "transcriptionPreparingChapterProgress", "transcriptionQueued",
      "transcriptionRetryingSegment", "transcriptionSkippingCompleted", "transcriptionSyncing"};
  // All three tuples must have the same type for the loop's list to compile, so codes and parents
  // stay plain literals.
  for (const auto& [code, parent, expected] :
       {std::tuple{"es_ES", "es", spain}, std::tuple{"pt_PT", "pt", portugal}, std::tuple{"pt_BR", "pt", brazil}}) {
    const auto file = catalogueFile(code);
    EXPECT_EQ(file.at("parent"), parent);
    std::set<std::string> keys;
    for (const auto& [k, v] : file.at("messages").items()) keys.insert(k);
    // Exact equality, so a new override in a file also needs its name in the set above.
    EXPECT_EQ(keys, expected) << code;
  }
  // A set drops repeated names silently; the sizes catch a name listed twice or already taken over
  // from Spain.
  EXPECT_EQ(spain.size(), 20u);
  EXPECT_EQ(portugal.size(), 29u);
  EXPECT_EQ(brazil.size(), 9u);
}

}  // namespace
}  // namespace vn::l10n
