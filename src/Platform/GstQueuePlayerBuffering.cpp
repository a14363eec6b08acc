// The GStreamer player's download buffers: which songs are kept in a
// temporary file while they play, and what becomes of a song whose buffer
// can't serve it.
#include "GstQueuePlayer.h"

#include "GstDecodings.h"
#include "GstQueuePlayerStateChange.h"
#include "Networking/UrlSession.h"

#include <gst/gst.h>

#include <QMetaObject>
#include <QMutexLocker>

#include <cmath>
#include <utility>

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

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

// Whether a buffer can serve the stream of `source`: its server serves
// ranges (a buffer asks for the parts a seek lands in), and the cache
// folder, where the buffer's file goes, can hold the whole stream.
bool canBuffer(GstElement *source)
{
    if (!source)
        return false;
    GstQuery *query = gst_query_new_seeking(GST_FORMAT_BYTES);
    gboolean seekable = FALSE;
    if (gst_element_query(source, query))
        gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
    gst_query_unref(query);
    gint64 size = -1;
    if (!seekable || !gst_element_query_duration(source, GST_FORMAT_BYTES, &size) || size <= 0)
        return false;
    const char *folder = g_get_user_cache_dir();
    struct statvfs disk
    {
    };
    if (::access(folder, W_OK | X_OK) != 0 || ::statvfs(folder, &disk) != 0)
        return false;
    // Room for the song, and a little for everyone else.
    constexpr guint64 Spare = 16 * 1024 * 1024;
    if (guint64(disk.f_bavail) * disk.f_frsize < guint64(size) + Spare)
        return false;
    struct rlimit limit
    {
    };
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
        || limit.rlim_cur >= rlim_t(size);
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
        if (streamedLocked(item)) {
            buffered = false;
        } else if (!canBuffer(GST_ELEMENT(source))) {
            // Streamed from the start, as where its buffer failed.
            buffered = false;
            if (const QueuePlayerItemPtr streamed = item.lock())
                markStreamedLocked(streamed, BufferFault::Unusable);
        }
    }
    // Read by the decoding's own handler, which runs next.
    g_object_set(decoding, "download", gboolean(buffered), nullptr);
    g_object_set_qdata(G_OBJECT(decoding), bufferedQuark(), GINT_TO_POINTER(buffered));
    if (source) {
        g_object_set_qdata(source, bufferedQuark(), GINT_TO_POINTER(buffered));
        g_object_unref(source);
    }
}

// Within a song read through a buffer, an error of the buffer itself, or of
// whatever reads from it (the demuxer, which may tell first), is the
// buffer's: the song streams instead. The source's own errors stand (a
// redirect, an error status), but that it refuses the ranges the buffer asks
// for.
GstQueuePlayer::BufferFault GstQueuePlayer::faultOf(GstElement *playbin, GstMessage *error)
{
    GstObject *element = GST_MESSAGE_SRC(error);
    GstElementFactory *factory
        = element && GST_IS_ELEMENT(element) ? gst_element_get_factory(GST_ELEMENT(element)) : nullptr;
    if (factory && qstrcmp(GST_OBJECT_NAME(factory), "downloadbuffer") == 0)
        return BufferFault::Unusable;
    GstElement *decoding = decodingOf(playbin, element);
    const bool buffered = decoding && g_object_get_qdata(G_OBJECT(decoding), bufferedQuark());
    if (decoding)
        gst_object_unref(decoding);
    if (!buffered)
        return BufferFault::None;
    if (!g_object_get_qdata(G_OBJECT(element), openedForQuark()))
        return BufferFault::Unusable;
    GError *reason = nullptr;
    gst_message_parse_error(error, &reason, nullptr);
    const bool seek = reason && g_error_matches(reason, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_SEEK);
    if (reason)
        g_error_free(reason);
    return seek ? BufferFault::RangesRefused : BufferFault::None;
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
// own. Only the buffer and its source stop here, while the playbin may play
// on; no drain reuses the decoding meanwhile.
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
            stopBuffer(decoding);
        }
        gst_object_unref(decoding);
    }
}

void GstQueuePlayer::streamInstead(GstMessage *message, BufferFault fault)
{
    markStreamed(currentItem(), fault);
    // Without ranges the stream can only start over.
    reloadCurrent(message, fault == BufferFault::RangesRefused ? 0 : resumePosition());
}

void GstQueuePlayer::markStreamed(const QueuePlayerItemPtr &item, BufferFault fault)
{
    QMutexLocker lock(&m_mutex);
    markStreamedLocked(item, fault);
}

void GstQueuePlayer::markStreamedLocked(const QueuePlayerItemPtr &item, BufferFault fault)
{
    m_streamed.removeIf([](const Streamed &streamed) { return streamed.item.expired(); });
    m_streamed.append({item, fault == BufferFault::RangesRefused});
}

// A stream whose server serves no ranges can't seek; streamed, the Ogg
// demuxer seeks only within the length it has guessed so far, and past it
// the song would start over.
bool GstQueuePlayer::canSeekTo(double seconds) const
{
    GstQuery *query = gst_query_new_seeking(GST_FORMAT_TIME);
    gboolean seekable = FALSE;
    gint64 end = -1;
    if (gst_element_query(m_playbin, query))
        gst_query_parse_seeking(query, nullptr, &seekable, nullptr, &end);
    gst_query_unref(query);
    if (!seekable)
        return false;
    return !streamedInstead(currentItem()) || end < 0 || seconds * GST_SECOND <= double(end);
}
