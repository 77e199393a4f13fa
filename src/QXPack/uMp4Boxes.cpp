/*
 * Parses ISO base media (MP4, QuickTime) box headers through a QIODevice. Each read seeks first,
 * so the device's position is not relied on between calls. Searches scan sibling boxes within a
 * parent's bounds, at most kMostBoxes of them, to find a child by type, the first video track, or
 * a box's body under a size limit.
 */
#include "uMp4Boxes.h"

#include <QtEndian>

namespace Mp4 {

bool readAt(QIODevice& file, qint64 at, char* data, qint64 size)
{
    return file.seek(at) && file.read(data, size) == size;
}

bool readBox(QIODevice& file, qint64 at, qint64 end, TBox& box)
{
    char header[16];
    if (end - at < 8 || !readAt(file, at, header, 8))
        return false;
    quint64 size = qFromBigEndian<quint32>(header);
    qint64 content = at + 8;
    // A size of 1 means a 64-bit size follows the type and the content starts 16 bytes in; a size
    // of 0 means the box runs to end.
    if (size == 1) {
        if (end - at < 16 || !readAt(file, at + 8, header + 8, 8))
            return false;
        size = qFromBigEndian<quint64>(header + 8);
        content = at + 16;
    } else if (size == 0) {
        size = static_cast<quint64>(end - at);
    }
    // A size smaller than its own header, or one running past end, is refused, so box.end stays
    // within the parent.
    if (size < static_cast<quint64>(content - at) || size > static_cast<quint64>(end - at))
        return false;
    box.end = at + static_cast<qint64>(size);
    box.content = content;
    std::memcpy(box.type, header + 4, 4);
    return true;
}

bool findChild(QIODevice& file, qint64 from, qint64 end, const char* type, TBox& found)
{
    qint64 at = from;
    // The first unreadable box ends the search.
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

namespace {

// A trak is video when the hdlr of its mdia has the handler type "vide".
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

} // namespace

bool firstVideoTrack(QIODevice& file, TBox& trak)
{
    TBox moov;
    if (!findChild(file, 0, file.size(), "moov", moov))
        return false;
    qint64 at = moov.content;
    for (int i = 0; i < kMostBoxes && at < moov.end; ++i) {
        TBox box;
        if (!readBox(file, at, moov.end, box))
            return false;
        if (box.is("trak") && isVideoTrack(file, box)) {
            trak = box;
            return true;
        }
        at = box.end;
    }
    return false;
}

bool readContent(QIODevice& file, const TBox& box, QByteArray& content, qint64 most)
{
    const qint64 size = box.end - box.content;
    // A box larger than most is not read, which bounds the memory a damaged size can claim.
    if (size < 0 || size > most)
        return false;
    content.resize(size);
    return readAt(file, box.content, content.data(), size);
}

} // namespace Mp4
