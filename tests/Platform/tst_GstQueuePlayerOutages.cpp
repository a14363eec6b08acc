// LIRNA_TEST_RUNS_ALONE: real-time playback on fakesink sync=true, with a
// watch that allows the player's thread 2 s.
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "Helpers/FullDisk.h"
#include "Helpers/HangWatch.h"
#include "Helpers/SongStreams.h"
#include "Platform/GstQueuePlayer.h"

using Status = QueuePlayerItem::Status;

// Streams that fail: a connection that breaks or a server that goes away, at
// every moment of a song (loading, paused after it loaded, playing, at a
// seek, at the gapless hand-over), and Play after a failure. A watch on a
// thread of its own ends the test as soon as the player's thread stops
// answering for 2 s.
class tst_GstQueuePlayerOutages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void failsWhilePausedAfterPreroll_data();
    void failsWhilePausedAfterPreroll();
    void playAfterAFailure_data();
    void playAfterAFailure();
    void playsAgainNearWhereItStopped_data();
    void playsAgainNearWhereItStopped();
    void momentaryOutageUnderABufferedOgg();
    void laterStallIsWaitedOut();
    void nextOggFallsBackAsTheFirstDoes_data();
    void nextOggFallsBackAsTheFirstDoes();
    void seekTheServerCantTakePlaysOn_data();
    void seekTheServerCantTakePlaysOn();
    void bufferFaultMidSongGoesOnWhereItWas();
    void bufferedSongFailingOtherwiseFails();

private:
    // The byte of `file` where its sound reaches `seconds` of `length`.
    static qsizetype byteAt(const QString &file, double seconds, double length);
    static qint64 rangeStart(const TestHttpServer::Request &request);

    QString path(const QString &name) const { return m_streams.dir.filePath(name); }

    SongStreams m_streams;
    std::optional<HangWatch> m_watch;
    QTimer m_heart;
};

qsizetype tst_GstQueuePlayerOutages::byteAt(const QString &file, double seconds, double length)
{
    return qsizetype(double(QFileInfo(file).size()) * seconds / length);
}

qint64 tst_GstQueuePlayerOutages::rangeStart(const TestHttpServer::Request &request)
{
    const QByteArray range = request.headers.value("range");
    return range.startsWith("bytes=") ? range.mid(6).split('-').first().toLongLong() : 0;
}

void tst_GstQueuePlayerOutages::initTestCase()
{
    QVERIFY(m_streams.init());
    // Written before the watch starts: an encoder takes its time.
    for (const char *name :
        {"paused.mp3", "paused.flac", "paused.m4a", "paused.wav", "paused.noise.ogg", "paused.opus"})
        m_streams.song(QString::fromLatin1(name), 12);
    m_streams.song(QStringLiteral("long.mp3"), 300);
    m_streams.song(QStringLiteral("long.ogg"), 300);
    m_streams.song(QStringLiteral("buffered.noise.ogg"), 40);
    m_streams.song(QStringLiteral("seek.mp3"), 20);
    m_streams.song(QStringLiteral("seek.flac"), 20);
    m_streams.song(QStringLiteral("seek.m4a"), 20);
    m_streams.song(QStringLiteral("seek.wav"), 20);
    m_streams.song(QStringLiteral("first.wav"), 2);
    m_watch.emplace(std::chrono::seconds(2), [] {
        std::fprintf(stderr, "FAIL: the player's thread did not answer for 2 s\n");
        HangWatch::printStacks();
    });
    connect(&m_heart, &QTimer::timeout, this, [this] { m_watch->beat(); });
    m_heart.start(50);
}

void tst_GstQueuePlayerOutages::init()
{
    m_streams.server.clearResponses();
    m_streams.server.setHandler({});
    m_streams.server.clearRequests();
}

void tst_GstQueuePlayerOutages::failsWhilePausedAfterPreroll_data()
{
    QTest::addColumn<QString>("file");
    // What the proxy in front answers when the player asks for the rest: an
    // error that ends the song, or a server that is away for a while.
    QTest::addColumn<int>("refusal");
    for (const char *file :
        {"paused.mp3", "paused.flac", "paused.m4a", "paused.wav", "paused.noise.ogg", "paused.opus"})
        QTest::addRow("%s, 404", file) << QString::fromLatin1(file) << 404;
    QTest::newRow("paused.flac, 502") << QStringLiteral("paused.flac") << 502;
}

