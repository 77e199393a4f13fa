/*
 * Reads the keyframe times of the first video track of an MP4 or QuickTime file straight from its
 * boxes. readTables gathers the track's media timescale, raw sample tables, first edit and
 * fragment defaults into a TTables. keyFrameTimes then walks the stts runs sample by sample,
 * pairing each sample with its ctts offset and stss entry. It goes on through every moof fragment
 * with the same decode clock and the same sample budget. The keep lambda turns each keyframe's
 * decode time plus offset into 100 ns units, and the list is sorted so the frame lookups can
 * binary-search it.
 */
#include "uKeyFrames.h"

#include "uFrameNumber.h"
#include "uGrapheMan.h"
#include "uMp4Boxes.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <functional>
#include <optional>

namespace {

// The sample tables of a long film stay far below this.
constexpr qint64 kMostTableBytes = qint64(256) * 1024 * 1024;

// Everything the keyframe walk needs from the track, filled by readTables; each table is the raw
// content of its full box, so version and flags come first and entries start at byte 8.
struct TTables {
    qint64 timescale = 0;
    QByteArray stts;
    QByteArray ctts;
    QByteArray stss;
    // hasSync is false when the track has no stss box, and then every sample counts as a keyframe;
    // hasOffsets is set when a ctts was read.
    bool hasSync = false;
    bool hasOffsets = false;
    // The media time the track's edit starts at, and the empty time before it (100 ns).
    qint64 mediaStart = 0;
    qint64 emptyBefore = 0;
    // For the fragments of a fragmented file: the track's number and its defaults.
    quint32 trackId = 0;
    quint32 defaultDuration = 0;
    quint32 defaultFlags = 0;
};

// A sample's flags say "not a sync sample" with this bit.
constexpr quint32 kNonSync = 0x10000;
// A ten-hour recording at 100 frames a second, cut into fragments of a tenth
// of a second, stays below these: top-level boxes, and samples of the track.
// A damaged table claiming billions of samples is read no further.
constexpr int kMostTopLevelBoxes = 1 << 20;
constexpr qint64 kMostSamples = 1 << 22;

// MP4 fields are big-endian; the offset must leave 4 bytes (8 for u64) inside data.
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
    // Fewer than 8 bytes hold no count, so no entries.
    if (table.size() < 8)
        return 0;
    // The claimed count is capped by what fits: a 28-byte stts claiming 5 entries of 8 bytes gives
    // min(5, (28 - 8) / 8) = 2.
    return std::min<qint64>(u32(table, 4), (table.size() - 8) / entrySize);
}

// No film lasts a century: a time past it comes from a damaged table.
constexpr qint64 kLatest = qint64(100) * 365 * 24 * 3600 * kUnitsPerSecond;

// value (>= 0) x 10 000 000 / scale, rounded up: a seek to the result lands
// inside the frame the demuxer times by rounding down. Past kLatest, kLatest + 1.
qint64 toUnits(qint64 value, qint64 scale, bool up)
{
    // A 128-bit product, since value x 10 000 000 overflows 64 bits once value passes about 9.2 x
    // 10^11. With up, 1001 at scale 30000 gives 10 010 000 000 / 30000 = 333 666.67, rounded up to
    // 333 667.
    const __int128 product = static_cast<__int128>(value) * kUnitsPerSecond;
    __int128 result = product / scale;
    if (up && product % scale > 0)
        ++result;
    // The cap keeps the narrowing cast in range, and callers recognise such a time by its lying
    // past kLatest.
    return static_cast<qint64>(std::min<__int128>(result, kLatest + 1));
}

// The movie header's timescale, or 0 when moov or mvhd is missing or too short. Version 1 has
// 64-bit creation and modification times, which moves the timescale from byte 12 to byte 20.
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
    // Version 1 entries are 20 bytes (64-bit duration and media time, then the rate); version 0
    // entries are 12 (32 bits each).
    const bool wide = !list.isEmpty() && list.at(0) == 1;
    const qint64 size = wide ? 20 : 12;
    // Edit durations are in the movie's timescale, not the track's.
    const qint64 movieScale = movieTimescale(file);
    for (qint64 i = 0; i < entries(list, size); ++i) {
        const qint64 at = 8 + i * size;
        const qint64 duration = wide ? static_cast<qint64>(u64(list, at)) : u32(list, at);
        // The 32-bit media time is read signed so that the value marking an empty edit comes out
        // negative.
        const qint64 mediaTime =
            wide ? static_cast<qint64>(u64(list, at + 8)) : static_cast<qint32>(u32(list, at + 4));
        // The first edit that shows media sets where the track's time starts; later edits are not
        // read.
        if (mediaTime >= 0) {
            tables.mediaStart = mediaTime;
            return;
        }
        // Empty edits before it add up, rounded down, into emptyBefore; without a movie timescale
        // they count as nothing. For example, an empty edit of 600 at movie scale 600 adds 10 000
        // 000, one second.
        if (movieScale > 0)
            tables.emptyBefore = std::min(kLatest + 1, tables.emptyBefore + toUnits(std::max<qint64>(duration, 0), movieScale, false));
    }
}

