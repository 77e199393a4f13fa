#include "uKeyFrames.h"

#include "uFrameNumber.h"
#include "uGrapheMan.h"
#include "uMp4Boxes.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace {

// The sample tables of a long film stay far below this.
constexpr qint64 kMostTableBytes = qint64(256) * 1024 * 1024;

struct TTables {
    qint64 timescale = 0;
    QByteArray stts;
    QByteArray ctts;
    QByteArray stss;
    bool hasSync = false;
    bool hasOffsets = false;
    // The media time the track's edit starts at, and the empty time before it (100 ns).
    qint64 mediaStart = 0;
    qint64 emptyBefore = 0;
};

quint32 u32(const QByteArray& data, qint64 at)
{
    return qFromBigEndian<quint32>(data.constData() + at);
}

quint64 u64(const QByteArray& data, qint64 at)
{
    return qFromBigEndian<quint64>(data.constData() + at);
}

// The number of 8-byte entries of a full box's table (version and flags, a
// count, then the entries) that really lie in it.
qint64 entries(const QByteArray& table, qint64 entrySize)
{
    if (table.size() < 8)
        return 0;
    return std::min<qint64>(u32(table, 4), (table.size() - 8) / entrySize);
}

// value x 10 000 000 / scale, rounded up: a seek to the result lands inside
// the frame the demuxer times by rounding down.
qint64 toUnits(qint64 value, qint64 scale, bool up)
{
    const __int128 product = static_cast<__int128>(value) * kUnitsPerSecond;
    __int128 result = product / scale;
    if (up && product % scale > 0)
        ++result;
    return static_cast<qint64>(result);
}

qint64 movieTimescale(QIODevice& file)
{
    Mp4::TBox moov;
    Mp4::TBox mvhd;
    QByteArray content;
    if (!Mp4::findChild(file, 0, file.size(), "moov", moov) || !Mp4::findChild(file, moov.content, moov.end, "mvhd", mvhd)
        || !Mp4::readContent(file, mvhd, content, 4096) || content.size() < 32)
        return 0;
    return u32(content, content.at(0) == 1 ? 20 : 12);
}

// The first edit that shows media, and the empty edits before it.
void readEdits(QIODevice& file, const Mp4::TBox& trak, TTables& tables)
{
    Mp4::TBox edts;
    Mp4::TBox elst;
    QByteArray list;
    if (!Mp4::findChild(file, trak.content, trak.end, "edts", edts)
        || !Mp4::findChild(file, edts.content, edts.end, "elst", elst)
        || !Mp4::readContent(file, elst, list, kMostTableBytes))
        return;
    const bool wide = !list.isEmpty() && list.at(0) == 1;
    const qint64 size = wide ? 20 : 12;
    const qint64 movieScale = movieTimescale(file);
    for (qint64 i = 0; i < entries(list, size); ++i) {
        const qint64 at = 8 + i * size;
        const qint64 duration = wide ? static_cast<qint64>(u64(list, at)) : u32(list, at);
        const qint64 mediaTime =
            wide ? static_cast<qint64>(u64(list, at + 8)) : static_cast<qint32>(u32(list, at + 4));
        if (mediaTime >= 0) {
            tables.mediaStart = mediaTime;
            return;
        }
        if (movieScale > 0)
            tables.emptyBefore += toUnits(duration, movieScale, false);
    }
}

