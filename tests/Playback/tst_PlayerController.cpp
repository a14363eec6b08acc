/*
 * Drives PlayerController against a FakeQueuePlayer that the test scripts by hand. Each test plays
 * song lists, presses transport and Up Next controls, ends or fails player items, and then checks
 * the engine's queue, index and playing state, plus the ids of the items the player holds. Each
 * test function and data row gets a fresh engine and player from init and loses them in cleanup.
 * The temporary home, HTTP server, network session and client are made once in initTestCase and
 * serve the whole run. Many engine reactions land on a later event-loop turn, which flush drains,
 * and starts held back after close skips wait on the ManualClock, which tests advance by hand.
 */
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "Downloads/DownloadStore.h"
#include "Helpers/FakeQueuePlayer.h"
#include "Helpers/ManualClock.h"
#include "Helpers/RecordLists.h"
#include "Helpers/TestHttpServer.h"
#include "Networking/UrlSession.h"
#include "Playback/PlayerController.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Counts the album load failures the engine logs, and hands every message on
// to the test's own handler.
QtMessageHandler g_testMessageHandler = nullptr;
// Reset by the test that reads it; counting log lines lets that test wait for a failure whose only
// visible effect is the warning.
int g_albumFailuresTold = 0;

// Calls g_testMessageHandler unconditionally, so it may only be installed while that pointer holds
// the handler it replaced.
void countAlbumFailures(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1StringView("Failed to load album")))
        ++g_albumFailuresTold;
    // Passing every message on keeps the ignoreMessage expectations of the test in force, as the
    // replaced handler is the one that checks them.
    g_testMessageHandler(type, context, message);
}

} // namespace

// The engine's queue, transport, preloading and track ends, against a scripted
// player.
class tst_PlayerController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // initTestCase runs once for the class; init and cleanup wrap every test function and every
    // data row, so no engine state leaks between rows.
    void initTestCase();
    void init();
    void cleanup();

    void playReplacesTheQueue_data();
    void playReplacesTheQueue();
    void itemsComeFromDownloadsOrTheStream();
    void shuffleKeepsTheCurrentSongFirstAndComesBack();
    void playShuffledRemembersTheGivenOrder();
    void playNextAndLast();
    void playNextWhileShufflingLandsInTheOriginalOrderToo();
    void previousRestartsOrGoesBack_data();
    void previousRestartsOrGoesBack();
    void nextAtTheLastSong_data();
    void nextAtTheLastSong();
    void closeSkipsStartOnlyWhereTheyPause_data();
    void closeSkipsStartOnlyWhereTheyPause();
    void repeatModeDecidesThePreload();
    void trackEndAdvancesToThePreloadedItem_data();
    void trackEndAdvancesToThePreloadedItem();
    void trackEndWithoutAUsablePreload();
    void trackEndOfTheLastSong_data();
    void trackEndOfTheLastSong();
    void endsOfOtherItemsAreIgnored();
    void upNextEdits();
    void removingADuplicateMirrorsFromTheEnd();
    void moveUpcomingFollowsTheListMoveRule_data();
    void moveUpcomingFollowsTheListMoveRule();
    void mirroringRemoval_data();
    void mirroringRemoval();
    void deferredSeek();
    void periodicTimeAndDuration();
    void failedItemStopsClaimingToPlay();
    void playAlbumFetchesTheSongs();
    void albumFetchFailureChangesNothing();

private:
    // Song n gets id "sN", title "Song N", suffix mp3 and 200 s unless told otherwise; several
    // tests compare the engine's duration against that 200.
    static Song song(int n, std::optional<qint64> duration = 200);
    // Songs s1 to sCount in that order; a count of zero or less gives an empty list.
    static QList<Song> songs(int count);
    // The song id an item was made for (from its stream URL or file name).
    static QString idOf(const QueuePlayerItemPtr &item);
    // The player's items in its order: the first is what plays, the second, where there is one, is
    // the preloaded next song.
    QStringList playerIds() const;
    // Three passes rather than one, so an event posted while another is handled also runs before
    // the test checks.
    static void flush();

    // Every pause of the engine (the wait of a skip's start, the session's
    // save) runs on this clock.
    ManualClock m_clock;
    // Becomes HOME in initTestCase, so settings and the download folder land where only this run
    // writes.
    QTemporaryDir m_home;
    TestHttpServer m_server;
    // Owned by the test object; the session, client and server outlive every engine made in init.
    QNetworkAccessManager *m_manager = nullptr;
    UrlSession *m_session = nullptr;
    SubsonicClient m_client;
    // Reparented to the engine (init checks this), so deleting m_engine in cleanup frees both and
    // m_player is only cleared.
    FakeQueuePlayer *m_player = nullptr;
    PlayerController *m_engine = nullptr;
};

Song tst_PlayerController::song(int n, std::optional<qint64> duration)
{
    Song s;
    s.id = u"s%1"_s.arg(n);
    s.title = u"Song %1"_s.arg(n);
    s.duration = duration;
    s.suffix = u"mp3"_s;
    return s;
}

QList<Song> tst_PlayerController::songs(int count)
{
    QList<Song> list;
    for (int n = 1; n <= count; ++n)
        list.append(song(n));
    return list;
}

// A null item gives an empty id, which matches the empty "started" of a row where nothing plays.
QString tst_PlayerController::idOf(const QueuePlayerItemPtr &item)
{
    if (!item)
        return {};
    if (item->url().isLocalFile())
        return u"file:"_s + QFileInfo(item->url().toLocalFile()).fileName();
    return QUrlQuery(item->url()).queryItemValue(u"id"_s);
}

QStringList tst_PlayerController::playerIds() const
{
    QStringList out;
    for (const QueuePlayerItemPtr &item : m_player->items())
        out.append(idOf(item));
    return out;
}

void tst_PlayerController::flush()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void tst_PlayerController::initTestCase()
{
    // A home of our own: other tests clear the shared test folders meanwhile.
    QVERIFY(m_home.isValid());
    // Set before test mode is switched on, so QStandardPaths resolves its test locations under
    // this home.
    qputenv("HOME", m_home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_server.listen());
    m_manager = new QNetworkAccessManager(this);
    m_session = new UrlSession(m_manager);
    // Built once the server listens, so baseUrl carries the server's port into the config.
    m_client = SubsonicClient(ServerConfig {m_server.baseUrl(), u"alice"_s, u"secret"_s}, m_session);
}