// The track's number, and the sample defaults the movie gives its fragments.
void readFragmentDefaults(QIODevice& file, const Mp4::TBox& trak, TTables& tables)
{
    Mp4::TBox tkhd;
    QByteArray header;
    if (!Mp4::findChild(file, trak.content, trak.end, "tkhd", tkhd) || !Mp4::readContent(file, tkhd, header, 4096)
        || header.size() < 24)
        return;
    // The track ID follows version, flags and the creation and modification times, which are
    // 32-bit in version 0 and 64-bit in version 1.
    tables.trackId = u32(header, header.at(0) == 1 ? 20 : 12);
    Mp4::TBox moov;
    Mp4::TBox mvex;
    Mp4::TBox trex;
    if (!Mp4::findChild(file, 0, file.size(), "moov", moov) || !Mp4::findChild(file, moov.content, moov.end, "mvex", mvex))
        return;
    int boxes = 0;
    // Looks through mvex's children for this track's trex; with none, the defaults stay 0.
    for (qint64 at = mvex.content; at < mvex.end && ++boxes < Mp4::kMostBoxes && Mp4::readBox(file, at, mvex.end, trex);
         at = trex.end) {
        QByteArray content;
        if (trex.is("trex") && Mp4::readContent(file, trex, content, 4096) && content.size() >= 24
            && u32(content, 4) == tables.trackId) {
            // After version and flags, trex holds the track ID, a description index, then the
            // default duration (byte 12), size (16) and flags (20).
            tables.defaultDuration = u32(content, 12);
            tables.defaultFlags = u32(content, 20);
            return;
        }
    }
}

