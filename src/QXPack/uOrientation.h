#pragma once

#include <QString>

#include <optional>

class QIODevice;

// How a stored picture is turned to stand upright: mirrored left to right
// first when mirror is set, then turned clockwise by quarter turns (0 to 3).
// These are the eight ways a file's display matrix can turn a picture without
// distorting it.
struct TOrientation {
    int quarters = 0;
    bool mirror = false;
    bool operator==(const TOrientation&) const = default;
};

// The orientation an image-orientation tag names: "rotate-90", "flip-rotate-270"
// and the like; none for any other text.
std::optional<TOrientation> orientationOfTag(const char* tag);
// A clockwise rotation in degrees, as the catalogue keeps it: a multiple of
// 90, else upright.
TOrientation orientationOfDegrees(int degrees);
// A display matrix's first two columns (a b / c d, in 16.16 fixed point, as
// MP4 and QuickTime store them); none unless they only turn and mirror.
std::optional<TOrientation> orientationOfMatrix(qint32 a, qint32 b, qint32 c, qint32 d);

// The display matrix of the first video track of an MP4 or QuickTime file;
// none when the data is no such file, has no video track or its matrix does
// more than turn and mirror. Reads a few small boxes, never the media data.
std::optional<TOrientation> fileOrientation(QIODevice& file);
std::optional<TOrientation> fileOrientation(const QString& path);

// The orientation a video is shown in: the stream's orientation tag when it
// carries one; else the display matrix of the file itself (which the demuxer
// leaves untagged for some mirrored matrices); else the rotation the catalogue
// read when the file could not be read.
TOrientation videoOrientation(const std::optional<TOrientation>& streamTag, const QString& file,
                              int catalogueRotation);

// How the player shows a picture of an orientation upright: the picture's own
// quarter turns (never a half turn), then the flips of the turned picture. A
// picture upside down is shown with both flips on, as it always was; a mirror
// in the file is one flip, which the user can take back.
struct TUprightView {
    int quarters = 0;
    bool flipHorizontal = false;
    bool flipVertical = false;
    bool operator==(const TUprightView&) const = default;
};
TUprightView uprightView(const TOrientation& orientation);