void tst_GstQueuePlayerOutages::failsWhilePausedAfterPreroll()
{
    QFETCH(QString, file);
    QFETCH(int, refusal);
    constexpr double Length = 12;
    // A slow link: the song arrives at twice the rate it plays, and its
    // first second is all that comes before the connection breaks; the
    // source waits for more meanwhile (the output takes in far more).
    const TestHttpServer::Response answer = SongStreams::paced(path(file), true, Length, 2);
    TestHttpServer::Response first = answer;
    first.sendOnly = byteAt(path(file), 1, Length);
    first.stall = true;
    int requests = 0;
    bool refusing = false;
    m_streams.server.setHandler([&](const TestHttpServer::Request &) {
        ++requests;
        if (refusing)
            return TestHttpServer::json("{}", refusal);
        return requests == 1 ? first : answer;
    });

    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    const QueuePlayerItemPtr a = SongStreams::item(m_streams.url(file));
    player.insert(a, {});
    // Loaded paused, as a saved song is; while it waits, its output holds
    // what came first and the stream breaks.
    QTRY_COMPARE(a->status(), Status::ReadyToPlay);
    QTest::qWait(1000);
    refusing = true;
    m_streams.server.abortOpen();
    if (refusal == 404) {
        QTRY_COMPARE(a->status(), Status::Failed);
    } else {
        // Away: the source tries for 3.5 s, then waits for the player.
        QTest::qWait(4500);
        QCOMPARE(a->status(), Status::ReadyToPlay);
    }

    // Back, the server serves it: Play plays.
    refusing = false;
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 1, 10000);
    QCOMPARE(a->status(), Status::ReadyToPlay);
}

void tst_GstQueuePlayerOutages::playAfterAFailure_data()
{
    QTest::addColumn<QString>("file");
    // The failure: "416" or "502" to the first request; "end" to the
    // request for the end of an Ogg song that its buffer sends first; or
    // "long": a length 5 % past the song's, and 416 for the rest.
    QTest::addColumn<QString>("failure");
    QTest::newRow("416 at the start") << QStringLiteral("seek.mp3") << QStringLiteral("416");
    QTest::newRow("502 at the start") << QStringLiteral("seek.flac") << QStringLiteral("502");
    QTest::newRow("an Ogg song's end refused")
        << QStringLiteral("buffered.noise.ogg") << QStringLiteral("end");
    QTest::newRow("length past the song, 416 for the rest")
        << QStringLiteral("seek.wav") << QStringLiteral("long");
}

void tst_GstQueuePlayerOutages::playAfterAFailure()
{
    QFETCH(QString, file);
    QFETCH(QString, failure);
    const TestHttpServer::Response answer = SongStreams::paced(path(file), true);
    bool failing = true;
    m_streams.server.setHandler([&](const TestHttpServer::Request &request) {
        if (failure == QLatin1String("long")) {
            TestHttpServer::Response longer = answer;
            longer.announce = answer.body.size() + answer.body.size() / 20;
            return longer;
        }
        if (failing && (failure != QLatin1String("end") || rangeStart(request) > answer.body.size() / 2))
            return TestHttpServer::json("{}", failure == QLatin1String("416") ? 416 : 502);
        return answer;
    });

    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    QSignalSpy ended(&player, &QueuePlayer::itemDidPlayToEnd);
    const QueuePlayerItemPtr a = SongStreams::item(m_streams.url(file));
    player.insert(a, {});
    player.play();
    if (failure == QLatin1String("long")) {
        // The song is whole: it ends where it does, played.
        player.seek(18);
        QVERIFY(ended.wait(10000));
        QCOMPARE(ended.first().first().value<QueuePlayerItemPtr>(), a);
        return;
    }
    QTRY_COMPARE(a->status(), Status::Failed);
    QCOMPARE(m_streams.openInCache(), 0);
    failing = false;
    // One press plays it.
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 1, 10000);
    QCOMPARE(a->status(), Status::ReadyToPlay);
    QVERIFY(ended.isEmpty());
    QCOMPARE(m_streams.namedInCache(), QStringList());
}

void tst_GstQueuePlayerOutages::playsAgainNearWhereItStopped_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("stop");
    for (const char *file : {"long.mp3", "long.ogg"}) {
        QTest::addRow("%s, 0:25", file) << QString::fromLatin1(file) << 25.0;
        QTest::addRow("%s, 1:30", file) << QString::fromLatin1(file) << 90.0;
    }
}

