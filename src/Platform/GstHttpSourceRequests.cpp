/*
 * Connects the HTTP source to its server from a given offset, on the streaming thread. open()
 * repeats ask() after growing waits until an answer other than a lost one comes, and ask() opens
 * the shared HttpStream, posts the request and response headers as an element message, and sorts
 * the status into an Outcome. A usable answer sets the source's size, which also updates the base
 * source's segment duration, and its seekable flag. When the server ignores a range while the
 * stream goes on, the bytes already delivered are read and dropped. Properties and the stop and
 * resume flags are read under src->lock, and both waits wake on `wake`.
 */
#include "GstHttpSourcePrivate.h"

#include "GstHttpSource.h"

#include <array>

#define GST_CAT_DEFAULT lirnaHttpSrcDebug

namespace GstHttpSourceRequests {

namespace {

// The waits before each try of a connection that went: at once, then over
// 3.5 s in all.
constexpr std::array<gint64, 4> RetryDelaysMs {0, 500, 1000, 2000};

} // namespace

// Keeps a copy of the last failure's text. A status of 0 means no HTTP status, which open() checks
// when it picks its final error.
void setFailure(LirnaHttpSrc *src, const char *what, guint status)
{
    g_free(src->failure);
    src->failure = g_strdup(what);
    src->failedStatus = status;
}

// The copy is taken under the lock because properties are set from other threads. The caller frees
// it, and it is null when no location is set.
gchar *locationOf(LirnaHttpSrc *src)
{
    g_mutex_lock(&src->lock);
    gchar *location = g_strdup(src->location);
    g_mutex_unlock(&src->lock);
    return location;
}

namespace {

// Waits `ms`; false when the source is stopped or flushed meanwhile.
bool sleepUnlessStopped(LirnaHttpSrc *src, gint64 ms)
{
    g_mutex_lock(&src->lock);
    // The deadline is absolute, so a wake on `wake` that is not a stop just waits out the rest.
    // With ms 0 it returns at once, still reporting a stop.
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
    // The request is used up either way, so a resume asked before a stop does not end a later wait
    // early.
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
        // Header bytes need not be UTF-8, so invalid sequences are replaced before they become a
        // string value. `item` owns the result.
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
            // A name's second field turns the single string into an array of both, and a third is
            // appended to that array. Two Set-Cookie fields, for example, give an array of two
            // strings.
            if (GST_VALUE_HOLDS_ARRAY(known)) {
                g_value_copy(known, &list);
            } else {
                gst_value_array_append_value(&list, known);
            }
            gst_value_array_append_value(&list, &item);
            gst_structure_take_value(structure, fieldName.constData(), &list);
        }
        // The structure or array holds its own copy, so the item's string is freed here.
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
    // gst_structure_set copied the nested structures, so these are freed.
    gst_structure_free(request);
    gst_structure_free(response);
    gst_element_post_message(GST_ELEMENT(src), gst_message_new_element(GST_OBJECT(src), answer));
}

} // namespace

void postError(LirnaHttpSrc *src, GstResourceError code, gchar *text, GstStructure *details)
{
    gst_element_message_full_with_details(GST_ELEMENT(src), GST_MESSAGE_ERROR, GST_RESOURCE_ERROR, code, text,
        nullptr, __FILE__, GST_FUNCTION, __LINE__, details);
}

