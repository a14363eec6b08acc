// LIRNA_TEST_RUNS_ALONE: real-time playback on fakesink sync=true; other
// tests' load would stretch its clocks.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "Helpers/TestHttpServer.h"
#include "Helpers/Tone.h"
#include "Platform/GstQueuePlayer.h"

// What the GStreamer player tells of an item's length, and where its seeks
// land, for songs whose length their container does not state up front.
class tst_GstQueuePlayerLengths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void oggSongHasItsOwnLengthAndSeeks_data();
    void oggSongHasItsOwnLengthAndSeeks();

private:
    QUrl served(const QString &file, bool ranges) { return m_server.serveSong(file, ranges); }
    static QueuePlayerItemPtr item(const QUrl &url) { return std::make_shared<QueuePlayerItem>(url); }

    QTemporaryDir m_dir;
    TestHttpServer m_server;
};

void tst_GstQueuePlayerLengths::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listen());
}

void tst_GstQueuePlayerLengths::oggSongHasItsOwnLengthAndSeeks_data()
{
    QTest::addColumn<bool>("opus");
    QTest::addColumn<bool>("afterSwitch");
    QTest::newRow("vorbis, loaded") << false << false;
    QTest::newRow("vorbis, after a gapless switch") << false << true;
    QTest::newRow("opus, loaded") << true << false;
    QTest::newRow("opus, after a gapless switch") << true << true;
}

void tst_GstQueuePlayerLengths::oggSongHasItsOwnLengthAndSeeks()
{
    // Over HTTP the Ogg demuxer guesses a length from the first pages it
    // reads; the guess is far off for a song of this length.
    QFETCH(bool, opus);
    QFETCH(bool, afterSwitch);
    constexpr double Length = 30;
    const QString file = opus ? writeOpusTone(m_dir.filePath(QStringLiteral("song.opus.ogg")), Length, 500)
                              : writeTone(m_dir.filePath(QStringLiteral("song.ogg")), Length, 500);
    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    const QueuePlayerItemPtr song = item(served(file, true));
    // Every length the bar would have shown for the song.
    QList<double> lengths;
    connect(song.get(), &QueuePlayerItem::durationChanged, this, [&] { lengths.append(song->duration()); });
    if (afterSwitch) {
        const QueuePlayerItemPtr lead
            = item(served(writeTone(m_dir.filePath(QStringLiteral("lead.flac")), 0.5, 440), true));
        player.insert(lead, {});
        player.insert(song, lead);
        QSignalSpy ended(&player, &QueuePlayer::itemDidPlayToEnd);
        player.play();
        QVERIFY(ended.wait(20000));
        QCOMPARE(player.currentItem(), song);
        player.pause();
    } else {
        player.insert(song, {});
    }
    QTRY_COMPARE(song->status(), QueuePlayerItem::Status::ReadyToPlay);
    QTRY_VERIFY2(std::abs(song->duration() - Length) < 0.2, qPrintable(QString::number(song->duration())));
    // The file the stream is kept in has no name there, even while it plays:
    // nothing can ever be left behind in the cache folder.
    const QDir cache(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
    QCOMPARE(cache.entryList(QDir::Files), QStringList());

    const double target = Length * 0.75;
    player.seek(target);
    QTRY_VERIFY2(
        std::abs(player.currentTime() - target) < 0.3, qPrintable(QString::number(player.currentTime())));
    QTest::qWait(300);
    QVERIFY2(
        std::abs(player.currentTime() - target) < 0.3, qPrintable(QString::number(player.currentTime())));
    // And it plays on from there.
    QSignalSpy ticks(&player, &QueuePlayer::periodicTime);
    player.play();
    QVERIFY(ticks.wait(5000));
    QVERIFY2(ticks.last().first().toDouble() >= target - 0.3,
        qPrintable(QString::number(ticks.last().first().toDouble())));

    for (const double length : lengths)
        QVERIFY2(std::isnan(length) || std::abs(length - Length) < 0.2, qPrintable(QString::number(length)));
}

QTEST_GUILESS_MAIN(tst_GstQueuePlayerLengths)
#include "tst_GstQueuePlayerLengths.moc"
