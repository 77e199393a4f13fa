// Starts Qt and GStreamer the way the program does (its own elements, a running
// pipeline, a window with text), then drops one object of the kind named by its
// argument, so that the leak check at exit sees the libraries' kept allocations
// beside ours. "nothing" drops nothing.
#include "uQXElements.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <gst/gst.h>

#include <cstring>

namespace {

// Not inlined, so that each leak's stack names its kind.
[[gnu::noinline]] void leakGstElement()
{
    gst_element_factory_make("fakesink", nullptr);
}

[[gnu::noinline]] void leakGstCaps()
{
    [[maybe_unused]] GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx,width=64,height=48");
}

[[gnu::noinline]] void leakGstBuffer()
{
    gst_buffer_new_allocate(nullptr, 4096, nullptr);
}

[[gnu::noinline]] void leakGlibString()
{
    g_strdup("a string nobody frees");
}

[[gnu::noinline]] void leakQObject()
{
    new QObject;
}

// Qt makes the item for the label; whoever takes it out of the layout owns it.
[[gnu::noinline]] void leakLayoutItem(QWidget& window)
{
    window.layout()->addWidget(new QLabel(QStringLiteral("Pris"), &window));
    window.layout()->takeAt(window.layout()->count() - 1);
}

bool playShortPipeline()
{
    GstElement* pipeline = gst_parse_launch("videotestsrc num-buffers=5 ! videoconvert ! fakesink", nullptr);
    if (!pipeline)
        return false;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* end =
        gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool played = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return played;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const char* kind = argv[1];

    registerQXElements();
    if (!playShortPipeline())
        return 3;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Vidéo"), &window));
    window.show();
    window.grab();

    if (!std::strcmp(kind, "gst_element"))
        leakGstElement();
    else if (!std::strcmp(kind, "gst_caps"))
        leakGstCaps();
    else if (!std::strcmp(kind, "gst_buffer"))
        leakGstBuffer();
    else if (!std::strcmp(kind, "g_strdup"))
        leakGlibString();
    else if (!std::strcmp(kind, "qobject"))
        leakQObject();
    else if (!std::strcmp(kind, "layout_item"))
        leakLayoutItem(window);
    else if (std::strcmp(kind, "nothing"))
        return 2;
    return 0;
}