namespace {

void postStatusError(LirnaHttpSrc *src, guint status, const QByteArray &location)
{
    // 404 maps to NOT_FOUND, and 401 or 403 to NOT_AUTHORIZED. Any other status, redirects and 5xx
    // included, maps to OPEN_READ.
    const GstResourceError code = status == 404 ? GST_RESOURCE_ERROR_NOT_FOUND
        : status == 401 || status == 403        ? GST_RESOURCE_ERROR_NOT_AUTHORIZED
                                                : GST_RESOURCE_ERROR_OPEN_READ;
    postError(src, code, g_strdup_printf("The server answered %u.", status),
        gst_structure_new("details", "http-status-code", G_TYPE_UINT, status, "http-redirect-uri",
            G_TYPE_STRING, location.isEmpty() ? nullptr : location.constData(), nullptr));
}

void learnSize(LirnaHttpSrc *src, gint64 size)
{
    // A negative size means unknown, and an unchanged size is skipped, so duration-changed is
    // posted only on a real change.
    if (size < 0 || size == src->size)
        return;
    src->size = size;
    // The segment belongs to the base class and is guarded by the object lock, not src->lock.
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
        // Each read asks for at most one block. Skipping 40000 bytes, for example, reads up to
        // 32768 and then up to 7232.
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
        // A body that ends before the offset is reached means Ended, and a read error means Lost.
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
    // The reference keeps the database alive after the lock is released, while open() uses it.
    GTlsDatabase *database = src->tlsDatabase ? G_TLS_DATABASE(g_object_ref(src->tlsDatabase)) : nullptr;
    const guint timeout = src->timeout;
    g_mutex_unlock(&src->lock);

    // The HttpStream is made on the first ask and reused by every later one.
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
        // Set before the debug line and the fatal error, which both print src->failure.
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
    // A 416 at offset 0 is not caught here; it falls to the 4xx case and is fatal.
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
    // 1xx, 5xx and other statuses outside 2xx are worth another try. Their status is kept so that
    // open() can report it.
    if (status < 200 || status >= 300) {
        setFailure(src, "The server could not answer", status);
        return Outcome::Lost;
    }
    const QByteArray ranges = head.field("Accept-Ranges").toLower();
    // A 206 counts as serving ranges even without an Accept-Ranges field.
    bool servesRanges = ranges.contains("bytes") || status == 206;
    // A range counts as honoured only as a 206 that starts exactly at the offset. At offset 1000,
    // a 200 or a 206 from 0 enters here, while at offset 0 any 2xx passes.
    if (offset > 0 && (status != 206 || head.rangeStart != qint64(offset))) {
        // For a seek, an ignored range makes the stream unseekable and fails it.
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
        // Here the content length is that of the whole body, so it is the full size.
        learnSize(src, head.contentLength);
        const Outcome skipped = skip(src, offset);
        if (skipped != Outcome::Open)
            return skipped;
    } else if (status == 206) {
        learnSize(src, head.rangeTotal);
    } else {
        learnSize(src, head.contentLength);
    }
    // "none" turns off range serving even after a 206.
    if (ranges.contains("none"))
        servesRanges = false;
    // The stream is seekable only with a known size. When going on, a stream not marked seekable
    // here keeps its earlier flag.
    if (servesRanges && src->size >= 0)
        g_atomic_int_set(&src->seekable, TRUE);
    else if (!continuing)
        g_atomic_int_set(&src->seekable, FALSE);
    return Outcome::Open;
}

} // namespace

Outcome open(LirnaHttpSrc *src, guint64 offset, bool continuing)
{
    // Cleared so that only this call's ask() can set it.
    src->skipped = FALSE;
    // When going on, the tries count on from earlier failures, so the waits resume where they
    // stopped. A fresh request starts at no wait.
    if (!continuing)
        src->failures = 0;
    for (;;) {
        // With failures at 0 the tries wait 0, 500, 1000 and 2000 ms in turn. Any outcome but Lost
        // ends the call.
        while (src->failures < RetryDelaysMs.size()) {
            if (!sleepUnlessStopped(src, RetryDelaysMs[src->failures]))
                return Outcome::Flushing;
            ++src->failures;
            const Outcome outcome = ask(src, offset, continuing);
            if (outcome != Outcome::Lost)
                return outcome;
        }
        // A source that never delivered a byte fails outright, with the last HTTP status if one
        // was met, else the last message.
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
        // Otherwise it posts where the server was lost and waits for resume(). After a resume the
        // tries start over with no wait.
        gst_element_post_message(GST_ELEMENT(src),
            gst_message_new_element(GST_OBJECT(src),
                gst_structure_new(GstHttpSource::LostMessage, "position", G_TYPE_UINT64, offset, nullptr)));
        if (!waitForResume(src))
            return Outcome::Flushing;
        src->failures = 0;
    }
}

// Lost is mapped to an error here, like Fatal.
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

} // namespace GstHttpSourceRequests
