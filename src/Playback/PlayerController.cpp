/*
 * Holds the play queue, the current index, shuffle and repeat state, and drives a QueuePlayer that
 * holds the current song's item plus at most one preloaded item for the song that follows. Entry
 * operations (play, playShuffled, playNext, playLast and the album loads) set the queue and call
 * startItem. startItem rebuilds the player's items, arranges a deferred seek and then calls
 * syncPreload to queue the next song. The player's periodic and end-of-item signals are handed to
 * Async::startQueued rather than handled inside the emitting call. At a track's end the controller
 * either moves into the preloaded item or starts a fresh one. Each setter emits its change signal
 * only when the value really changes, and queue, index and item changes also refresh the duration.
 */
#include "PlayerController.h"

#include <QDebug>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Downloads/DownloadStore.h"
#include "Support/Async.h"

using namespace Qt::StringLiterals;

namespace {

// Takes the list by value, so the caller's list keeps its order; the shuffle draws from Qt's
// global generator.
QList<Song> shuffledCopy(QList<Song> songs)
{
    std::shuffle(songs.begin(), songs.end(), *QRandomGenerator::global());
    return songs;
}

// Prefers the localized description of the two known error types and falls back to what(), read as
// UTF-8.
QString describe(const std::exception &error)
{
    if (const auto *subsonic = dynamic_cast<const SubsonicError *>(&error))
        return subsonic->localizedDescription();
    if (const auto *transport = dynamic_cast<const TransportError *>(&error))
        return transport->localizedDescription();
    return QString::fromUtf8(error.what());
}

} // namespace

// Builds a controller with neither a now-playing center nor a sleep monitor.
PlayerController::PlayerController(QueuePlayer *player, QObject *parent)
    : PlayerController(player, nullptr, nullptr, parent)
{ }

PlayerController::PlayerController(
    QueuePlayer *player, NowPlayingCenter *center, SleepMonitor *sleepMonitor, QObject *parent)
    : QObject(parent)
    , m_player(player)
{
    // The player must not be null; reparenting it makes the controller own it and delete it along
    // with itself.
    Q_ASSERT(m_player);
    m_player->setParent(this);
    // Both player signals are re-posted through Async::startQueued, so the handlers run apart from
    // the player code that emitted them.
    connect(m_player, &QueuePlayer::periodicTime, this,
        [this](double seconds) { Async::startQueued(this, [this, seconds] { periodicTime(seconds); }); });
    connect(m_player, &QueuePlayer::itemDidPlayToEnd, this, [this](const QueuePlayerItemPtr &item) {
        Async::startQueued(this, [this, item] { itemDidPlayToEnd(item); });
    });
    configureSystemIntegration(center, sleepMonitor);
}

PlayerController::~PlayerController() = default;

std::optional<Song> PlayerController::currentSong() const
{
    // Null when there is no index or it points outside the queue, as after stop() or an empty
    // queue.
    if (!m_currentIndex || *m_currentIndex < 0 || *m_currentIndex >= m_queue.size())
        return std::nullopt;
    return m_queue.at(*m_currentIndex);
}

QList<Song> PlayerController::upNext() const
{
    // The songs after the current one: with 5 songs and index 4, 4 + 1 >= 5 gives an empty list.
    if (!m_currentIndex || *m_currentIndex < 0 || *m_currentIndex + 1 >= m_queue.size())
        return {};
    return m_queue.mid(*m_currentIndex + 1);
}

double PlayerController::duration() const
{
    // A loading item reports a NaN, infinite or zero length, so only a finite positive value
    // counts; otherwise the song record's length is used, and 0 when neither is known.
    if (const QueuePlayerItemPtr item = m_player->currentItem()) {
        const double seconds = item->duration();
        if (std::isfinite(seconds) && seconds > 0)
            return seconds;
    }
    const std::optional<Song> song = currentSong();
    if (song && song->duration)
        return double(*song->duration);
    return 0;
}

