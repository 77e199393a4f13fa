/*
 * Tests for TNavBar check, through its public members, where each control sits at 96 and 192 dpi,
 * which values the controls start with, the names assistive tools read from them, and the order in
 * which Tab focus crosses the bar. Rectangles are written once at 96 dpi and scaled by the helpers
 * below, so each expectation at the denser setting is derived rather than listed. Accessible names
 * come from QAccessible and also label the failure messages.
 */
#include "QtPrinters.h"
#include "uNavBar.h"

#include <QAccessible>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Scales a rectangle laid out at 96 dpi to another density in integer arithmetic, multiplying
// before dividing; at 192 dpi {38, 4, 32, 32} becomes {76, 8, 64, 64}, and at 96 it is unchanged.
QRect scaled(const QRect& r, int dpi)
{
    return {r.x() * dpi / 96, r.y() * dpi / 96, r.width() * dpi / 96, r.height() * dpi / 96};
}

QString accessibleName(QWidget* w)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
    // An empty string when the widget has no accessible interface, so a failure message can still
    // be printed.
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

} // namespace

TEST(NavBar, ControlsSitAtTheirPlacesAtEveryDensity)
{
    TNavBar bar;
    // Each rectangle is relative to the control's parent: the buttons sit at y 4 inside the Panel,
    // which itself starts at y 32 in the bar.
    const struct {
        QWidget* control;
        QRect at96;
    } places[] = {{&bar, {0, 0, 434, 115}},
                  {bar.tb, {0, 0, 434, 30}},
                  {bar.Panel, {0, 32, 434, 40}},
                  {bar.ReculeTrackBtn, {0, 4, 32, 32}},
                  {bar.ReculeHighBtn, {38, 4, 32, 32}},
                  {bar.ReculeMediumBtn, {80, 4, 32, 32}},
                  {bar.ReculeLowBtn, {120, 4, 32, 32}},
                  {bar.PlayBackwardsBtn, {160, 4, 32, 32}},
                  {bar.PlayBtn, {200, 4, 73, 32}},
                  {bar.AvanceLowBtn, {281, 4, 32, 32}},
                  {bar.AvanceMediumBtn, {321, 4, 32, 32}},
                  {bar.AvanceHighBtn, {361, 4, 32, 32}},
                  {bar.AvanceTrackBtn, {401, 4, 32, 32}},
                  {bar.CurrentEdit, {164, 80, 108, 29}},
                  {bar.DureeLab, {298, 82, 136, 16}}};
    // The same bar is laid out again by setDpi, so the second pass also checks that a change of
    // density moves controls that were already placed.
    for (const int dpi : {96, 192}) {
        bar.setDpi(dpi);
        for (const auto& p : places) {
            const QRect expected = scaled(p.at96, dpi);
            // Only the bar's size is compared, as a rectangle at the origin, because its own
            // position is not part of the layout; at 192 dpi it must be 868 by 230.
            EXPECT_EQ(p.control == &bar ? QRect(QPoint(), bar.size()) : p.control->geometry(), expected)
                << accessibleName(p.control).toStdString() << " at " << dpi;
        }
        // Font pixel sizes follow the same rule: 18 becomes 36 and 15 becomes 30 at 192 dpi.
        EXPECT_EQ(bar.CurrentEdit->font().pixelSize(), 18 * dpi / 96);
        EXPECT_EQ(bar.DureeLab->font().pixelSize(), 15 * dpi / 96);
    }
    // Each tool button found under the Panel must be its direct child, and there must be ten, the
    // buttons listed in the table above.
    for (QToolButton* button : bar.Panel->findChildren<QToolButton*>())
        EXPECT_EQ(button->parentWidget(), bar.Panel);
    EXPECT_EQ(bar.Panel->findChildren<QToolButton*>().size(), 10);
}

TEST(NavBar, ControlsStartAsDesigned)
{
    TNavBar bar;
    EXPECT_EQ(bar.tb->minimum(), 0);
    // A range of 1000000 with a page step of 50000 gives twenty pages from one end to the other.
    EXPECT_EQ(bar.tb->maximum(), 1000000);
    EXPECT_EQ(bar.tb->pageStep(), 50000);
    EXPECT_EQ(bar.CurrentEdit->text(), QStringLiteral("0:00:00:00"));
    EXPECT_FALSE(bar.CurrentEdit->hasFrame());
    EXPECT_TRUE(bar.CurrentEdit->font().bold());
    EXPECT_EQ(bar.CurrentEdit->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(bar.DureeLab->text(), QStringLiteral("duration"));
    EXPECT_EQ(bar.DureeLab->toolTip(), QStringLiteral("Duration of the current video"));
    EXPECT_EQ(bar.DureeLab->palette().color(QPalette::WindowText), QColor(0x80, 0x00, 0x00));
    EXPECT_EQ(bar.PlayBtn->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(bar.ReculeTrackBtn->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

TEST(NavBar, EveryControlIsNamedForAssistiveTools)
{
    TNavBar bar;
    const struct {
        QWidget* control;
        const char* name;
    } names[] = {{bar.tb, "Position in the video"},
                 {bar.DureeLab, "duration"},
                 {bar.CurrentEdit, "Position"},
                 {bar.Panel, "Navigation buttons"},
                 {bar.ReculeTrackBtn, "Début"},
                 {bar.ReculeHighBtn, "Reculer d'une minute"},
                 {bar.ReculeMediumBtn, "Reculer d'une seconde"},
                 {bar.ReculeLowBtn, "Reculer d'une frame"},
                 {bar.PlayBtn, "Play"},
                 {bar.PlayBackwardsBtn, "Play Backwards"},
                 {bar.AvanceLowBtn, "Avancer d'une ou 10 frames"},
                 {bar.AvanceMediumBtn, "Avancer d'une ou 10 secondes"},
                 {bar.AvanceHighBtn, "Avancer d'une ou 10 minutes"},
                 {bar.AvanceTrackBtn, "Fin"}};
    for (const auto& n : names) {
        EXPECT_EQ(accessibleName(n.control), QString::fromUtf8(n.name));
        // Only tool buttons must also carry a tooltip; the other controls are checked by name
        // alone.
        if (auto* button = qobject_cast<QToolButton*>(n.control)) {
            EXPECT_FALSE(button->toolTip().isEmpty()) << n.name;
        }
    }
    // The position edit also reports its text as the accessible value, so the starting time is
    // read out and not only the label.
    QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(bar.CurrentEdit);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(QAccessible::Value), QStringLiteral("0:00:00:00"));
}

TEST(NavBar, TheKeyboardCrossesTheBarFromLeftToRight)
{
    TNavBar bar;
    QWidget* const expected[] = {bar.tb,           bar.ReculeTrackBtn,   bar.ReculeHighBtn, bar.ReculeMediumBtn,
                                 bar.ReculeLowBtn, bar.PlayBackwardsBtn, bar.PlayBtn,       bar.AvanceLowBtn,
                                 bar.AvanceMediumBtn, bar.AvanceHighBtn, bar.AvanceTrackBtn, bar.CurrentEdit};
    // The walk starts at tb and follows nextInFocusChain, skipping widgets without Tab focus; it
    // stops on tb if the chain wraps, so a chain shorter than expected fails a comparison instead
    // of looping forever.
    QWidget* w = bar.tb;
    for (QWidget* next : expected) {
        EXPECT_EQ(w, next) << accessibleName(next).toStdString();
        do
            w = w->nextInFocusChain();
        while (w != bar.tb && !(w->focusPolicy() & Qt::TabFocus));
    }
}
