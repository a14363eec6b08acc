#pragma once

#include <QMutexLocker>

#include "Platform/GstQueuePlayer.h"

// The playbin takes its own lock for a drain and for a change of state from
// READY on, and, holding it, each waits for decodings to stop: the other's
// among them, for a decoding the playbin reuses. So the two never meet: while
// the player changes the playbin's state, a decoding that runs out ends by its
// end of stream instead of draining, and a drain already under way ends before
// the change begins.
class GstQueuePlayer::StateChange
{
public:
    explicit StateChange(GstQueuePlayer *player)
        : m_player(player)
    {
        QMutexLocker lock(&m_player->m_mutex);
        ++m_player->m_changingState;
        while (!m_player->m_draining.isEmpty())
            m_player->m_drainsEnded.wait(&m_player->m_mutex);
    }
    ~StateChange()
    {
        QMutexLocker lock(&m_player->m_mutex);
        --m_player->m_changingState;
    }
    Q_DISABLE_COPY_MOVE(StateChange)

private:
    GstQueuePlayer *m_player;
};
