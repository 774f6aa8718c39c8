// Emptying a layout to fill it again: what becomes of its widgets in each
// way, in nested layouts too, and the one widget spared.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "desktop/ui/kit/layout/clear_layout.h"

namespace vn::kit {
namespace {

// The order of the fields matters: the window comes first because the column and the labels are
// built on it. The labels are held by guarded pointers, which turn null when a label is deleted,
// so the tests can ask whether one still exists.
struct Filled {
  QWidget window;
  QVBoxLayout* column = new QVBoxLayout(&window);
  QPointer<QLabel> top = label("top");
  QPointer<QLabel> spared = label("spared");
  QPointer<QLabel> nested = label("nested");

  Filled() {
    column->addWidget(top);
    column->addWidget(spared);
    // The third label sits one level down, so a clearing that looked only at the column's direct
    // items would miss it.
    auto* row = new QHBoxLayout;
    row->addWidget(nested);
    column->addLayout(row);
    // Shown last, so that the labels already in the window become visible with it.
    window.show();
  }
  QLabel* label(const char* name) {
    auto* l = new QLabel(QString::fromLatin1(name), &window);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  }
};

// A deferred deletion waits in the event queue. Sending just that kind of event carries it out
// here without running an event loop.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(ClearLayout, KeptWidgetsStayShownAndNamedInPlace) {
  Filled f;
  clearLayout(f.column, LayoutWidgets::keep);
  // A deletion wrongly put off would not show yet, so the queue is emptied before the labels are
  // checked.
  flushDeletes();
  EXPECT_EQ(f.column->count(), 0);
  for (QLabel* w : {f.top.data(), f.nested.data()}) {
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->objectName().isEmpty());
    EXPECT_EQ(w->parentWidget(), &f.window);
  }
}

TEST(ClearLayout, WidgetsDeletedNowAreGoneBeforeItReturns) {
  Filled f;
  // No flush follows, so a deletion that was only queued would leave the pointers set and fail the
  // test.
  clearLayout(f.column, LayoutWidgets::deleteNow, f.spared);
  EXPECT_EQ(f.column->count(), 0);
  EXPECT_TRUE(f.top.isNull());
  EXPECT_TRUE(f.nested.isNull()) << "a nested layout's widgets go too";
  // The count of 0 above includes the spared label: it leaves the layout too, but stays alive and
  // visible in its window.
  ASSERT_FALSE(f.spared.isNull());
  EXPECT_TRUE(f.spared->isVisible());
}

TEST(ClearLayout, RetiredWidgetsLeaveSightAndNameAtOnceAndGoOnTheNextTurn) {
  Filled f;
  clearLayout(f.column, LayoutWidgets::retire, f.spared);
  EXPECT_EQ(f.column->count(), 0);
  for (QLabel* w : {f.top.data(), f.nested.data()}) {
    ASSERT_NE(w, nullptr) << "still alive for the event that may be running in it";
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->objectName().isEmpty());
  }
  // The label still exists at this point, but with its name cleared a lookup no longer finds it,
  // so a replacement may use the same name straight away.
  EXPECT_EQ(f.window.findChild<QLabel*>(QStringLiteral("top")), nullptr);
  flushDeletes();
  EXPECT_TRUE(f.top.isNull());
  EXPECT_TRUE(f.nested.isNull());
  ASSERT_FALSE(f.spared.isNull());
  EXPECT_TRUE(f.spared->isVisible());
  EXPECT_EQ(f.spared->objectName(), "spared");
}

}  // namespace
}  // namespace vn::kit
