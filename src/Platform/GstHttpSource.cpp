// GIO before any Qt header: Qt's "signals" keyword is a name in GIO's.
#include <gio/gio.h>
#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include "GstHttpSource.h"
#include "HttpStream.h"

#include <array>
#include <mutex>

GST_DEBUG_CATEGORY_STATIC(lirnaHttpSrcDebug);
#define GST_CAT_DEFAULT lirnaHttpSrcDebug

namespace {

constexpr guint DefaultTimeout = 15;
constexpr guint BlockSize = 32 * 1024;
// The waits before each try of a connection that went: at once, then over
// 3.5 s in all.
constexpr std::array<gint64, 4> RetryDelaysMs {0, 500, 1000, 2000};

enum { PropLocation = 1, PropTlsDatabase, PropTimeout };

// What came of asking the server.
enum class Outcome {
    Open, // a body flows from the offset asked
    Ended, // the stream has nothing past the offset
    Lost, // no answer to use: worth asking again
    Fatal, // an error is posted
    Flushing, // stopped meanwhile
};

} // namespace

extern "C" {

struct LirnaHttpSrc
{
    GstBaseSrc parent;

    // Under `lock`: the properties, and the waits of the streaming thread.
    GMutex lock;
    GCond wake;
    gchar *location;
    GTlsDatabase *tlsDatabase;
    guint timeout;
    gboolean unlocked;
    gboolean resumeAsked;

    GCancellable *cancellable;
    // The streaming thread's own.
    HttpStream *stream;
    guint64 position; // of the next byte read
    gint64 size; // -1 while unknown
    gint seekable; // atomic: asked from other threads
    gboolean delivered; // a byte went out since the start
    guint failures; // tries in a row without a byte
    gchar *failure; // what the last one met
    guint failedStatus; // its HTTP status, if any
    // The body flowing now is the whole stream again, past what arrived.
    gboolean skipped;
};

struct LirnaHttpSrcClass
{
    GstBaseSrcClass parent;
};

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

void setFailure(LirnaHttpSrc *src, const char *what, guint status)
{
    g_free(src->failure);
    src->failure = g_strdup(what);
    src->failedStatus = status;
}

gchar *locationOf(LirnaHttpSrc *src)
{
    g_mutex_lock(&src->lock);
    gchar *location = g_strdup(src->location);
    g_mutex_unlock(&src->lock);
    return location;
}

// Waits `ms`; false when the source is stopped or flushed meanwhile.
bool sleepUnlessStopped(LirnaHttpSrc *src, gint64 ms)
{
    g_mutex_lock(&src->lock);
    const gint64 until = g_get_monotonic_time() + ms * G_TIME_SPAN_MILLISECOND;
    while (!src->unlocked && g_get_monotonic_time() < until)
        g_cond_wait_until(&src->wake, &src->lock, until);
    const bool go = !src->unlocked;
    g_mutex_unlock(&src->lock);
    return go;
}

// Waits for resume(); false when the source is stopped or flushed first.
bool waitForResume(LirnaHttpSrc *src)
{
    g_mutex_lock(&src->lock);
    while (!src->resumeAsked && !src->unlocked)
        g_cond_wait(&src->wake, &src->lock);
    const bool resumed = src->resumeAsked && !src->unlocked;
    src->resumeAsked = FALSE;
    g_mutex_unlock(&src->lock);
    return resumed;
}

// Header fields as GStreamer's HTTP sources give them: one field a name, a
// list where a name came more than once.
GstStructure *fieldsStructure(const char *name, const QList<std::pair<QByteArray, QByteArray>> &fields)
{
    GstStructure *structure = gst_structure_new_empty(name);
    for (const auto &[fieldName, value] : fields) {
        gchar *text = g_utf8_make_valid(value.constData(), value.size());
        GValue item = G_VALUE_INIT;
        g_value_init(&item, G_TYPE_STRING);
        g_value_take_string(&item, text);
        const GValue *known = gst_structure_get_value(structure, fieldName.constData());
        if (!known) {
            gst_structure_set_value(structure, fieldName.constData(), &item);
        } else {
            GValue list = G_VALUE_INIT;
            g_value_init(&list, GST_TYPE_ARRAY);
            if (GST_VALUE_HOLDS_ARRAY(known)) {
                g_value_copy(known, &list);
            } else {
                gst_value_array_append_value(&list, known);
            }
            gst_value_array_append_value(&list, &item);
            gst_structure_take_value(structure, fieldName.constData(), &list);
        }
        g_value_unset(&item);
    }
    return structure;
}

void postAnswer(LirnaHttpSrc *src, const char *location)
{
    const HttpStream::Head &head = src->stream->head();
    GstStructure *answer = gst_structure_new("http-headers", "uri", G_TYPE_STRING, location,
        "http-status-code", G_TYPE_UINT, guint(head.status), nullptr);
    GstStructure *request = fieldsStructure("request-headers", src->stream->requestFields());
    GstStructure *response = fieldsStructure("response-headers", head.fields);
    gst_structure_set(answer, "request-headers", GST_TYPE_STRUCTURE, request, "response-headers",
        GST_TYPE_STRUCTURE, response, nullptr);
    gst_structure_free(request);
    gst_structure_free(response);
    gst_element_post_message(GST_ELEMENT(src), gst_message_new_element(GST_OBJECT(src), answer));
}

void postError(LirnaHttpSrc *src, GstResourceError code, gchar *text, GstStructure *details = nullptr)
{
    gst_element_message_full_with_details(GST_ELEMENT(src), GST_MESSAGE_ERROR, GST_RESOURCE_ERROR, code, text,
        nullptr, __FILE__, GST_FUNCTION, __LINE__, details);
}

void postStatusError(LirnaHttpSrc *src, guint status, const QByteArray &location)
{
    const GstResourceError code = status == 404 ? GST_RESOURCE_ERROR_NOT_FOUND
        : status == 401 || status == 403        ? GST_RESOURCE_ERROR_NOT_AUTHORIZED
                                                : GST_RESOURCE_ERROR_OPEN_READ;
    postError(src, code, g_strdup_printf("The server answered %u.", status),
        gst_structure_new("details", "http-status-code", G_TYPE_UINT, status, "http-redirect-uri",
            G_TYPE_STRING, location.isEmpty() ? nullptr : location.constData(), nullptr));
}

void learnSize(LirnaHttpSrc *src, gint64 size)
{
    if (size < 0 || size == src->size)
        return;
    src->size = size;
    GST_OBJECT_LOCK(src);
    GST_BASE_SRC(src)->segment.duration = size;
    GST_OBJECT_UNLOCK(src);
    gst_element_post_message(GST_ELEMENT(src), gst_message_new_duration_changed(GST_OBJECT(src)));
}

// Reads and drops `count` bytes of the body: a server that ignores ranges
// sends again what already arrived.
Outcome skip(LirnaHttpSrc *src, guint64 count)
{
    QByteArray scratch(BlockSize, Qt::Uninitialized);
    while (count > 0) {
        GError *error = nullptr;
        const qint64 got = src->stream->read(
            scratch.data(), qint64(std::min<guint64>(count, BlockSize)), src->cancellable, &error);
        if (got > 0) {
            count -= guint64(got);
            continue;
        }
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (error)
            setFailure(src, error->message, 0);
        g_clear_error(&error);
        if (cancelled)
            return Outcome::Flushing;
        return got == 0 ? Outcome::Ended : Outcome::Lost;
    }
    return Outcome::Open;
}

// One request for the stream from `offset` on. `continuing`: the connection
// went at `offset` and the same stream goes on; otherwise the stream is
// sought there.
Outcome ask(LirnaHttpSrc *src, guint64 offset, bool continuing)
{
    gchar *location = locationOf(src);
    if (!location) {
        postError(src, GST_RESOURCE_ERROR_NOT_FOUND, g_strdup("No address to read."));
        return Outcome::Fatal;
    }
    const QByteArray uri(location);
    g_free(location);
    g_mutex_lock(&src->lock);
    GTlsDatabase *database = src->tlsDatabase ? G_TLS_DATABASE(g_object_ref(src->tlsDatabase)) : nullptr;
    const guint timeout = src->timeout;
    g_mutex_unlock(&src->lock);

    if (!src->stream)
        src->stream = new HttpStream;
    GError *error = nullptr;
    const bool opened = src->stream->open(uri, offset, database, timeout, src->cancellable, &error);
    if (database)
        g_object_unref(database);
    if (!opened) {
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        // Asking again would not change these: trust that fails, an address
        // that can't be read, an answer that can't be.
        const bool fatal = (error && error->domain == G_TLS_ERROR)
            || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT)
            || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA);
        setFailure(src, error ? error->message : "No answer", 0);
        GST_DEBUG_OBJECT(src, "asked from %" G_GUINT64_FORMAT ": %s", offset, src->failure);
        g_clear_error(&error);
        if (cancelled)
            return Outcome::Flushing;
        if (fatal) {
            postError(src, GST_RESOURCE_ERROR_OPEN_READ,
                g_strdup_printf("Could not read the stream: %s", src->failure));
            return Outcome::Fatal;
        }
        return Outcome::Lost;
    }
    postAnswer(src, uri.constData());
    const HttpStream::Head &head = src->stream->head();
    const guint status = guint(head.status);
    GST_DEBUG_OBJECT(
        src, "asked from %" G_GUINT64_FORMAT "%s: %u", offset, continuing ? " (going on)" : "", status);
    if (status >= 300 && status < 400) {
        // The player follows a redirect, or refuses it.
        postStatusError(src, status, head.field("Location"));
        return Outcome::Fatal;
    }
    if (status == 416 && offset > 0) {
        // Nothing past the offset: the length given was longer than the
        // stream.
        learnSize(src, gint64(offset));
        return Outcome::Ended;
    }
    if (status >= 400 && status < 500) {
        postStatusError(src, status, {});
        return Outcome::Fatal;
    }
    if (status < 200 || status >= 300) {
        setFailure(src, "The server could not answer", status);
        return Outcome::Lost;
    }
    const QByteArray ranges = head.field("Accept-Ranges").toLower();
    bool servesRanges = ranges.contains("bytes") || status == 206;
    if (offset > 0 && (status != 206 || head.rangeStart != qint64(offset))) {
        if (!continuing) {
            g_atomic_int_set(&src->seekable, FALSE);
            postError(src, GST_RESOURCE_ERROR_SEEK, g_strdup("The server does not serve ranges."),
                gst_structure_new("details", "http-status-code", G_TYPE_UINT, status, nullptr));
            return Outcome::Fatal;
        }
        if (status == 206) {
            setFailure(src, "The server sent another range", status);
            return Outcome::Lost;
        }
        // The whole stream again: what already arrived is dropped.
        servesRanges = false;
        src->skipped = TRUE;
        learnSize(src, head.contentLength);
        const Outcome skipped = skip(src, offset);
        if (skipped != Outcome::Open)
            return skipped;
    } else if (status == 206) {
        learnSize(src, head.rangeTotal);
    } else {
        learnSize(src, head.contentLength);
    }
    if (ranges.contains("none"))
        servesRanges = false;
    if (servesRanges && src->size >= 0)
        g_atomic_int_set(&src->seekable, TRUE);
    else if (!continuing)
        g_atomic_int_set(&src->seekable, FALSE);
    return Outcome::Open;
}

