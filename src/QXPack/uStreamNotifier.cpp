/*
 * Defines a GStreamer pass-through transform type whose instances each own a TNotifierState. It
 * also holds the state's locked members and the program-side TStreamNotifier. registerNotifier
 * registers one GType per TNotifierNames and passes the names as class data, which class and
 * instance init use to set metadata and make the state. The base-transform callbacks forward to
 * the state: linking the sink pad and setting caps record the input types, start resets the count,
 * and each buffer goes through sample. TStreamNotifier makes an element by factory name and
 * reaches the state through TNotifierState::of.
 */
#include "uStreamNotifier.h"

#include "uQXElements.h"

#include <gst/base/gstbasetransform.h>

#include <new>

namespace {

// The parent comes first so a GObject instance pointer can be cast to this struct. GObject
// allocates the state's memory but runs no C++ constructor on it.
struct TNotifierElement {
    GstBaseTransform parent;
    std::unique_ptr<TNotifierState> state;
};

// Only a pointer to the registration's names is kept, so those names must outlive the type.
struct TNotifierClass {
    GstBaseTransformClass parentClass;
    const TNotifierNames* names;
};

// Set by class init. The callbacks chain up to it for finalize and accept_caps.
GstBaseTransformClass* gParentClass;
// registerNotifier records at most two types here, and of() recognises elements of recorded types
// only.
GType gNotifierTypes[2];

GstStaticPadTemplate kSinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
GstStaticPadTemplate kSrcTemplate = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

TNotifierState* stateOf(gpointer element)
{
    return reinterpret_cast<TNotifierElement*>(element)->state.get();
}

QString majorOf(const QString& name)
{
    return name.section(QLatin1Char('/'), 0, 0);
}

// Reads only the first structure. For example, "video/x-h264, stream-format=avc" gives major
// "video", sub "video/x-h264" and format "avc". ANY, empty or null caps leave all three empty.
void inputTypesOf(const GstCaps* caps, QString& major, QString& sub, QString& format)
{
    major.clear();
    sub.clear();
    format.clear();
    if (!caps || gst_caps_is_any(caps) || gst_caps_get_size(caps) == 0)
        return;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    sub = QString::fromUtf8(gst_structure_get_name(s));
    major = majorOf(sub);
    if (const char* f = gst_structure_get_string(s, "stream-format"))
        format = QString::fromUtf8(f);
}

GstPadLinkReturn sinkLink(GstPad*, GstObject* parent, GstPad* peer)
{
    // The peer's caps may hold several structures; connect stores types only when there is exactly
    // one.
    GstCaps* caps = gst_pad_query_caps(peer, nullptr);
    const bool accepted = stateOf(parent)->connect(caps);
    if (caps)
        gst_caps_unref(caps);
    return accepted ? GST_PAD_LINK_OK : GST_PAD_LINK_NOFORMAT;
}

gboolean notifierStart(GstBaseTransform* trans)
{
    stateOf(trans)->start();
    return TRUE;
}

gboolean notifierSetCaps(GstBaseTransform* trans, GstCaps* incaps, GstCaps*)
{
    if (!stateOf(trans)->acceptsInput(incaps))
        return FALSE;
    stateOf(trans)->setCaps(incaps);
    return TRUE;
}

gboolean notifierAcceptCaps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps)
{
    if (direction == GST_PAD_SINK && !stateOf(trans)->acceptsInput(caps))
        return FALSE;
    return gParentClass->accept_caps(trans, direction, caps);
}

// The buffer passes through untouched, and the state's result decides whether it goes on or is
// dropped.
GstFlowReturn notifierTransformIp(GstBaseTransform* trans, GstBuffer*)
{
    return stateOf(trans)->sample();
}

void notifierFinalize(GObject* object)
{
    // notifierInit built the state with placement new, so it must be destroyed here before the
    // parent frees the instance memory.
    reinterpret_cast<TNotifierElement*>(object)->state.~unique_ptr();
    G_OBJECT_CLASS(gParentClass)->finalize(object);
}

