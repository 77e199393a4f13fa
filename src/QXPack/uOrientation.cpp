#include "uOrientation.h"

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

// --- Boxes of an MP4 or QuickTime file -------------------------------------

// More boxes than this in one container is no file a camera wrote.
constexpr int kMostBoxes = 4096;

struct TBox {
    qint64 end = 0;
    qint64 content = 0;
    char type[4]{};
    bool is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
};

bool readAt(QIODevice& file, qint64 at, char* data, qint64 size)
{
    return file.seek(at) && file.read(data, size) == size;
}

// The box at `at`, which must end by `end`.
bool readBox(QIODevice& file, qint64 at, qint64 end, TBox& box)
{
    char header[16];
    if (end - at < 8 || !readAt(file, at, header, 8))
        return false;
    quint64 size = qFromBigEndian<quint32>(header);
    qint64 content = at + 8;
    if (size == 1) {
        if (end - at < 16 || !readAt(file, at + 8, header + 8, 8))
            return false;
        size = qFromBigEndian<quint64>(header + 8);
        content = at + 16;
    } else if (size == 0) {
        size = static_cast<quint64>(end - at);
    }
    if (size < static_cast<quint64>(content - at) || size > static_cast<quint64>(end - at))
        return false;
    box.end = at + static_cast<qint64>(size);
    box.content = content;
    std::memcpy(box.type, header + 4, 4);
    return true;
}

// The first child of a type among the boxes between from and end.
bool findChild(QIODevice& file, qint64 from, qint64 end, const char* type, TBox& found)
{
    qint64 at = from;
    for (int i = 0; i < kMostBoxes && at < end; ++i) {
        TBox box;
        if (!readBox(file, at, end, box))
            return false;
        if (box.is(type)) {
            found = box;
            return true;
        }
        at = box.end;
    }
    return false;
}

bool isVideoTrack(QIODevice& file, const TBox& trak)
{
    TBox mdia;
    TBox hdlr;
    char handler[4];
    // Version and flags, then a predefined field, then the handler type.
    return findChild(file, trak.content, trak.end, "mdia", mdia) &&
           findChild(file, mdia.content, mdia.end, "hdlr", hdlr) && hdlr.end - hdlr.content >= 12 &&
           readAt(file, hdlr.content + 8, handler, 4) && std::memcmp(handler, "vide", 4) == 0;
}

std::optional<TOrientation> trackOrientation(QIODevice& file, const TBox& trak)
{
    TBox tkhd;
    char version = 0;
    if (!findChild(file, trak.content, trak.end, "tkhd", tkhd) || !readAt(file, tkhd.content, &version, 1))
        return std::nullopt;
    // Version and flags; the times, the track number and the duration (64-bit
    // times in version 1); reserved words, layer, group, volume; then the matrix.
    const qint64 matrix = tkhd.content + 4 + (version == 1 ? 32 : 20) + 16;
    std::array<char, 36> values;
    if (tkhd.end - matrix < 36 || !readAt(file, matrix, values.data(), 36))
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
    const qint64 size = file.size();
    TBox moov;
    if (!findChild(file, 0, size, "moov", moov))
        return std::nullopt;
    qint64 at = moov.content;
    for (int i = 0; i < kMostBoxes && at < moov.end; ++i) {
        TBox box;
        if (!readBox(file, at, moov.end, box))
            return std::nullopt;
        if (box.is("trak") && isVideoTrack(file, box))
            return trackOrientation(file, box);
        at = box.end;
    }
    return std::nullopt;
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