void PlayerController::setRepeatMode(RepeatMode mode)
{
    if (m_repeatMode == mode)
        return;
    m_repeatMode = mode;
    Q_EMIT repeatModeChanged();
    // What follows the current song depends on the mode.
    syncPreload();
}

// MARK: Entry operations

void PlayerController::play(const QList<Song> &songs, const SubsonicClient &client, int startingAt,
    const std::optional<PlaybackSource> &source)
{
    // An empty list leaves whatever is playing untouched.
    if (songs.isEmpty())
        return;
    m_client = client;
    setSource(source);
    setIsShuffling(false);
    m_unshuffledQueue.reset();
    setQueue(songs);
    // Shuffle state is cleared before the queue is set. The start index is clamped, so 7 on a
    // 3-song list plays index 2 and -1 plays index 0.
    startItem(std::clamp(startingAt, 0, int(songs.size()) - 1), true, 0);
}

void PlayerController::playShuffled(
    const QList<Song> &songs, const SubsonicClient &client, const std::optional<PlaybackSource> &source)
{
    if (songs.isEmpty())
        return;
    // play() clears the shuffle flag and the saved order, so both must be set after it returns;
    // the saved list is the order toggleShuffle later restores.
    play(shuffledCopy(songs), client, 0, source);
    m_unshuffledQueue = songs;
    setIsShuffling(true);
}

void PlayerController::playNext(const QList<Song> &songs, const SubsonicClient &client)
{
    if (songs.isEmpty())
        return;
    const std::optional<Song> current = currentSong();
    // Without a current song this behaves like play from the first song, with no source and the
    // client given.
    if (!current) {
        play(songs, client, 0, std::nullopt);
        return;
    }
    // The queue keeps its own client.
    if (m_unshuffledQueue) {
        QList<Song> &original = *m_unshuffledQueue;
        const auto match = std::find_if(
            original.begin(), original.end(), [&](const Song &song) { return song.id == current->id; });
        // The songs go right after the first saved entry with the current song's id, or at the end
        // when none matches: [A,B,C] with B current and [X,Y] becomes [A,B,X,Y,C].
        const qsizetype at
            = match == original.end() ? original.size() : std::distance(original.begin(), match) + 1;
        for (qsizetype i = 0; i < songs.size(); ++i)
            original.insert(at + i, songs.at(i));
    }
    QList<Song> queue = m_queue;
    // The index is set, because currentSong() returned a song.
    const int at = *m_currentIndex + 1;
    for (qsizetype i = 0; i < songs.size(); ++i)
        queue.insert(at + i, songs.at(i));
    setQueue(queue);
    syncPreload();
}

void PlayerController::playLast(const QList<Song> &songs, const SubsonicClient &client)
{
    if (songs.isEmpty())
        return;
    if (!currentSong()) {
        play(songs, client, 0, std::nullopt);
        return;
    }
    if (m_unshuffledQueue)
        m_unshuffledQueue->append(songs);
    // Appended to both the shuffled queue and the saved order, so songs added at the end stay at
    // the end after shuffle is turned off.
    setQueue(m_queue + songs);
    syncPreload();
}

void PlayerController::playAlbum(
    const Album &album, const SubsonicClient &client, int startingAt, bool shuffled)
{
    // Taken at once: a sign-out before the load starts cancels it too.
    const TaskHandle handle = beginLoad();
    // The fetch runs queued, so this call returns before any song is loaded.
    Async::startQueued(this, [this, album, client, startingAt, shuffled, handle] {
        loadAlbum(album, client, startingAt, shuffled, false, false, handle);
    });
}

void PlayerController::playAlbumNext(const Album &album, const SubsonicClient &client, bool atEnd)
{
    const TaskHandle handle = beginLoad();
    Async::startQueued(this,
        [this, album, client, atEnd, handle] { loadAlbum(album, client, 0, false, true, atEnd, handle); });
}