bool readTables(QIODevice& file, TTables& tables)
{
    Mp4::TBox trak;
    Mp4::TBox mdia;
    Mp4::TBox mdhd;
    Mp4::TBox minf;
    Mp4::TBox stbl;
    QByteArray header;
    if (!Mp4::firstVideoTrack(file, trak) || !Mp4::findChild(file, trak.content, trak.end, "mdia", mdia)
        || !Mp4::findChild(file, mdia.content, mdia.end, "mdhd", mdhd) || !Mp4::readContent(file, mdhd, header, 4096)
        || header.size() < 24 || !Mp4::findChild(file, mdia.content, mdia.end, "minf", minf)
        || !Mp4::findChild(file, minf.content, minf.end, "stbl", stbl))
        return false;
    tables.timescale = u32(header, header.at(0) == 1 ? 20 : 12);
    Mp4::TBox box;
    if (tables.timescale <= 0 || !Mp4::findChild(file, stbl.content, stbl.end, "stts", box)
        || !Mp4::readContent(file, box, tables.stts, kMostTableBytes))
        return false;
    tables.hasOffsets = Mp4::findChild(file, stbl.content, stbl.end, "ctts", box)
                        && Mp4::readContent(file, box, tables.ctts, kMostTableBytes);
    tables.hasSync = Mp4::findChild(file, stbl.content, stbl.end, "stss", box);
    if (tables.hasSync && !Mp4::readContent(file, box, tables.stss, kMostTableBytes))
        return false;
    readEdits(file, trak, tables);
    return true;
}

} // namespace

std::vector<qint64> keyFrameTimes(QIODevice& file)
{
    TTables tables;
    if (!readTables(file, tables))
        return {};
    const qint64 syncCount = entries(tables.stss, 4);
    const qint64 offsetRuns = entries(tables.ctts, 8);
    std::vector<qint64> keys;
    qint64 sample = 1;
    qint64 decodeTime = 0;
    qint64 nextSync = 0;
    qint64 offsetRun = 0;
    qint64 offsetLeft = offsetRuns > 0 ? u32(tables.ctts, 8) : 0;
    for (qint64 run = 0; run < entries(tables.stts, 8); ++run) {
        const qint64 count = u32(tables.stts, 8 + run * 8);
        const qint64 delta = u32(tables.stts, 12 + run * 8);
        for (qint64 i = 0; i < count; ++i, ++sample, decodeTime += delta) {
            // The offset runs go sample by sample beside the decode times.
            while (offsetLeft == 0 && offsetRun + 1 < offsetRuns) {
                ++offsetRun;
                offsetLeft = u32(tables.ctts, 8 + offsetRun * 8);
            }
            const qint64 offset =
                offsetLeft > 0 ? static_cast<qint32>(u32(tables.ctts, 12 + offsetRun * 8)) : 0;
            if (offsetLeft > 0)
                --offsetLeft;
            while (nextSync < syncCount && u32(tables.stss, 8 + nextSync * 4) < sample)
                ++nextSync;
            const bool sync = !tables.hasSync || (nextSync < syncCount && u32(tables.stss, 8 + nextSync * 4) == sample);
            if (!sync)
                continue;
            const qint64 presentation = decodeTime + offset - tables.mediaStart;
            if (presentation >= 0)
                keys.push_back(tables.emptyBefore + toUnits(presentation, tables.timescale, true));
        }
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::vector<qint64> keyFrameTimes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return keyFrameTimes(file);
}

// Keys are compared by the frame they fall in, as the frame number counts them.
std::optional<qint64> nextKeyFrame(const std::vector<qint64>& keys, qint64 position, qint64 timePerFrame)
{
    const qint64 frame = frameOfPosition(position, timePerFrame);
    const auto it = std::partition_point(keys.begin(), keys.end(),
                                         [&](qint64 key) { return frameOfPosition(key, timePerFrame) <= frame; });
    if (it == keys.end())
        return std::nullopt;
    return *it;
}

std::optional<qint64> previousKeyFrame(const std::vector<qint64>& keys, qint64 position, qint64 timePerFrame)
{
    const qint64 frame = frameOfPosition(position, timePerFrame);
    const auto it = std::partition_point(keys.begin(), keys.end(),
                                         [&](qint64 key) { return frameOfPosition(key, timePerFrame) < frame; });
    if (it == keys.begin())
        return std::nullopt;
    return *std::prev(it);
}

bool isKeyFrame(const std::vector<qint64>& keys, qint64 position, qint64 timePerFrame)
{
    const qint64 frame = frameOfPosition(position, timePerFrame);
    const auto it = std::partition_point(keys.begin(), keys.end(),
                                         [&](qint64 key) { return frameOfPosition(key, timePerFrame) < frame; });
    return it != keys.end() && frameOfPosition(*it, timePerFrame) == frame;
}