void tst_PlayerController::init()
{
    // Play reports are tested with the rest of the engine's ties to the server.
    QSettings().setValue(u"scrobbleEnabled"_s, false);
    // The engine takes the player as its child; cleanup relies on that to free the player, which
    // is why init checks the parent.
    m_player = new FakeQueuePlayer;
    m_engine = new PlayerController(m_player);
    QCOMPARE(m_player->parent(), m_engine);
}

void tst_PlayerController::cleanup()
{
    delete m_engine;
    m_engine = nullptr;
    m_player = nullptr;
    // A download left by one test would make later tests get a local file instead of a stream URL.
    QDir(DownloadStore::directory(m_client.config())).removeRecursively();
}

void tst_PlayerController::playReplacesTheQueue_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");
    // The start index is clamped into the queue: -3 gives 0 and 4, one past the end of four songs,
    // gives 3.
    QTest::newRow("below the start") << -3 << 0;
    QTest::newRow("inside") << 1 << 1;
    QTest::newRow("one past the end") << 4 << 3;
}

void tst_PlayerController::playReplacesTheQueue()
{
    QFETCH(int, start);
    QFETCH(int, expected);
    QSignalSpy queueSpy(m_engine, &PlayerController::queueChanged);
    // An empty list is ignored: no queueChanged, no current index, and the given source is not
    // kept either.
    m_engine->play({}, m_client, 0, PlaybackSource::album(u"a"_s, u"A"_s));
    QCOMPARE(queueSpy.count(), 0);
    QCOMPARE(m_engine->currentIndex(), std::nullopt);
    QCOMPARE(m_engine->source(), std::nullopt);

    m_engine->play(songs(4), m_client, start, PlaybackSource::album(u"a"_s, u"A"_s));
    QCOMPARE(idsOf(m_engine->queue()), idsOf(songs(4)));
    QCOMPARE(m_engine->currentIndex(), expected);
    QCOMPARE(m_engine->currentSong()->id, u"s%1"_s.arg(expected + 1));
    QCOMPARE(m_engine->source(), PlaybackSource::album(u"a"_s, u"A"_s));
    QVERIFY(m_engine->isPlaying());
    QVERIFY(m_player->isPlaying());
    // The player holds the current song and, unless it is the last, the next one as preload: start
    // 1 gives s2 then s3, start 4 clamped to 3 gives s4 alone.
    QStringList wanted {u"s%1"_s.arg(expected + 1)};
    if (expected < 3)
        wanted.append(u"s%1"_s.arg(expected + 2));
    QCOMPARE(playerIds(), wanted);
    QCOMPARE(idsOf(m_engine->upNext()), idsOf(songs(4).mid(expected + 1)));
}

void tst_PlayerController::itemsComeFromDownloadsOrTheStream()
{
    // A file named as DownloadStore names s2 makes the engine use it in place of a stream; s1 has
    // no such file and streams.
    const QString folder = DownloadStore::directory(m_client.config());
    QVERIFY(QDir().mkpath(folder));
    QFile file(QDir(folder).filePath(DownloadStore::songFileName(u"s2"_s, u"mp3"_s)));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("audio");
    file.close();

    m_engine->play(songs(3), m_client, 0, std::nullopt);
    const QList<QueuePlayerItemPtr> items = m_player->items();
    // Only the current s1 and the preloaded s2 are handed to the player; s3 waits until it is
    // next.
    QCOMPARE(items.size(), 2);
    const QUrl stream = items[0]->url();
    QCOMPARE(stream.path(), u"/rest/stream"_s);
    QCOMPARE(QUrlQuery(stream).queryItemValue(u"id"_s), u"s1"_s);
    QCOMPARE(QUrlQuery(stream).queryItemValue(u"u"_s), u"alice"_s);
    QVERIFY(items[1]->url().isLocalFile());
    QCOMPARE(items[1]->url().toLocalFile(), file.fileName());
}

void tst_PlayerController::shuffleKeepsTheCurrentSongFirstAndComesBack()
{
    const QList<Song> original = songs(8);
    bool orderChanged = false;
    // Shuffling is random, so the test tries six times and asks only that one try gives an order
    // other than s4 followed by the rest in their first order.
    for (int attempt = 0; attempt < 6; ++attempt) {
        m_engine->play(original, m_client, 3, std::nullopt);
        const QueuePlayerItemPtr current = m_player->currentItem();
        m_engine->toggleShuffle();
        QVERIFY(m_engine->isShuffling());
        QCOMPARE(m_engine->currentIndex(), 0);
        // Index 3 is s4; shuffling puts it first and leaves the rest a permutation of the songs,
        // as the sorted comparison checks.
        QCOMPARE(m_engine->queue().first().id, u"s4"_s);
        QStringList shuffled = idsOf(m_engine->queue());
        QStringList sorted = shuffled;
        sorted.sort();
        QStringList expected = idsOf(original);
        expected.sort();
        QCOMPARE(sorted, expected);
        orderChanged = orderChanged
            || shuffled
                != QStringList {u"s4"_s, u"s1"_s, u"s2"_s, u"s3"_s, u"s5"_s, u"s6"_s, u"s7"_s, u"s8"_s};
        // The current song plays on; what follows is the new second song.
        QCOMPARE(m_player->currentItem(), current);
        QCOMPARE(playerIds().value(1), shuffled.at(1));

        m_engine->toggleShuffle();
        QVERIFY(!m_engine->isShuffling());
        // Turning shuffle off restores the given order with s4 back at index 3, and the preload
        // goes back to s5.
        QCOMPARE(idsOf(m_engine->queue()), idsOf(original));
        QCOMPARE(m_engine->currentIndex(), 3);
        QCOMPARE(playerIds(), (QStringList {u"s4"_s, u"s5"_s}));
    }
    QVERIFY(orderChanged);

    // Nothing current: no-op.
    m_engine->stop();
    m_engine->toggleShuffle();
    QVERIFY(!m_engine->isShuffling());
}

