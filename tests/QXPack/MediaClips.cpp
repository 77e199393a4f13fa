/*
 * Builds small test clips by running the ffmpeg command-line tool, and offers helpers that compare
 * pictures in grey. Every clip goes through make, which names its output inside one temporary
 * folder shared by the whole program and skips ffmpeg when that file already exists, so a clip is
 * built at most once per run and repeated calls return the same path. The private helpers only
 * assemble ffmpeg argument lists: lavfi test sources for picture and sound, then encoder settings.
 * The comparison helpers decode frames through ffmpeg into QImage and reduce both sides to grey
 * levels before averaging their difference.
 */
#include "MediaClips.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace MediaClips {

namespace {

// Created on first use and, as a function-local static, kept until the program ends, when
// QTemporaryDir removes it with every clip inside.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A lavfi testsrc input; size is ffmpeg's WxH text, such as "320x240".
QStringList videoInput(int seconds, const QString& size, int fps)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc=size=%1:rate=%2:duration=%3").arg(size).arg(fps).arg(seconds)};
}

QStringList audioInput(int seconds)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds)};
}

// libx264 with -g equal to fps, so a keyframe comes once a second: at 25 fps, every 25 frames.
QStringList h264(int fps)
{
    return {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QString::number(fps)};
}

QStringList aac()
{
    return {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k")};
}

} // namespace

// An existing file is returned at once without checking that it came from the same arguments, so
// each caller's name must encode every parameter its arguments vary on.
QString make(const QString& name, const QStringList& arguments)
{
    const QString path = folder().filePath(name);
    if (QFile::exists(path))
        return path;
    // Output is merged because nothing is read from it; "-y" lets ffmpeg overwrite and "-v error"
    // keeps it quiet.
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments +
                     QStringList{path});
    // Fails when ffmpeg cannot start, runs past two minutes or exits non-zero; the half-written
    // output is removed so a later call tries again instead of returning it.
    if (!ffmpeg.waitForStarted() || !ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        QFile::remove(path);
        return {};
    }
    return path;
}

QString h264AacMp4(int seconds, const QString& size, int fps)
{
    // Every parameter is in the name, e.g. av_2s_320x240_25.mp4, so clips of different settings
    // never share a cached file.
    const QString name = QStringLiteral("av_%1s_%2_%3.mp4").arg(seconds).arg(size).arg(fps);
    return make(name, videoInput(seconds, size, fps) + audioInput(seconds) + h264(fps) + aac());
}

QString longGopMp4(int seconds, const QString& size, int gopSeconds, int fps)
{
    const QString name = QStringLiteral("gop%1_%2s_%3_%4.mp4").arg(gopSeconds).arg(seconds).arg(size).arg(fps);
    // The keyframe interval in frames: 4 s at 25 fps gives 100. Setting -keyint_min to the same
    // value and -sc_threshold to 0 keeps x264 from adding keyframes at scene changes, so keyframes
    // fall exactly every gopSeconds.
    const QString gop = QString::number(gopSeconds * fps);
    // testsrc2 changes in every frame, so neighbouring frames never look alike.
    const QStringList video{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3").arg(size).arg(fps).arg(seconds)};
    return make(name, video + audioInput(seconds) +
                          QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                                      QStringLiteral("veryfast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                                      QStringLiteral("-g"), gop, QStringLiteral("-keyint_min"), gop,
                                      QStringLiteral("-sc_threshold"), QStringLiteral("0")} +
                          aac());
}

QString numberedMp4(int seconds, const QString& size, int fps)
{
    const QString name = QStringLiteral("numbered_%1s_%2_%3.mp4").arg(seconds).arg(size).arg(fps);
    // size must be WxH: "320x240" gives width "320" and quarter "60", the height of the bar strip.
    const QStringList sizes = size.split(QLatin1Char('x'));
    const QString width = sizes.value(0);
    // In the graph, the 8x1 grey source sets pixel X to 255 when bit 7-X of the frame index N is
    // set, so X=0 carries the highest bit: frame 5 (00000101) lights X=5 and X=7. Neighbour
    // scaling stretches each pixel into a hard-edged bar width/8 wide and quarter high, 40 by 60
    // at 320x240.
    const QString quarter = QString::number(sizes.value(1).toInt() / 4);
    // The bars are drawn small (one pixel each) and scaled up without blending.
    const QString graph =
        QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3[base];"
                       "nullsrc=size=8x1:rate=%2:duration=%3,format=gray,"
                       "geq=lum='if(bitand(N\\,pow(2\\,7-X))\\,255\\,0)',"
                       "scale=%4x%5:flags=neighbor,format=yuv420p[bars];"
                       "[base][bars]overlay=0:0:shortest=1[v]")
            .arg(size)
            .arg(fps)
            .arg(seconds)
            .arg(width, quarter);
    // -g and -keyint_min equal to the whole frame count (2 s at 25 fps gives 50) leave a single
    // keyframe. The sine is input 0, hence the sound map 0:a, while the picture comes from the
    // graph's [v] label.
    const QString frames = QString::number(seconds * fps);
    return make(name, audioInput(seconds) +
                          QStringList{QStringLiteral("-filter_complex"), graph, QStringLiteral("-map"), QStringLiteral("[v]"),
                                      QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-c:v"),
                                      QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                                      QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), frames,
                                      QStringLiteral("-keyint_min"), frames, QStringLiteral("-sc_threshold"),
                                      QStringLiteral("0")} +
                          aac());
}