TaskHandle PlayerController::beginLoad()
{
    // Each handle is kept until its load ends, so that cancelLoads can reach every load still in
    // flight.
    const TaskHandle handle = TaskHandle::create();
    m_loads.append(handle);
    return handle;
}

void PlayerController::endLoad(const TaskHandle &handle)
{
    m_loads.removeOne(handle);
}

void PlayerController::cancelLoads()
{
    // Taken out first: a cancelled request resumes its load at once.
    const QList<TaskHandle> loads = std::exchange(m_loads, {});
    for (TaskHandle handle : loads)
        handle.cancel();
}

QCoro::Task<> PlayerController::loadAlbum(Album album, SubsonicClient client, int startingAt, bool shuffled,
    bool queueOnly, bool atEnd, TaskHandle handle)
{
    // The coroutine can outlive the controller while it awaits the fetch; self turns null then,
    // and nothing after the await touches members without checking it.
    QPointer<PlayerController> self(this);
    if (handle.isCancelled())
        co_return;
    QList<Song> songs;
    try {
        const Album fetched = co_await client.album(album.id, handle);
        // An album without a song list gives an empty list, which the play calls below ignore.
        songs = fetched.song.value_or(QList<Song> {});
    } catch (const std::exception &error) {
        if (self)
            self->endLoad(handle);
        // A failure caused by cancelling is expected and not logged.
        if (!handle.isCancelled())
            qWarning().noquote() << u"Failed to load album "_s + album.id + u": "_s + describe(error);
        co_return;
    }
    if (!self)
        co_return;
    // The handle is removed before the cancel check, so a load cancelled by then still leaves the
    // list of loads.
    endLoad(handle);
    if (handle.isCancelled())
        co_return;
    if (queueOnly) {
        if (atEnd)
            playLast(songs, client);
        else
            playNext(songs, client);
        co_return;
    }
    // The album's id and name label the new queue's source; queue-only loads keep the current
    // source.
    const PlaybackSource source = PlaybackSource::album(album.id, album.name);
    if (shuffled)
        playShuffled(songs, client, source);
    else
        play(songs, client, startingAt, source);
}

// MARK: Transport

void PlayerController::togglePlayPause()
{
    // With nothing in the queue there is nothing to toggle.
    if (!currentSong())
        return;
    if (m_isPlaying) {
        pause();
        return;
    }
    // The waiting start plays when it runs, and reports the song then: the
    // player holds nothing to play before.
    if (m_startWaits) {
        setIsPlaying(true);
        updateNowPlayingInfo();
        return;
    }
    // On an item that failed, the player tries it again where it stopped;
    // should it fail again, the engine pauses as it did the first time.
    m_player->play();
    setIsPlaying(true);
    updateNowPlayingInfo();
    reportNowPlaying();
}

void PlayerController::pause()
{
    // Already paused: returns early, so no second checkpoint is scheduled.
    if (!m_isPlaying)
        return;
    m_player->pause();
    setIsPlaying(false);
    updateNowPlayingInfo();
    scheduleCheckpoint();
}

void PlayerController::seek(double seconds)
{
    // NaN or infinite positions are ignored.
    if (!std::isfinite(seconds))
        return;
    // A waiting start begins where the user put it.
    if (!m_startWaits)
        m_player->seek(seconds);
    // The shown position moves at once, even while the start waits.
    setCurrentTime(seconds);
    updateNowPlayingElapsedTime();
}

void PlayerController::stop()
{
    // Pending deferred work goes first, so no waiting start or restore seek acts on the emptied
    // player.
    cancelWaitingStart();
    dropRestoreSeek();
    m_player->removeAllItems();
    setCurrentItemRef({});
    m_preloadedSongId.reset();
    m_preloadedItem.reset();
    setCurrentIndex(std::nullopt);
    setQueue({});
    setSource(std::nullopt);
    setIsPlaying(false);
    setCurrentTime(0);
    clearNowPlayingInfo();
    scheduleCheckpoint();
}

