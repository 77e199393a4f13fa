/*
 * Gives Google Test readable forms for the Qt values these tests compare; the framework looks up a
 * PrintTo overload for an operand's type when it prints a failed expectation.
 */
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <ostream>

// Readable failure messages for the Qt values these tests compare.
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

inline void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << "QPoint(" << p.x() << ", " << p.y() << ")";
}

inline void PrintTo(const QSize& s, std::ostream* os)
{
    *os << "QSize(" << s.width() << " x " << s.height() << ")";
}

// Colours print as #AARRGGBB, so a difference in alpha alone still shows.
inline void PrintTo(const QColor& c, std::ostream* os)
{
    *os << c.name(QColor::HexArgb).toStdString();
}

// Only the size is printed: two images of one size but different pixels print alike.
inline void PrintTo(const QImage& i, std::ostream* os)
{
    *os << "QImage(" << i.width() << " x " << i.height() << ")";
}
