#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

// Clips made by ffmpeg at test time, once per test program, in a folder of its
// own that lives until the program ends. Each answers the clip's path, or an
// empty text when ffmpeg failed.
namespace MediaClips {

// Any clip: the file name and the ffmpeg arguments between the inputs and the output.
QString make(const QString& name, const QStringList& arguments);

// H.264 video (testsrc, one keyframe a second) and AAC audio (sine) in an .mp4.
QString h264AacMp4(int seconds = 2, const QString& size = QStringLiteral("320x240"), int fps = 25);
// A camera-like clip: H.264 with B-frames and one keyframe every gopSeconds,
// and AAC audio, in an .mp4.
QString longGopMp4(int seconds, const QString& size, int gopSeconds, int fps = 25);
// A clip whose every frame shows its number: eight bars across the top
// quarter of testsrc2, white for a bit set, the highest bit on the left
// (frameNumber reads them back). H.264 with B-frames, a single keyframe at
// the start, and AAC audio.
QString numberedMp4(int seconds, const QString& size, int fps = 25);
// The frame number a picture of numberedMp4 shows, whatever its size; -1
// when a bar is neither black nor white.
int frameNumber(const QImage& picture);
// The same streams in a QuickTime .mov.
QString h264AacMov();
// Video only, audio only (AAC in .mp4).
QString h264OnlyMp4();
QString aacOnlyMp4(int seconds = 2);
// A phone-like clip (testsrc at 320 x 180, H.264 with a keyframe a second,
// and AAC) whose video track's display matrix turns the picture clockwise by
// degrees (0, 90, 180 or 270) to stand upright, then mirrors it left to right
// when mirrored: the matrices ffmpeg's -display_rotation and -display_hflip write.
QString turnedMp4(int degrees, bool mirrored);
// A clip cut to its first 4 KiB, and a text file named .mp4.
QString truncatedMp4();
QString textMp4();

// The picture ffmpeg decodes at that frame of a clip, turned as the file says
// (its autorotation); null when it could not.
QImage ffmpegFrame(const QString& path, int frame = 0);
// How far two pictures are apart, compared small and in grey: the mean
// difference of their grey levels (0 to 255) at 16 x 16, whatever their sizes.
double greyDistance(const QImage& a, const QImage& b);

// Every frame ffmpeg decodes from a clip, in grey at that size, from one run.
std::vector<QImage> ffmpegGreyFrames(const QString& path, const QSize& size);
// The mean difference of grey (0 to 255) between a picture and a grey frame of
// another size, the picture brought to the frame's size.
double meanGreyDifference(const QImage& picture, const QImage& grey);

// The folder of the project's own private filter set in the build tree.
QString builtPrivateFolder();

} // namespace MediaClips
