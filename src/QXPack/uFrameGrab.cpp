/*
 * Decodes one frame of a video file in a pipeline of its own, and writes pictures out as PNG.
 * decodeFrameAt builds filesrc, decodebin, videoconvert, an RGB capsfilter and appsink, links
 * decodebin's pads through padAdded, pauses, seeks when the position is past 0, and pulls the
 * preroll sample, which imageOf copies into a QImage. TGrabPipeline owns the pipeline, so each
 * return sets it to NULL and frees it. shownFrame turns and mirrors the picture, frameFileName
 * names it, and writeNewPng writes it without replacing a file.
 */
#include "uFrameGrab.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTransform>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace {

// Bounds each wait for the pause and for the preroll sample.
constexpr GstClockTime kStateWait = 10 * GST_SECOND;
// More names than this taken beside one frame is no folder a person keeps.
constexpr int kMostCopies = 10000;

struct TGrabPipeline {
    GstElement* pipeline = nullptr;
    GstElement* convert = nullptr;
    GstElement* sink = nullptr;

    // Setting NULL before the last unref stops the streaming threads; the elements in the bin go
    // with the pipeline.
    ~TGrabPipeline()
    {
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }
};

// Video goes to the conversion, anything else to a sink that drops it, so
// that no stream stops the demuxer for want of a link.
void padAdded(GstElement* decode, GstPad* pad, gpointer data)
{
    auto* grab = static_cast<TGrabPipeline*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // Only the first caps structure decides; a pad without caps yet counts as not video.
    const bool video = caps && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
    if (caps)
        gst_caps_unref(caps);
    GstPad* target = nullptr;
    if (video) {
        target = gst_element_get_static_pad(grab->convert, "sink");
        // Only the first video pad reaches the conversion; a later one finds the sink pad linked
        // and is dropped like other streams.
        if (gst_pad_is_linked(target)) {
            gst_object_unref(target);
            target = nullptr;
        }
    }
    if (!target) {
        GstElement* drop = gst_element_factory_make("fakesink", nullptr);
        // async FALSE keeps this late sink from holding the pipeline's move to PAUSED back until a
        // buffer reaches it.
        g_object_set(drop, "async", FALSE, "sync", FALSE, nullptr);
        gst_bin_add(GST_BIN(GST_ELEMENT_PARENT(decode)), drop);
        gst_element_sync_state_with_parent(drop);
        target = gst_element_get_static_pad(drop, "sink");
    }
    gst_pad_link(pad, target);
    gst_object_unref(target);
}

bool waitPaused(GstElement* pipeline)
{
    GstState state = GST_STATE_NULL;
    // A change still going on at the timeout leaves the state short of PAUSED, so that also gives
    // false.
    return gst_element_get_state(pipeline, &state, nullptr, kStateWait) != GST_STATE_CHANGE_FAILURE
           && state == GST_STATE_PAUSED;
}

QImage imageOf(GstSample* sample)
{
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoFrame frame;
    if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
        || !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return {};
    // The view wraps the mapped plane with its stride, without copying; the capsfilter guarantees
    // packed RGB in one plane. copy() takes the pixels before the frame is unmapped.
    const QImage view(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_WIDTH(&frame),
                      GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB888);
    QImage image = view.copy();
    gst_video_frame_unmap(&frame);
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

} // namespace

QImage decodeFrameAt(const QString& path, qint64 position)
{
    TGrabPipeline grab;
    grab.pipeline = gst_pipeline_new("FrameGrab");
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* decode = gst_element_factory_make("decodebin", nullptr);
    grab.convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    grab.sink = gst_element_factory_make("appsink", nullptr);
    // Elements not yet in a bin are freed one by one; the empty pipeline goes with grab.
    if (!source || !decode || !grab.convert || !filter || !grab.sink) {
        for (GstElement* e : {source, decode, grab.convert, filter, grab.sink})
            if (e)
                gst_object_unref(e);
        return {};
    }
    g_object_set(source, "location", QFile::encodeName(path).constData(), nullptr);
    GstCaps* rgb = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB", nullptr);
    g_object_set(filter, "caps", rgb, nullptr);
    gst_caps_unref(rgb);
    g_object_set(grab.sink, "sync", FALSE, "max-buffers", 1u, nullptr);
    gst_bin_add_many(GST_BIN(grab.pipeline), source, decode, grab.convert, filter, grab.sink, nullptr);
    // The elements are already in the bin here, so grab frees them with the pipeline.
    if (!gst_element_link(source, decode) || !gst_element_link_many(grab.convert, filter, grab.sink, nullptr))
        return {};
    // decodebin makes its pads only once it knows the stream, so linking waits for padAdded; grab
    // stops the pipeline before it goes, so the pointer outlives the callbacks.
    g_signal_connect(decode, "pad-added", G_CALLBACK(padAdded), &grab);
    if (gst_element_set_state(grab.pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE || !waitPaused(grab.pipeline))
        return {};
    // Position 0 is the preroll itself. Units are 100 ns, hence times 100; ACCURATE makes the
    // preroll the frame at the position, not at the key frame before it.
    if (position > 0
        && (!gst_element_seek_simple(grab.pipeline, GST_FORMAT_TIME,
                                     static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                     position * 100)
            || !waitPaused(grab.pipeline)))
        return {};
    // max-buffers 1 keeps the appsink from queuing more than the frame the paused sink holds.
    GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(grab.sink), kStateWait);
    if (!sample)
        return {};
    QImage image = imageOf(sample);
    gst_sample_unref(sample);
    return image;
}

QImage shownFrame(const QImage& decoded, int quarters, bool flipHorizontal, bool flipVertical)
{
    QImage turned = decoded;
    // A negative count keeps its sign: -1 turns a quarter anticlockwise; 5 turns like 1.
    if (quarters % 4 != 0)
        turned = decoded.transformed(QTransform().rotate(90.0 * (quarters % 4)));
    return turned.mirrored(flipHorizontal, flipVertical);
}

QString frameFileName(const QString& video, const QString& position)
{
    // A copy, as replace changes its own string: "1:02:03:04" gives "1-02-03-04".
    QString time = position;
    return QFileInfo(video).completeBaseName() + QLatin1Char('_') + time.replace(QLatin1Char(':'), QLatin1Char('-'))
           + QStringLiteral(".png");
}

QString writeNewPng(const QImage& image, const QString& folder, const QString& name, QString& error)
{
    const QDir dir(folder);
    const QFileInfo wanted(name);
    // "shot.png" is tried first, then "shot (2).png", "shot (3).png", up to kMostCopies.
    for (int copy = 1; copy <= kMostCopies; ++copy) {
        const QString candidate =
            copy == 1 ? name
                      : wanted.completeBaseName() + QStringLiteral(" (%1).").arg(copy) + wanted.suffix();
        QFile file(dir.filePath(candidate));
        // Created here or not at all: a file that came meanwhile is never written over.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Only an existing file moves on to the next name; any other failure ends the search.
            if (file.exists())
                continue;
            error = file.errorString();
            return {};
        }
        QImageWriter writer(&file, "png");
        if (!writer.write(image)) {
            error = writer.errorString();
            // A partly written file is removed so that no broken PNG stays under the name.
            file.remove();
            return {};
        }
        file.close();
        // close() flushes; a write error showing only then also removes the file.
        if (file.error() != QFileDevice::NoError) {
            error = file.errorString();
            file.remove();
            return {};
        }
        return QFileInfo(file).absoluteFilePath();
    }
    error = QStringLiteral("too many frames of that name");
    return {};
}