void notifierInit(GTypeInstance* instance, gpointer klass)
{
    auto* element = reinterpret_cast<TNotifierElement*>(instance);
    // Placement new is needed because GObject memory gets no C++ construction. Each instance gets
    // a fresh state from its class's maker.
    new (&element->state) std::unique_ptr<TNotifierState>(reinterpret_cast<TNotifierClass*>(klass)->names->makeState());
    auto* trans = GST_BASE_TRANSFORM(instance);
    // Passthrough and in-place, together with transform_ip_on_passthrough, mean every buffer still
    // reaches transform_ip unchanged.
    gst_base_transform_set_passthrough(trans, TRUE);
    gst_base_transform_set_in_place(trans, TRUE);
    // The custom link function lets the state refuse a peer and record its types at link time.
    gst_pad_set_link_function(trans->sinkpad, sinkLink);
}

void notifierClassInit(gpointer klass, gpointer data)
{
    const auto* names = static_cast<const TNotifierNames*>(data);
    reinterpret_cast<TNotifierClass*>(klass)->names = names;
    gParentClass = GST_BASE_TRANSFORM_CLASS(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = notifierFinalize;

    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(elementClass, &kSinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &kSrcTemplate);
    gst_element_class_set_static_metadata(elementClass, names->longName, names->klass,
                                          "Passes the stream through unchanged and reports its format", "Tessaly");
    gst_element_class_add_static_metadata(elementClass, "clsid", names->clsid);

    auto* transClass = GST_BASE_TRANSFORM_CLASS(klass);
    transClass->passthrough_on_same_caps = TRUE;
    transClass->transform_ip_on_passthrough = TRUE;
    transClass->start = notifierStart;
    transClass->set_caps = notifierSetCaps;
    transClass->accept_caps = notifierAcceptCaps;
    transClass->transform_ip = notifierTransformIp;
}

} // namespace

TNotifierState* TNotifierState::of(GstElement* element)
{
    if (!element)
        return nullptr;
    for (GType type : gNotifierTypes)
        if (type && G_TYPE_CHECK_INSTANCE_TYPE(element, type))
            return stateOf(element);
    return nullptr;
}

gboolean registerNotifier(GstPlugin* plugin, const TNotifierNames& names)
{
    // A name that is already registered is reused rather than registered again. A repeated call
    // only adds the factory for the known type.
    GType type = g_type_from_name(names.typeName);
    if (!type) {
        // names is passed as class data. Class init runs on first use of the class, so names must
        // still exist then.
        const GTypeInfo info = {sizeof(TNotifierClass), nullptr, nullptr, notifierClassInit, nullptr, &names,
                                sizeof(TNotifierElement), 0, notifierInit, nullptr};
        type = g_type_register_static(GST_TYPE_BASE_TRANSFORM, names.typeName, &info, GTypeFlags(0));
        for (GType& slot : gNotifierTypes) {
            if (!slot) {
                slot = type;
                break;
            }
        }
    }
    return gst_element_register(plugin, names.factory, GST_RANK_NONE, type);
}

// --- State ---------------------------------------------------------------------

void TNotifierState::setStreamOn(bool on)
{
    std::lock_guard guard(FLock);
    FStreaming = on;
}

bool TNotifierState::streaming() const
{
    std::lock_guard guard(FLock);
    return FStreaming;
}

bool TNotifierState::active() const
{
    std::lock_guard guard(FLock);
    return FActive;
}

bool TNotifierState::firstSample() const
{
    std::lock_guard guard(FLock);
    return FFirstSample;
}

qint64 TNotifierState::nbframe() const
{
    std::lock_guard guard(FLock);
    return FNbframe;
}

QString TNotifierState::Input_Majortype() const
{
    std::lock_guard guard(FLock);
    return FMajortype;
}

QString TNotifierState::Input_SubType() const
{
    std::lock_guard guard(FLock);
    return FSubType;
}

QString TNotifierState::Input_FormatType() const
{
    std::lock_guard guard(FLock);
    return FFormatType;
}

void TNotifierState::setInputTypes(const QString& majorType, const QString& subType, const QString& formatType)
{
    std::lock_guard guard(FLock);
    FMajortype = majorType;
    FSubType = subType;
    FFormatType = formatType;
}

