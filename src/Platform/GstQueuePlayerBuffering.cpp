// The GStreamer player's download buffers: which songs are kept in a
// temporary file while they play, and what becomes of a song whose buffer
// can't serve it, or whose connection goes for good.
#include "GstQueuePlayer.h"

#include "GstDecodings.h"
#include "GstQueuePlayerStateChange.h"
#include "Networking/UrlSession.h"

#include <gst/gst.h>

#include <QMetaObject>
#include <QMutexLocker>

#include <cmath>
#include <utility>

using namespace GstDecodings;

namespace {

// Fed as it arrives, the Ogg demuxer guesses an Ogg song's length from its
// first pages, keeps the guess, and refuses or misplaces seeks until it has
// read further. Read from a file, it finds the true length at the file's end
// before the song is ready, and seeks straight into it. Every other type
// streams: a buffer would only cost requests (a demuxer that reads the
// file's end asks the server for it) and disk.
bool wantsBuffer(const GstCaps *caps)
{
    const GstStructure *type = caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
    const char *name = type ? gst_structure_get_name(type) : nullptr;
    return name && (g_str_has_suffix(name, "/ogg") || qstrcmp(name, "application/x-annodex") == 0);
}

bool sameItem(const std::weak_ptr<QueuePlayerItem> &one, const std::weak_ptr<QueuePlayerItem> &other)
{
    return !one.expired() && !one.owner_before(other) && !other.owner_before(one);
}

// A demuxer asks whether its stream can seek before it reads the stream's
// end, or seeks at all.
GstPadProbeReturn notSeekable(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) != GST_QUERY_SEEKING)
        return GST_PAD_PROBE_OK;
    GstFormat format = GST_FORMAT_UNDEFINED;
    gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
    gst_query_set_seeking(query, format, FALSE, 0, -1);
    return GST_PAD_PROBE_HANDLED;
}

} // namespace

std::optional<bool> GstQueuePlayer::streamedLocked(const std::weak_ptr<QueuePlayerItem> &item) const
{
    for (const Streamed &streamed : m_streamed) {
        if (sameItem(streamed.item, item))
            return streamed.rangesRefused;
    }
    return std::nullopt;
}

std::optional<bool> GstQueuePlayer::streamedInstead(const QueuePlayerItemPtr &item) const
{
    QMutexLocker lock(&m_mutex);
    return streamedLocked(item);
}

double GstQueuePlayer::resumePosition() const
{
    const double position = m_seeking.value_or(currentTime());
    return std::isfinite(position) ? position : 0;
}

// The source asks for ranges whenever its stream is said to seek, and fails
// where they are refused.
void GstQueuePlayer::hideRanges(GstElement *source)
{
    if (GstPad *pad = gst_element_get_static_pad(source, "src")) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_QUERY_UPSTREAM, &notSeekable, nullptr, nullptr);
        gst_object_unref(pad);
    }
}

void GstQueuePlayer::chooseBuffer(GstElement *decoding, GstCaps *caps)
{
    GObject *source = nullptr;
    g_object_get(decoding, "source", &source, nullptr);
    const std::weak_ptr<QueuePlayerItem> item = openedFor(source);
    bool buffered = wantsBuffer(caps);
    if (buffered) {
        QMutexLocker lock(&m_mutex);
        buffered = !streamedLocked(item);
    }
    // Read by the decoding's own handler, which runs next.
    g_object_set(decoding, "download", gboolean(buffered), nullptr);
    g_object_set_qdata(G_OBJECT(decoding), bufferedQuark(), GINT_TO_POINTER(buffered));
    if (source) {
        g_object_set_qdata(source, bufferedQuark(), GINT_TO_POINTER(buffered));
        g_object_unref(source);
    }
}

GstQueuePlayer::BufferFault GstQueuePlayer::faultOf(GstMessage *error)
{
    GstObject *element = GST_MESSAGE_SRC(error);
    GstElementFactory *factory
        = element && GST_IS_ELEMENT(element) ? gst_element_get_factory(GST_ELEMENT(element)) : nullptr;
    if (factory && qstrcmp(GST_OBJECT_NAME(factory), "downloadbuffer") == 0)
        return BufferFault::Unusable;
    if (!element || !g_object_get_qdata(G_OBJECT(element), bufferedQuark()))
        return BufferFault::None;
    // A redirect is followed as at the start of any stream.
    const GstStructure *details = nullptr;
    gst_message_parse_error_details(error, &details);
    guint status = 0;
    if (details && gst_structure_get_uint(details, "http-status-code", &status)
        && UrlSession::isRedirect(int(status)))
        return BufferFault::None;
    GError *reason = nullptr;
    gst_message_parse_error(error, &reason, nullptr);
    const bool seek = reason && g_error_matches(reason, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_SEEK);
    if (reason)
        g_error_free(reason);
    return seek ? BufferFault::RangesRefused : BufferFault::SourceLost;
}