// Samples one row at an eighth of the height, inside the bar strip, at the centre of each bar,
// width*(2*bit+1)/16: at 320 wide, the highest bit at x 20 and the lowest at x 300. Greys of 192
// or more read as 1, 64 or less as 0; anything between means the bar was blurred and the picture
// is refused with -1, as is a null picture.
int frameNumber(const QImage& picture)
{
    if (picture.isNull())
        return -1;
    int number = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const int grey =
            qGray(picture.pixel(picture.width() * (2 * bit + 1) / 16, picture.height() / 8));
        if (grey > 64 && grey < 192)
            return -1;
        number = number * 2 + (grey >= 192 ? 1 : 0);
    }
    return number;
}

// The settings of h264AacMp4's defaults; ffmpeg picks the container from the .mov name.
QString h264AacMov()
{
    return make(QStringLiteral("av.mov"), videoInput(2, QStringLiteral("320x240"), 25) + audioInput(2) + h264(25) + aac());
}

QString h264OnlyMp4()
{
    return make(QStringLiteral("video_only.mp4"), videoInput(2, QStringLiteral("320x240"), 25) + h264(25));
}

QString aacOnlyMp4(int seconds)
{
    return make(QStringLiteral("audio_only_%1s.mp4").arg(seconds), audioInput(seconds) + aac());
}

QString turnedMp4(int degrees, bool mirrored)
{
    // e.g. turned_90_mirrored.mp4; the unmirrored turned_90.mp4 is a separate cached clip.
    const QString name = QStringLiteral("turned_%1%2.mp4").arg(degrees).arg(mirrored ? "_mirrored" : "");
    // A finished clip is reused at once; the upright source and the unmirrored clip are cached
    // under their own names by make.
    const QString existing = folder().filePath(name);
    if (QFile::exists(existing))
        return existing;
    // The index first, so that the matrix is found before any media data.
    const QString upright = make(
        QStringLiteral("turned_source.mp4"),
        QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("testsrc=size=320x180:rate=25:duration=2")} +
            audioInput(2) + h264(25) + aac() + QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart")});
    // The rotate tag gets (360 - degrees) % 360 because of the counter-clockwise rule below: 90
    // becomes 270, 0 stays 0. Stream copy leaves the coded pictures untouched.
    if (upright.isEmpty())
        return {};
    // This ffmpeg's "rotate" turns counter-clockwise; it writes the matrix
    // only when it copies the streams.
    const QString turned = make(name, {QStringLiteral("-i"), upright, QStringLiteral("-c"), QStringLiteral("copy"),
                                       QStringLiteral("-metadata:s:v:0"),
                                       QStringLiteral("rotate=%1").arg((360 - degrees) % 360), QStringLiteral("-movflags"),
                                       QStringLiteral("+faststart")});
    // Without a mirror the clip is complete; an empty answer passes on as failure.
    if (turned.isEmpty() || !mirrored)
        return turned;
    // It has no mirror option: the video track's matrix (the first track
    // header) gets its first column negated, as -display_hflip does.
    QFile file(turned);
    QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    const qsizetype tkhd = data.indexOf("tkhd");
    // Offsets from the "tkhd" type bytes: 4 for the type, 4 for version and flags, 32 (version 1)
    // or 20 (version 0) for times, track ID and duration, then 16 for reserved fields, layer,
    // alternate group and volume, reaching the nine-entry matrix.
    const qsizetype matrix = tkhd < 0 ? -1 : tkhd + 4 + 4 + (data.at(tkhd + 4) == 1 ? 32 : 20) + 16;
    // The matrix is nine 32-bit entries, 36 bytes; a missing or short header deletes the clip so
    // no unmirrored file stays cached under the mirrored name.
    if (matrix < 0 || matrix + 36 > data.size()) {
        QFile::remove(turned);
        return {};
    }
    // Entries 0 and 3 are the matrix's a and c, big-endian 16.16 values; negating both flips x.
    for (const int i : {0, 3}) {
        char* at = data.data() + matrix + 4 * i;
        qToBigEndian<qint32>(-qFromBigEndian<qint32>(at), at);
    }
    // Rewritten in place; on a failed write the file is removed for the same reason as above.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        file.remove();
        return {};
    }
    return turned;
}