void tst_PlayerController::playShuffledRemembersTheGivenOrder()
{
    // A single song still turns shuffle on, and the source passed in is kept.
    m_engine->playShuffled({song(7)}, m_client, PlaybackSource::playlist(u"p"_s, u"P"_s));
    QVERIFY(m_engine->isShuffling());
    QCOMPARE(idsOf(m_engine->queue()), QStringList {u"s7"_s});
    QCOMPARE(m_engine->source(), PlaybackSource::playlist(u"p"_s, u"P"_s));

    // Toggling off after playShuffled restores the order the songs were passed in, s1 to s5.
    m_engine->playShuffled(songs(5), m_client, std::nullopt);
    m_engine->toggleShuffle();
    QCOMPARE(idsOf(m_engine->queue()), idsOf(songs(5)));

    // A queue-replacing play resets shuffle.
    m_engine->playShuffled(songs(5), m_client, std::nullopt);
    m_engine->play(songs(2), m_client, 0, std::nullopt);
    QVERIFY(!m_engine->isShuffling());
    m_engine->toggleShuffle();
    m_engine->toggleShuffle();
    QCOMPARE(idsOf(m_engine->queue()), idsOf(songs(2)));
}

void tst_PlayerController::playNextAndLast()
{
    // Nothing loaded: they play the songs, with no source.
    m_engine->playNext({song(10), song(11)}, m_client);
    QCOMPARE(idsOf(m_engine->queue()), (QStringList {u"s10"_s, u"s11"_s}));
    QCOMPARE(m_engine->currentIndex(), 0);
    QCOMPARE(m_engine->source(), std::nullopt);
    m_engine->stop();
    // playLast on an idle engine also starts playback, as playNext did.
    m_engine->playLast({song(12)}, m_client);
    QCOMPARE(idsOf(m_engine->queue()), QStringList {u"s12"_s});
    QVERIFY(m_engine->isPlaying());

    m_engine->play(songs(3), m_client, 0, PlaybackSource::album(u"a"_s, u"A"_s));
    QCOMPARE(playerIds(), (QStringList {u"s1"_s, u"s2"_s}));
    // playNext inserts right after the current song, keeping the given songs' order; the preload
    // moves to s10, while playLast appends and leaves it alone.
    m_engine->playNext({song(10), song(11)}, m_client);
    QCOMPARE(idsOf(m_engine->queue()), (QStringList {u"s1"_s, u"s10"_s, u"s11"_s, u"s2"_s, u"s3"_s}));
    QCOMPARE(playerIds(), (QStringList {u"s1"_s, u"s10"_s})); // the preload follows
    m_engine->playLast({song(12)}, m_client);
    QCOMPARE(idsOf(m_engine->upNext()), (QStringList {u"s10"_s, u"s11"_s, u"s2"_s, u"s3"_s, u"s12"_s}));
    QCOMPARE(playerIds(), (QStringList {u"s1"_s, u"s10"_s}));
    QCOMPARE(m_engine->source(), PlaybackSource::album(u"a"_s, u"A"_s));
    // An empty list leaves the queue at its six songs.
    m_engine->playNext({}, m_client);
    QCOMPARE(m_engine->queue().size(), 6);
}

void tst_PlayerController::playNextWhileShufflingLandsInTheOriginalOrderToo()
{
    // Index 2 is s3; while shuffled, s10 goes right after s3 in both orders and s11 at the end of
    // both, so unshuffling shows s1 s2 s3 s10 s4 s5 s11 with s3 still at index 2.
    m_engine->play(songs(5), m_client, 2, std::nullopt);
    m_engine->toggleShuffle();
    m_engine->playNext({song(10)}, m_client);
    QCOMPARE(m_engine->queue().at(1).id, u"s10"_s);
    m_engine->playLast({song(11)}, m_client);
    m_engine->toggleShuffle();
    QCOMPARE(idsOf(m_engine->queue()),
        (QStringList {u"s1"_s, u"s2"_s, u"s3"_s, u"s10"_s, u"s4"_s, u"s5"_s, u"s11"_s}));
    QCOMPARE(m_engine->currentIndex(), 2);
    QCOMPARE(playerIds(), (QStringList {u"s3"_s, u"s10"_s}));
}

void tst_PlayerController::previousRestartsOrGoesBack_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("time");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("restart");
    // The line falls at 3 s: at exactly 3.0 previous goes to the song before, above it, as at 3.1,
    // it restarts the current item; on the first song it restarts, there being nothing before.
    QTest::newRow("3.0 s on the second song") << 1 << 3.0 << 0 << false;
    QTest::newRow("3.1 s on the second song") << 1 << 3.1 << 1 << true;
    QTest::newRow("first song") << 0 << 0.5 << 0 << true;
}

void tst_PlayerController::previousRestartsOrGoesBack()
{
    QFETCH(int, index);
    QFETCH(double, time);
    QFETCH(int, expected);
    QFETCH(bool, restart);
    m_engine->play(songs(3), m_client, index, std::nullopt);
    const QueuePlayerItemPtr item = m_player->currentItem();
    // The engine takes the time the player reports on a later turn, hence flush before reading
    // currentTime.
    m_player->tick(time);
    flush();
    QCOMPARE(m_engine->currentTime(), time);
    m_engine->previous();
    QCOMPARE(m_engine->currentIndex(), expected);
    QCOMPARE(m_engine->currentTime(), 0.0);
    // A restart keeps the same player item current and seeks it to 0; going back starts a new item
    // with no seek.
    QCOMPARE(m_player->currentItem() == item, restart);
    QCOMPARE(m_player->seeks, restart ? QList<double> {0.0} : QList<double> {});
}

void tst_PlayerController::nextAtTheLastSong_data()
{
    QTest::addColumn<RepeatMode>("mode");
    QTest::newRow("all") << RepeatMode::All;
    QTest::newRow("off") << RepeatMode::Off;
    QTest::newRow("one") << RepeatMode::One;
}

