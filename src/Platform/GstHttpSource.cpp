/*
 * Implements "lirnahttpsrc", a GStreamer base source that reads byte ranges of an http or https
 * stream through the stream object it keeps open. GStreamer's streaming thread calls create() for
 * consecutive offsets; when there is no stream yet, or an offset that jumps away from the current
 * position, the stream is opened again at that offset, and a read that fails or comes up short
 * either ends the stream or opens it again from where the data stopped. The shared lock guards the
 * properties, the unlocked flag and resumeAsked, which other threads change through unlock(), the
 * property setters and resume(). The wake condition lets those threads rouse a streaming thread
 * waiting on that lock.
 */
#include "GstHttpSourcePrivate.h"

#include "GstHttpSource.h"

#include <mutex>

GST_DEBUG_CATEGORY(lirnaHttpSrcDebug);
#define GST_CAT_DEFAULT lirnaHttpSrcDebug

using namespace GstHttpSourceRequests;

namespace {

constexpr guint DefaultTimeout = 15;

enum { PropLocation = 1, PropTlsDatabase, PropTimeout };

} // namespace

extern "C" {

GType lirna_http_src_get_type();
static void lirna_http_src_uri_handler_init(gpointer iface, gpointer data);

G_DEFINE_TYPE_WITH_CODE(LirnaHttpSrc, lirna_http_src, GST_TYPE_BASE_SRC,
    G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, lirna_http_src_uri_handler_init))

} // extern "C"

namespace {

LirnaHttpSrc *self(gpointer object)
{
    return reinterpret_cast<LirnaHttpSrc *>(object);
}

// Returns EOS for a known size only past the first byte: with size 1000, offset 1000 ends, while
// offset 0 is always opened, even for an empty stream. An offset other than `position` (a seek)
// drops the current data and opens afresh at that offset. The buffer has at least one byte, so a
// zero length still gives the read room.
GstFlowReturn create(GstBaseSrc *base, guint64 offset, guint length, GstBuffer **out)
{
    LirnaHttpSrc *src = self(base);
    if (src->size >= 0 && gint64(offset) >= src->size && offset > 0)
        return GST_FLOW_EOS;
    if (!src->stream || offset != src->position) {
        src->position = offset;
        const Outcome outcome = open(src, offset, false);
        if (outcome != Outcome::Open)
            return flowOf(outcome);
    }
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, std::max(length, 1u), nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    for (;;) {
        GError *error = nullptr;
        const qint64 got = src->stream->read(
            reinterpret_cast<char *>(map.data), qint64(map.size), src->cancellable, &error);
        // A successful read clears the failure count and the skipped flag, so each later break is
        // judged afresh, and `delivered` records that some data arrived.
        if (got > 0) {
            gst_buffer_unmap(buffer, &map);
            gst_buffer_resize(buffer, 0, gssize(got));
            GST_BUFFER_OFFSET(buffer) = src->position;
            GST_BUFFER_OFFSET_END(buffer) = src->position + guint64(got);
            src->position += guint64(got);
            src->delivered = TRUE;
            src->failures = 0;
            src->skipped = FALSE;
            *out = buffer;
            return GST_FLOW_OK;
        }
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        const bool malformed = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA);
        if (error)
            setFailure(src, error->message, 0);
        g_clear_error(&error);
        // A cancelled read is left as Flushing: unlock() cancels the cancellable when the pipeline
        // flushes or stops.
        Outcome outcome = Outcome::Flushing;
        if (malformed) {
            postError(
                src, GST_RESOURCE_ERROR_READ, g_strdup_printf("Could not read the stream: %s", src->failure));
            outcome = Outcome::Fatal;
        } else if (!cancelled) {
            // Sent whole again, the stream had nothing past what arrived:
            // its length was wrong.
            if ((got == 0 && (src->size < 0 || gint64(src->position) >= src->size)) || src->skipped)
                outcome = Outcome::Ended;
            else
                outcome = open(src, src->position, true);
        }
        if (outcome != Outcome::Open) {
            gst_buffer_unmap(buffer, &map);
            gst_buffer_unref(buffer);
            return flowOf(outcome);
        }
    }
}