QString truncatedMp4()
{
    const QString path = folder().filePath(QStringLiteral("truncated.mp4"));
    if (QFile::exists(path))
        return path;
    // The source is h264AacMp4's default clip; when it failed, its empty path makes the open below
    // fail and the answer is empty.
    QFile whole(h264AacMp4());
    QFile cut(path);
    if (!whole.open(QIODevice::ReadOnly) || !cut.open(QIODevice::WriteOnly))
        return {};
    // Only the first 4096 bytes are copied; the file is closed when the QFile leaves scope.
    cut.write(whole.read(4096));
    return path;
}

QString textMp4()
{
    // Rewritten on every call, unlike the cached clips.
    const QString path = folder().filePath(QStringLiteral("text.mp4"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("This is not a video at all, only a few words of text.\n");
    return path;
}

// select=eq(n,frame) keeps only the decoded frame with that zero-based index and -frames:v 1 stops
// after it; the PNG arrives on standard output, read whole once ffmpeg exits within 60 s. A frame
// past the end leaves no data and gives a null QImage.
QImage ffmpegFrame(const QString& path, int frame)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
                  QStringLiteral("select=eq(n\\,%1)").arg(frame), QStringLiteral("-frames:v"), QStringLiteral("1"),
                  QStringLiteral("-c:v"), QStringLiteral("png"), QStringLiteral("-f"), QStringLiteral("image2pipe"),
                  QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return QImage::fromData(ffmpeg.readAllStandardOutput(), "PNG");
}

// Both images go to RGB32 and are smoothed down to 16 x 16, so size and aspect play no part; the
// 256 absolute grey differences are summed and divided by 256, giving 0 for alike up to 255.
double greyDistance(const QImage& a, const QImage& b)
{
    const auto small = [](const QImage& image) {
        return image.convertToFormat(QImage::Format_RGB32).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QImage x = small(a);
    const QImage y = small(b);
    double sum = 0;
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col)
            sum += std::abs(qGray(x.pixel(col, row)) - qGray(y.pixel(col, row)));
    return sum / 256;
}

// ffmpeg scales every frame to size and writes packed RGB, three bytes a pixel, with no
// separators, so the stream is cut into frames of width*height*3 bytes: 9216 each at 64x48. A
// trailing partial frame is dropped; a failed run gives an empty vector.
std::vector<QImage> ffmpegGreyFrames(const QString& path, const QSize& size)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
                  QStringLiteral("scale=%1:%2").arg(size.width()).arg(size.height()), QStringLiteral("-pix_fmt"),
                  QStringLiteral("rgb24"), QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    const qsizetype frameBytes = qsizetype(size.width()) * size.height() * 3;
    std::vector<QImage> frames;
    for (qsizetype at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        const auto* rgb = reinterpret_cast<const uchar*>(bytes.constData() + at);
        QImage frame(size, QImage::Format_Grayscale8);
        // The same grey as the screen's pictures are brought to.
        for (int row = 0; row < size.height(); ++row) {
            uchar* line = frame.scanLine(row);
            for (int col = 0; col < size.width(); ++col, rgb += 3)
                line[col] = static_cast<uchar>(qGray(rgb[0], rgb[1], rgb[2]));
        }
        frames.push_back(frame);
    }
    return frames;
}

// The picture is smoothed to grey's size, then the absolute grey differences are averaged over all
// of grey's pixels, from 0 to 255.
double meanGreyDifference(const QImage& picture, const QImage& grey)
{
    const QImage shown = picture.convertToFormat(QImage::Format_RGB32)
                             .scaled(grey.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int row = 0; row < grey.height(); ++row) {
        const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(row));
        const uchar* b = grey.constScanLine(row);
        for (int col = 0; col < grey.width(); ++col)
            sum += std::abs(qGray(a[col]) - int(b[col]));
    }
    return sum / (double(grey.width()) * grey.height());
}

// The path is fixed at build time by the MOVARIUM_BUILT_PRIVATE_FOLDER definition.
QString builtPrivateFolder()
{
    return QStringLiteral(MOVARIUM_BUILT_PRIVATE_FOLDER);
}

} // namespace MediaClips