void GstQueuePlayer::letGo(GstElement *decoding)
{
    if (!g_object_get_qdata(G_OBJECT(decoding), bufferedQuark()))
        return;
    {
        QMutexLocker lock(&m_letGoMutex);
        m_letGo.append(GST_ELEMENT(gst_object_ref(decoding)));
    }
    QMetaObject::invokeMethod(this, &GstQueuePlayer::stopLetGo, Qt::QueuedConnection);
}

// The playbin keeps a decoding it let go of, as it was, until it reuses it
// for a later item: a buffer's file would stay open for a song after its
// own. No drain reuses one while the player changes a state.
void GstQueuePlayer::stopLetGo()
{
    const StateChange changing(this);
    QList<GstElement *> decodings;
    {
        QMutexLocker lock(&m_letGoMutex);
        decodings.swap(m_letGo);
    }
    for (GstElement *decoding : std::as_const(decodings)) {
        if (!gst_object_has_as_parent(GST_OBJECT(decoding), GST_OBJECT(m_playbin))) {
            g_object_set_qdata(G_OBJECT(decoding), bufferedQuark(), nullptr);
            stop(decoding);
        }
        gst_object_unref(decoding);
    }
}

void GstQueuePlayer::failCurrent(GstMessage *held)
{
    const QueuePlayerItemPtr current = currentItem();
    if (!current)
        return;
    m_failedItem = current;
    m_failedAt = resumePosition();
    // Not when the playbin next reuses it: the decoding goes now, with the
    // file of its buffer.
    if (held)
        stopDecoding(m_playbin, held);
    unload();
    current->setStatus(QueuePlayerItem::Status::Failed);
    updateTicker();
}

void GstQueuePlayer::retryCurrent()
{
    const QueuePlayerItemPtr current = currentItem();
    const double at = m_failedItem.lock() == current ? m_failedAt : 0;
    current->setStatus(QueuePlayerItem::Status::Unknown);
    loadCurrent();
    if (at > 0)
        m_pendingSeek = at;
}

void GstQueuePlayer::streamInstead(GstMessage *message, BufferFault fault)
{
    markStreamed(currentItem(), fault);
    // Without ranges the stream can only start over.
    const double position = fault == BufferFault::RangesRefused ? 0 : resumePosition();
    stopDecoding(m_playbin, message);
    loadCurrent();
    if (position > 0)
        m_pendingSeek = position;
}

void GstQueuePlayer::markStreamed(const QueuePlayerItemPtr &item, BufferFault fault)
{
    QMutexLocker lock(&m_mutex);
    m_streamed.removeIf([](const Streamed &streamed) { return streamed.item.expired(); });
    m_streamed.append({item, fault == BufferFault::RangesRefused});
}

// Streamed, the Ogg demuxer seeks only within the length it has guessed so
// far; past it, the song would start over.
bool GstQueuePlayer::canSeekStreamTo(double seconds) const
{
    GstQuery *query = gst_query_new_seeking(GST_FORMAT_TIME);
    gboolean seekable = FALSE;
    gint64 end = -1;
    if (gst_element_query(m_playbin, query))
        gst_query_parse_seeking(query, nullptr, &seekable, nullptr, &end);
    gst_query_unref(query);
    return seekable && (end < 0 || seconds * GST_SECOND <= double(end));
}

// The buffer waits for the rest of a stream whose connection went: once the
// position stands still while playing, or is not known (a seek waits for
// data), everything that arrived has played.
bool GstQueuePlayer::ranOut(double time)
{
    const double at = std::isfinite(time) ? time : -1;
    if (at != m_stillAt) {
        m_stillAt = at;
        m_stillTicks = 0;
        return false;
    }
    if (++m_stillTicks < 2)
        return false;
    failCurrent(nullptr);
    return true;
}
