/*
 * Draws a two-panel status bar in which one panel holds a count in italics and the other holds a
 * message whose background and ink follow the loading or reading state. Changing a text or the
 * count panel's position also updates the accessible description, count first, so screen readers
 * hear the change.
 */
#include "uStatusBar.h"

#include <QAccessible>
#include <QPainter>

namespace {

const QColor kNavy(0, 0, 128);
const QColor kMoneyGreen(192, 220, 192);

} // namespace

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Status"));
    setAutoFillBackground(true);
}

void TStatusBar::setText(int panel, const QString& text)
{
    // An unchanged text returns early, so screen readers are not told about it again.
    if (FText[panel] == text)
        return;
    FText[panel] = text;
    announce();
    update();
}

void TStatusBar::setPanelWidth(int panel, int width)
{
    FWidth[panel] = width;
    update();
}

void TStatusBar::setCountPanel(int panel)
{
    if (panel == FCountPanel)
        return;
    // The texts move with their roles.
    std::swap(FText[0], FText[1]);
    FCountPanel = panel;
    announce();
    update();
}

void TStatusBar::setState(TPanelState state)
{
    FState = state;
    update();
}

void TStatusBar::announce()
{
    // Screen readers read the bar as the count, then the message.
    setAccessibleDescription(FText[FCountPanel] + QStringLiteral(" - ") + FText[1 - FCountPanel]);
    QAccessibleValueChangeEvent event(this, accessibleDescription());
    QAccessible::updateAccessibility(&event);
}

void TStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor face = palette().color(QPalette::Button);
    painter.fillRect(rect(), face);
    int left = 0;
    for (int panel = 0; panel < 2; ++panel) {
        // The last panel takes whatever width remains: in a 600-pixel bar with panel 0 at 150,
        // panel 1 is 450 wide and its own stored width is not used.
        const int width = panel == 1 ? this->width() - left : FWidth[panel];
        const QRect area(left, 0, width, height());
        QFont font = this->font();
        QColor ink = Qt::black;
        if (panel == FCountPanel) {
            font.setItalic(true);
        } else {
            if (FState == psLoading)
                painter.fillRect(area.adjusted(1, 1, -1, -1), kMoneyGreen);
            if (FState == psLecture)
                ink = kNavy;
        }
        painter.setFont(font);
        painter.setPen(ink);
        // A text too long for its panel keeps its beginning, where it says what happened.
        const QString shown = painter.fontMetrics().elidedText(FText[panel], Qt::ElideRight, area.width() - 8);
        painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, shown);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(area.right(), 2, area.right(), height() - 3);
        left += width;
    }
}
