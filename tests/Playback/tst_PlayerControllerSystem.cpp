/*
 * Drives a PlayerController built on a fake queue player, a fake now-playing center and a sleep
 * monitor, and checks what it does outwardly: the volume setting, the session file, the scrobble
 * requests kept by a local HTTP server, and the now-playing info. Before each test, init clears
 * the settings, turns reports off, removes the session file and forgets recorded requests, then
 * builds a fresh engine through restart. Timed saves move forward only when m_clock is advanced.
 * Queued command handling runs in flush, and network reports are polled with QTRY_COMPARE. A new
 * run of the program is simulated by restart followed by restoreSession with a client.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QUrlQuery>

#include <limits>

#include "Helpers/FakeNowPlayingCenter.h"
#include "Helpers/FakeQueuePlayer.h"
#include "Helpers/ManualClock.h"
#include "Helpers/NumberedSongs.h"
#include "Helpers/RecordLists.h"
#include "Helpers/TestHttpServer.h"
#include "Networking/UrlSession.h"
#include "Platform/SleepMonitor.h"
#include "Playback/PlayerController.h"
#include "Playback/SessionFile.h"
#include "Playback/SessionSnapshot.h"
#include "Playback/VolumePersistence.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The engine's volume, desktop commands, sleep and wake, play reports and
// saved session, against a scripted player and a recording now-playing center.
class tst_PlayerControllerSystem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void constructionReadsTheSavedVolume_data();
    void constructionReadsTheSavedVolume();
    void volumeIsSavedOnceAfterDraggingAndAtQuit();
    void remoteCommandsActAfterTheyAreAnswered();
    void changePositionSeeksAndShowsIt();
    void sleepPausesAndWakingNeverResumes();
    void ticksMoveThePositionShown();
    void playReportsOncePerTrack();
    void noPlayReportsWhenSwitchedOff();
    void sessionIsSavedAfterChangesAndAtQuit();
    void restoreComesBackPausedAtThePosition();
    void restoreHappensOncePerRun();
    void restoreOfAnotherAccountDeletesTheFile_data();
    void restoreOfAnotherAccountDeletesTheFile();
    void damagedSessionIsIgnoredAndKept_data();
    void damagedSessionIsIgnoredAndKept();
    void quittingWithoutPlayingKeepsTheSavedSession();
    void stoppingRemovesTheSavedSession();
    void restoredPastTheThresholdIsNeverSubmitted();
    void restoredPositionStaysInTheSong_data();
    void restoredPositionStaysInTheSong();

private:
    // Builds a bare Song with id "s<n>" and title "Song <n>". The duration defaults to 200 s, so
    // song(3) has 200, and std::nullopt leaves the length unknown.
    static Song song(int n, std::optional<qint64> duration = 200);
    // Runs the event loop three times, so handlers queued by an emitted signal, and work they
    // queue in turn, have run before the next check.
    static void flush();
    // Replaces the engine (a new run of the program).
    void restart();
    // Lists each recorded /rest/scrobble request as "id:submission" in the server's recorded
    // order. For example, "s1:false" is a now-playing report and "s1:true" is a submission.
    QStringList reports() const;
    // Reads and parses the session file. A missing file and unparsable data both give a default
    // SessionSnapshot, so callers cannot tell the two apart.
    SessionSnapshot savedSnapshot() const;

    // Every pause of the engine (the volume's and the session's saves) runs
    // on this clock.
    ManualClock m_clock;
    QTemporaryDir m_home;
    QTemporaryDir m_settingsDir;
    // Answers with the default reply set in initTestCase and records each request, which reports()
    // filters.
    TestHttpServer m_server;
    QNetworkAccessManager *m_manager = nullptr;
    UrlSession *m_session = nullptr;
    // Account alice on m_server, built once in initTestCase and shared by every test. Restore
    // tests compare a saved session's server key against it.
    SubsonicClient m_client;
    FakeQueuePlayer *m_player = nullptr;
    // The test that deletes the engine first detaches this with setParent(nullptr), so it outlives
    // the engine there.
    FakeNowPlayingCenter *m_center = nullptr;
    SleepMonitor *m_sleep = nullptr;
    // Deleted by restart and by cleanup; only cleanup sets it back to null.
    PlayerController *m_engine = nullptr;
};

Song tst_PlayerControllerSystem::song(int n, std::optional<qint64> duration)
{
    Song s;
    s.id = u"s%1"_s.arg(n);
    s.title = u"Song %1"_s.arg(n);
    s.duration = duration;
    return s;
}

void tst_PlayerControllerSystem::flush()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QStringList tst_PlayerControllerSystem::reports() const
{
    QStringList list;
    for (const TestHttpServer::Request &request : m_server.requests()) {
        // Only scrobble calls count; any other request the engine sends is skipped.
        if (request.path() == "/rest/scrobble")
            list.append(request.queryValue(u"id"_s) + u':' + request.queryValue(u"submission"_s));
    }
    return list;
}

SessionSnapshot tst_PlayerControllerSystem::savedSnapshot() const
{
    const std::optional<QByteArray> data = SessionFile::read();
    if (!data)
        return {};
    return SessionSnapshot::fromJson(*data).value_or(SessionSnapshot {});
}

void tst_PlayerControllerSystem::initTestCase()
{
    // A home of its own: tests running beside it clear the shared test folders.
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_settingsDir.isValid());
    // Settings go into the temporary folder, and the organization and application names set next
    // give them their own file there.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    QCoreApplication::setOrganizationName(u"LirnaTest"_s);
    QCoreApplication::setApplicationName(u"PlayerControllerSystem"_s);
    QVERIFY(m_server.listen());
    // Every request gets an ok reply unless a test says otherwise, so scrobble calls succeed.
    m_server.setDefaultResponse(TestHttpServer::ok());
    m_manager = new QNetworkAccessManager(this);
    m_session = new UrlSession(m_manager);
    // The saved serverKey becomes "alice@" followed by this base URL, as
    // sessionIsSavedAfterChangesAndAtQuit checks.
    m_client = SubsonicClient(ServerConfig {m_server.baseUrl(), u"alice"_s, u"secret"_s}, m_session);
}

void tst_PlayerControllerSystem::init()
{
    // Drops every setting left by the test before, including the saved volume.
    QSettings().clear();
    // Reports are switched on by the tests about them.
    QSettings().setValue(u"scrobbleEnabled"_s, false);
    // Removes the session file so no test restores a queue saved by another.
    SessionFile::remove();
    m_server.clearRequests();
    // The engine is built only after the settings are cleared, because construction reads the
    // saved volume.
    restart();
}

void tst_PlayerControllerSystem::restart()
{
    delete m_engine;
    // A fresh player, center and sleep monitor each time, so recorded seeks, volume and
    // now-playing info start empty for the new engine.
    m_player = new FakeQueuePlayer;
    m_center = new FakeNowPlayingCenter;
    m_sleep = new SleepMonitor;
    m_engine = new PlayerController(m_player, m_center, m_sleep);
}

void tst_PlayerControllerSystem::cleanup()
{
    delete m_engine;
    m_engine = nullptr;
    // Runs after the engine is gone, so nothing saved while it is torn down is left for the next
    // test.
    SessionFile::remove();
}

void tst_PlayerControllerSystem::constructionReadsTheSavedVolume_data()
{
    // saved is what sits under "volume" before launch, where an invalid QVariant means nothing is
    // stored. expected is what the engine, the player and the center must all report.
    QTest::addColumn<QVariant>("saved");
    QTest::addColumn<float>("expected");
    QTest::newRow("first launch") << QVariant() << 1.0f;
    QTest::newRow("saved") << QVariant(0.3f) << 0.3f;
    // A string that is not a number falls back to full volume, 1.0, just like a first launch.
    QTest::newRow("unreadable") << QVariant(u"loud"_s) << 1.0f;
}

void tst_PlayerControllerSystem::constructionReadsTheSavedVolume()
{
    QFETCH(QVariant, saved);
    QFETCH(float, expected);
    // The first-launch row writes nothing, so the key stays absent after init's clear.
    if (saved.isValid())
        QSettings().setValue(u"volume"_s, saved);
    restart();
    QCOMPARE(m_engine->volume(), expected);
    // 0.3f widened to double is not exactly 0.3, so the player and center must hold the float's
    // own value.
    QCOMPARE(m_player->volume(), double(expected));
    QCOMPARE(m_center->volume, double(expected));
    // The value read is written back after the usual pause.
    QSettings().remove(u"volume"_s);
    m_clock.advance(400ms);
    QVERIFY(QSettings().contains(u"volume"_s));
    QCOMPARE(QSettings().value(u"volume"_s).toFloat(), expected);
}

void tst_PlayerControllerSystem::volumeIsSavedOnceAfterDraggingAndAtQuit()
{
    // The launch's own write-back of the volume it read.
    m_clock.advance(400ms);
    // Full volume 1.0 from a first launch, since init cleared the key.
    QCOMPARE(QSettings().value(u"volume"_s).toFloat(), 1.0f);
    // A drag: the player and the desktop follow each step, the setting gets
    // the last value once, 0.4 s after the last step.
    for (float v : {0.9f, 0.7f, 0.5f, 0.25f}) {
        m_engine->setVolume(v);
        // Steps are 100 ms apart, each shorter than the 400 ms pause, so no save happens during
        // the drag.
        m_clock.advance(100ms);
    }
    QCOMPARE(m_player->volume(), 0.25);
    QCOMPARE(m_center->volume, 0.25);
    // The clock now stands 100 ms after the last step. Adding 299 ms is still 1 ms short of 400 ms
    // after it, and the first step's pause has produced no save, so each step restarts the wait.
    m_clock.advance(299ms);
    QCOMPARE(QSettings().value(u"volume"_s).toFloat(), 1.0f);
    m_clock.advance(1ms);
    QCOMPARE(QSettings().value(u"volume"_s).toFloat(), 0.25f);

    // Quitting within the pause still saves the last value.
    m_engine->setVolume(0.6f);
    // Emits the application's aboutToQuit directly, as a real quit would, without ending the test
    // run.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    QCOMPARE(QSettings().value(u"volume"_s).toFloat(), 0.6f);
}

void tst_PlayerControllerSystem::remoteCommandsActAfterTheyAreAnswered()
{
    // Queue s1 to s3, starting at index 0, with no source.
    m_engine->play(numberedSongs(3), m_client, 0, std::nullopt);
    QVERIFY(m_engine->isPlaying());

    // A play command while playing does nothing.
    Q_EMIT m_center->playCommand();
    flush();
    QVERIFY(m_engine->isPlaying());

    Q_EMIT m_center->togglePlayPauseCommand();
    QVERIFY(m_engine->isPlaying()); // not before the handler has returned
    // The toggle only takes effect once the queued work runs; then the center shows Paused.
    flush();
    QVERIFY(!m_engine->isPlaying());
    QCOMPARE(m_center->playbackState(), NowPlayingState::Paused);

    Q_EMIT m_center->playCommand();
    flush();
    QVERIFY(m_engine->isPlaying());
    Q_EMIT m_center->pauseCommand();
    flush();
    QVERIFY(!m_engine->isPlaying());

    // next and previous move the index by one and update the song the center shows.
    Q_EMIT m_center->nextTrackCommand();
    flush();
    QCOMPARE(m_engine->currentIndex(), 1);
    QCOMPARE(m_center->nowPlayingInfo()->songId, u"s2"_s);
    Q_EMIT m_center->previousTrackCommand();
    flush();
    QCOMPARE(m_engine->currentIndex(), 0);

    // Commands reaching an engine that is gone do nothing.
    Q_EMIT m_center->nextTrackCommand();
    FakeNowPlayingCenter *center = m_center;
    // Detached so that deleting the engine leaves the center alive and able to deliver the queued
    // next command.
    center->setParent(nullptr);
    delete m_engine;
    m_engine = nullptr;
    // Delivers that command after the engine is deleted; the test passes if nothing crashes.
    flush();
    delete center;
}

void tst_PlayerControllerSystem::changePositionSeeksAndShowsIt()
{
    m_engine->play(numberedSongs(2), m_client, 0, std::nullopt);
    // The position is in seconds. Nothing is sought while the emitting call is still on the stack.
    Q_EMIT m_center->changePlaybackPositionCommand(42.5);
    QVERIFY(m_player->seeks.isEmpty());
    flush();
    // Once the queue runs, exactly one seek to 42.5 happens, and the engine and center both show
    // that time without waiting for a tick.
    QCOMPARE(m_player->seeks, QList<double> {42.5});
    QCOMPARE(m_engine->currentTime(), 42.5);
    QCOMPARE(m_center->nowPlayingInfo()->elapsedTime, 42.5);
}

void tst_PlayerControllerSystem::sleepPausesAndWakingNeverResumes()
{
    m_engine->play(numberedSongs(2), m_client, 0, std::nullopt);
    // Going to sleep pauses the engine, the player and the center together.
    Q_EMIT m_sleep->willSleep();
    flush();
    QVERIFY(!m_engine->isPlaying());
    QVERIFY(!m_player->isPlaying());
    QCOMPARE(m_center->playbackState(), NowPlayingState::Paused);
    Q_EMIT m_sleep->didWake();
    flush();
    QVERIFY(!m_engine->isPlaying());
    QVERIFY(!m_player->isPlaying());

    // Waking only silences the player; the engine's state is not touched.
    m_engine->togglePlayPause();
    Q_EMIT m_sleep->didWake();
    flush();
    QVERIFY(!m_player->isPlaying());
    // The engine still reports playing while the player is silent, so the two now disagree.
    QVERIFY(m_engine->isPlaying());
    QCOMPARE(m_center->playbackState(), NowPlayingState::Playing);
}

void tst_PlayerControllerSystem::ticksMoveThePositionShown()
{
    m_engine->play(numberedSongs(2), m_client, 0, std::nullopt);
    // tick gives the player's position in seconds; the engine and the center take it up, and the
    // rate shown while playing is 1.0.
    m_player->tick(12.5);
    flush();
    QCOMPARE(m_engine->currentTime(), 12.5);
    QCOMPARE(m_center->nowPlayingInfo()->elapsedTime, 12.5);
    QCOMPARE(m_center->nowPlayingInfo()->playbackRate, 1.0);
    // A NaN position is dropped, so the last good 12.5 stays in both places.
    m_player->tick(std::numeric_limits<double>::quiet_NaN());
    flush();
    QCOMPARE(m_engine->currentTime(), 12.5);
    QCOMPARE(m_center->nowPlayingInfo()->elapsedTime, 12.5);
}

void tst_PlayerControllerSystem::playReportsOncePerTrack()
{
    // Removing the key, rather than setting it to true, shows that reports are on when nothing is
    // stored.
    QSettings().remove(u"scrobbleEnabled"_s);
    // s2's 1200 s is long enough that it is submitted at 240 s rather than at half its length, as
    // the ticks at 239.5 and 240.0 show below.
    m_engine->play({song(1, 91), song(2, 1200), song(3), song(4)}, m_client, 0, std::nullopt);
    // The now-playing report, with submission=false, is sent as soon as s1 starts.
    QTRY_COMPARE(reports(), QStringList {u"s1:false"_s});
    m_player->tick(45.0);
    flush();
    m_engine->togglePlayPause();
    m_player->tick(50.0); // paused: not submitted
    flush();
    m_engine->togglePlayPause(); // no second now-playing report
    m_player->tick(45.5);
    m_player->tick(46.0);
    flush();
    QTRY_COMPARE(reports(), (QStringList {u"s1:false"_s, u"s1:true"_s}));

    m_engine->next();
    m_player->tick(239.5);
    flush();
    // At 239.5 s only s2's now-playing report has arrived, which makes three.
    QTRY_COMPARE(reports().size(), 3);
    m_player->tick(240.0);
    flush();
    QTRY_COMPARE(reports(), (QStringList {u"s1:false"_s, u"s1:true"_s, u"s2:false"_s, u"s2:true"_s}));
    // Waiting a little longer confirms that the 240 s submission is not sent twice.
    QTest::qWait(100);
    QCOMPARE(reports().size(), 4);

    // Skips close behind the one before show every song they pass at once,
    // but only the song where they pause is reported, once it starts.
    m_engine->next();
    QCOMPARE(m_center->nowPlayingInfo()->songId, u"s3"_s);
    m_engine->next();
    QCOMPARE(m_center->nowPlayingInfo()->songId, u"s4"_s);
    // Only once the engine's skip pause has passed is s4, where skipping stopped, reported; s3
    // never is.
    m_clock.advance(PlayerController::SkipPause);
    QTRY_COMPARE(
        reports(), (QStringList {u"s1:false"_s, u"s1:true"_s, u"s2:false"_s, u"s2:true"_s, u"s4:false"_s}));
}

void tst_PlayerControllerSystem::noPlayReportsWhenSwitchedOff()
{
    // Set explicitly, although init already did so, so the test stands on its own.
    QSettings().setValue(u"scrobbleEnabled"_s, false);
    m_engine->play({song(1, 91)}, m_client, 0, std::nullopt);
    // 60 s is past half of s1's 91 s, so a submission would be due if reports were on.
    m_player->tick(60);
    flush();
    // Gives any report sent in the background time to reach the server before the empty check.
    QTest::qWait(100);
    QCOMPARE(reports(), QStringList {});
}

void tst_PlayerControllerSystem::sessionIsSavedAfterChangesAndAtQuit()
{
    // One second after the last change, never earlier.
    m_engine->play(numberedSongs(3), m_client, 1, PlaybackSource::album(u"al-1"_s, u"Blue"_s));
    // Playing at index 1 and changing the repeat mode both happen at clock 0.
    m_engine->setRepeatMode(RepeatMode::All);
    flush();
    m_clock.advance(700ms);
    // At 700 ms, next moves to index 2, so the save is now due at 1700 ms.
    m_engine->next();
    flush();
    // The first change's second has run out: its save was dropped.
    m_clock.advance(300ms);
    // At 1000 ms there is still no file, because the first change's wait was replaced.
    QVERIFY(!QFile::exists(SessionFile::path()));
    m_clock.advance(699ms);
    QVERIFY2(!QFile::exists(SessionFile::path()), "saved before the second after the last change");
    // At 1700 ms, exactly one second after next, the file appears.
    m_clock.advance(1ms);
    QVERIFY(QFile::exists(SessionFile::path()));
    SessionSnapshot saved = savedSnapshot();
    QCOMPARE(saved.serverKey, u"alice@"_s + m_server.baseUrl().toString());
    QCOMPARE(idsOf(saved.queue), (QStringList {u"s1"_s, u"s2"_s, u"s3"_s}));
    QCOMPARE(saved.currentIndex, 2);
    QCOMPARE(saved.repeatMode, RepeatMode::All);
    QCOMPARE(saved.source, PlaybackSource::album(u"al-1"_s, u"Blue"_s));
    // No shuffle was used, so no unshuffled order is kept.
    QVERIFY(!saved.isShuffling);
    QVERIFY(!saved.unshuffledQueue);

    // At quit the position is saved at once.
    m_player->tick(33.0);
    flush();
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    // The quit save carries the latest tick's 33 s.
    QCOMPARE(savedSnapshot().currentTime, 33.0);
}

void tst_PlayerControllerSystem::restoreComesBackPausedAtThePosition()
{
    // The shuffled order is taken from the engine rather than assumed, then compared after the
    // restore.
    m_engine->playShuffled(numberedSongs(4), m_client, PlaybackSource::playlist(u"p1"_s, u"Mix"_s));
    const QList<Song> shuffled = m_engine->queue();
    m_engine->next();
    m_player->tick(95.5);
    flush();
    // Saves immediately instead of waiting on the clock.
    m_engine->saveSession();

    // Reports are switched on before the new run, so the checks below show that the restore itself
    // sends none.
    QSettings().setValue(u"scrobbleEnabled"_s, true);
    restart();
    m_engine->restoreSession(m_client);
    QCOMPARE(m_engine->queue(), shuffled);
    QCOMPARE(m_engine->currentIndex(), 1);
    QVERIFY(m_engine->isShuffling());
    QCOMPARE(m_engine->source(), PlaybackSource::playlist(u"p1"_s, u"Mix"_s));
    QVERIFY(!m_engine->isPlaying());
    QVERIFY(!m_player->isPlaying());
    // The saved 95.5 s is shown at once, although the player has not sought yet.
    QCOMPARE(m_engine->currentTime(), 95.5);
    // The seek waits for the item to be ready.
    QVERIFY(m_player->seeks.isEmpty());
    m_player->currentItem()->setStatus(QueuePlayerItem::Status::ReadyToPlay);
    flush();
    // Exactly one seek, to the saved position, and the center shows the restored song as Paused.
    QCOMPARE(m_player->seeks, QList<double> {95.5});
    QCOMPARE(m_center->nowPlayingInfo()->songId, shuffled.at(1).id);
    QCOMPARE(m_center->playbackState(), NowPlayingState::Paused);

    // Turning shuffle off goes back to the order it was started in.
    m_engine->toggleShuffle();
    // The unshuffled order s1 to s4 came back with the session, so the restored engine can undo
    // the shuffle.
    QCOMPARE(idsOf(m_engine->queue()), (QStringList {u"s1"_s, u"s2"_s, u"s3"_s, u"s4"_s}));

    // No report at restore; "now playing" at the first press of play.
    QTest::qWait(100);
    QCOMPARE(reports(), QStringList {});
    // The first play after the restore sends the now-playing report for the restored song.
    m_engine->togglePlayPause();
    QTRY_COMPARE(reports(), QStringList {shuffled.at(1).id + u":false"_s});
}

void tst_PlayerControllerSystem::restoreHappensOncePerRun()
{
    m_engine->play(numberedSongs(3), m_client, 2, std::nullopt);
    m_engine->saveSession();
    restart();

    // Something already plays: not an attempt, a later call may restore.
    m_engine->play({song(9)}, m_client, 0, std::nullopt);
    // With s9 loaded, restore leaves the queue alone and does not use up the run's one attempt.
    m_engine->restoreSession(m_client);
    QCOMPARE(idsOf(m_engine->queue()), QStringList {u"s9"_s});
    // stop removes the file only a second later on the clock, which this test never advances, so
    // the file is still there for the next call.
    m_engine->stop();
    m_engine->restoreSession(m_client);
    QCOMPARE(idsOf(m_engine->queue()), (QStringList {u"s1"_s, u"s2"_s, u"s3"_s}));
    QCOMPARE(m_engine->currentIndex(), 2);

    m_engine->stop();
    // A second real attempt in the same run loads nothing, whatever the file holds.
    m_engine->restoreSession(m_client);
    QVERIFY(m_engine->queue().isEmpty());
}

void tst_PlayerControllerSystem::restoreOfAnotherAccountDeletesTheFile_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("url");
    // Each row changes one part of the key. User names are compared case by case, so "Alice" is
    // not "alice". An empty url keeps the test server's.
    QTest::newRow("other user") << u"bob"_s << QString();
    QTest::newRow("user in capitals") << u"Alice"_s << QString();
    QTest::newRow("other server") << u"alice"_s << u"http://elsewhere.example"_s;
}

void tst_PlayerControllerSystem::restoreOfAnotherAccountDeletesTheFile()
{
    QFETCH(QString, username);
    QFETCH(QString, url);
    m_engine->play(numberedSongs(2), m_client, 0, std::nullopt);
    m_engine->saveSession();
    restart();
    const SubsonicClient other(
        ServerConfig {url.isEmpty() ? m_server.baseUrl() : QUrl(url), username, u"secret"_s}, m_session);
    m_engine->restoreSession(other);
    // A mismatched account neither loads the queue nor keeps the file.
    QVERIFY(m_engine->queue().isEmpty());
    QVERIFY(!QFile::exists(SessionFile::path()));
}

void tst_PlayerControllerSystem::damagedSessionIsIgnoredAndKept_data()
{
    // Each row names a change made to a freshly saved session: "garbage" replaces it with cut-off
    // JSON, and key=value rows overwrite one field.
    QTest::addColumn<QByteArray>("mutation");
    QTest::newRow("not json") << QByteArray("garbage");
    QTest::newRow("bad repeat text") << QByteArray("repeatMode=sometimes");
    // Index 5 in a two-song queue is out of range.
    QTest::newRow("index past the end") << QByteArray("currentIndex=5");
}

void tst_PlayerControllerSystem::damagedSessionIsIgnoredAndKept()
{
    QFETCH(QByteArray, mutation);
    m_engine->play(numberedSongs(2), m_client, 0, std::nullopt);
    m_engine->saveSession();
    QJsonObject o = QJsonDocument::fromJson(*SessionFile::read()).object();
    QByteArray data;
    if (mutation == "garbage") {
        data = "{\"serverKey\":";
    } else {
        const QList<QByteArray> parts = mutation.split('=');
        // currentIndex is written as a number and anything else as a string, so "sometimes" is
        // text the repeat mode cannot read.
        if (parts.at(0) == "currentIndex")
            o.insert(u"currentIndex"_s, parts.at(1).toInt());
        else
            o.insert(QString::fromLatin1(parts.at(0)), QString::fromLatin1(parts.at(1)));
        data = QJsonDocument(o).toJson();
    }
    QVERIFY(SessionFile::write(data));

    restart();
    m_engine->restoreSession(m_client);
    QVERIFY(m_engine->queue().isEmpty());
    // The failed restore leaves the file exactly as written.
    QCOMPARE(SessionFile::read(), data);
    // Quitting after the failed attempt leaves it too.
    m_engine->saveSession();
    QCOMPARE(SessionFile::read(), data);
}

void tst_PlayerControllerSystem::quittingWithoutPlayingKeepsTheSavedSession()
{
    m_engine->play(numberedSongs(2), m_client, 1, std::nullopt);
    m_engine->saveSession();
    const std::optional<QByteArray> saved = SessionFile::read();
    QVERIFY(saved);

    // A run that never signs in (a locked keyring) quits with nothing loaded.
    restart();
    // Quitting with an empty engine that never restored leaves the saved file as it was.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    QCOMPARE(SessionFile::read(), saved);

    restart();
    // The next run can still restore it, back at index 1.
    m_engine->restoreSession(m_client);
    QCOMPARE(m_engine->currentIndex(), 1);
}

void tst_PlayerControllerSystem::stoppingRemovesTheSavedSession()
{
    m_engine->play(numberedSongs(2), m_client, 0, std::nullopt);
    m_engine->saveSession();
    QVERIFY(QFile::exists(SessionFile::path()));
    m_engine->stop();
    m_clock.advance(999ms);
    // At 999 ms after stop the file still exists; at 1000 ms it is gone.
    QVERIFY(QFile::exists(SessionFile::path()));
    m_clock.advance(1ms);
    QVERIFY(!QFile::exists(SessionFile::path()));

    // Log Out: stop, then the file goes at once.
    m_engine->play(numberedSongs(2), m_client, 0, std::nullopt);
    m_engine->saveSession();
    m_engine->stop();
    // A static call that removes the file at once, without waiting for the clock.
    PlayerController::clearSavedSession();
    QVERIFY(!QFile::exists(SessionFile::path()));
}

void tst_PlayerControllerSystem::restoredPastTheThresholdIsNeverSubmitted()
{
    QSettings().setValue(u"scrobbleEnabled"_s, true);
    // A 600 s song ticked to 300 s, past its submission point, so two reports arrive: now-playing
    // and the submission.
    m_engine->play({song(1, 600)}, m_client, 0, std::nullopt);
    m_player->tick(300);
    flush();
    QTRY_COMPARE(reports().size(), 2);
    m_engine->saveSession();

    restart();
    // Forgets the first run's requests so that only the new run's reports are counted.
    m_server.clearRequests();
    m_engine->restoreSession(m_client);
    m_engine->togglePlayPause();
    m_player->tick(301);
    // Playing on from the restored 300 s to 400 s sends only the now-playing report, because a
    // track restored past its submission point is not submitted again.
    m_player->tick(400);
    flush();
    QTRY_COMPARE(reports(), QStringList {u"s1:false"_s});
    QTest::qWait(100);
    QCOMPARE(reports(), QStringList {u"s1:false"_s});
}

void tst_PlayerControllerSystem::restoredPositionStaysInTheSong_data()
{
    QTest::addColumn<double>("saved");
    QTest::addColumn<bool>("recordLength"); // the song's record says 200 s, or nothing
    QTest::addColumn<double>("itemLength"); // the length the player finds; 0: none
    QTest::addColumn<double>("start"); // shown at once
    QTest::addColumn<double>("settled"); // sought, shown and saved once the song is ready
    // 1e12 s is held to the record's 200 s, both at once and after the seek that follows
    // readiness.
    QTest::newRow("far past the end") << 1e12 << true << 0.0 << 200.0 << 200.0;
    QTest::newRow("past the microsecond range") << 1e13 << true << 0.0 << 200.0 << 200.0;
    // -40 becomes 0, and a settled value of 0 expects no seek at all.
    QTest::newRow("before the start") << -40.0 << true << 0.0 << 0.0 << 0.0;
    QTest::newRow("no length anywhere") << 95.0 << false << 0.0 << 95.0 << 95.0;
    // Without a length in the record, the 95 s stays until the player knows the item's length: 180
    // s leaves it alone, while 60 s pulls it back to 60.
    QTest::newRow("no length in the record, a longer song") << 95.0 << false << 180.0 << 95.0 << 95.0;
    QTest::newRow("no length in the record, a shorter song") << 95.0 << false << 60.0 << 95.0 << 60.0;
}

// A hand-edited position is shown, sought, published and saved again only
// within the song; a song whose record has no length keeps its place until
// the player knows where it ends.
void tst_PlayerControllerSystem::restoredPositionStaysInTheSong()
{
    QFETCH(double, saved);
    QFETCH(bool, recordLength);
    QFETCH(double, itemLength);
    QFETCH(double, start);
    QFETCH(double, settled);
    // Two songs with current index 1, so the second queue entry is the one edited below.
    m_engine->play(numberedSongs(2), m_client, 1, std::nullopt);
    m_engine->saveSession();
    QJsonObject o = QJsonDocument::fromJson(*SessionFile::read()).object();
    o.insert(u"currentTime"_s, saved);
    // For rows without a record length, the duration of the current (second) song is dropped from
    // the saved queue.
    if (!recordLength) {
        QJsonArray queue = o.value(u"queue"_s).toArray();
        QJsonObject current = queue.at(1).toObject();
        current.remove(u"duration"_s);
        queue.replace(1, current);
        o.insert(u"queue"_s, queue);
    }
    QVERIFY(SessionFile::write(QJsonDocument(o).toJson()));

    restart();
    m_engine->restoreSession(m_client);
    QCOMPARE(m_engine->currentIndex(), 1);
    QCOMPARE(m_engine->queue().at(1).duration.has_value(), recordLength);
    QCOMPARE(m_engine->currentTime(), start);
    QCOMPARE(m_center->nowPlayingInfo()->elapsedTime, start);
    // itemLength 0 means the item never gets a length.
    if (itemLength > 0)
        m_player->currentItem()->setDuration(itemLength);
    m_player->currentItem()->setStatus(QueuePlayerItem::Status::ReadyToPlay);
    flush();
    // A settled value of 0 expects no seek; any other value expects exactly one seek to it.
    QCOMPARE(m_player->seeks, settled > 0 ? QList<double> {settled} : QList<double> {});
    QCOMPARE(m_engine->currentTime(), settled);
    // Saving again writes the settled value, not the hand-edited one.
    m_engine->saveSession();
    QCOMPARE(savedSnapshot().currentTime, settled);
}

QTEST_GUILESS_MAIN(tst_PlayerControllerSystem)
#include "tst_PlayerControllerSystem.moc"
