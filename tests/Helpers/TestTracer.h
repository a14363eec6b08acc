#pragma once

#include <gst/gst.h>

// A GStreamer tracer of the test's own: `hook` (a tracer hook's name, such as
// "element-new") calls `callback` from every thread that meets it, for the
// rest of the process. Call after gst_init().
namespace TestTracer {

struct Tracer
{
    GstTracer parent;
};
struct TracerClass
{
    GstTracerClass parent;
};
G_DEFINE_TYPE(Tracer, lirna_test_tracer, GST_TYPE_TRACER)
inline void lirna_test_tracer_class_init(TracerClass *) { }
inline void lirna_test_tracer_init(Tracer *) { }

inline void registerHook(const char *hook, GCallback callback)
{
    gst_tracing_register_hook(
        GST_TRACER(g_object_new(lirna_test_tracer_get_type(), nullptr)), hook, callback);
}

} // namespace TestTracer