// Asks for the stream from `offset` on until a body flows, trying again as a
// connection that went is; a server that stays away is waited for.
Outcome open(LirnaHttpSrc *src, guint64 offset, bool continuing)
{
    src->skipped = FALSE;
    if (!continuing)
        src->failures = 0;
    for (;;) {
        while (src->failures < RetryDelaysMs.size()) {
            if (!sleepUnlessStopped(src, RetryDelaysMs[src->failures]))
                return Outcome::Flushing;
            ++src->failures;
            const Outcome outcome = ask(src, offset, continuing);
            if (outcome != Outcome::Lost)
                return outcome;
        }
        if (!src->delivered) {
            if (src->failedStatus)
                postStatusError(src, src->failedStatus, {});
            else
                postError(src, GST_RESOURCE_ERROR_OPEN_READ,
                    g_strdup_printf(
                        "Could not reach the server: %s", src->failure ? src->failure : "no answer"));
            return Outcome::Fatal;
        }
        GST_DEBUG_OBJECT(src, "the server stays away at %" G_GUINT64_FORMAT, offset);
        gst_element_post_message(GST_ELEMENT(src),
            gst_message_new_element(GST_OBJECT(src),
                gst_structure_new(GstHttpSource::LostMessage, "position", G_TYPE_UINT64, offset, nullptr)));
        if (!waitForResume(src))
            return Outcome::Flushing;
        src->failures = 0;
    }
}

