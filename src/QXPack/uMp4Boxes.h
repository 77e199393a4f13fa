#pragma once

#include <QByteArray>
#include <QIODevice>

#include <cstring>

// Boxes of an MP4 or QuickTime file, read where they lie: every read checks
// that a box fits in its container, so a damaged file gives no box rather
// than a wrong one.
namespace Mp4 {

// More boxes than this in one container is no file a camera wrote.
constexpr int kMostBoxes = 4096;

struct TBox {
    qint64 end = 0;
    qint64 content = 0;
    char type[4]{};
    bool is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
};

bool readAt(QIODevice& file, qint64 at, char* data, qint64 size);
// The box at `at`, which must end by `end`.
bool readBox(QIODevice& file, qint64 at, qint64 end, TBox& box);
// The first child of a type among the boxes between from and end.
bool findChild(QIODevice& file, qint64 from, qint64 end, const char* type, TBox& found);
// The first track of the movie box whose handler is video.
bool firstVideoTrack(QIODevice& file, TBox& trak);
// The whole content of a box, when it holds no more than most bytes.
bool readContent(QIODevice& file, const TBox& box, QByteArray& content, qint64 most);

} // namespace Mp4