// Resets the per-run state so that a restarted source does not keep the size, seekability or
// failures of its last run; resumeAsked is cleared under the lock because resume() sets it from
// another thread.
gboolean start(GstBaseSrc *base)
{
    LirnaHttpSrc *src = self(base);
    src->position = 0;
    src->size = -1;
    g_atomic_int_set(&src->seekable, FALSE);
    src->delivered = FALSE;
    src->failures = 0;
    setFailure(src, nullptr, 0);
    g_mutex_lock(&src->lock);
    src->resumeAsked = FALSE;
    g_mutex_unlock(&src->lock);
    return TRUE;
}

// Only drops the connection. The cancellable is reset in unlockStop(), and the location and
// timeout stay for the next start().
gboolean stop(GstBaseSrc *base)
{
    LirnaHttpSrc *src = self(base);
    delete src->stream;
    src->stream = nullptr;
    return TRUE;
}

// A size of -1 means no stream has shown its length yet, so the base class treats the size as
// unknown.
gboolean getSize(GstBaseSrc *base, guint64 *size)
{
    LirnaHttpSrc *src = self(base);
    if (src->size < 0)
        return FALSE;
    *size = guint64(src->size);
    return TRUE;
}

// Read atomically, matching the g_atomic_int_set that writes the flag.
gboolean isSeekable(GstBaseSrc *base)
{
    return g_atomic_int_get(&self(base)->seekable);
}

// The flag and the broadcast wake a thread that waits on `wake`. Cancelling afterwards breaks a
// read that blocks inside the stream, so create() returns promptly.
gboolean unlock(GstBaseSrc *base)
{
    LirnaHttpSrc *src = self(base);
    g_mutex_lock(&src->lock);
    src->unlocked = TRUE;
    g_cond_broadcast(&src->wake);
    g_mutex_unlock(&src->lock);
    g_cancellable_cancel(src->cancellable);
    return TRUE;
}

// Clears both the unlocked flag and the cancellable that unlock() set, so reads after the flush
// are not cancelled at once.
gboolean unlockStop(GstBaseSrc *base)
{
    LirnaHttpSrc *src = self(base);
    g_mutex_lock(&src->lock);
    src->unlocked = FALSE;
    g_mutex_unlock(&src->lock);
    g_cancellable_reset(src->cancellable);
    return TRUE;
}

gboolean query(GstBaseSrc *base, GstQuery *query)
{
    LirnaHttpSrc *src = self(base);
    // The URI query is answered from the location alone, without a request to the server.
    if (GST_QUERY_TYPE(query) == GST_QUERY_URI) {
        gchar *location = locationOf(src);
        gst_query_set_uri(query, location);
        g_free(location);
        return TRUE;
    }
    const gboolean answered = GST_BASE_SRC_CLASS(lirna_http_src_parent_class)->query(base, query);
    if (GST_QUERY_TYPE(query) == GST_QUERY_SCHEDULING) {
        // Each read at random would be a request: downstream reads in order.
        GstSchedulingFlags flags;
        gint minimum = 0;
        gint maximum = 0;
        gint align = 0;
        gst_query_parse_scheduling(query, &flags, &minimum, &maximum, &align);
        gst_query_set_scheduling(query, GstSchedulingFlags(flags | GST_SCHEDULING_FLAG_BANDWIDTH_LIMITED),
            minimum, maximum, align);
    }
    return answered;
}