void tst_PlayerController::nextAtTheLastSong()
{
    QFETCH(RepeatMode, mode);
    // From index 1 of three, the first next reaches the last song; the second wraps to s1 under
    // All and otherwise empties the queue and stops, keeping the repeat mode, One included.
    m_engine->play(songs(3), m_client, 1, std::nullopt);
    m_engine->setRepeatMode(mode);
    m_engine->next();
    QCOMPARE(m_engine->currentIndex(), 2);
    m_engine->next();
    if (mode == RepeatMode::All) {
        QCOMPARE(m_engine->currentIndex(), 0);
        // The second next follows close behind the first, so the player is filled only once
        // SkipPause has passed: then s1 plays with s2 preloaded.
        m_clock.advance(PlayerController::SkipPause);
        QCOMPARE(playerIds(), (QStringList {u"s1"_s, u"s2"_s}));
    } else {
        QCOMPARE(m_engine->currentIndex(), std::nullopt);
        QVERIFY(m_engine->queue().isEmpty());
        QVERIFY(!m_engine->isPlaying());
        QVERIFY(m_player->items().isEmpty());
        QCOMPARE(m_engine->repeatMode(), mode);
    }
}

void tst_PlayerController::closeSkipsStartOnlyWhereTheyPause_data()
{
    // What happens right after playing s1 of s1…s8, each step close behind
    // the one before.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("started"); // the song playing once the skipping paused
    QTest::addColumn<bool>("playing");
    QTest::addColumn<double>("position");
    // play() inserts two items and the first next two more, so 4 means nothing started after the
    // pause and 6 means one more start, either the held-back one or a new queue's.
    QTest::addColumn<int>("inserts"); // counting play()'s two
    QTest::newRow("single press") << "next" << 1 << "s2" << true << 0.0 << 4;
    QTest::newRow("held next") << "next next next next" << 4 << "s5" << true << 0.0 << 6;
    QTest::newRow("there and back") << "next next next previous" << 2 << "s3" << true << 0.0 << 6;
    QTest::newRow("into Up Next") << "next upcoming" << 4 << "s5" << true << 0.0 << 6;
    // -1 is how currentIndexOrNone reports no current song; stopping during the pause cancels the
    // held-back start.
    QTest::newRow("stopped meanwhile") << "next next stop" << -1 << "" << false << 0.0 << 4;
    QTest::newRow("paused meanwhile") << "next next pause" << 2 << "s3" << false << 0.0 << 6;
    QTest::newRow("paused and played") << "next next pause toggle" << 2 << "s3" << true << 0.0 << 6;
    QTest::newRow("sought meanwhile") << "next next seek" << 2 << "s3" << true << 42.0 << 6;
    // Shuffling moves the current s3 to the front, hence index 0.
    QTest::newRow("shuffled meanwhile") << "next next shuffle" << 0 << "s3" << true << 0.0 << 6;
    QTest::newRow("Up Next edited meanwhile") << "next next remove" << 2 << "s3" << true << 0.0 << 6;
    // A new queue starts at once, so the player has items right away.
    QTest::newRow("a new queue meanwhile") << "next next play" << 0 << "s1" << true << 0.0 << 6;
}

void tst_PlayerController::closeSkipsStartOnlyWhereTheyPause()
{
    QFETCH(QString, steps);
    QFETCH(int, index);
    QFETCH(QString, started);
    QFETCH(bool, playing);
    QFETCH(double, position);
    QFETCH(int, inserts);
    m_engine->play(songs(8), m_client, 0, std::nullopt);
    const QStringList words = steps.split(u' ');
    for (const QString &word : words) {
        if (word == u"next")
            m_engine->next();
        else if (word == u"previous")
            m_engine->previous();
        else if (word == u"upcoming")
            m_engine->playUpcoming(2);
        else if (word == u"stop")
            m_engine->stop();
        else if (word == u"pause")
            m_engine->pause();
        else if (word == u"toggle")
            m_engine->togglePlayPause();
        else if (word == u"seek")
            m_engine->seek(position);
        else if (word == u"shuffle")
            m_engine->toggleShuffle();
        else if (word == u"remove")
            m_engine->removeUpcoming({0});
        else if (word == u"play")
            m_engine->play(songs(3), m_client, 0, std::nullopt);
    }
    // The queue and what it shows move at once; a stream only once the
    // skipping has paused, and only for a lone skip without a pause.
    const bool startsAtOnce = words.size() == 1 || words.last() == u"play";
    QCOMPARE(m_engine->currentIndexOrNone(), index);
    QCOMPARE(m_engine->currentTime(), position);
    QCOMPARE(m_engine->isPlaying(), playing);
    if (index >= 0)
        QCOMPARE(m_engine->duration(), 200.0);
    QCOMPARE(m_player->items().isEmpty(), !startsAtOnce);
    QVERIFY(m_player->seeks.isEmpty());
    // One millisecond short of SkipPause the player is untouched; the last millisecond brings the
    // start.
    m_clock.advance(PlayerController::SkipPause - 1ms);
    QCOMPARE(m_player->items().isEmpty(), !startsAtOnce);
    m_clock.advance(1ms);

    QCOMPARE(idOf(m_player->currentItem()), started);
    QCOMPARE(m_player->insertCalls, inserts);
    QCOMPARE(m_engine->currentIndexOrNone(), index);
    QCOMPARE(m_engine->isPlaying(), playing);
    if (!started.isEmpty())
        QCOMPARE(m_player->isPlaying(), playing);
    QCOMPARE(m_engine->currentTime(), position);
    // The sought position reaches the player only once the held-back item reports ReadyToPlay, and
    // then on the next turn.
    if (position > 0) {
        m_player->currentItem()->setStatus(QueuePlayerItem::Status::ReadyToPlay);
        flush();
        QCOMPARE(m_player->seeks, QList<double> {position});
    }
}

