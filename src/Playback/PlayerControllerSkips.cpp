// The engine's skips: next, previous and a jump into Up Next. A held key or a
// burst of media commands moves the queue at every skip, but only the song
// where the skipping pauses gets a stream: each start costs the server a
// request (perhaps a transcode), and hundreds of them cancelled as their
// answers arrive bring the HTTP stack down.
#include "PlayerController.h"

void PlayerController::next()
{
    if (!m_currentIndex)
        return;
    if (*m_currentIndex + 1 < m_queue.size())
        skipTo(*m_currentIndex + 1);
    else if (m_repeatMode == RepeatMode::All && !m_queue.isEmpty())
        skipTo(0);
    else
        stop();
}

void PlayerController::previous()
{
    if (!m_currentIndex)
        return;
    if (m_currentTime > RestartThreshold || *m_currentIndex == 0) {
        seek(0);
        // A held key goes on back from here: the songs it passes wait too.
        beginSkipPause();
        return;
    }
    skipTo(*m_currentIndex - 1);
}

void PlayerController::playUpcoming(int offset)
{
    if (m_currentIndex)
        skipTo(*m_currentIndex + 1 + offset);
}

void PlayerController::skipTo(int index)
{
    if (index < 0 || index >= m_queue.size() || !m_client) {
        stop();
        return;
    }
    // A lone skip starts its song at once; one close behind another waits.
    if (m_skipPause.isNull())
        startItem(index, true, 0);
    else
        waitToStart(index);
    beginSkipPause();
}

void PlayerController::waitToStart(int index)
{
    // The song left stops sounding, rather than play on under the title of
    // the one the queue moved to.
    dropRestoreSeek();
    if (!m_player->items().isEmpty())
        m_player->removeAllItems();
    setCurrentItemRef({});
    m_preloadedSongId.reset();
    m_preloadedItem.reset();
    m_startWaits = true;
    // A skip plays what it reaches, as a start does.
    setIsPlaying(true);
    setCurrentIndex(index);
    setCurrentTime(0);
    updateNowPlayingInfo();
    scheduleCheckpoint();
}

void PlayerController::beginSkipPause()
{
    restartLater(m_skipPause, SkipPause, &PlayerController::skipPauseEnded);
}

void PlayerController::skipPauseEnded()
{
    m_skipPause = {};
    // The song the queue shows now, wherever shuffle or Up Next edits put it
    // meanwhile, as pause and seek left it.
    if (m_startWaits && m_currentIndex)
        startItem(*m_currentIndex, m_isPlaying, m_currentTime);
}

void PlayerController::cancelWaitingStart()
{
    m_startWaits = false;
    m_skipPause.cancel();
    m_skipPause = {};
}