void tst_GstQueuePlayerOutages::playsAgainNearWhereItStopped()
{
    QFETCH(QString, file);
    QFETCH(double, stop);
    constexpr double Length = 300;
    // The song arrives fast up to `stop`, where its connection breaks and
    // the server goes away (its end, which a demuxer reads first, still
    // comes); back, it sends the rest at 1.5 times the rate the song plays.
    const TestHttpServer::Response fast = SongStreams::paced(path(file), true, Length, 40);
    const TestHttpServer::Response slow = SongStreams::paced(path(file), true, Length, 1.5);
    const qsizetype cut = byteAt(path(file), stop, Length);
    bool back = false;
    m_streams.server.setHandler([&](const TestHttpServer::Request &request) {
        const qint64 from = rangeStart(request);
        if (back || from > fast.body.size() * 9 / 10)
            return back ? slow : fast;
        if (from >= cut)
            return TestHttpServer::dropped();
        TestHttpServer::Response part = fast;
        part.sendOnly = cut - from;
        return part;
    });

    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    const QueuePlayerItemPtr a = SongStreams::item(m_streams.url(file));
    player.insert(a, {});
    QTRY_COMPARE(a->status(), Status::ReadyToPlay);
    // Far enough before `stop` that the seek lands (the Ogg demuxer reads
    // around its target) in what arrives.
    player.seek(stop - 6);
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(a->status(), Status::Failed, 15000);
    // Where what arrived ran out.
    const double stoppedAt = player.currentTime();
    QVERIFY2(stoppedAt > stop - 5 && stoppedAt < stop + 1, qPrintable(QString::number(stoppedAt)));

    back = true;
    m_streams.server.clearRequests();
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > stoppedAt + 1, 8000);
    QTRY_COMPARE(a->status(), Status::ReadyToPlay);
    // Asked from where its data ends, not from its start.
    const QList<TestHttpServer::Request> asked = m_streams.server.requests();
    QVERIFY(!asked.isEmpty());
    QVERIFY2(rangeStart(asked.first()) > cut * 9 / 10, asked.first().headers.value("range").constData());
}

void tst_GstQueuePlayerOutages::momentaryOutageUnderABufferedOgg()
{
    constexpr double Length = 40;
    const QString file = path(QStringLiteral("buffered.noise.ogg"));
    const TestHttpServer::Response answer = SongStreams::paced(file, true, Length, 2);
    bool away = false;
    m_streams.server.setHandler(
        [&](const TestHttpServer::Request &) { return away ? TestHttpServer::dropped() : answer; });

    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    QSignalSpy ticks(&player, &QueuePlayer::periodicTime);
    const QueuePlayerItemPtr a = SongStreams::item(m_streams.url(QStringLiteral("buffered.noise.ogg")));
    QSignalSpy failed(a.get(), &QueuePlayerItem::statusChanged);
    player.insert(a, {});
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 8, 15000);
    // For 2 s the server is unreachable; it is back well before what
    // arrived runs out.
    away = true;
    m_streams.server.abortOpen();
    QTest::qWait(2000);
    away = false;
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 16, 15000);
    for (const QList<QVariant> &change : std::as_const(failed))
        QVERIFY(change.first().value<Status>() != Status::Failed);
    // Never a moment without sound once it played.
    for (qsizetype i = 1; i < ticks.size(); ++i) {
        const double at = ticks.at(i - 1).first().toDouble();
        QVERIFY2(at < 1 || ticks.at(i).first().toDouble() - at > 0.2,
            qPrintable(QStringLiteral("stood still at %1").arg(at)));
    }
}

void tst_GstQueuePlayerOutages::laterStallIsWaitedOut()
{
    constexpr double Length = 20;
    const QString file = path(QStringLiteral("seek.mp3"));
    const TestHttpServer::Response answer = SongStreams::paced(file, true, Length, 2);
    // The first song's connection breaks and its server stays away; the
    // next one's stalls for 3 s without breaking.
    int requests = 0;
    m_streams.server.setHandler([&](const TestHttpServer::Request &request) {
        TestHttpServer::Response part = answer;
        if (request.path().endsWith("first")) {
            if (++requests > 1)
                return TestHttpServer::dropped();
            part.sendOnly = answer.body.size() / 10;
        } else {
            part.pauseAfter = byteAt(file, 3, Length);
            part.pauseMs = 3000;
        }
        return part;
    });

    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    const QueuePlayerItemPtr a = SongStreams::item(m_streams.url(QStringLiteral("first")));
    player.insert(a, {});
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(a->status(), Status::Failed, 15000);
    const QueuePlayerItemPtr b = SongStreams::item(m_streams.url(QStringLiteral("second")));
    player.removeAllItems();
    player.insert(b, {});
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 5, 15000);
    QCOMPARE(b->status(), Status::ReadyToPlay);
}

void tst_GstQueuePlayerOutages::nextOggFallsBackAsTheFirstDoes_data()
{
    QTest::addColumn<bool>("ranges");
    QTest::newRow("server ignores ranges") << false;
    QTest::newRow("no room for its buffer") << true;
}

