#include "uOrientation.h"

#include "uMp4Boxes.h"

#include <QFile>
#include <QtEndian>

#include <array>
#include <cstring>
#include <utility>

namespace {

// A linear map of the picture's plane, x to the right and y down:
// x' = xx x + xy y, y' = yx x + yy y.
struct TPlaneMap {
    int xx = 1;
    int xy = 0;
    int yx = 0;
    int yy = 1;
    bool operator==(const TPlaneMap&) const = default;
};

// A quarter turn clockwise after m.
TPlaneMap turned(const TPlaneMap& m)
{
    return {-m.yx, -m.yy, m.xx, m.xy};
}

TPlaneMap planeMap(const TOrientation& o)
{
    TPlaneMap m{o.mirror ? -1 : 1, 0, 0, 1};
    for (int i = 0; i < o.quarters; ++i)
        m = turned(m);
    return m;
}

std::optional<TOrientation> trackOrientation(QIODevice& file, const Mp4::TBox& trak)
{
    Mp4::TBox tkhd;
    char version = 0;
    if (!Mp4::findChild(file, trak.content, trak.end, "tkhd", tkhd) || !Mp4::readAt(file, tkhd.content, &version, 1))
        return std::nullopt;
    // Version and flags; the times, the track number and the duration (64-bit
    // times in version 1); reserved words, layer, group, volume; then the matrix.
    const qint64 matrix = tkhd.content + 4 + (version == 1 ? 32 : 20) + 16;
    std::array<char, 36> values;
    if (tkhd.end - matrix < 36 || !Mp4::readAt(file, matrix, values.data(), 36))
        return std::nullopt;
    const auto at = [&](int i) { return qFromBigEndian<qint32>(values.data() + 4 * i); };
    // The third column only projects; a display matrix leaves it as it is.
    if (at(2) != 0 || at(5) != 0 || at(8) != (1 << 30))
        return std::nullopt;
    return orientationOfMatrix(at(0), at(1), at(3), at(4));
}

} // namespace

std::optional<TOrientation> orientationOfTag(const char* tag)
{
    if (!tag)
        return std::nullopt;
    static const struct {
        const char* name;
        TOrientation orientation;
    } tags[] = {
        {"rotate-0", {0, false}},      {"rotate-90", {1, false}},      {"rotate-180", {2, false}},
        {"rotate-270", {3, false}},    {"flip-rotate-0", {0, true}},   {"flip-rotate-90", {1, true}},
        {"flip-rotate-180", {2, true}}, {"flip-rotate-270", {3, true}},
    };
    for (const auto& t : tags)
        if (std::strcmp(tag, t.name) == 0)
            return t.orientation;
    return std::nullopt;
}

TOrientation orientationOfDegrees(int degrees)
{
    const int turn = ((degrees % 360) + 360) % 360;
    return turn % 90 == 0 ? TOrientation{turn / 90, false} : TOrientation{};
}

std::optional<TOrientation> orientationOfMatrix(qint32 a, qint32 b, qint32 c, qint32 d)
{
    constexpr qint32 one = 1 << 16;
    for (const qint32 v : {a, b, c, d})
        if (v != 0 && v != one && v != -one)
            return std::nullopt;
    // A point (x, y) is shown at (a x + c y, b x + d y).
    const TPlaneMap wanted{a / one, c / one, b / one, d / one};
    for (const bool mirror : {false, true})
        for (int quarters = 0; quarters < 4; ++quarters)
            if (planeMap({quarters, mirror}) == wanted)
                return TOrientation{quarters, mirror};
    return std::nullopt;
}

std::optional<TOrientation> fileOrientation(QIODevice& file)
{
    Mp4::TBox trak;
    if (!Mp4::firstVideoTrack(file, trak))
        return std::nullopt;
    return trackOrientation(file, trak);
}

std::optional<TOrientation> fileOrientation(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return fileOrientation(file);
}

TOrientation videoOrientation(const std::optional<TOrientation>& streamTag, const QString& file, int catalogueRotation)
{
    if (streamTag)
        return *streamTag;
    if (const std::optional<TOrientation> matrix = fileOrientation(file))
        return *matrix;
    return orientationOfDegrees(catalogueRotation);
}

TUprightView uprightView(const TOrientation& orientation)
{
    const TPlaneMap wanted = planeMap(orientation);
    // Fewest flips first: a turn alone needs none, a half turn both.
    static const std::array<std::pair<bool, bool>, 4> flips{{{false, false}, {true, false}, {false, true}, {true, true}}};
    for (const auto& [horizontal, vertical] : flips)
        for (const int quarters : {0, 1, 3}) {
            TPlaneMap m = planeMap({quarters, false});
            if (horizontal)
                m = {-m.xx, -m.xy, m.yx, m.yy};
            if (vertical)
                m = {m.xx, m.xy, -m.yx, -m.yy};
            if (m == wanted)
                return {quarters, horizontal, vertical};
        }
    return {};
}