void tst_PlayerController::repeatModeDecidesThePreload()
{
    // Index 2 is the last of three, so with repeat Off nothing is preloaded; All preloads s1 and
    // One a second copy of s3.
    m_engine->play(songs(3), m_client, 2, std::nullopt);
    QCOMPARE(playerIds(), QStringList {u"s3"_s});
    QSignalSpy modeSpy(m_engine, &PlayerController::repeatModeChanged);
    m_engine->setRepeatMode(RepeatMode::All);
    QCOMPARE(playerIds(), (QStringList {u"s3"_s, u"s1"_s}));
    m_engine->setRepeatMode(RepeatMode::One);
    QCOMPARE(playerIds(), (QStringList {u"s3"_s, u"s3"_s}));
    // Two real changes, two signals; the repeated One below adds none.
    QCOMPARE(modeSpy.count(), 2);

    // The same value touches nothing.
    const QList<QueuePlayerItemPtr> before = m_player->items();
    const int inserts = m_player->insertCalls;
    m_engine->setRepeatMode(RepeatMode::One);
    QCOMPARE(modeSpy.count(), 2);
    QCOMPARE(m_player->items(), before);
    QCOMPARE(m_player->insertCalls, inserts);

    m_engine->setRepeatMode(RepeatMode::Off);
    QCOMPARE(playerIds(), QStringList {u"s3"_s});
}

void tst_PlayerController::trackEndAdvancesToThePreloadedItem_data()
{
    QTest::addColumn<bool>("reportFirst");
    // The preloaded song, shorter than the way of the first one's end to the
    // engine, has ended too by then.
    QTest::addColumn<bool>("preloadedEndsToo");
    QTest::newRow("player moved on") << false << false;
    QTest::newRow("report before the move") << true << false;
    QTest::newRow("preloaded song ended too") << false << true;
}

void tst_PlayerController::trackEndAdvancesToThePreloadedItem()
{
    QFETCH(bool, reportFirst);
    QFETCH(bool, preloadedEndsToo);
    m_engine->play(songs(3), m_client, 0, std::nullopt);
    // At 150 s into the first song, the later check that currentTime is back at 0 shows the engine
    // reset it on the move.
    m_player->tick(150);
    flush();
    const QueuePlayerItemPtr preloaded = m_player->items().at(1);
    // With reportFirst the end is reported before the fake moves on, so the engine itself advances
    // the player, as advanceCalls shows; otherwise the player has moved already and the engine
    // only follows.
    m_player->finishCurrentItem(reportFirst);
    QCOMPARE(m_engine->currentIndex(), 0); // handled in a later event-loop turn
    if (preloadedEndsToo) {
        m_player->finishCurrentItem();
        QVERIFY(m_player->items().isEmpty());
        flush();
        // Its end counts: the song after it starts afresh.
        QCOMPARE(m_engine->currentIndex(), 2);
        QCOMPARE(playerIds(), QStringList {u"s3"_s});
        QVERIFY(m_engine->isPlaying() && m_player->isPlaying());
        return;
    }
    flush();
    QCOMPARE(m_player->advanceCalls, reportFirst ? 1 : 0);
    QCOMPARE(m_engine->currentIndex(), 1);
    QCOMPARE(m_engine->currentTime(), 0.0);
    QCOMPARE(m_player->currentItem(), preloaded);
    QCOMPARE(playerIds(), (QStringList {u"s2"_s, u"s3"_s}));
    // The one call is play()'s own; moving onto a preloaded item clears nothing.
    QCOMPARE(m_player->removeAllCalls, 1); // no fresh start
    QVERIFY(m_engine->isPlaying());

    // The new current item is the one whose end counts now.
    m_player->finishCurrentItem();
    flush();
    QCOMPARE(m_engine->currentIndex(), 2);
    QCOMPARE(playerIds(), QStringList {u"s3"_s});

    // Repeat one replays the song through its own preloaded copy.
    m_engine->setRepeatMode(RepeatMode::One);
    const QueuePlayerItemPtr again = m_player->items().at(1);
    m_player->tick(120);
    flush();
    m_player->finishCurrentItem();
    flush();
    QCOMPARE(m_engine->currentIndex(), 2);
    QCOMPARE(m_engine->currentTime(), 0.0);
    QCOMPARE(m_player->currentItem(), again);
    QCOMPARE(playerIds(), (QStringList {u"s3"_s, u"s3"_s}));
}

void tst_PlayerController::trackEndWithoutAUsablePreload()
{
    // The fake refuses every insert, so play leaves it empty while the engine still takes index 0.
    m_player->refuseInserts = true;
    m_engine->play(songs(2), m_client, 0, std::nullopt);
    QVERIFY(m_player->items().isEmpty()); // refused: nothing plays
    QVERIFY(m_engine->currentIndex() == 0);
    m_player->refuseInserts = false;
    // A foreign item inserted by hand; its end is not an engine item's, so the index stays.
    m_player->insert(std::make_shared<QueuePlayerItem>(QUrl(u"file:///x"_s)), {});
    // Only the engine's own item counts.
    m_player->finishCurrentItem();
    flush();
    QCOMPARE(m_engine->currentIndex(), 0);

    m_engine->play(songs(3), m_client, 0, std::nullopt);
    m_player->refuseInserts = true;
    // Removing s2 from Up Next makes s3 the next song, but the refused insert leaves no preload.
    m_engine->removeUpcoming({0}); // s3 should follow now, but the player refuses it
    QCOMPARE(playerIds(), QStringList {u"s1"_s});
    m_player->refuseInserts = false;
    const int removals = m_player->removeAllCalls;
    m_player->finishCurrentItem();
    flush();
    // Falls back to a fresh start of the following song.
    QCOMPARE(m_player->removeAllCalls, removals + 1);
    QCOMPARE(m_engine->currentIndex(), 1);
    QCOMPARE(playerIds(), QStringList {u"s3"_s});
}

void tst_PlayerController::trackEndOfTheLastSong_data()
{
    // The same three repeat modes as nextAtTheLastSong.
    nextAtTheLastSong_data();
}

