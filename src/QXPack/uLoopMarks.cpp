/*
 * Keeps a loop's in and out marks in order and draws them as ticks over a position slider.
 * TLoopMarksView is a child of the slider, kept at the slider's size through an event filter on
 * its resizes. It maps each mark through the slider's style to the x of the thumb's centre.
 */
#include "uLoopMarks.h"

#include <QEvent>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <utility>

// Setting an end beyond the other swaps them, so in never follows out: with out at 5 s, markIn(8
// s) leaves in at 5 s and out at 8 s.
void TLoopMarks::markIn(qint64 position)
{
    in = position;
    if (out && *out < *in)
        std::swap(in, out);
}

void TLoopMarks::markOut(qint64 position)
{
    out = position;
    if (in && *out < *in)
        std::swap(in, out);
}

TLoopMarksView::TLoopMarksView(QWidget* slider, qint64 scale) : QWidget(slider), FScale(scale)
{
    // Mouse events pass through to the slider below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(QStringLiteral("Loop marks"));
    setGeometry(slider->rect());
    slider->installEventFilter(this);
}

void TLoopMarksView::setMarks(const TLoopMarks& marks)
{
    FMarks = marks;
    // Hidden while neither end is marked.
    setVisible(marks.in || marks.out);
    update();
}

int TLoopMarksView::xOf(qint64 position) const
{
    const auto* slider = qobject_cast<const QSlider*>(parentWidget());
    if (!slider || slider->maximum() <= slider->minimum())
        return -1;
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    const int handle = slider->style()->pixelMetric(QStyle::PM_SliderLength, &option, slider);
    // The position on the slider's scale, clamped to its range; the thumb's centre travels the
    // width less one thumb length, starting half a thumb in.
    const int value = static_cast<int>(std::clamp<qint64>(position / FScale, slider->minimum(), slider->maximum()));
    return handle / 2
           + QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), value, width() - handle);
}

void TLoopMarksView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(QColor(0xC0, 0x00, 0x00), 2));
    for (const std::optional<qint64>& mark : {FMarks.in, FMarks.out}) {
        const int x = mark ? xOf(*mark) : -1;
        if (x >= 0)
            painter.drawLine(x, 0, x, height() / 3);
    }
}

bool TLoopMarksView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}