bool TNotifierState::acceptsInput(const GstCaps* caps) const
{
    QString major, sub, format;
    inputTypesOf(caps, major, sub, format);
    std::lock_guard guard(FLock);
    const auto fits = [](const QString& stored, const QString& proposed) {
        return stored.isEmpty() || stored == proposed;
    };
    return fits(FMajortype, major) && fits(FSubType, sub) && fits(FFormatType, format);
}

// Callers hold FLock. Caps without a name leave the stored types as they were.
void TNotifierState::storeInputTypes(const GstCaps* caps)
{
    QString major, sub, format;
    inputTypesOf(caps, major, sub, format);
    if (sub.isEmpty())
        return;
    FMajortype = major;
    FSubType = sub;
    FFormatType = format;
}

bool TNotifierState::connect(const GstCaps* peerCaps)
{
    // acceptsInput takes and releases FLock itself, before the lock below is taken, since FLock is
    // not recursive.
    if (!acceptsInput(peerCaps))
        return false;
    std::lock_guard guard(FLock);
    // Only caps that name one stream type say what the connection carries.
    if (peerCaps && gst_caps_get_size(peerCaps) == 1)
        storeInputTypes(peerCaps);
    return true;
}

void TNotifierState::start()
{
    std::lock_guard guard(FLock);
    FFirstSample = true;
    // The count starts at -1 so the first sample after start becomes frame 0.
    FNbframe = -1;
}

void TNotifierState::setCaps(const GstCaps* caps)
{
    std::lock_guard guard(FLock);
    storeInputTypes(caps);
    describe(caps);
}

GstFlowReturn TNotifierState::sample()
{
    std::lock_guard guard(FLock);
    // An inactive notifier passes every sample and counts nothing. An active one that is switched
    // off drops samples. For example, when active and on, the first call after start makes
    // FNbframe 0 and reports with first true; the second makes it 1 with first false.
    if (!FActive)
        return GST_FLOW_OK;
    if (!FStreaming)
        return GST_BASE_TRANSFORM_FLOW_DROPPED;
    ++FNbframe;
    report(FFirstSample);
    FFirstSample = false;
    return GST_FLOW_OK;
}

// --- Program side ----------------------------------------------------------------

TStreamNotifier::TStreamNotifier(const char* factory)
{
    registerQXElements();
    // ref_sink takes over the floating reference, so this object owns a full reference, which the
    // destructor releases.
    FElement = gst_element_factory_make(factory, nullptr);
    if (FElement)
        gst_object_ref_sink(FElement);
    // FNotifier is set under the state's lock because the streaming thread reads it under the same
    // lock.
    if (TNotifierState* s = notifierState()) {
        std::lock_guard guard(s->lock());
        s->FNotifier = this;
    }
}

TStreamNotifier::~TStreamNotifier()
{
    // The element may outlive this side: it reports to nobody from now on.
    if (TNotifierState* s = notifierState()) {
        std::lock_guard guard(s->lock());
        s->FNotifier = nullptr;
    }
    if (FElement)
        gst_object_unref(FElement);
}

void TStreamNotifier::setStreamOn(bool on)
{
    if (TNotifierState* s = notifierState())
        s->setStreamOn(on);
}

bool TStreamNotifier::streaming() const
{
    const TNotifierState* s = notifierState();
    return s && s->streaming();
}

bool TStreamNotifier::active() const
{
    const TNotifierState* s = notifierState();
    return s && s->active();
}

bool TStreamNotifier::firstSample() const
{
    const TNotifierState* s = notifierState();
    return s && s->firstSample();
}

qint64 TStreamNotifier::nbframe() const
{
    const TNotifierState* s = notifierState();
    return s ? s->nbframe() : -1;
}

QString TStreamNotifier::Input_Majortype() const
{
    const TNotifierState* s = notifierState();
    return s ? s->Input_Majortype() : QString();
}

QString TStreamNotifier::Input_SubType() const
{
    const TNotifierState* s = notifierState();
    return s ? s->Input_SubType() : QString();
}

QString TStreamNotifier::Input_FormatType() const
{
    const TNotifierState* s = notifierState();
    return s ? s->Input_FormatType() : QString();
}

void TStreamNotifier::setInputTypes(const QString& majorType, const QString& subType, const QString& formatType)
{
    if (TNotifierState* s = notifierState())
        s->setInputTypes(majorType, subType, formatType);
}