void PlayerController::toggleShuffle()
{
    const std::optional<Song> current = currentSong();
    if (!current)
        return;
    if (!m_isShuffling) {
        // Turning shuffle on keeps the current song first and shuffles the rest: [A,B,C,D] with C
        // current becomes [C, then A, B and D in random order], index 0.
        m_unshuffledQueue = m_queue;
        QList<Song> rest = m_queue;
        rest.removeAt(*m_currentIndex);
        setQueue(QList<Song> {*current} + shuffledCopy(rest));
        setCurrentIndex(0);
        setIsShuffling(true);
        syncPreload();
        return;
    }
    if (m_unshuffledQueue && !m_unshuffledQueue->isEmpty()) {
        const QList<Song> original = *m_unshuffledQueue;
        const auto match = std::find_if(
            original.begin(), original.end(), [&](const Song &song) { return song.id == current->id; });
        // When the current song is missing from the saved order, the queue stays as it is, yet
        // shuffle still turns off.
        if (match != original.end()) {
            setQueue(original);
            setCurrentIndex(int(std::distance(original.begin(), match)));
        }
    }
    m_unshuffledQueue.reset();
    setIsShuffling(false);
    syncPreload();
}

// MARK: Player items

QueuePlayerItemPtr PlayerController::makePlayerItem(const Song &song, const SubsonicClient &client) const
{
    // A downloaded copy plays from its local file; otherwise the server's stream endpoint is used
    // with the song's id.
    const std::optional<QUrl> local = DownloadStore::localFileURL(song, client.config());
    const QUrl url = local ? *local : client.url(u"stream"_s, {{u"id"_s, song.id}});
    return std::make_shared<QueuePlayerItem>(url);
}

void PlayerController::startItem(int index, bool autoplay, double seekTo)
{
    // An index outside the queue, or no client, ends playback entirely rather than failing.
    if (index < 0 || index >= m_queue.size() || !m_client) {
        stop();
        return;
    }
    cancelWaitingStart();
    const QueuePlayerItemPtr item = makePlayerItem(m_queue.at(index), *m_client);
    // The player is emptied, so the new item becomes the only one and any preload is gone.
    m_player->removeAllItems();
    m_preloadedSongId.reset();
    m_preloadedItem.reset();
    if (m_player->canInsert(item, {}))
        m_player->insert(item, {});
    setCurrentItemRef(item);
    dropRestoreSeek();
    if (seekTo > 0) {
        // The token is captured so that a later dropRestoreSeek, which bumps it, turns this
        // pending seek into a no-op.
        const quint64 token = m_restoreSeekToken;
        m_restoreSeekObservation = connect(item.get(), &QueuePlayerItem::statusChanged, this,
            [this, token, seekTo](QueuePlayerItem::Status status) {
                if (status != QueuePlayerItem::Status::ReadyToPlay)
                    return;
                Async::startQueued(this, [this, token, seekTo] {
                    // A later start or a stop dropped this seek meanwhile.
                    if (token != m_restoreSeekToken)
                        return;
                    dropRestoreSeek();
                    // A place kept for a song whose record had no length
                    // ends where the song itself does.
                    const double length = duration();
                    // A saved position of 300 s on an item 240 s long seeks to 240; with no known
                    // length, 300 is used as it is.
                    const double target = length > 0 ? std::min(seekTo, length) : seekTo;
                    m_player->seek(target);
                    setCurrentTime(target);
                    updateNowPlayingElapsedTime();
                });
            });
    }
    if (autoplay) {
        m_player->play();
        setIsPlaying(true);
    } else {
        m_player->pause();
        setIsPlaying(false);
    }
    // Now-playing is reported only when playback starts; a paused restore only updates the shown
    // info.
    beganTrack(index, seekTo, autoplay);
    syncPreload();
}

