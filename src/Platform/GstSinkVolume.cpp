#include "GstSinkVolume.h"

#include <gst/gst.h>

namespace GstSinkVolume {

namespace {

bool hasVolume(GstElement *element)
{
    return g_object_class_find_property(G_OBJECT_GET_CLASS(element), "volume") != nullptr;
}

// The playbin looks for a volume in the sink and in what a bin holds already;
// a bin that makes its sink only once it starts is taken as having one.
bool controlsVolume(GstElement *sink)
{
    if (hasVolume(sink) || (GST_IS_BIN(sink) && GST_BIN_NUMCHILDREN(sink) == 0))
        return true;
    if (!GST_IS_BIN(sink))
        return false;
    bool found = false;
    GstIterator *children = gst_bin_iterate_recurse(GST_BIN(sink));
    GValue child = G_VALUE_INIT;
    while (!found && gst_iterator_next(children, &child) == GST_ITERATOR_OK) {
        found = hasVolume(GST_ELEMENT(g_value_get_object(&child)));
        g_value_reset(&child);
    }
    g_value_unset(&child);
    gst_iterator_free(children);
    return found;
}

} // namespace

GstElement *withVolume(GstElement *sink)
{
    if (!sink || controlsVolume(sink))
        return sink;
    GstElement *volume = gst_element_factory_make("volume", nullptr);
    if (!volume)
        return sink;
    GstElement *output = gst_bin_new(nullptr);
    gst_bin_add_many(GST_BIN(output), volume, sink, nullptr);
    gst_element_link(volume, sink);
    GstPad *pad = gst_element_get_static_pad(volume, "sink");
    gst_element_add_pad(output, gst_ghost_pad_new("sink", pad));
    gst_object_unref(pad);
    return output;
}

} // namespace GstSinkVolume
