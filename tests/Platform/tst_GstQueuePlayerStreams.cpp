// LIRNA_TEST_RUNS_ALONE: real-time playback on fakesink sync=true; other
// tests' load would stretch its clocks.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Helpers/FullDisk.h"
#include "Helpers/SongStreams.h"
#include "Platform/GstQueuePlayer.h"

// How the GStreamer player fetches a song from a loopback server: what it
// asks for, what it keeps on disk, and what it does when the fetch meets a
// server, a network or a disk that won't serve.
class tst_GstQueuePlayerStreams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void streamsWithOneRequest_data();
    void streamsWithOneRequest();
    void oggStreamsWhereItsBufferCantServe_data();
    void oggStreamsWhereItsBufferCantServe();
    void bufferFollowsARedirectedRange();
    void lostConnectionPlaysWhatArrived_data();
    void lostConnectionPlaysWhatArrived();
    void buffersFileGoesWithItsSong();

private:
    SongStreams m_streams;
};

void tst_GstQueuePlayerStreams::initTestCase()
{
    QVERIFY(m_streams.init());
}

void tst_GstQueuePlayerStreams::streamsWithOneRequest_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("ranges");
    QTest::newRow("mp3") << QStringLiteral("one.mp3") << true;
    QTest::newRow("flac") << QStringLiteral("one.flac") << true;
    // A length, but the whole file for every range asked.
    QTest::newRow("mp3, server ignores ranges") << QStringLiteral("whole.mp3") << false;
    QTest::newRow("wav, server ignores ranges") << QStringLiteral("whole.wav") << false;
}

void tst_GstQueuePlayerStreams::streamsWithOneRequest()
{
    QFETCH(QString, file);
    QFETCH(bool, ranges);
    const QUrl url = m_streams.serve(m_streams.song(file, 20), ranges);
    m_streams.server.clearRequests();
    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    const QueuePlayerItemPtr a = SongStreams::item(url);
    player.insert(a, {});
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 1.0, 10000);
    QCOMPARE(a->status(), QueuePlayerItem::Status::ReadyToPlay);
    QVERIFY2(std::abs(a->duration() - 20) < 0.5, qPrintable(QString::number(a->duration())));
    QCOMPARE(m_streams.server.requestCount({url.path().toUtf8()}), 1);
    QCOMPARE(m_streams.openInCache(), 0);
}

void tst_GstQueuePlayerStreams::oggStreamsWhereItsBufferCantServe_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("cache folder can't be made") << QStringLiteral("folder");
    QTest::newRow("no room for its file") << QStringLiteral("room");
    QTest::newRow("server refuses ranges") << QStringLiteral("ranges");
}

void tst_GstQueuePlayerStreams::oggStreamsWhereItsBufferCantServe()
{
    QFETCH(QString, fault);
    // Large enough that its buffer asks the server for its end.
    constexpr double Length = 40;
    const QUrl url
        = m_streams.serve(writeNoise(m_streams.dir.filePath(QStringLiteral("buffered.ogg")), Length),
            fault != QLatin1String("ranges"));
    std::unique_ptr<FullDisk> disk;
    if (fault == QLatin1String("folder")) {
        // The cache folder's path names a plain file.
        QVERIFY(QDir(m_streams.cache).removeRecursively());
        QFile plain(m_streams.cache);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    } else if (fault == QLatin1String("room")) {
        disk = std::make_unique<FullDisk>(m_streams.cache);
        disk->fill();
    }
    const auto restore = qScopeGuard([&] {
        disk.reset();
        QFile::remove(m_streams.cache);
        QDir().mkpath(m_streams.cache);
    });

    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    const QueuePlayerItemPtr a = SongStreams::item(url);
    player.insert(a, {});
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(
        player.currentTime() > 1.5 || a->status() == QueuePlayerItem::Status::Failed, 10000);
    QCOMPARE(a->status(), QueuePlayerItem::Status::ReadyToPlay);
    // The demuxer's length of a stream is a guess: the server's stands.
    QVERIFY2(std::isnan(a->duration()), qPrintable(QString::number(a->duration())));
    // The buffer that failed holds no file, and the stream keeps none.
    QCOMPARE(m_streams.openInCache(), 0);

    // A seek the stream can't take does not start the song over.
    const double before = player.currentTime();
    player.seek(Length - 2);
    QTest::qWait(600);
    QVERIFY2(player.currentTime() >= before, qPrintable(QString::number(player.currentTime())));
    QCOMPARE(a->status(), QueuePlayerItem::Status::ReadyToPlay);
}