void PlayerController::beganTrack(int index, double position, bool reportNowPlaying)
{
    setCurrentIndex(index);
    setCurrentTime(position);
    // Play reports restart for this song from the given position.
    resetPlayReports(m_queue.at(index), position);
    updateNowPlayingInfo();
    if (reportNowPlaying)
        this->reportNowPlaying();
    scheduleCheckpoint();
}

void PlayerController::syncPreload()
{
    // While a start waits the player stays empty: a preload would be a stream
    // for a song the skipping may pass as well.
    if (!m_currentIndex || !m_client || !m_currentItemRef || m_startWaits)
        return;
    // The target is the current song again under repeat One, otherwise the next song; past the
    // last song it wraps to 0 only under repeat All, so 3 songs at index 2 give 0 with All and
    // none otherwise.
    const int current = *m_currentIndex;
    const int count = int(m_queue.size());
    std::optional<int> target;
    if (count > 0 && current >= 0 && current < count) {
        if (m_repeatMode == RepeatMode::One) {
            target = current;
        } else if (current + 1 < count) {
            target = current + 1;
        } else if (m_repeatMode == RepeatMode::All) {
            target = 0;
        }
    }
    const std::optional<QString> targetId
        = target ? std::optional<QString>(m_queue.at(*target).id) : std::nullopt;
    const QList<QueuePlayerItemPtr> items = m_player->items();
    if (!targetId && !m_preloadedSongId)
        return;
    // Nothing is done when the wanted song is already preloaded and the player still holds both
    // items.
    if (targetId && m_preloadedSongId == targetId && items.size() >= 2)
        return;
    // Every item after the current one is removed before a fresh preload is inserted.
    for (qsizetype i = 1; i < items.size(); ++i)
        m_player->remove(items.at(i));
    m_preloadedSongId.reset();
    m_preloadedItem.reset();
    if (!target)
        return;
    const QueuePlayerItemPtr item = makePlayerItem(m_queue.at(*target), *m_client);
    const QueuePlayerItemPtr after = m_player->currentItem();
    // When the player refuses the insert, nothing stays preloaded and the track end falls back to
    // startItem.
    if (after && m_player->canInsert(item, after)) {
        m_player->insert(item, after);
        m_preloadedSongId = *targetId;
        m_preloadedItem = item;
    }
}

void PlayerController::itemDidPlayToEnd(const QueuePlayerItemPtr &item)
{
    // Ends of any item other than the current one, such as a preload or an item a skip already
    // dropped, are ignored.
    if (item && item == m_currentItemRef)
        handleTrackEnd();
}

void PlayerController::handleTrackEnd()
{
    // An index outside the queue at a track's end stops playback.
    if (!m_currentIndex || m_queue.isEmpty() || *m_currentIndex < 0 || *m_currentIndex >= m_queue.size()) {
        stop();
        return;
    }
    int target = *m_currentIndex;
    if (m_repeatMode != RepeatMode::One) {
        target = *m_currentIndex + 1;
        if (target >= m_queue.size()) {
            // At the last song, repeat One replays it, repeat All wraps to the first song, and
            // otherwise playback stops.
            if (m_repeatMode != RepeatMode::All) {
                stop();
                return;
            }
            target = 0;
        }
    }
    // When the preloaded item is the target's song, it becomes the current one instead of building
    // a new stream.
    if (m_preloadedSongId && *m_preloadedSongId == m_queue.at(target).id) {
        // The player may have moved on by itself already; never skip a song.
        if (m_player->currentItem() == m_currentItemRef)
            m_player->advanceToNextItem();
        // A song shorter than the way here may have ended too: its own end,
        // on its way, then moves on from it, so it is never left playing on
        // in silence.
        setCurrentItemRef(m_preloadedItem);
        m_preloadedSongId.reset();
        m_preloadedItem.reset();
        // A paused player stays paused, for example after the item failed, and now-playing is then
        // not reported.
        if (m_isPlaying)
            m_player->play();
        beganTrack(target, 0, m_isPlaying);
        syncPreload();
        return;
    }
    // Without a matching preload the target starts from scratch and plays.
    startItem(target, true, 0);
}