GstFlowReturn flowOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Open:
        return GST_FLOW_OK;
    case Outcome::Ended:
        return GST_FLOW_EOS;
    case Outcome::Flushing:
        return GST_FLOW_FLUSHING;
    case Outcome::Lost:
    case Outcome::Fatal:
        break;
    }
    return GST_FLOW_ERROR;
}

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

gboolean stop(GstBaseSrc *base)
{
    LirnaHttpSrc *src = self(base);
    delete src->stream;
    src->stream = nullptr;
    return TRUE;
}

gboolean getSize(GstBaseSrc *base, guint64 *size)
{
    LirnaHttpSrc *src = self(base);
    if (src->size < 0)
        return FALSE;
    *size = guint64(src->size);
    return TRUE;
}

gboolean isSeekable(GstBaseSrc *base)
{
    return g_atomic_int_get(&self(base)->seekable);
}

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

void registerElement()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GST_DEBUG_CATEGORY_INIT(lirnaHttpSrcDebug, FactoryName, 0, "The program's HTTP source");
        gst_element_register(nullptr, FactoryName, GST_RANK_PRIMARY + 100, lirna_http_src_get_type());
    });
}

bool isSource(GstElement *element)
{
    return element && G_TYPE_CHECK_INSTANCE_TYPE(element, lirna_http_src_get_type());
}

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