void tst_GstQueuePlayerStreams::bufferFollowsARedirectedRange()
{
    // The song arrives slowly; a front server sends a range asked for in its
    // middle (a seek ahead of what arrived) on to another path.
    constexpr double Length = 40;
    const QString file = writeNoise(m_streams.dir.filePath(QStringLiteral("moved.ogg")), Length);
    const QUrl moved = m_streams.serve(file, true);
    TestHttpServer::Response slow = SongStreams::paced(file, true);
    slow.trickleBytes = slow.body.size() / 1000;
    const qsizetype size = slow.body.size();
    m_streams.server.setHandler([&](const TestHttpServer::Request &request) {
        const qsizetype first = request.headers.value("range").mid(6).split('-').first().toLongLong();
        if (first < size / 4 || first >= size * 3 / 4)
            return slow;
        TestHttpServer::Response redirect;
        redirect.status = 302;
        redirect.headers = {{"Location", moved.toEncoded()}};
        return redirect;
    });
    const auto restore = qScopeGuard([&] { m_streams.server.setHandler({}); });
    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    const QueuePlayerItemPtr a = SongStreams::item(
        QUrl(m_streams.server.baseUrl().toString() + QStringLiteral("/rest/stream/front.ogg")));
    player.insert(a, {});
    QTRY_COMPARE(a->status(), QueuePlayerItem::Status::ReadyToPlay);
    player.seek(Length / 2);
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(
        player.currentTime() > Length / 2 + 1 || a->status() == QueuePlayerItem::Status::Failed, 10000);
    QCOMPARE(a->status(), QueuePlayerItem::Status::ReadyToPlay);
    QVERIFY2(std::abs(a->duration() - Length) < 0.2, qPrintable(QString::number(a->duration())));
}

void tst_GstQueuePlayerStreams::lostConnectionPlaysWhatArrived_data()
{
    // Where the song is sought, once the connection went: nowhere, or past
    // what arrived.
    QTest::addColumn<double>("seek");
    QTest::newRow("plays on") << -1.0;
    QTest::newRow("sought past what arrived") << 30.0;
}

void tst_GstQueuePlayerStreams::lostConnectionPlaysWhatArrived()
{
    QFETCH(double, seek);
    constexpr double Length = 40;
    const TestHttpServer::Response answer
        = SongStreams::paced(writeNoise(m_streams.dir.filePath(QStringLiteral("lost.ogg")), Length), true);
    // Its first six seconds arrive, and the file's end, which the demuxer
    // reads first; then the connection goes, and the server with it: asked
    // for what follows, it closes unanswered.
    const qsizetype cut = answer.body.size() * 6 / 40;
    const double arrived = Length * double(cut) / double(answer.body.size());
    bool gone = false;
    m_streams.server.setHandler([&](const TestHttpServer::Request &request) {
        const qsizetype first = request.headers.value("range").mid(6).split('-').first().toLongLong();
        if (gone || (first >= cut && first < cut + 1024))
            return TestHttpServer::dropped();
        TestHttpServer::Response part = answer;
        if (first < cut)
            part.sendOnly = cut - first;
        return part;
    });
    const auto restore = qScopeGuard([&] { m_streams.server.setHandler({}); });

    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    QSignalSpy ticks(&player, &QueuePlayer::periodicTime);
    QSignalSpy ended(&player, &QueuePlayer::itemDidPlayToEnd);
    const QueuePlayerItemPtr a = SongStreams::item(
        QUrl(m_streams.server.baseUrl().toString() + QStringLiteral("/rest/stream/lost.ogg")));
    player.insert(a, {});
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 0.5, 10000);

    gone = true;
    if (seek > 0)
        player.seek(seek);
    QTRY_COMPARE_WITH_TIMEOUT(a->status(), QueuePlayerItem::Status::Failed, 20000);
    const double stoppedAt = seek > 0 ? seek : ticks.last().first().toDouble();
    if (seek < 0)
        QVERIFY2(
            stoppedAt >= arrived * 0.8, qPrintable(QStringLiteral("%1 of %2").arg(stoppedAt).arg(arrived)));
    QVERIFY(ended.isEmpty());

    // Back, the server serves the rest: Play plays on from where it stopped.
    m_streams.server.setHandler([&](const TestHttpServer::Request &) { return answer; });
    ticks.clear();
    m_streams.server.clearRequests();
    player.play();
    QVERIFY(ticks.wait(10000));
    QTRY_COMPARE(a->status(), QueuePlayerItem::Status::ReadyToPlay);
    QVERIFY2(ticks.first().first().toDouble() >= stoppedAt - 0.3,
        qPrintable(QString::number(ticks.first().first().toDouble())));
    player.removeAllItems();
    QTRY_COMPARE(m_streams.openInCache(), 0);
}

void tst_GstQueuePlayerStreams::buffersFileGoesWithItsSong()
{
    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    const QueuePlayerItemPtr a
        = SongStreams::item(m_streams.serve(m_streams.song(QStringLiteral("first.ogg"), 1), true));
    const QueuePlayerItemPtr b
        = SongStreams::item(m_streams.serve(m_streams.song(QStringLiteral("second.ogg"), 4), true));
    player.insert(a, {});
    player.insert(b, a);
    QSignalSpy ended(&player, &QueuePlayer::itemDidPlayToEnd);
    player.play();
    QTRY_COMPARE(m_streams.openInCache(), 1);
    QVERIFY(ended.wait(10000));
    // The song that played let its file go; the one playing now keeps its
    // own, well before its end.
    QTRY_COMPARE_WITH_TIMEOUT(m_streams.openInCache(), 1, 1000);
    QCOMPARE(player.currentItem(), b);
    QVERIFY(player.currentTime() < 2);
    player.removeAllItems();
    QTRY_COMPARE(m_streams.openInCache(), 0);
}

QTEST_GUILESS_MAIN(tst_GstQueuePlayerStreams)
#include "tst_GstQueuePlayerStreams.moc"
