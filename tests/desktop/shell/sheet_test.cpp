// The shortcuts sheet: the catalogue, cap texts and spoken forms per
// platform, and the sheet laid out in two columns or one.
#include <QLabel>
#include <QScrollArea>

#include "desktop/shell/shortcuts_sheet.h"
#include "tests/desktop/shell/shell_fixture.h"

namespace vn::shell::test {
namespace {

using platform::VnPlatform;

// Groups and rows are looked up by position here and in the next test. A row inserted in the
// middle of a group shifts the indexes after it, so these numbers have to move along with the
// catalogue.
TEST(ShortcutCatalog, FourGroupsWithTheirRowsAndKeys) {
  const auto& groups = shortcutCatalog();
  // This must stop the test, because the loop indexes want by the catalogue's size: a fifth group
  // would read want[4], past the end.
  ASSERT_EQ(groups.size(), 4u);
  const std::vector<std::pair<QString, size_t>> want{
      {"Playback", 6}, {"Navigation", 7}, {"Read along", 7}, {"Library and Discover", 9}};
  for (size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(groups[i].title, want[i].first);
    EXPECT_EQ(groups[i].rows.size(), want[i].second) << groups[i].title.toStdString();
  }
  EXPECT_EQ(groups[0].rows[2].label, "Previous or next chapter");
  EXPECT_EQ(groups[3].rows[8].label, "Jump to a letter, when sorted by title or author");
  EXPECT_EQ(groups[2].rows[3].label, "Close a panel, leave full screen, then close read along");
}

TEST(ShortcutCatalog, CapsAndSpokenKeysFollowThePlatform) {
  struct Case {
    const char* name;
    const char* windows;
    const char* mac;
  };
  for (const Case& c : {Case{"Primary", "Ctrl", "⌘"}, Case{"Shift", "Shift", "⇧"}, Case{"Left", "Left", "←"},
                        Case{"Right", "Right", "→"}, Case{"Up", "Up", "↑"}, Case{"Down", "Down", "↓"},
                        Case{"Enter", "Enter", "Return"}, Case{"Esc", "Esc", "Esc"}, Case{"Page Up", "Page Up", "Page Up"},
                        Case{"1 to 4", "1 to 4", "1 to 4"}}) {
    // Signs such as ⌘ take several bytes in UTF-8, so the texts are decoded explicitly. Read as
    // Latin-1, each byte would become a character of its own.
    EXPECT_EQ(keyCapLabel(QString::fromUtf8(c.name), VnPlatform::windows), QString::fromUtf8(c.windows)) << c.name;
    EXPECT_EQ(keyCapLabel(QString::fromUtf8(c.name), VnPlatform::macos), QString::fromUtf8(c.mac)) << c.name;
  }
  const ShortcutRow& sheet = shortcutCatalog()[1].rows[6];
  EXPECT_EQ(sheet.spokenFor(VnPlatform::windows), "Ctrl+/ or ?");
  // The same key has two texts on macOS: the cap shows ⌘, while the spoken form says "Command".
  EXPECT_EQ(sheet.spokenFor(VnPlatform::macos), "Command+/ or ?");
  const ShortcutRow& chapters = shortcutCatalog()[0].rows[2];
  EXPECT_EQ(chapters.spokenFor(VnPlatform::macos), "Shift+Left or Shift+Right") << "spoken without signs";
  // The outer list holds the alternatives and each inner list the caps pressed together.
  // "Shift+Left or Shift+Right" therefore gives two lists of two caps.
  const std::vector<std::vector<QString>> caps{{"⇧", "←"}, {"⇧", "→"}};
  EXPECT_EQ(chapters.keysFor(VnPlatform::macos), caps);
}

struct SheetFixture : ShellFixture {
  // Builds a fresh shell at the given window size and opens the sheet through the modal state. The
  // events are processed before returning, so that geometry can be read. The result is null when
  // the widget is absent or of another type, so callers assert it first.
  ShortcutsSheet* open(QSize window) {
    build({}, window);
    modal()->open(state::ShortcutsModalRequest{});
    QApplication::processEvents();
    return dynamic_cast<ShortcutsSheet*>(find<QWidget>("shortcuts-modal"));
  }
  // A group's object name is "shortcuts-" followed by its title, for example "shortcuts-Read
  // along". The joined string lives until the lookup has returned.
  QWidget* group(const char* title) { return find<QWidget>((std::string("shortcuts-") + title).c_str()); }
};

TEST_F(SheetFixture, WideSheetsShowTwoColumns) {
  ShortcutsSheet* sheet = open({1440, 900});
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->title(), "Keyboard shortcuts");
  EXPECT_EQ(sheet->card()->size(), QSize(900, 720));
  auto* body = find<ShortcutGroups>("shortcuts-sheet");
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->twoColumns());
  // Positions are mapped into the body, so groups can be compared with each other whatever widgets
  // lie between them and the body.
  const auto at = [&](const char* title) { return group(title)->mapTo(body, QPoint(0, 0)); };
  EXPECT_EQ(at("Playback").x(), at("Navigation").x()) << "Playback above Navigation on the left";
  EXPECT_LT(at("Playback").y(), at("Navigation").y());
  EXPECT_EQ(at("Read along").x(), at("Library and Discover").x()) << "Read along above the other on the right";
  EXPECT_GT(at("Read along").x(), at("Playback").x() + group("Playback")->width());
  EXPECT_EQ(at("Read along").y(), at("Playback").y());
  EXPECT_EQ(group("Playback")->width(), group("Read along")->width()) << "the columns share the width";
  // x plus width is the first pixel past the left column, so the difference is exactly the gap
  // between the columns.
  EXPECT_EQ(at("Read along").x() - (at("Playback").x() + group("Playback")->width()), 40);