void tst_PlayerController::trackEndOfTheLastSong()
{
    QFETCH(RepeatMode, mode);
    // Index 1 is the last of two: Off empties everything, All wraps to s1 with s2 preloaded, One
    // replays s2 through its preloaded copy.
    m_engine->play(songs(2), m_client, 1, std::nullopt);
    m_engine->setRepeatMode(mode);
    m_player->finishCurrentItem();
    flush();
    switch (mode) {
    case RepeatMode::Off:
        QVERIFY(m_engine->queue().isEmpty());
        QCOMPARE(m_engine->currentIndex(), std::nullopt);
        QVERIFY(!m_engine->isPlaying());
        QVERIFY(m_player->items().isEmpty());
        break;
    case RepeatMode::All:
        QCOMPARE(m_engine->currentIndex(), 0);
        QCOMPARE(playerIds(), (QStringList {u"s1"_s, u"s2"_s}));
        break;
    case RepeatMode::One:
        QCOMPARE(m_engine->currentIndex(), 1);
        QCOMPARE(playerIds(), (QStringList {u"s2"_s, u"s2"_s}));
        break;
    }
}

void tst_PlayerController::endsOfOtherItemsAreIgnored()
{
    m_engine->play(songs(3), m_client, 0, std::nullopt);
    const QueuePlayerItemPtr first = m_player->currentItem();
    m_engine->next();
    QSignalSpy indexSpy(m_engine, &PlayerController::currentIndexChanged);
    // After next, only the new current item's end counts: the old first item, the preload and a
    // null item each change nothing.
    Q_EMIT m_player->itemDidPlayToEnd(first); // an item of an earlier start
    Q_EMIT m_player->itemDidPlayToEnd(m_player->items().at(1)); // the preloaded one
    Q_EMIT m_player->itemDidPlayToEnd({});
    flush();
    QCOMPARE(indexSpy.count(), 0);
    QCOMPARE(m_engine->currentIndex(), 1);
    QCOMPARE(playerIds(), (QStringList {u"s2"_s, u"s3"_s}));
}

void tst_PlayerController::upNextEdits()
{
    m_engine->play(songs(6), m_client, 1, std::nullopt);
    // Offsets index Up Next, here s3 s4 s5 s6 after the current s2: 0 is s3, 2 is s5, and 9 and -5
    // fall outside it and are skipped.
    m_engine->removeUpcoming({0, 2, 9, -5});
    QCOMPARE(idsOf(m_engine->queue()), (QStringList {u"s1"_s, u"s2"_s, u"s4"_s, u"s6"_s}));
    QCOMPARE(playerIds(), (QStringList {u"s2"_s, u"s4"_s}));

    // Offset 1 is s6; moved to the front it becomes the preload.
    m_engine->moveUpcoming({1}, 0);
    QCOMPARE(idsOf(m_engine->upNext()), (QStringList {u"s6"_s, u"s4"_s}));
    QCOMPARE(playerIds(), (QStringList {u"s2"_s, u"s6"_s}));

    // Clearing keeps the songs before the current one and the current song itself.
    m_engine->clearUpNext();
    QCOMPARE(idsOf(m_engine->queue()), (QStringList {u"s1"_s, u"s2"_s}));
    QCOMPARE(playerIds(), QStringList {u"s2"_s});

    // Idle: the edits do nothing.
    m_engine->stop();
    m_engine->clearUpNext();
    m_engine->removeUpcoming({0});
    m_engine->moveUpcoming({0}, 1);
    m_engine->playUpcoming(0);
    QVERIFY(m_engine->queue().isEmpty());

    // Jumping into Up Next, and past its end.
    m_engine->play(songs(4), m_client, 0, std::nullopt);
    // Up Next after s1 is s2 s3 s4, so offset 1 plays s3 at index 2; offset 5 lies past its end
    // and empties the queue.
    m_engine->playUpcoming(1);
    QCOMPARE(m_engine->currentIndex(), 2);
    m_engine->playUpcoming(5);
    QVERIFY(m_engine->queue().isEmpty());
}

void tst_PlayerController::removingADuplicateMirrorsFromTheEnd()
{
    // Original order: s1 s2 s3 s4 s5 s2 …; shuffled so that both copies of s2
    // follow the current song.
    const QList<Song> original {song(1), song(2), song(3), song(4), song(5), song(2)};
    // The copies list holds Up Next offsets of both s2s, one less than their queue index since the
    // current song is at 0.
    m_engine->play(original, m_client, 0, std::nullopt);
    m_engine->toggleShuffle();
    const QList<Song> before = m_engine->queue();
    QList<int> copies;
    for (int i = 1; i < before.size(); ++i) {
        if (before[i].id == u"s2"_s)
            copies.append(i - 1);
    }
    QCOMPARE(copies.size(), 2);
    // Removing one s2 from the shuffled queue removes one s2 from the remembered order too,
    // through mirroringRemoval, which drops the later copy, so the first order ends s1 to s5.
    m_engine->removeUpcoming({copies.first()});
    m_engine->moveUpcoming({0}, 3); // a reorder leaves the original order alone
    m_engine->toggleShuffle();
    QCOMPARE(idsOf(m_engine->queue()), (QStringList {u"s1"_s, u"s2"_s, u"s3"_s, u"s4"_s, u"s5"_s}));
}

void tst_PlayerController::moveUpcomingFollowsTheListMoveRule_data()
{
    QTest::addColumn<QList<int>>("offsets");
    QTest::addColumn<int>("destination");
    // Each destination is an offset in Up Next before the move; the moved songs leave, keep their
    // list order whatever order the offsets come in, and land where that many unmoved songs
    // precede them.
    QTest::addColumn<QStringList>("expected");
    // Up Next is s2 s3 s4 s5 s6.
    QTest::newRow("two forward") << QList<int> {0, 2} << 4
                                 << QStringList {u"s3"_s, u"s5"_s, u"s2"_s, u"s4"_s, u"s6"_s};
    QTest::newRow("one to the front")
        << QList<int> {3} << 0 << QStringList {u"s5"_s, u"s2"_s, u"s3"_s, u"s4"_s, u"s6"_s};
    QTest::newRow("to the end") << QList<int> {1} << 5
                                << QStringList {u"s2"_s, u"s4"_s, u"s5"_s, u"s6"_s, u"s3"_s};
    QTest::newRow("onto itself") << QList<int> {2} << 3
                                 << QStringList {u"s2"_s, u"s3"_s, u"s4"_s, u"s5"_s, u"s6"_s};
    // Offsets 4 and 1 are s6 and s3; with s3 removed only s2 precedes destination 1, so s3 then s6
    // go after s2.
    QTest::newRow("spread backward") << QList<int> {4, 1} << 1
                                     << QStringList {u"s2"_s, u"s3"_s, u"s6"_s, u"s4"_s, u"s5"_s};
}