// The keyframes of one fragment of the track: its header's defaults, its
// decode time, then its runs of samples. decodeTime goes on past them.
void fragmentKeys(QIODevice& file, const Mp4::TBox& traf, const TTables& tables, qint64& decodeTime,
                  qint64& samplesLeft, const std::function<void(qint64 decode, qint64 offset)>& key)
{
    Mp4::TBox tfhd;
    QByteArray header;
    // A fragment of another track, or one without a readable tfhd, adds nothing and leaves
    // decodeTime as it was.
    if (!Mp4::findChild(file, traf.content, traf.end, "tfhd", tfhd) || !Mp4::readContent(file, tfhd, header, 4096)
        || header.size() < 8 || u32(header, 4) != tables.trackId)
        return;
    // The tfhd flags say which optional fields follow the track ID at byte 8, in this order: 0x1 a
    // 64-bit base data offset, 0x2 a description index, 0x8 a default duration, 0x10 a default
    // size, 0x20 default flags. Fields that are not needed are skipped.
    const quint32 headerFlags = u32(header, 0) & 0xFFFFFF;
    qint64 at = 8;
    if (headerFlags & 0x1)
        at += 8;
    if (headerFlags & 0x2)
        at += 4;
    // Fields the header lacks fall back to the movie's trex defaults.
    quint32 duration = tables.defaultDuration;
    quint32 flags = tables.defaultFlags;
    if (headerFlags & 0x8) {
        if (header.size() < at + 4)
            return;
        duration = u32(header, at);
        at += 4;
    }
    if (headerFlags & 0x10)
        at += 4;
    if (headerFlags & 0x20) {
        if (header.size() < at + 4)
            return;
        flags = u32(header, at);
    }
    Mp4::TBox tfdt;
    QByteArray time;
    // Without a readable tfdt, the decode time carries on from where the previous samples left it:
    // first the sample table's, then the last fragment's.
    if (Mp4::findChild(file, traf.content, traf.end, "tfdt", tfdt) && Mp4::readContent(file, tfdt, time, 4096)
        && time.size() >= 8)
        // Far below the largest number, so that the durations added after it cannot overflow.
        decodeTime = time.at(0) == 1 && time.size() >= 12 ? static_cast<qint64>(std::min<quint64>(u64(time, 4), quint64(1) << 62))
                                                          : u32(time, 4);
    Mp4::TBox trun;
    int boxes = 0;
    for (qint64 box = traf.content; box < traf.end && ++boxes < Mp4::kMostBoxes && Mp4::readBox(file, box, traf.end, trun);
         box = trun.end) {
        QByteArray run;
        if (!trun.is("trun") || !Mp4::readContent(file, trun, run, kMostTableBytes) || run.size() < 8)
            continue;
        // The version byte decides whether composition offsets are signed. The trun flags then
        // mark fields: 0x1 a data offset, 0x4 flags for the first sample only, and 0x100, 0x200,
        // 0x400 and 0x800 a duration, size, flags and offset in each sample's record.
        const quint32 runFlags = u32(run, 0) & 0xFFFFFF;
        const bool signedOffsets = run.at(0) != 0;
        qint64 field = 8 + ((runFlags & 0x1) ? 4 : 0);
        std::optional<quint32> firstFlags;
        if (runFlags & 0x4) {
            if (run.size() < field + 4)
                continue;
            firstFlags = u32(run, field);
            field += 4;
        }
        // Each per-sample field is 4 bytes, so a record is 4 times the number of those bits set.
        // Flags 0x301, for example, give duration and size, 8 bytes a record, with records
        // starting at byte 12.
        const qint64 perSample = 4 * std::popcount(runFlags & 0xF00);
        // The count is capped by the records that fit in the box and by the samples left in the
        // budget; with no per-sample fields, only the count field and the budget cap it.
        const qint64 count = std::min<qint64>({u32(run, 4), perSample > 0 ? (run.size() - field) / perSample : samplesLeft,
                                               samplesLeft});
        // samplesLeft is shared by every run of every fragment, so the fragments together stay
        // within kMostSamples.
        samplesLeft -= count;
        for (qint64 i = 0; i < count; ++i, field += perSample) {
            qint64 f = field;
            const auto next = [&run, &f] {
                const quint32 value = u32(run, f);
                f += 4;
                return value;
            };
            const quint32 sampleDuration = (runFlags & 0x100) ? next() : duration;
            if (runFlags & 0x200)
                next();
            // A sample's flags come from its record, else from the first-sample flags for sample
            // 0, else from the fragment's defaults.
            const quint32 sampleFlags = (runFlags & 0x400) ? next() : i == 0 && firstFlags ? *firstFlags : flags;
            const quint32 rawOffset = (runFlags & 0x800) ? next() : 0;
            const qint64 offset = signedOffsets ? static_cast<qint32>(rawOffset) : static_cast<qint64>(rawOffset);
            // A sample whose flags lack the non-sync bit is a keyframe.
            if (!(sampleFlags & kNonSync))
                key(decodeTime, offset);
            // The decode time advances by every sample's duration, keyframe or not.
            decodeTime += sampleDuration;
        }
    }
}

// Finds the first video track and reads its tables. It answers false when any box on the way to
// stbl, the media timescale or the stts is missing, or when an stss is there but cannot be read. A
// missing or unreadable ctts only leaves every offset 0.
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
    // The media header's timescale sits at byte 20 in version 1 and byte 12 in version 0; a zero
    // scale fails, since every time is divided by it.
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
    readFragmentDefaults(file, trak, tables);
    return true;
}

} // namespace