void tst_GstQueuePlayerOutages::nextOggFallsBackAsTheFirstDoes()
{
    QFETCH(bool, ranges);
    const QUrl first = m_streams.serve(path(QStringLiteral("first.wav")), true);
    const QUrl next = m_streams.serve(path(QStringLiteral("buffered.noise.ogg")), ranges);
    std::unique_ptr<FullDisk> disk;
    if (ranges) {
        disk = std::make_unique<FullDisk>(m_streams.cache);
        disk->fill();
    }
    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    QSignalSpy ended(&player, &QueuePlayer::itemDidPlayToEnd);
    const QueuePlayerItemPtr a = SongStreams::item(first);
    const QueuePlayerItemPtr b = SongStreams::item(next);
    player.insert(a, {});
    player.insert(b, a);
    player.play();
    QVERIFY(ended.wait(10000));
    // It starts by itself.
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 1, 10000);
    QCOMPARE(player.currentItem(), b);
    QCOMPARE(b->status(), Status::ReadyToPlay);
    QCOMPARE(m_streams.openInCache(), 0);
}

void tst_GstQueuePlayerOutages::seekTheServerCantTakePlaysOn_data()
{
    QTest::addColumn<QString>("file");
    for (const char *file : {"seek.mp3", "seek.flac", "seek.m4a", "seek.wav"})
        QTest::newRow(file) << QString::fromLatin1(file);
}

void tst_GstQueuePlayerOutages::seekTheServerCantTakePlaysOn()
{
    QFETCH(QString, file);
    const QUrl url = m_streams.serve(path(file), false);
    m_streams.server.clearRequests();
    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    const QueuePlayerItemPtr a = SongStreams::item(url);
    player.insert(a, {});
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 1, 10000);
    const double before = player.currentTime();
    player.seek(15);
    QTest::qWait(700);
    QVERIFY2(player.currentTime() > before && player.currentTime() < before + 2,
        qPrintable(QStringLiteral("%1 after %2").arg(player.currentTime()).arg(before)));
    QCOMPARE(a->status(), Status::ReadyToPlay);
    QCOMPARE(m_streams.server.requestCount({url.path().toUtf8()}), 1);
}

void tst_GstQueuePlayerOutages::bufferFaultMidSongGoesOnWhereItWas()
{
    constexpr double Length = 40;
    const QString file = path(QStringLiteral("buffered.noise.ogg"));
    m_streams.server.setResponse(
        "/rest/stream/buffered.noise.ogg", SongStreams::paced(file, true, Length, 2));
    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    const QueuePlayerItemPtr a = SongStreams::item(m_streams.url(QStringLiteral("buffered.noise.ogg")));
    player.insert(a, {});
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 3, 10000);
    QCOMPARE(m_streams.openInCache(), 1);
    // The disk fills up: the buffer's file can't grow on.
    QSignalSpy ticks(&player, &QueuePlayer::periodicTime);
    FullDisk disk(m_streams.cache);
    disk.leaveRoomFor(rlim_t(byteAt(file, 5, Length)));
    const double before = player.currentTime();
    QTRY_COMPARE_WITH_TIMEOUT(m_streams.openInCache(), 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > before + 2, 10000);
    QCOMPARE(a->status(), Status::ReadyToPlay);
    // It went on where it was, streamed: never back at its start.
    for (const QList<QVariant> &tick : std::as_const(ticks))
        QVERIFY2(
            tick.first().toDouble() > before - 0.5, qPrintable(QString::number(tick.first().toDouble())));
}

void tst_GstQueuePlayerOutages::bufferedSongFailingOtherwiseFails()
{
    constexpr double Length = 40;
    const QString file = path(QStringLiteral("buffered.noise.ogg"));
    const TestHttpServer::Response answer = SongStreams::paced(file, true, Length, 2);
    // Asked for a part the song hasn't reached (but its end, which the
    // demuxer reads first), the server says it's gone.
    m_streams.server.setHandler([&](const TestHttpServer::Request &request) {
        const qint64 from = rangeStart(request);
        return from > byteAt(file, 10, Length) && from < byteAt(file, 36, Length)
            ? TestHttpServer::json("{}", 410)
            : answer;
    });
    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    const QueuePlayerItemPtr a = SongStreams::item(m_streams.url(QStringLiteral("buffered.noise.ogg")));
    player.insert(a, {});
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 1, 10000);
    player.seek(28);
    QTRY_COMPARE_WITH_TIMEOUT(a->status(), Status::Failed, 5000);
    QTRY_COMPARE(m_streams.openInCache(), 0);
}

QTEST_GUILESS_MAIN(tst_GstQueuePlayerOutages)
#include "tst_GstQueuePlayerOutages.moc"