void tst_PlayerController::moveUpcomingFollowsTheListMoveRule()
{
    QFETCH(QList<int>, offsets);
    QFETCH(int, destination);
    QFETCH(QStringList, expected);
    m_engine->play(songs(6), m_client, 0, std::nullopt);
    // Shuffling on and off returns the queue to s1 to s6, so the moves are checked on a queue that
    // has been through a shuffle.
    m_engine->toggleShuffle();
    m_engine->toggleShuffle();
    m_engine->moveUpcoming(offsets, destination);
    QCOMPARE(idsOf(m_engine->upNext()), expected);
    QCOMPARE(m_engine->currentIndex(), 0);
    // The preload follows whatever is first in Up Next after the move.
    QCOMPARE(playerIds(), (QStringList {u"s1"_s, expected.first()}));
}

void tst_PlayerController::mirroringRemoval_data()
{
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("expected");
    // Each removed song takes out the last remaining copy of it in the list; a song that is absent
    // removes nothing.
    QTest::newRow("last copy goes") << QStringList {u"s1"_s}
                                    << QStringList {u"s1"_s, u"s2"_s, u"s1"_s, u"s1"_s}
                                    << QStringList {u"s1"_s, u"s2"_s, u"s1"_s};
    QTest::newRow("counted twice") << QStringList {u"s1"_s, u"s1"_s}
                                   << QStringList {u"s1"_s, u"s2"_s, u"s1"_s} << QStringList {u"s2"_s};
    QTest::newRow("absent") << QStringList {u"s9"_s} << QStringList {u"s1"_s} << QStringList {u"s1"_s};
}

void tst_PlayerController::mirroringRemoval()
{
    QFETCH(QStringList, removed);
    QFETCH(QStringList, list);
    QFETCH(QStringList, expected);
    // Maps each "sN" to song(N), so ids round-trip through song().
    auto make = [](const QStringList &names) {
        QList<Song> out;
        for (const QString &name : names)
            out.append(song(name.mid(1).toInt()));
        return out;
    };
    QCOMPARE(idsOf(PlayerController::mirroringRemoval(make(removed), make(list))), expected);
}

void tst_PlayerController::deferredSeek()
{
    m_engine->queue(); // no current song yet
    m_engine->play(songs(3), m_client, 0, std::nullopt);
    // Index 1 is started paused at 95.5 s; the engine shows that position at once but does not
    // seek the player yet.
    m_engine->startItem(1, false, 95.5);
    const QueuePlayerItemPtr item = m_player->currentItem();
    QCOMPARE(m_engine->currentTime(), 95.5);
    QVERIFY(!m_engine->isPlaying());
    QVERIFY(!m_player->isPlaying());
    QVERIFY(m_player->seeks.isEmpty());
    // Failed and Unknown bring no seek; only ReadyToPlay does.
    item->setStatus(QueuePlayerItem::Status::Failed);
    item->setStatus(QueuePlayerItem::Status::Unknown);
    flush();
    QVERIFY(m_player->seeks.isEmpty());
    item->setStatus(QueuePlayerItem::Status::ReadyToPlay);
    // ReadyToPlay queues the seek to the next turn, and a second ReadyToPlay seeks no more.
    QVERIFY(m_player->seeks.isEmpty()); // on the GUI thread's next turn
    flush();
    QCOMPARE(m_player->seeks, QList<double> {95.5});
    item->setStatus(QueuePlayerItem::Status::Unknown);
    item->setStatus(QueuePlayerItem::Status::ReadyToPlay);
    flush();
    QCOMPARE(m_player->seeks, QList<double> {95.5}); // once

    // Without a position nothing is observed; a later start drops a pending seek.
    m_player->seeks.clear();
    // A start at position 0 asks for no seek; a start at 40 that is replaced before its queued
    // seek runs loses it, as does a start at 30 followed by stop.
    m_engine->startItem(0, false, 0);
    m_player->currentItem()->setStatus(QueuePlayerItem::Status::ReadyToPlay);
    m_engine->startItem(2, false, 40);
    const QueuePlayerItemPtr dropped = m_player->currentItem();
    dropped->setStatus(QueuePlayerItem::Status::ReadyToPlay);
    m_engine->startItem(0, true, 0); // before the queued seek ran
    flush();
    m_engine->startItem(1, false, 30);
    m_engine->stop();
    flush();
    QVERIFY(m_player->seeks.isEmpty());
}

void tst_PlayerController::periodicTimeAndDuration()
{
    QSignalSpy durationSpy(m_engine, &PlayerController::durationChanged);
    QCOMPARE(m_engine->duration(), 0.0);
    QList<Song> list = songs(2);
    list[1].duration.reset();
    m_engine->play(list, m_client, 0, std::nullopt);
    // Until the item reports its own length the song's 200 s is shown; durationSpy counts both
    // changes, 0 to 200 and 200 to 201.25.
    QCOMPARE(m_engine->duration(), 200.0);
    m_player->currentItem()->setDuration(201.25);
    QCOMPARE(m_engine->duration(), 201.25);
    QCOMPARE(durationSpy.count(), 2);

    m_player->tick(12.5);
    // A NaN time is dropped, so the 12.5 reported before it stands after flush.
    m_player->tick(std::numeric_limits<double>::quiet_NaN());
    QCOMPARE(m_engine->currentTime(), 0.0); // applied on the next turn
    flush();
    QCOMPARE(m_engine->currentTime(), 12.5);

    m_engine->seek(42);
    QCOMPARE(m_player->seeks, QList<double> {42.0});
    QCOMPARE(m_engine->currentTime(), 42.0);
    // An infinite position is dropped: the player still has only the one seek to 42.
    m_engine->seek(std::numeric_limits<double>::infinity());
    QCOMPARE(m_player->seeks.size(), 1);

    m_engine->next();
    // s2 has no duration of its own, so the engine shows 0 until its item reports one.
    QCOMPARE(m_engine->duration(), 0.0);
}