std::vector<qint64> keyFrameTimes(QIODevice& file)
{
    TTables tables;
    if (!readTables(file, tables))
        return {};
    // stss entries are 4-byte sample numbers; ctts and stts entries are a count and a value, 8
    // bytes each.
    const qint64 syncCount = entries(tables.stss, 4);
    const qint64 offsetRuns = entries(tables.ctts, 8);
    std::vector<qint64> keys;
    const auto keep = [&keys, &tables](qint64 decode, qint64 offset) {
        // Presentation time in the track's timescale, shifted so the edit's start is 0. A sample
        // shown before the edit starts is dropped, as is one past kLatest. For example, at
        // timescale 90000 a key decoded at 3003 with no offset and no edit gives 30 030 000 000 /
        // 90000 = 333 666.67, rounded up to 333 667.
        const qint64 presentation = decode + offset - tables.mediaStart;
        const qint64 time = presentation >= 0 ? tables.emptyBefore + toUnits(presentation, tables.timescale, true) : -1;
        if (time >= 0 && time <= kLatest)
            keys.push_back(time);
    };
    // Sample numbers count from 1, as stss lists them.
    qint64 sample = 1;
    qint64 decodeTime = 0;
    qint64 nextSync = 0;
    qint64 offsetRun = 0;
    // offsetLeft is how many more samples the current ctts run covers.
    qint64 offsetLeft = offsetRuns > 0 ? u32(tables.ctts, 8) : 0;
    for (qint64 run = 0; run < entries(tables.stts, 8); ++run) {
        const qint64 count = u32(tables.stts, 8 + run * 8);
        const qint64 delta = u32(tables.stts, 12 + run * 8);
        // Stops after kMostSamples samples, however many the stts claims.
        for (qint64 i = 0; i < count && sample <= kMostSamples; ++i, ++sample, decodeTime += delta) {
            // The offset runs go sample by sample beside the decode times.
            while (offsetLeft == 0 && offsetRun + 1 < offsetRuns) {
                // Runs with a count of 0 are stepped over; past the last run, every offset is 0.
                ++offsetRun;
                offsetLeft = u32(tables.ctts, 8 + offsetRun * 8);
            }
            const qint64 offset =
                offsetLeft > 0 ? static_cast<qint32>(u32(tables.ctts, 12 + offsetRun * 8)) : 0;
            if (offsetLeft > 0)
                --offsetLeft;
            // The stss is walked forward once beside the samples, skipping entries below the
            // current number; this relies on its entries ascending.
            while (nextSync < syncCount && u32(tables.stss, 8 + nextSync * 4) < sample)
                ++nextSync;
            // Without an stss, every sample is a keyframe.
            const bool sync = !tables.hasSync || (nextSync < syncCount && u32(tables.stss, 8 + nextSync * 4) == sample);
            if (sync)
                keep(decodeTime, offset);
        }
    }
    // A fragmented file goes on in its movie fragments.
    qint64 samplesLeft = kMostSamples - (sample - 1);
    // The fragments go on with the budget left after the sample table and with decodeTime where
    // the table ended.
    Mp4::TBox moof;
    int boxes = 0;
    // Each top-level box is read in turn, up to kMostTopLevelBoxes, stopping at the first that
    // cannot be read; only moof boxes and their traf children are used.
    for (qint64 at = 0; at < file.size() && ++boxes < kMostTopLevelBoxes && Mp4::readBox(file, at, file.size(), moof);
         at = moof.end) {
        if (!moof.is("moof"))
            continue;
        Mp4::TBox traf;
        int children = 0;
        for (qint64 child = moof.content;
             child < moof.end && ++children < Mp4::kMostBoxes && Mp4::readBox(file, child, moof.end, traf); child = traf.end)
            if (traf.is("traf"))
                fragmentKeys(file, traf, tables, decodeTime, samplesLeft, keep);
    }
    // Composition offsets can put keys out of decode order, and the lookups below binary-search,
    // so they need them ascending.
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::vector<qint64> keyFrameTimes(const QString& path)
{
    // A file that cannot be opened gives no keys.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return keyFrameTimes(file);
}

// Keys are compared by the frame they fall in, as the frame number counts them.
std::optional<qint64> nextKeyFrame(const std::vector<qint64>& keys, qint64 position, qint64 timePerFrame)
{
    // partition_point relies on the keys' frames ascending. A key in the position's own frame is
    // not next; the result is the first key in a later frame.
    const qint64 frame = frameOfPosition(position, timePerFrame);
    const auto it = std::partition_point(keys.begin(), keys.end(),
                                         [&](qint64 key) { return frameOfPosition(key, timePerFrame) <= frame; });
    if (it == keys.end())
        return std::nullopt;
    return *it;
}

// The last key in a frame before the position's; none when the first key is already in that frame
// or later.
std::optional<qint64> previousKeyFrame(const std::vector<qint64>& keys, qint64 position, qint64 timePerFrame)
{
    const qint64 frame = frameOfPosition(position, timePerFrame);
    const auto it = std::partition_point(keys.begin(), keys.end(),
                                         [&](qint64 key) { return frameOfPosition(key, timePerFrame) < frame; });
    if (it == keys.begin())
        return std::nullopt;
    return *std::prev(it);
}

// Finds the first key whose frame is not before the position's; the position is at a keyframe when
// that key falls in the same frame.
bool isKeyFrame(const std::vector<qint64>& keys, qint64 position, qint64 timePerFrame)
{
    const qint64 frame = frameOfPosition(position, timePerFrame);
    const auto it = std::partition_point(keys.begin(), keys.end(),
                                         [&](qint64 key) { return frameOfPosition(key, timePerFrame) < frame; });
    return it != keys.end() && frameOfPosition(*it, timePerFrame) == frame;
}
