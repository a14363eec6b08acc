// The GStreamer player's failures: a song that can't be played, one whose
// server stays away after its connection went, and playing them again.
#include "GstQueuePlayer.h"

#include "GstDecodings.h"
#include "GstHttpSource.h"

#include <gst/gst.h>

#include <cmath>

using namespace GstDecodings;

double GstQueuePlayer::resumePosition() const
{
    const double position = m_seeking.value_or(currentTime());
    return std::isfinite(position) ? position : 0;
}

QueuePlayerItemPtr GstQueuePlayer::noteFailure()
{
    const QueuePlayerItemPtr current = currentItem();
    if (current) {
        m_failedItem = current;
        m_failedAt = resumePosition();
        qCDebug(lcPlayer) << "failed at" << m_failedAt;
    }
    return current;
}

void GstQueuePlayer::failCurrent(GstMessage *held)
{
    const QueuePlayerItemPtr current = noteFailure();
    if (!current)
        return;
    // The playbin goes down first: its output lets go of the threads it held
    // (paused, it keeps the one that brought its sound waiting), and the
    // failed decoding can stop then, with the file of its buffer, not when
    // the playbin next reuses it.
    unload();
    if (held)
        stopDecoding(m_playbin, held);
    current->setStatus(QueuePlayerItem::Status::Failed);
    updateTicker();
}

void GstQueuePlayer::failInPlace()
{
    const QueuePlayerItemPtr current = noteFailure();
    if (!current)
        return;
    m_failedInPlace = true;
    m_resumeAsked = false;
    m_stillTicks = 0;
    current->setStatus(QueuePlayerItem::Status::Failed);
    updateTicker();
}

void GstQueuePlayer::retryCurrent()
{
    const QueuePlayerItemPtr current = currentItem();
    const double at = m_failedItem.lock() == current ? m_failedAt : 0;
    current->setStatus(QueuePlayerItem::Status::Unknown);
    loadCurrent();
    if (at > 0) {
        // Near where it stopped: an accurate seek in a stream loaded afresh
        // would read all of it up to there.
        m_pendingSeek = at;
        m_pendingSeekNear = true;
    }
}

void GstQueuePlayer::reloadCurrent(GstMessage *held, double position)
{
    // The failed decoding is held out of the playbin's stops, so its threads
    // would go on past the load, and what they still had to say would reach
    // the playbin as news of the decoding it reuses for that load: they end
    // before it, once the playbin is down.
    unload();
    if (held)
        stopDecoding(m_playbin, held);
    loadCurrent();
    if (std::isfinite(position) && position > 0)
        m_pendingSeek = position;
}

void GstQueuePlayer::handleSourceLost(const Origin &origin, GstElement *source)
{
    const QueuePlayerItemPtr item = origin ? origin->lock() : nullptr;
    if (!item || !m_items.contains(item))
        return;
    if (item == currentItem()) {
        // Nothing arrived to play; or the server, asked again, stays away.
        if (!m_prerolled) {
            failCurrent(nullptr);
            return;
        }
        if (m_resumeAsked) {
            failInPlace();
            return;
        }
    }
    qCDebug(lcPlayer) << "the server stays away from" << item->url().fileName();
    forgetLost(item);
    m_lost.append({item, GST_ELEMENT(gst_object_ref(source))});
}

GstElement *GstQueuePlayer::lostSource(const QueuePlayerItemPtr &item) const
{
    for (const Lost &lost : m_lost) {
        if (lost.item.lock() == item)
            return lost.source;
    }
    return nullptr;
}

void GstQueuePlayer::forgetLost(const QueuePlayerItemPtr &item)
{
    m_lost.removeIf([&item](const Lost &lost) {
        const QueuePlayerItemPtr known = lost.item.lock();
        if (known && known != item)
            return false;
        gst_object_unref(lost.source);
        return true;
    });
}

void GstQueuePlayer::forgetAllLost()
{
    for (const Lost &lost : std::as_const(m_lost))
        gst_object_unref(lost.source);
    m_lost.clear();
}

// The sound stands still once what arrived has played; it moves again once
// the server, asked again, sends the rest.
void GstQueuePlayer::watchLost(double time)
{
    const QueuePlayerItemPtr current = currentItem();
    GstElement *source = current ? lostSource(current) : nullptr;
    const double at = std::isfinite(time) ? time : -1;
    if (at != m_stillAt) {
        m_stillAt = at;
        m_stillTicks = 0;
        if (source && m_resumeAsked && at >= 0) {
            forgetLost(current);
            m_resumeAsked = false;
            current->setStatus(QueuePlayerItem::Status::ReadyToPlay);
        }
        return;
    }
    if (!source || m_resumeAsked || ++m_stillTicks < 2)
        return;
    qCDebug(lcPlayer) << "what arrived has played: the server is asked again";
    GstHttpSource::resume(source);
    m_resumeAsked = true;
}
