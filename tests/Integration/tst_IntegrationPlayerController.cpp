/*
 * Plays music from a live integration server through the player engine. A SubsonicClient fetches
 * the albums, and each PlayerController plays into a fakesink that keeps real time. The first test
 * plays one album and checks its queue, source, title, length, the move to the next song after a
 * seek, and stop. The second test skips rapidly through a 31-song queue and reads the server's
 * request log to count how many streams were asked for. initTestCase runs first: it moves HOME
 * into a temporary directory, turns on QStandardPaths test mode and builds the client that both
 * tests share.
 */
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "IntegrationServer.h"
#include "Networking/SubsonicClient.h"
#include "Platform/GstQueuePlayer.h"
#include "Playback/PlayerController.h"

using namespace Qt::StringLiterals;

// The playback engine on supysonic: an album fetched and played from the
// server's streams, into a clock-synchronised fakesink.
class TestIntegrationPlayerController : public QObject
{
    Q_OBJECT

    std::optional<IntegrationServer> m_server;
    QTemporaryDir m_home;
    QNetworkAccessManager *m_manager = nullptr;
    SubsonicClient m_client;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // HOME is changed before anything reads a standard path, so nothing the engine saves lands
        // in the real home directory.
        qputenv("HOME", m_home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        LIRNA_LOAD_INTEGRATION_SERVER(m_server);
        m_manager = new QNetworkAccessManager(this);
        m_client = SubsonicClient(m_server->config(0), new UrlSession(m_manager, 15'000));
    }

    void playsAnAlbumFromTheServer()
    {
        // The wanted album has to be in this single answer, because no further page is requested.
        const QList<Album> albums
            = TestAwait::await(m_client.albums(AlbumListType::AlphabeticalByName, 50, 0));
        const auto found = std::find_if(
            albums.begin(), albums.end(), [](const Album &album) { return album.name == u"Tidal Works"_s; });
        QVERIFY(found != albums.end());
        Album album = *found;
        album.name = u"Shown Name"_s; // the source names the album as it was passed in

        PlayerController engine(new GstQueuePlayer(u"fakesink sync=true"_s));
        engine.playAlbum(album, m_client, 1, false);
        // The queue fills asynchronously once the album's songs arrive, so the test polls for up
        // to 10 s for all six.
        QTRY_COMPARE_WITH_TIMEOUT(engine.queue().size(), 6, 10'000);
        QCOMPARE(engine.source(), PlaybackSource::album(album.id, u"Shown Name"_s));
        QCOMPARE(engine.currentSong()->title, u"Salt Lines"_s);
        QVERIFY(engine.isPlaying());

        // It plays, with the length the stream reports; near its end it moves on.
        QTRY_VERIFY_WITH_TIMEOUT(engine.currentTime() > 0.4, 10'000);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(engine.duration() - 3.0) < 0.1, 10'000);
        // Seeking to 2.5 s of a 3.0 s song leaves 0.5 s, so the engine should reach the next song
        // well within the polling window.
        engine.seek(2.5);
        QTRY_COMPARE_WITH_TIMEOUT(engine.currentSong()->title, u"Neap"_s, 10'000);
        QVERIFY(engine.isPlaying());
        // Below 2.0 s shows that the position restarted for the new song instead of carrying on
        // from 2.5.
        QVERIFY(engine.currentTime() < 2.0);
        engine.stop();
        QVERIFY(engine.queue().isEmpty());
    }

    void heldNextStreamsOnlyWhereItStops()
    {
        // 31 songs of 3 s: the library's 25, then its first ones again.
        QList<Song> library;
        // Albums that carry no song list add nothing to the library.
        for (const Album &album : albumsByName(m_client))
            library += album.song.value_or(QList<Song> {});
        QVERIFY(!library.isEmpty());
        QList<Song> queue;
        // The index wraps around the library, so with 25 songs queue position 30 holds library
        // song 30 % 25 = 5.
        while (queue.size() < 31)
            queue.append(library.at(queue.size() % library.size()));

        PlayerController engine(new GstQueuePlayer(u"fakesink sync=true"_s));
        engine.play(queue, m_client, 0, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(engine.currentTime() > 0.2, 10'000);
        // Only requests made after the first song is playing are counted below.
        const qint64 logged = m_server->requestLogSize();

        // A held key's auto-repeat.
        for (int i = 0; i < 30; ++i) {
            engine.next();
            // Thirty presses 33 ms apart take about 1 s, which is shorter than one 3 s song.
            QTest::qWait(33);
        }
        QCOMPARE(engine.currentIndex(), 30);
        QTRY_VERIFY_WITH_TIMEOUT(engine.currentTime() > 0.4, 10'000);
        const double heard = engine.currentTime();
        QTRY_VERIFY_WITH_TIMEOUT(engine.currentTime() > heard, 10'000);
        QVERIFY(engine.isPlaying());
        QCOMPARE(engine.currentIndex(), 30);
        // The loaded stream's id parameter matches the song at index 30, so it is the song the
        // skipping landed on that is playing.
        QCOMPARE(QUrlQuery(engine.player()->currentItem()->url()).queryItemValue(u"id"_s), queue.at(30).id);

        const QList<QByteArray> requests = m_server->requestsSince(logged);
        const qsizetype streams
            = std::count(requests.begin(), requests.end(), QByteArray("GET /rest/stream"));
        // Thirty skips may cause at most two stream requests, so the songs passed over were not
        // each fetched.
        QVERIFY2(streams <= 2, qPrintable(u"%1 streams asked for"_s.arg(streams)));
        engine.stop();
    }
};

QTEST_GUILESS_MAIN(TestIntegrationPlayerController)
#include "tst_IntegrationPlayerController.moc"