// Properties change under the lock, since threads other than the streaming thread set them and
// read them.
void setProperty(GObject *object, guint id, const GValue *value, GParamSpec *spec)
{
    LirnaHttpSrc *src = self(object);
    g_mutex_lock(&src->lock);
    switch (id) {
    case PropLocation:
        g_free(src->location);
        src->location = g_value_dup_string(value);
        break;
    case PropTlsDatabase:
        g_clear_object(&src->tlsDatabase);
        src->tlsDatabase = G_TLS_DATABASE(g_value_dup_object(value));
        break;
    case PropTimeout:
        src->timeout = g_value_get_uint(value);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
    g_mutex_unlock(&src->lock);
}

void getProperty(GObject *object, guint id, GValue *value, GParamSpec *spec)
{
    LirnaHttpSrc *src = self(object);
    g_mutex_lock(&src->lock);
    switch (id) {
    case PropLocation:
        g_value_set_string(value, src->location);
        break;
    case PropTlsDatabase:
        g_value_set_object(value, src->tlsDatabase);
        break;
    case PropTimeout:
        g_value_set_uint(value, src->timeout);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
    g_mutex_unlock(&src->lock);
}

// The stream is deleted here as well, since stop() may never have run; stop() nulls it, so it is
// not deleted twice.
void finalize(GObject *object)
{
    LirnaHttpSrc *src = self(object);
    delete src->stream;
    g_free(src->location);
    g_free(src->failure);
    g_clear_object(&src->tlsDatabase);
    g_clear_object(&src->cancellable);
    g_mutex_clear(&src->lock);
    g_cond_clear(&src->wake);
    G_OBJECT_CLASS(lirna_http_src_parent_class)->finalize(object);
}

} // namespace

extern "C" {

static void lirna_http_src_class_init(LirnaHttpSrcClass *klass)
{
    GObjectClass *object = G_OBJECT_CLASS(klass);
    object->set_property = &setProperty;
    object->get_property = &getProperty;
    object->finalize = &finalize;
    g_object_class_install_property(object, PropLocation,
        g_param_spec_string("location", "Location", "The address of the stream", nullptr,
            GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(object, PropTlsDatabase,
        g_param_spec_object("tls-database", "TLS database",
            "The certificates trusted, in place of the system's", G_TYPE_TLS_DATABASE,
            GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    // The timeout ranges from 1 to 3600 seconds and defaults to DefaultTimeout (15).
    g_object_class_install_property(object, PropTimeout,
        g_param_spec_uint("timeout", "Timeout", "Seconds without a byte before a connection counts as gone",
            1, 3600, DefaultTimeout, GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

    GstElementClass *element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(
        element, "HTTP source", "Source/Network", "Reads a stream over http or https", "Lirna");
    static GstStaticPadTemplate source
        = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    gst_element_class_add_static_pad_template(element, &source);

    GstBaseSrcClass *base = GST_BASE_SRC_CLASS(klass);
    base->start = &start;
    base->stop = &stop;
    base->get_size = &getSize;
    base->is_seekable = &isSeekable;
    base->unlock = &unlock;
    base->unlock_stop = &unlockStop;
    base->query = &query;
    base->create = &create;
}

static void lirna_http_src_init(LirnaHttpSrc *src)
{
    g_mutex_init(&src->lock);
    g_cond_init(&src->wake);
    src->timeout = DefaultTimeout;
    src->cancellable = g_cancellable_new();
    src->size = -1;
    // Byte format makes the offsets and lengths that create() receives byte positions; BlockSize
    // is the length it asks for by default.
    gst_base_src_set_format(GST_BASE_SRC(src), GST_FORMAT_BYTES);
    gst_base_src_set_blocksize(GST_BASE_SRC(src), BlockSize);
}

static GstURIType uriType(GType)
{
    return GST_URI_SRC;
}

static const gchar *const *uriProtocols(GType)
{
    static const gchar *const protocols[] = {"http", "https", nullptr};
    return protocols;
}

static gchar *uriOf(GstURIHandler *handler)
{
    return locationOf(self(handler));
}

// Goes through the property, so the new location is stored under the lock.
static gboolean setUri(GstURIHandler *handler, const gchar *uri, GError **)
{
    g_object_set(handler, "location", uri, nullptr);
    return TRUE;
}

static void lirna_http_src_uri_handler_init(gpointer iface, gpointer)
{
    auto *handler = static_cast<GstURIHandlerInterface *>(iface);
    handler->get_type = &uriType;
    handler->get_protocols = &uriProtocols;
    handler->get_uri = &uriOf;
    handler->set_uri = &setUri;
}

} // extern "C"

namespace GstHttpSource {

// call_once keeps the debug category and the registration to a single time per process. A rank
// above GST_RANK_PRIMARY puts this source ahead of sources of primary rank when a source is chosen
// by rank for an http or https URI.
void registerElement()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GST_DEBUG_CATEGORY_INIT(lirnaHttpSrcDebug, FactoryName, 0, "The program's HTTP source");
        gst_element_register(nullptr, FactoryName, GST_RANK_PRIMARY + 100, lirna_http_src_get_type());
    });
}

// Null-safe type check, so resume() can be handed any element.
bool isSource(GstElement *element)
{
    return element && G_TYPE_CHECK_INSTANCE_TYPE(element, lirna_http_src_get_type());
}

// Sets resumeAsked and broadcasts under the lock, so a thread waiting on `wake` sees the request
// as soon as it wakes.
void resume(GstElement *source)
{
    if (!isSource(source))
        return;
    LirnaHttpSrc *src = self(source);
    g_mutex_lock(&src->lock);
    src->resumeAsked = TRUE;
    g_cond_broadcast(&src->wake);
    g_mutex_unlock(&src->lock);
}

} // namespace GstHttpSource
