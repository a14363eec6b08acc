// The decodings of the GStreamer player's playbin, as its streaming threads
// and its own thread look them up.
#include "GstDecodings.h"

#include <gst/gst.h>

#include <QByteArray>

namespace GstDecodings {

bool isDecoding(GstObject *element)
{
    GstElementFactory *factory
        = element && GST_IS_ELEMENT(element) ? gst_element_get_factory(GST_ELEMENT(element)) : nullptr;
    return factory && qstrcmp(GST_OBJECT_NAME(factory), "uridecodebin") == 0;
}

GstObject *outermost(GstElement *playbin, GstObject *element)
{
    GstObject *outer = element ? GST_OBJECT(gst_object_ref(element)) : nullptr;
    while (outer) {
        GstObject *parent = gst_object_get_parent(outer);
        if (!parent)
            break;
        if (parent == GST_OBJECT(playbin)) {
            gst_object_unref(parent);
            break;
        }
        gst_object_unref(outer);
        outer = parent;
    }
    return outer;
}

GstElement *decodingOf(GstElement *playbin, GstObject *element)
{
    GstObject *decoding = outermost(playbin, element);
    if (!decoding)
        return nullptr;
    if (isDecoding(decoding))
        return GST_ELEMENT(decoding);
    gst_object_unref(decoding);
    return nullptr;
}

// A decoding that failed is kept out of the playbin's changes of state: each
// would open it again, at the address it failed at. The playbin takes it back
// when it reuses it for another item, and a decoding brings its children up
// before it replaces its source: its failed source is kept out of that too.
// Both hold until the decoding itself lets the source go.
void holdDecoding(GstElement *playbin, GstMessage *message)
{
    GstElement *decoding = decodingOf(playbin, GST_MESSAGE_SRC(message));
    if (!decoding)
        return;
    if (gst_object_has_as_ancestor(GST_OBJECT(decoding), GST_OBJECT(playbin)))
        gst_element_set_locked_state(decoding, TRUE);
    GstElement *source = nullptr;
    g_object_get(decoding, "source", &source, nullptr);
    if (source) {
        gst_element_set_locked_state(source, TRUE);
        gst_object_unref(source);
    }
    gst_object_unref(decoding);
}

// Stops the held decoding `message` comes from, with every thread in it: its
// source, held on its own, first.
void stopDecoding(GstElement *playbin, GstMessage *message)
{
    if (GstElement *decoding = decodingOf(playbin, GST_MESSAGE_SRC(message))) {
        stop(decoding);
        gst_object_unref(decoding);
    }
}

// The decoding first: its source, held on its own, may wait for room in a
// queue of the decoding, which only stopping that queue gives; pushing into
// the stopped decoding, the source stops pushing.
void stop(GstElement *decoding)
{
    GstElement *source = nullptr;
    g_object_get(decoding, "source", &source, nullptr);
    gst_element_set_state(decoding, GST_STATE_NULL);
    if (source) {
        gst_element_set_state(source, GST_STATE_NULL);
        gst_object_unref(source);
    }
}

// Nothing waits on what is downstream of these two: the source pushes into
// the buffer, which writes its file and never waits for room, and a reader
// that waits for the buffer's data is let go as the buffer stops.
void stopBuffer(GstElement *decoding)
{
    GstElement *source = nullptr;
    g_object_get(decoding, "source", &source, nullptr);
    if (source) {
        gst_element_set_state(source, GST_STATE_NULL);
        gst_object_unref(source);
    }
    GstIterator *children = gst_bin_iterate_recurse(GST_BIN(decoding));
    GValue child = G_VALUE_INIT;
    while (gst_iterator_next(children, &child) == GST_ITERATOR_OK) {
        auto *element = GST_ELEMENT(g_value_get_object(&child));
        GstElementFactory *factory = gst_element_get_factory(element);
        if (factory && qstrcmp(GST_OBJECT_NAME(factory), "downloadbuffer") == 0)
            gst_element_set_state(element, GST_STATE_NULL);
        g_value_reset(&child);
    }
    g_value_unset(&child);
    gst_iterator_free(children);
}

GQuark openedForQuark()
{
    static const GQuark quark = g_quark_from_static_string("lirna-opened-for");
    return quark;
}

void forgetOpenedFor(void *openedFor)
{
    delete static_cast<std::weak_ptr<QueuePlayerItem> *>(openedFor);
}

std::weak_ptr<QueuePlayerItem> openedFor(GObject *source)
{
    const auto *item = source
        ? static_cast<std::weak_ptr<QueuePlayerItem> *>(g_object_get_qdata(source, openedForQuark()))
        : nullptr;
    return item ? *item : std::weak_ptr<QueuePlayerItem>();
}

GQuark bufferedQuark()
{
    static const GQuark quark = g_quark_from_static_string("lirna-buffered");
    return quark;
}

} // namespace GstDecodings