void tst_PlayerController::failedItemStopsClaimingToPlay()
{
    m_engine->play(songs(3), m_client, 0, std::nullopt);
    // A failing preloaded item is none of the engine's business yet.
    m_player->items().at(1)->setStatus(QueuePlayerItem::Status::Failed);
    flush();
    QVERIFY(m_engine->isPlaying());

    QSignalSpy playingSpy(m_engine, &PlayerController::isPlayingChanged);
    m_player->currentItem()->setStatus(QueuePlayerItem::Status::Failed);
    flush();
    QVERIFY(!m_engine->isPlaying());
    QVERIFY(!m_player->isPlaying());
    QCOMPARE(playingSpy.count(), 1);
    // Nothing is skipped; pressing play asks the player to try it again,
    // and should it fail again, the engine stops claiming to play.
    QCOMPARE(m_engine->currentIndex(), 0);
    // Play after a failure keeps index 0 and asks the player to play the same item again.
    m_engine->togglePlayPause();
    QVERIFY(m_engine->isPlaying());
    QVERIFY(m_player->isPlaying());
    m_player->currentItem()->setStatus(QueuePlayerItem::Status::Unknown);
    m_player->currentItem()->setStatus(QueuePlayerItem::Status::Failed);
    flush();
    QVERIFY(!m_engine->isPlaying());
    QCOMPARE(m_engine->currentIndex(), 0);
    m_engine->next();
    QVERIFY(m_engine->isPlaying());
    QCOMPARE(m_engine->currentIndex(), 1);

    // The player moves on into a preloaded item that had failed already.
    m_player->items().at(1)->setStatus(QueuePlayerItem::Status::Failed);
    m_player->finishCurrentItem();
    flush();
    QCOMPARE(m_engine->currentIndex(), 2);
    QVERIFY(!m_engine->isPlaying());
}

void tst_PlayerController::playAlbumFetchesTheSongs()
{
    // The fetched album's name differs from the passed-in one, so the check on source shows which
    // name the engine keeps.
    m_server.setResponse("/rest/getAlbum",
        TestHttpServer::ok(
            R"("album":{"id":"al-1","name":"Fetched","song":[)"
            R"({"id":"s1","title":"One"},{"id":"s2","title":"Two"},{"id":"s3","title":"Three"}]})"));
    Album album;
    album.id = u"al-1"_s;
    album.name = u"Passed In"_s;
    QSignalSpy queueSpy(m_engine, &PlayerController::queueChanged);
    m_engine->playAlbum(album, m_client, 1, false);
    // playAlbum returns before the fetch is answered; the queue changes once, on the answer.
    QCOMPARE(queueSpy.count(), 0); // nothing happens before the fetch
    QTRY_COMPARE(queueSpy.count(), 1);
    QCOMPARE(m_server.lastRequest().queryValue(u"id"_s), u"al-1"_s);
    QCOMPARE(idsOf(m_engine->queue()), (QStringList {u"s1"_s, u"s2"_s, u"s3"_s}));
    QCOMPARE(m_engine->currentIndex(), 1);
    QCOMPARE(m_engine->source(), PlaybackSource::album(u"al-1"_s, u"Passed In"_s));

    m_engine->playAlbum(album, m_client, 0, true);
    QTRY_VERIFY(m_engine->isShuffling());
    QCOMPARE(m_engine->queue().size(), 3);

    // playAlbumNext adds the three fetched songs each time, shuffled or not.
    m_engine->playAlbumNext(album, m_client, true);
    QTRY_COMPARE(m_engine->queue().size(), 6);
    m_engine->playAlbumNext(album, m_client, false);
    QTRY_COMPARE(m_engine->queue().size(), 9);

    // An album without songs changes nothing.
    m_server.setResponse("/rest/getAlbum", TestHttpServer::ok(R"("album":{"id":"al-1","name":"Fetched"})"));
    queueSpy.clear();
    m_engine->playAlbum(album, m_client, 0, false);
    // When nothing changes there is no signal to wait for, so a fixed 200 ms gives the answer time
    // to arrive before the check.
    QTest::qWait(200);
    QCOMPARE(queueSpy.count(), 0);
}

void tst_PlayerController::albumFetchFailureChangesNothing()
{
    m_engine->play(songs(2), m_client, 0, PlaybackSource::playlist(u"p"_s, u"P"_s));
    // The server answers the album request with a failure whose message the expected warning must
    // contain.
    m_server.setResponse("/rest/getAlbum", TestHttpServer::failed(70, "Album not found"));
    Album album;
    album.id = u"al-9"_s;
    album.name = u"Gone"_s;
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(u"^Failed to load album al-9: .*Album not found"_s));
    // Each failure is told once its answer is in, however late that is.
    g_albumFailuresTold = 0;
    g_testMessageHandler = qInstallMessageHandler(countAlbumFailures);
    // The guard puts the replaced handler back when the function returns, also when a QTRY check
    // fails early.
    const auto restoreHandler = qScopeGuard([] { qInstallMessageHandler(g_testMessageHandler); });
    m_engine->playAlbum(album, m_client, 0, false);
    QTRY_COMPARE(g_albumFailuresTold, 1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Failed to load album al-9: "_s));
    m_engine->playAlbumNext(album, m_client, true);
    QTRY_COMPARE(g_albumFailuresTold, 2);
    QCOMPARE(idsOf(m_engine->queue()), (QStringList {u"s1"_s, u"s2"_s}));
    QCOMPARE(m_engine->source(), PlaybackSource::playlist(u"p"_s, u"P"_s));

    // A transport failure is told by its kind: the signed URL stays out of the log.
    const SubsonicClient unreachable(
        ServerConfig {QUrl(u"http://127.0.0.1:1"_s), u"alice"_s, u"secret"_s}, m_session);
    QTest::ignoreMessage(QtWarningMsg, "Failed to load album al-9: Could not connect to the server.");
    m_engine->playAlbum(album, unreachable, 0, false);
    QTRY_COMPARE(g_albumFailuresTold, 3);
    QCOMPARE(idsOf(m_engine->queue()), (QStringList {u"s1"_s, u"s2"_s}));
}

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(tst_PlayerController)
#include "tst_PlayerController.moc"
