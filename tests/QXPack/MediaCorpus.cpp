/*
 * Builds a corpus of test clips, one for each entry of kCases, in a folder that clip reuses across
 * calls and runs. clip turns a case's ffmpeg text into arguments by expanding {video}, {audio} and
 * {dir}, runs ffmpeg into a temporary name, applies the case's damage and, for turned or mirrored
 * cases, rewrites the video track's display matrix, then puts the bytes in place in one step. The
 * damage and matrix code find their offsets by walking ISO base media boxes through boxesIn, child
 * and track. referenceFrame asks ffmpeg for a small first frame of a clip, and greyDistance scores
 * a decoded picture against it.
 */
#include "MediaCorpus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtEndian>

#include <optional>

namespace MediaCorpus {

namespace {

// A moving white bar over testsrc2: every frame differs clearly from the next,
// so a picture from the wrong time does not pass for the first one.
QString videoInput(const QString& size, const QString& seconds)
{
    // testsrc2 with a 20x1080 white bar overlaid at x = n*23 mod (W-w): it moves 23 pixels a frame
    // and wraps, every 140 pixels at 160 wide; shortest=1 ends it with the picture. lavfi reads
    // the graph's output from the out0 label. The text holds no spaces because ffmpegArguments
    // splits on them.
    return QStringLiteral("-f lavfi -i testsrc2=size=%1:rate=25:duration=%2[picture];color=c=white:s=20x1080:r=25[bar];"
                          "[picture][bar]overlay=x=mod(n*23\\,W-w):y=0:eval=frame:shortest=1[out0]")
        .arg(size, seconds);
}

QString audioInput(const QString& seconds)
{
    return QStringLiteral("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds);
}

// Shared encoder settings, spliced into case strings by literal concatenation and undefined after
// the table.
#define H264 "-c:v libx264 -preset ultrafast -pix_fmt yuv420p"
#define X265 "-c:v libx265 -preset ultrafast -x265-params log-level=error"

// Entries give, in order, the file name, the ffmpeg text, the damage, a br value, the rotation in
// degrees, the mirror flag and a note; the name's extension chooses mov or mp4 in clip.
const std::vector<TCase> kCases = {
    // Picture codecs.
    {"h264_aac.mp4", "{video} {audio} " H264 " -c:a aac -movflags +faststart", dmNone, brOK, 0, false, ""},
    {"h264_10bit.mp4", "{video} -c:v libx264 -preset ultrafast -pix_fmt yuv420p10le", dmNone, brVideoOnly, 0, false, ""},
    {"h264_422_10bit.mov", "{video} -c:v libx264 -preset ultrafast -pix_fmt yuv422p10le", dmNone, brVideoOnly, 0,
     false, ""},
    {"h264_444.mp4", "{video} -c:v libx264 -preset ultrafast -pix_fmt yuv444p", dmNone, brVideoOnly, 0, false,
     ""},
    {"hevc_hvc1.mp4", "{video} " X265 " -pix_fmt yuv420p -tag:v hvc1", dmNone, brVideoOnly, 0, false, ""},
    {"hevc_hev1.mp4", "{video} " X265 " -pix_fmt yuv420p -tag:v hev1", dmNone, brVideoOnly, 0, false, ""},
    {"hevc_10bit.mp4", "{video} " X265 " -pix_fmt yuv420p10le -tag:v hvc1", dmNone, brVideoOnly, 0, false, ""},
    {"hevc_422_10bit.mov", "{video} " X265 " -pix_fmt yuv422p10le", dmNone, brVideoOnly, 0, false, ""},
    {"hevc_444.mp4", "{video} " X265 " -pix_fmt yuv444p -tag:v hvc1", dmNone, brVideoOnly, 0, false, ""},
    {"vp9_opus.mp4", "{video} {audio} -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libopus", dmNone, brOK, 0,
     false, ""},
    {"av1.mp4", "{video} -c:v libaom-av1 -usage realtime -cpu-used 8", dmNone, brVideoOnly, 0, false, ""},
    {"mpeg4_asp_mp3.mp4", "{video} {audio} -c:v mpeg4 -bf 2 -q:v 4 -c:a libmp3lame", dmNone, brOK, 0, false,
     ""},
    {"h263.mov", "{video@176x144} -c:v h263", dmNone, brVideoOnly, 0, false, ""},
    {"mpeg2.mov", "{video} -c:v mpeg2video", dmNone, brVideoOnly, 0, false, ""},
    {"mjpeg_420_pcm.mov", "{video} {audio} -c:v mjpeg -pix_fmt yuvj420p -c:a pcm_s16le", dmNone, brOK, 0, false,
     ""},
    {"mjpeg_422_ulaw.mov", "{video} {audio} -c:v mjpeg -pix_fmt yuvj422p -c:a pcm_mulaw", dmNone, brOK, 0, false, ""},
    {"prores.mov", "{video} -c:v prores_ks -profile:v 2", dmNone, brVideoOnly, 0, false, ""},
    {"prores_4444_alpha.mov", "{video} -c:v prores_ks -profile:v 4444 -pix_fmt yuva444p10le", dmNone, brVideoOnly, 0,
     false, ""},
    {"dnxhd.mov", "{video@1280x720~0.12} -c:v dnxhd -b:v 90M -pix_fmt yuv422p", dmNone, brVideoOnly, 0, false,
     ""},
    {"dnxhr.mov", "{video@256x144} -c:v dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p -threads 1", dmNone, brError, 0,
     false, "GStreamer 1.22's MP4 demuxer does not know DNxHR's sample entry AVdh: nothing decodes it"},
    {"uyvy.mov", "{video} -c:v rawvideo -pix_fmt uyvy422", dmNone, brVideoOnly, 0, false, ""},
    {"v210.mov", "{video} -c:v v210", dmNone, brVideoOnly, 0, false, ""},
    {"ac3.mp4", "{video} {audio} " H264 " -c:a ac3", dmNone, brOK, 0, false, ""},
    {"eac3_51.mp4", "{video} {audio} " H264 " -c:a eac3 -ac 6", dmNone, brOK, 0, false,
     "ffmpeg's E-AC-3 encoder stops at 5.1"},
    {"mp3.mp4", "{video} {audio} " H264 " -c:a libmp3lame", dmNone, brOK, 0, false, ""},

    // Sound codecs, beside H.264.
    {"alac.mp4", "{video} {audio} " H264 " -c:a alac", dmNone, brOK, 0, false, ""},
    {"opus.mp4", "{video} {audio} " H264 " -c:a libopus", dmNone, brOK, 0, false, ""},
    {"flac.mp4", "{video} {audio} " H264 " -c:a flac -strict -2", dmNone, brOK, 0, false, ""},
    {"pcm_u8.mov", "{video} {audio} " H264 " -c:a pcm_u8", dmNone, brOK, 0, false, ""},
    {"pcm_s16be.mov", "{video} {audio} " H264 " -c:a pcm_s16be", dmNone, brOK, 0, false, ""},
    {"pcm_s16le.mov", "{video} {audio} " H264 " -c:a pcm_s16le", dmNone, brOK, 0, false, ""},
    {"pcm_s24be.mov", "{video} {audio} " H264 " -c:a pcm_s24be", dmNone, brOK, 0, false, ""},
    {"pcm_s24le.mov", "{video} {audio} " H264 " -c:a pcm_s24le", dmNone, brOK, 0, false, ""},
    {"pcm_s32be.mov", "{video} {audio} " H264 " -c:a pcm_s32be", dmNone, brOK, 0, false, ""},
    {"pcm_s32le.mov", "{video} {audio} " H264 " -c:a pcm_s32le", dmNone, brOK, 0, false, ""},
    {"pcm_f32le.mov", "{video} {audio} " H264 " -c:a pcm_f32le", dmNone, brOK, 0, false, ""},
    {"pcm_alaw.mov", "{video} {audio} " H264 " -c:a pcm_alaw", dmNone, brOK, 0, false, ""},
    {"subtitles_ac3.mp4", "{video} {audio} -i {dir}/subtitles.srt -map 0 -map 1 -map 2 " H264 " -c:a ac3 -c:s mov_text",
     dmNone, brOK, 0, false, "ffmpeg cannot make bitmap subtitles from nothing: the track is a text one"},

    // Tracks besides one picture and one sound.
    {"timecode.mov", "{video} {audio} " H264 " -c:a aac -timecode 01:00:00:00", dmNone, brOK, 0, false, ""},
    {"data_track.mov", "{video} {audio} -f data -i {dir}/data.bin -map 0 -map 1 -map 2 " H264 " -c:a aac -c:d copy -tag:d gpmd",
     dmNone, brOK, 0, false, ""},
    {"chapters.mp4", "{video} {audio} -i {dir}/chapters.txt -map 0 -map 1 -map_chapters 2 " H264 " -c:a aac", dmNone,
     brOK, 0, false, ""},
    {"two_videos.mp4",
     "{video} -f lavfi -i testsrc=size=160x120:rate=25:duration=1 {audio} -map 0 -map 1 -map 2 " H264 " -c:a aac",
     dmNone, brOK, 0, false, ""},
    {"no_audio_description.mp4", "{video} {audio} " H264 " -c:a aac", dmNoAudioDescription, brVideoOnly, 0, false, ""},
    {"no_video_description.mp4", "{video} {audio} " H264 " -c:a aac", dmNoVideoDescription, brAudioOnly, 0, false, ""},
    {"unknown_audio_codec.mp4", "{video} {audio} " H264 " -c:a aac", dmUnknownAudioCodec, brVideoOnly, 0, false,
     ""},
    {"unknown_video_codec.mp4", "{video} {audio} " H264 " -c:a aac", dmUnknownVideoCodec, brAudioOnly, 0, false,
     ""},
    {"audio_only.mp4", "{audio} -c:a aac", dmNone, brAudioOnly, 0, false, ""},

    // The file as a whole.
    {"index_at_end.mp4", "{video} {audio} " H264 " -c:a aac", dmNone, brOK, 0, false, ""},
    {"fragmented.mp4", "{video} {audio} " H264 " -g 5 -c:a aac -movflags frag_keyframe+empty_moov+default_base_moof",
     dmNone, brOK, 0, false, ""},
    {"starts_at_5s.mp4", "{video~2} {audio~2} " H264 " -c:a aac -output_ts_offset 5", dmNone, brOK, 0, false,
     "2 s long: GStreamer skips a track shorter than a fifth of the movie as a preview"},
    {"b_frames.mp4", "{video} {audio} -c:v libx264 -preset medium -bf 3 -pix_fmt yuv420p -c:a aac", dmNone, brOK, 0,
     false, ""},
    {"first_half.mp4", "{video} {audio} " H264 " -c:a aac -movflags +faststart", dmFirstHalf, brOK, 0, false,
     ""},
    {"first_4KiB.mp4", "{video} {audio} " H264 " -c:a aac", dmFirst4KiB, brError, 0, false, ""},
    {"not_a_video.mp4", "{video} " H264, dmNotMedia, brError, 0, false, ""},
    {"huge_sample_midway.mov", "{video~3} -c:v mjpeg", dmHugeSampleMidway, brVideoOnly, 0, false, ""},

    // Turned and mirrored pictures.
    {"rotated_90.mp4", "{video} " H264, dmNone, brVideoOnly, 90, false, ""},
    {"rotated_180.mp4", "{video} " H264, dmNone, brVideoOnly, 180, false, ""},
    {"rotated_270.mp4", "{video} " H264, dmNone, brVideoOnly, 270, false, ""},
    {"mirrored.mp4", "{video} " H264, dmNone, brVideoOnly, 0, true, ""},
    {"mirrored_90.mp4", "{video} " H264, dmNone, brVideoOnly, 90, true, ""},
    {"mirrored_180.mp4", "{video} " H264, dmNone, brVideoOnly, 180, true, ""},
    {"mirrored_270.mp4", "{video} " H264, dmNone, brVideoOnly, 270, true, ""},
};

#undef H264
#undef X265

// --- ISO boxes ---------------------------------------------------------------

struct TBox {
    // The four-character type.
    QByteArray type;
    qsizetype start = 0; // the box's first byte
    qsizetype body = 0;  // after its header
    // One past the box's last byte, so body to end holds its payload and any children.
    qsizetype end = 0;
};

// Reads consecutive boxes between from and to; each big-endian 32-bit size covers the whole box.
// Size 1 means a 64-bit size follows the type (a 16-byte header) and size 0 means the box runs to
// `to`. It stops at the first size smaller than its header or reaching past to, so a cut file
// yields only the boxes that fit: with to at 4096 and a 5000-byte box starting at 1000, only the
// boxes before 1000 come back.
std::vector<TBox> boxesIn(const QByteArray& d, qsizetype from, qsizetype to)
{
    std::vector<TBox> boxes;
    for (qsizetype i = from; i + 8 <= to;) {
        quint64 size = qFromBigEndian<quint32>(d.constData() + i);
        qsizetype header = 8;
        if (size == 1 && i + 16 <= to) {
            size = qFromBigEndian<quint64>(d.constData() + i + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(to - i);
        }
        if (size < quint64(header) || i + qsizetype(size) > to)
            break;
        boxes.push_back({d.mid(i + 4, 4), i, i + header, i + qsizetype(size)});
        i += qsizetype(size);
    }
    return boxes;
}

// Follows slash-separated types from parent, taking the first box of each type at every level:
// "mdia/hdlr" on a trak finds mdia in the trak, then hdlr in that mdia. nullopt as soon as a step
// has no match.
std::optional<TBox> child(const QByteArray& d, const TBox& parent, const char* path)
{
    std::optional<TBox> at = parent;
    for (const QByteArray& type : QByteArray(path).split('/')) {
        std::optional<TBox> next;
        for (const TBox& b : boxesIn(d, at->body, at->end)) {
            if (b.type == type) {
                next = b;
                break;
            }
        }
        if (!next)
            return std::nullopt;
        at = next;
    }
    return at;
}

// The first track whose handler is of that kind ("vide", "soun").
std::optional<TBox> track(const QByteArray& d, const char* handler)
{
    // A pseudo-box spanning all the data, so top-level boxes are read as its children.
    const TBox file{QByteArray(), 0, 0, d.size()};
    const std::optional<TBox> moov = child(d, file, "moov");
    if (!moov)
        return std::nullopt;
    for (const TBox& trak : boxesIn(d, moov->body, moov->end)) {
        // Children other than trak, such as mvhd, are skipped; the handler type lies 8 bytes into
        // hdlr's body, after version, flags and pre_defined.
        const std::optional<TBox> hdlr = trak.type == "trak" ? child(d, trak, "mdia/hdlr") : std::nullopt;
        if (hdlr && d.mid(hdlr->body + 8, 4) == handler)
            return trak;
    }
    return std::nullopt;
}

// A big-endian signed fixed-point value with fractionBits fractional bits, rounded: 1.0 with 16
// bits is 65536, -1.0 with 30 bits is -1073741824.
void putFixed(QByteArray& d, qsizetype at, double value, int fractionBits)
{
    qToBigEndian<qint32>(qint32(std::lround(value * (1 << fractionBits))), d.data() + at);
}

// The video track's display matrix: the case's transform, moved back into view.
bool writeMatrix(QByteArray& d, const TCase& c)
{
    const std::optional<TBox> trak = track(d, "vide");
    const std::optional<TBox> tkhd = trak ? child(d, *trak, "tkhd") : std::nullopt;
    if (!tkhd)
        return false;
    const bool v1 = d.at(tkhd->body) == 1;
    // body starts at version and flags (4), then times, ID and duration (32 or 20) and reserved,
    // layer, group and volume (16): 52 or 40. Width and height follow the 36-byte matrix as 16.16.
    const qsizetype matrix = tkhd->body + (v1 ? 52 : 40);
    const double width = qFromBigEndian<quint32>(d.constData() + matrix + 36) / 65536.0;
    const double height = qFromBigEndian<quint32>(d.constData() + matrix + 40) / 65536.0;
    const QTransform t = displayTransform(c);
    // The transformed picture's bounds; the translation moves them back to start at 0,0. A 160x120
    // track turned 90 degrees maps x to -y, giving left -120 and top 0, so the x translation is
    // 120.
    const QRectF shown = t.mapRect(QRectF(0, 0, width, height));
    // Entries in the file's order a b u c d v x y w; every third (u, v, w) is 2.30 fixed point,
    // the rest 16.16.
    const double values[9] = {t.m11(), t.m12(), 0, t.m21(), t.m22(), 0, -shown.left(), -shown.top(), 1};
    for (int i = 0; i < 9; ++i)
        putFixed(d, matrix + 4 * i, values[i], i % 3 == 2 ? 30 : 16);
    return true;
}

// Edits the bytes in place; false when a needed box is missing or the kind is not handled, which
// makes clip abandon the case.
bool damage(QByteArray& d, TDamage how)
{
    switch (how) {
    case dmNone:
        return true;
    case dmFirst4KiB:
        d.truncate(4096);
        return true;
    case dmFirstHalf:
        d.truncate(d.size() / 2);
        return true;
    case dmNoAudioDescription:
    case dmNoVideoDescription: {
        const std::optional<TBox> trak = track(d, how == dmNoAudioDescription ? "soun" : "vide");
        const std::optional<TBox> stsd = trak ? child(d, *trak, "mdia/minf/stbl/stsd") : std::nullopt;
        if (!stsd)
            return false;
        // Renaming the stsd box to "free" hides the sample descriptions while every size and
        // offset stays valid.
        d.replace(stsd->start + 4, 4, "free");
        return true;
    }
    case dmUnknownAudioCodec:
    case dmUnknownVideoCodec: {
        const std::optional<TBox> trak = track(d, how == dmUnknownAudioCodec ? "soun" : "vide");
        const std::optional<TBox> stsd = trak ? child(d, *trak, "mdia/minf/stbl/stsd") : std::nullopt;
        if (!stsd)
            return false;
        // The first sample entry's type, after the entry count and the entry's size.
        d.replace(stsd->body + 8 + 4, 4, "xxxx");
        return true;
    }
    case dmHugeSampleMidway: {
        const std::optional<TBox> trak = track(d, "vide");
        const std::optional<TBox> stsz = trak ? child(d, *trak, "mdia/minf/stbl/stsz") : std::nullopt;
        // The stsz body holds version and flags, a shared sample size (non-zero means no
        // per-sample table exists to edit), the sample count and, from 12 bytes in, one 32-bit
        // size per sample.
        if (!stsz || qFromBigEndian<quint32>(d.constData() + stsz->body + 4) != 0)
            return false;
        const quint32 count = qFromBigEndian<quint32>(d.constData() + stsz->body + 8);
        // The middle entry is overwritten: with 75 samples (3 s at 25 fps) that is entry 37.
        qToBigEndian<quint32>(0x7ffffff0, d.data() + stsz->body + 12 + 4 * (count / 2));
        return true;
    }
    case dmNotMedia:
        // The whole content is replaced, so the name alone suggests a clip.
        d = "This is not a video at all, only a few words of text.\n";
        return true;
    }
    return false;
}

bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes beside the target and commit puts it in place only when every byte was
    // written; otherwise the target is untouched.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// The inputs some cases read besides ffmpeg's own sources.
bool writeSideFiles(const QDir& dir)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"subtitles.srt", "1\n00:00:00,000 --> 00:00:00,800\nHello\n\n"},
        {"chapters.txt", ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\ntitle=One\n"
                         "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\ntitle=Two\n"},
        {"data.bin", QByteArray(4000, '\x5a')},
    };
    for (const auto& f : files) {
        const QString path = dir.filePath(QString::fromLatin1(f.name));
        // An existing side file is kept, so repeated and concurrent runs reuse it.
        if (!QFile::exists(path) && !writeAtomically(path, f.bytes))
            return false;
    }
    return true;
}

QStringList ffmpegArguments(const TCase& c)
{
    // Placeholders: {video@WxH~s} with defaults 160x120 and 1 s, {audio~s} with 1 s, and {dir} for
    // the corpus folder. Each loop matches again from the start because offsets shift after a
    // replacement; the expansions contain no braces, so the loops end. "{video@176x144}" becomes a
    // 176x144 input lasting 1 s.
    QString text = QString::fromUtf8(c.ffmpeg);
    static const QRegularExpression video(QStringLiteral("\\{video(?:@(\\d+x\\d+))?(?:~([0-9.]+))?\\}"));
    static const QRegularExpression audio(QStringLiteral("\\{audio(?:~([0-9.]+))?\\}"));
    for (QRegularExpressionMatch m = video.match(text); m.hasMatch(); m = video.match(text)) {
        const QString size = m.captured(1).isEmpty() ? QStringLiteral("160x120") : m.captured(1);
        const QString seconds = m.captured(2).isEmpty() ? QStringLiteral("1") : m.captured(2);
        text.replace(m.capturedStart(), m.capturedLength(), videoInput(size, seconds));
    }
    for (QRegularExpressionMatch m = audio.match(text); m.hasMatch(); m = audio.match(text))
        text.replace(m.capturedStart(), m.capturedLength(),
                     audioInput(m.captured(1).isEmpty() ? QStringLiteral("1") : m.captured(1)));
    text.replace(QStringLiteral("{dir}"), folder());
    // Split on single spaces; empty parts from doubled spaces are skipped.
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// With output requested, standard output is kept apart from ffmpeg's messages so it holds only the
// data; otherwise both are merged and dropped. Success needs a start, an end within two minutes, a
// normal exit and code 0.
bool runFfmpeg(const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(output ? QProcess::SeparateChannels : QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error")} + arguments);
    if (!ffmpeg.waitForStarted() || !ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0)
        return false;
    if (output)
        *output = ffmpeg.readAllStandardOutput();
    return true;
}

} // namespace

const std::vector<TCase>& cases()
{
    return kCases;
}

// Linear search by file name; nullptr for a name no case has.
const TCase* find(const QString& name)
{
    for (const TCase& c : kCases) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

QString folder()
{
    // The MOVARIUM_TEST_MEDIA path fixed at build time, created on every call in case it is
    // missing.
    const QString path = QStringLiteral(MOVARIUM_TEST_MEDIA);
    QDir().mkpath(path);
    return path;
}

QString clip(const TCase& c)
{
    const QDir dir(folder());
    const QString path = dir.filePath(QString::fromUtf8(c.name));
    if (QFile::exists(path))
        return path;
    // Side files come first because some cases' {dir} inputs read them.
    if (!writeSideFiles(dir))
        return {};
    // Made under a name of its own, then put in place whole: a test program
    // running beside this one sees the clip complete or not at all.
    const QString made = dir.filePath(QStringLiteral(".making-%1-%2")
                                          .arg(QCoreApplication::applicationPid())
                                          .arg(QString::fromUtf8(c.name)));
    QStringList arguments = ffmpegArguments(c);
    // The container comes from the target's extension: mov for .mov, mp4 otherwise.
    arguments << QStringLiteral("-y") << QStringLiteral("-f")
              << (path.endsWith(QLatin1String(".mov")) ? QStringLiteral("mov") : QStringLiteral("mp4")) << made;
    QFile file(made);
    const bool ready = runFfmpeg(arguments) && file.open(QIODevice::ReadOnly);
    QByteArray bytes = ready ? file.readAll() : QByteArray();
    file.close();
    // The temporary file is removed whether or not ffmpeg succeeded.
    file.remove();
    // Damage comes first, then the matrix is written into the damaged bytes; any failure leaves no
    // file at path, so a later call tries again.
    if (!ready || !damage(bytes, c.damage) || ((c.rotation != 0 || c.mirror) && !writeMatrix(bytes, c)) ||
        !writeAtomically(path, bytes))
        return {};
    return path;
}

// Qt multiplies row vectors, so t * rotate applies the mirror before the turn: for mirrored_90, x
// is flipped first, then turned 90 degrees.
QTransform displayTransform(const TCase& c)
{
    QTransform t;
    if (c.mirror)
        t.scale(-1, 1);
    return t * QTransform().rotate(c.rotation);
}

QImage referenceFrame(const TCase& c)
{
    const QString path = clip(c);
    // ffmpeg turns and mirrors the picture by the file's display matrix first.
    const bool sideways = c.rotation % 180 != 0;
    const int width = sideways ? 48 : 64;
    const int height = sideways ? 64 : 48;
    QByteArray rgb;
    if (path.isEmpty() ||
        !runFfmpeg({QStringLiteral("-i"), path, QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
                    QStringLiteral("scale=%1:%2:flags=area").arg(width).arg(height), QStringLiteral("-f"),
                    QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                    QStringLiteral("-")},
                   &rgb) ||
        rgb.size() != width * height * 3)
        return {};
    // A QImage built over rgb's buffer does not own it; copy() makes a deep copy before rgb is
    // freed.
    return QImage(reinterpret_cast<const uchar*>(rgb.constData()), width, height, width * 3, QImage::Format_RGB888)
        .copy();
}

double greyDistance(const QImage& picture, const QImage& reference)
{
    // A missing picture scores 255, the largest grey distance.
    if (picture.isNull() || reference.isNull())
        return 255;
    // Through RGB888 first: a renderer's RGB32 picture may carry a 0 in its unused
    // alpha byte, which smooth scaling would count.
    const QImage a = picture.convertToFormat(QImage::Format_RGB888)
                         .scaled(reference.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_Grayscale8);
    // The picture is brought to the reference's size, so the sum runs over the reference's pixels
    // and the mean is 0 to 255.
    const QImage b = reference.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < b.height(); ++y) {
        const uchar* pa = a.constScanLine(y);
        const uchar* pb = b.constScanLine(y);
        for (int x = 0; x < b.width(); ++x)
            sum += std::abs(int(pa[x]) - int(pb[x]));
    }
    return sum / (b.width() * b.height());
}

} // namespace MediaCorpus
