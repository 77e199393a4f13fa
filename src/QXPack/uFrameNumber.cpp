/*
 * Converts between positions in 100 ns units and frame numbers, and reads and shows frame numbers.
 */
#include "uFrameNumber.h"

#include <limits>

qint64 frameOfPosition(qint64 position, qint64 timePerFrame)
{
    if (timePerFrame <= 0 || position <= 0)
        return 0;
    const qint64 whole = position / timePerFrame;
    const qint64 rest = position % timePerFrame;
    // Rounds half up: at 400000 per frame, 600000 is 1 rest 200000, so frame 2.
    return rest * 2 >= timePerFrame ? whole + 1 : whole;
}

qint64 positionOfFrame(qint64 frame, qint64 timePerFrame)
{
    qint64 position;
    if (timePerFrame <= 0 || frame <= 0)
        return 0;
    // A product past qint64 saturates at its largest value instead of wrapping.
    if (__builtin_mul_overflow(frame, timePerFrame, &position))
        return std::numeric_limits<qint64>::max();
    return position;
}

qint64 frameCount(qint64 duration, qint64 timePerFrame)
{
    return frameOfPosition(duration, timePerFrame);
}

QString frameNumberText(qint64 frame, qint64 count)
{
    return QStringLiteral("%1 / %2").arg(frame).arg(count);
}

bool plainFrameNumber(const QString& text, qint64& frame)
{
    const QString digits = text.trimmed();
    // Fifteen digits stay below 10^15, so value * 10 never overflows qint64.
    if (digits.isEmpty() || digits.size() > 15)
        return false;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    frame = value;
    return true;
}