void PlayerController::periodicTime(double seconds)
{
    // Not a position, or a late tick of the item a skip took out of the player.
    if (!std::isfinite(seconds) || m_startWaits)
        return;
    setCurrentTime(seconds);
    updateNowPlayingElapsedTime();
    // Scrobbling is checked on each tick of the playing position.
    maybeSubmitScrobble();
}

void PlayerController::dropRestoreSeek()
{
    // Bumping the token also cancels a seek already posted but not yet run.
    disconnect(m_restoreSeekObservation);
    m_restoreSeekObservation = {};
    ++m_restoreSeekToken;
}

void PlayerController::setCurrentItemRef(const QueuePlayerItemPtr &item)
{
    // Setting the same item again is a no-op, so its watches are not rebuilt.
    if (m_currentItemRef == item)
        return;
    // Only the current item is watched; the old item's connections are cut first.
    for (const QMetaObject::Connection &connection : std::as_const(m_currentItemWatch))
        disconnect(connection);
    m_currentItemWatch.clear();
    m_currentItemRef = item;
    if (item) {
        const QueuePlayerItem *watched = item.get();
        m_currentItemWatch.append(connect(
            watched, &QueuePlayerItem::statusChanged, this, [this, watched](QueuePlayerItem::Status status) {
                if (status != QueuePlayerItem::Status::Failed)
                    return;
                Async::startQueued(this, [this, watched] {
                    // The item is compared by address, so a failure reported after a skip does not
                    // pause the song that replaced it.
                    if (m_currentItemRef.get() == watched)
                        currentItemFailed();
                });
            }));
        m_currentItemWatch.append(
            connect(watched, &QueuePlayerItem::durationChanged, this, &PlayerController::refreshDuration));
        // The player moved on to an item that had failed already as the
        // preloaded one.
        if (item->status() == QueuePlayerItem::Status::Failed) {
            Async::startQueued(this, [this, watched] {
                if (m_currentItemRef.get() == watched)
                    currentItemFailed();
            });
        }
    }
    // The duration is refreshed even when the item is cleared, falling back to the song record.
    refreshDuration();
}

void PlayerController::currentItemFailed()
{
    // Nothing plays any more: say so, like a pause.
    pause();
}

// MARK: Observable state

void PlayerController::setQueue(const QList<Song> &queue)
{
    // An unchanged queue emits nothing; a change refreshes the duration, which may come from a
    // song record in it.
    if (m_queue == queue)
        return;
    m_queue = queue;
    Q_EMIT queueChanged();
    refreshDuration();
}

void PlayerController::setCurrentIndex(std::optional<int> index)
{
    if (m_currentIndex == index)
        return;
    m_currentIndex = index;
    Q_EMIT currentIndexChanged();
    refreshDuration();
}

void PlayerController::setSource(const std::optional<PlaybackSource> &source)
{
    if (m_source == source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
}

void PlayerController::setIsPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
}

// Positions are compared exactly, so any change in a tick emits.
void PlayerController::setCurrentTime(double seconds)
{
    if (m_currentTime == seconds)
        return;
    m_currentTime = seconds;
    Q_EMIT currentTimeChanged();
}

void PlayerController::setIsShuffling(bool shuffling)
{
    if (m_isShuffling == shuffling)
        return;
    m_isShuffling = shuffling;
    Q_EMIT isShufflingChanged();
}

void PlayerController::refreshDuration()
{
    // Recomputes from the item or the song record and emits only when the value differs from the
    // last one.
    const double value = duration();
    if (value == m_duration)
        return;
    m_duration = value;
    Q_EMIT durationChanged();
}