  QStringList spoken;
  for (QWidget* row : group("Navigation")->findChildren<QWidget*>("shortcut-row")) spoken << row->accessibleName();
  ASSERT_EQ(spoken.size(), 7);
  EXPECT_EQ(spoken[0], "Home, Library, Discover or Insights: Ctrl+1 to 4");
  EXPECT_EQ(spoken[6], "Keyboard shortcuts: Ctrl+/ or ?");
  bool sentence = false;
  for (QLabel* label : body->findChildren<QLabel*>()) {
    sentence |= label->text() == "While you are typing in a text box, the playback keys type and move the cursor instead.";
  }
  EXPECT_TRUE(sentence);

  // The key goes to whichever widget has the focus, so this also needs the opened sheet to have
  // taken the focus.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(modalState(), nullptr) << "Esc closes the sheet";
}

TEST_F(SheetFixture, NarrowSheetsListTheGroupsInOneColumn) {
  ShortcutsSheet* sheet = open({700, 900});
  ASSERT_NE(sheet, nullptr);
  auto* body = find<ShortcutGroups>("shortcuts-sheet");
  // The premise comes first: a 700 px window must leave the body under 688 px, and a body that
  // narrow must report one column.
  EXPECT_LT(body->width(), 640 + 48);
  EXPECT_FALSE(body->twoColumns());
  std::vector<int> ys;
  for (const char* title : {"Playback", "Navigation", "Read along", "Library and Discover"}) {
    const QPoint p = group(title)->mapTo(body, QPoint(0, 0));
    EXPECT_EQ(p.x(), 24) << title;
    ys.push_back(p.y());
  }
  EXPECT_TRUE(std::is_sorted(ys.begin(), ys.end())) << "Playback, Navigation, Read along, Library and Discover";
  // y plus height is the first pixel below the group. A group at 24 that is 200 high ends at 224,
  // and the next must start at 252.
  EXPECT_EQ(ys[1] - (ys[0] + group("Playback")->height()), 28) << "28 px after each group";
}

}  // namespace
}  // namespace vn::shell::test
