// LIRNA_TEST_RUNS_ALONE: real-time playback on fakesink sync=true; other
// tests' load would stretch its clocks.
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gst/gst.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <new>

#include "Helpers/TestHttpServer.h"
#include "Helpers/Tone.h"
#include "Platform/GstQueuePlayer.h"
#include "Platform/GstStartGate.h"

// The GStreamer player with real decoding into a clock-synchronised fakesink:
// short generated tones, from files and from a loopback HTTP server.
class tst_GstQueuePlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void playsToTheEndOfTheLastItem_data();
    void playsToTheEndOfTheLastItem();
    void switchesGaplesslyToTheQueuedItem();
    void followsAQueueChangedDuringPlayback();
    void chainsItemsQueuedAfterEachSwitch_data();
    void chainsItemsQueuedAfterEachSwitch();
    void replacementAtADroppedItemsAddressIsNotTakenForIt_data();
    void replacementAtADroppedItemsAddressIsNotTakenForIt();
    void seeksAccuratelyWhilePaused_data();
    void seeksAccuratelyWhilePaused();
    void advanceMovesOnWithoutAnEndReport();
    void appliesWhatWasAskedBeforeItsStart_data();
    void appliesWhatWasAskedBeforeItsStart();
    void unplayableItemFails_data();
    void unplayableItemFails();
    void failingNextItemLeavesTheCurrentOnePlaying();
    void clampsVolume();
    void switchesOutputWithoutStopping();
    void releasesTheElementsOfPlayedItems();

private:
    // Writes a generated tone of the given length and pitch into the temporary directory and
    // returns the file's path.
    QString tone(const QString &name, double seconds, int frequency);
    // Both helpers hand the file to the shared test server; `ranges` chooses whether range
    // requests are honoured.
    QUrl served(const QString &file, bool ranges) { return m_server.serveSong(file, ranges); }
    QUrl streamed(const QString &file) { return m_server.streamSong(file); }
    // Tests compare these shared pointers by identity against what the player reports.
    static QueuePlayerItemPtr item(const QUrl &url) { return std::make_shared<QueuePlayerItem>(url); }

    // Holds every generated tone for the whole test run.
    QTemporaryDir m_dir;
    // One server serves all tests; it starts listening in initTestCase.
    TestHttpServer m_server;
};

QString tst_GstQueuePlayer::tone(const QString &name, double seconds, int frequency)
{
    return writeTone(m_dir.filePath(name), seconds, frequency);
}

void tst_GstQueuePlayer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listen());
}

void tst_GstQueuePlayer::playsToTheEndOfTheLastItem_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("file") << QStringLiteral("file");
    QTest::newRow("http") << QStringLiteral("http");
    // Without a length and without ranges, as a transcoding server sends it:
    // only playing it to its end tells how long it was.
    QTest::newRow("streamed without a length") << QStringLiteral("streamed");
}

void tst_GstQueuePlayer::playsToTheEndOfTheLastItem()
{
    QFETCH(QString, source);
    const bool streamedRow = source == QLatin1String("streamed");
    const QString file = tone(streamedRow ? QStringLiteral("one.ogg") : QStringLiteral("one.wav"), 1, 440);
    // Picks the streamed URL without a length, the served URL with ranges, or a plain local file,
    // depending on the row.
    const QUrl url = streamedRow          ? streamed(file)
        : source == QLatin1String("http") ? served(file, true)
                                          : QUrl::fromLocalFile(file);

    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    QSignalSpy ticks(&player, &QueuePlayer::periodicTime);
    QSignalSpy ended(&player, &QueuePlayer::itemDidPlayToEnd);
    const QueuePlayerItemPtr a = item(url);
    QVERIFY(player.canInsert(a, {}));
    // Inserting with an empty predecessor makes the item current at once, as the next check
    // confirms.
    player.insert(a, {});
    QCOMPARE(player.currentItem(), a);
    QTRY_COMPARE(a->status(), QueuePlayerItem::Status::ReadyToPlay);
    // The length is checked before playing only when the source reports it; the streamed row
    // learns it only by playing to the end.
    if (!streamedRow)
        QVERIFY(std::abs(a->duration() - 1.0) < 0.05);

    player.play();
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.first().first().value<QueuePlayerItemPtr>(), a);
    // The only item has ended, so the queue is left empty.
    QVERIFY(player.items().isEmpty());
    QVERIFY2(std::abs(a->duration() - 1.0) < 0.05, qPrintable(QString::number(a->duration())));
    QVERIFY(!ticks.isEmpty());
    // No tick may report a position before the start or beyond the 1 s tone plus a small margin.
    for (const QList<QVariant> &tick : ticks)
        QVERIFY(tick.first().toDouble() >= 0 && tick.first().toDouble() <= 1.05);
    // Waiting another 300 ms shows that the end is reported once and not repeated.
    QTest::qWait(300);
    QCOMPARE(ended.count(), 1);
}

void tst_GstQueuePlayer::switchesGaplesslyToTheQueuedItem()
{
    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    const QueuePlayerItemPtr a = item(QUrl::fromLocalFile(tone(QStringLiteral("one.wav"), 1, 440)));
    // The second item comes over HTTP while the first is a local file, so the switch goes from one
    // kind of source to another.
    const QueuePlayerItemPtr b = item(served(tone(QStringLiteral("two.wav"), 1, 660), true));
    player.insert(a, {});
    QVERIFY(player.canInsert(b, a));
    player.insert(b, a);
    // The player refuses this third item after b; the test only checks that canInsert answers no.
    QVERIFY(!player.canInsert(item(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("x.wav")))), b));
    QCOMPARE(player.items(), (QList<QueuePlayerItemPtr> {a, b}));

    // What the player holds at the moment an end is reported.
    QList<QueuePlayerItemPtr> currentAtEnd;
    // At a's end b must already be current, and at b's end nothing is current, which the
    // assertions below check.
    connect(&player, &QueuePlayer::itemDidPlayToEnd, this,
        [&](const QueuePlayerItemPtr &) { currentAtEnd.append(player.currentItem()); });
    QSignalSpy ended(&player, &QueuePlayer::itemDidPlayToEnd);
    QSignalSpy ticks(&player, &QueuePlayer::periodicTime);
    QElapsedTimer clock;
    clock.start();
    player.play();

    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.last().first().value<QueuePlayerItemPtr>(), a);
    QCOMPARE(currentAtEnd, (QList<QueuePlayerItemPtr> {b}));
    QCOMPARE(b->status(), QueuePlayerItem::Status::ReadyToPlay);
    // Clearing the ticks leaves only those from the second item for the position check.
    ticks.clear();
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 2, 20000);
    QCOMPARE(ended.last().first().value<QueuePlayerItemPtr>(), b);
    QCOMPARE(currentAtEnd.last(), QueuePlayerItemPtr {});
    // The position restarted with the second item, and the two seconds of
    // audio took about two seconds.
    QVERIFY(!ticks.isEmpty());
    // A first tick below 0.9 shows that the position started again at b's beginning instead of
    // continuing from a's 1 s.
    QVERIFY(ticks.first().first().toDouble() < 0.9);
    // Two 1 s tones taking between 1.9 and 3.5 s means real-time playback with no long pause at
    // the switch.
    QVERIFY(clock.elapsed() >= 1900);
    QVERIFY(clock.elapsed() < 3500);
}

void tst_GstQueuePlayer::followsAQueueChangedDuringPlayback()
{
    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    const QueuePlayerItemPtr a = item(QUrl::fromLocalFile(tone(QStringLiteral("one.wav"), 1, 440)));
    const QueuePlayerItemPtr b = item(QUrl::fromLocalFile(tone(QStringLiteral("two.wav"), 1, 660)));
    const QueuePlayerItemPtr c = item(QUrl::fromLocalFile(tone(QStringLiteral("three.wav"), 1, 880)));
    player.insert(a, {});
    player.insert(b, a);
    QSignalSpy ended(&player, &QueuePlayer::itemDidPlayToEnd);
    // Well into the first item the playbin has usually taken the next URI
    // already; the player must still follow the change.
    bool changed = false;
    // Acts only once, after 0.3 s of a, and only while a is still current.
    auto change = connect(&player, &QueuePlayer::periodicTime, this, [&](double seconds) {
        if (changed || seconds < 0.3 || player.currentItem() != a)
            return;
        changed = true;
        player.remove(b);
        QCOMPARE(player.items(), (QList<QueuePlayerItemPtr> {a}));
        player.insert(c, a);
    });
    player.play();
    QVERIFY(ended.wait(20000));
    QVERIFY(changed);
    QCOMPARE(ended.last().first().value<QueuePlayerItemPtr>(), a);
    QCOMPARE(player.currentItem(), c);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 20000);
    QCOMPARE(ended.last().first().value<QueuePlayerItemPtr>(), c);
    // b was dropped before it ever loaded, so its status never left Unknown.
    QCOMPARE(b->status(), QueuePlayerItem::Status::Unknown);

    // And when the queued item is dropped late, the current one is the last.
    const QueuePlayerItemPtr d = item(QUrl::fromLocalFile(tone(QStringLiteral("one.wav"), 1, 440)));
    const QueuePlayerItemPtr e = item(QUrl::fromLocalFile(tone(QStringLiteral("two.wav"), 1, 660)));
    // The first handler is disconnected and the flag reset, so only the handler for d and e reacts
    // from here on.
    disconnect(change);
    changed = false;
    connect(&player, &QueuePlayer::periodicTime, this, [&](double seconds) {
        if (changed || seconds < 0.3 || player.currentItem() != d)
            return;
        changed = true;
        player.remove(e);
    });
    // play() is not called again: inserting into the emptied player is expected to continue
    // playing, since the third end report is awaited.
    player.insert(d, {});
    player.insert(e, d);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 3, 20000);
    QVERIFY(changed);
    QCOMPARE(ended.last().first().value<QueuePlayerItemPtr>(), d);
    // e was removed, so nothing follows d.
    QVERIFY(player.items().isEmpty());
}

void tst_GstQueuePlayer::chainsItemsQueuedAfterEachSwitch_data()
{
    QTest::addColumn<bool>("lengthUntold");
    QTest::newRow("wave files") << false;
    // Streamed without a length and without ranges, as a transcoding server
    // sends it: only playing it to its end tells how long it was.
    QTest::newRow("first streamed without a length") << true;
}

void tst_GstQueuePlayer::chainsItemsQueuedAfterEachSwitch()
{
    // Each next item is queued only once its predecessor became current, as
    // the engine does; the playbin asks for it while the current one plays.
    QFETCH(bool, lengthUntold);
    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    const QList<QueuePlayerItemPtr> chain {
        item(lengthUntold ? streamed(tone(QStringLiteral("short.ogg"), 0.5, 440))
                          : QUrl::fromLocalFile(tone(QStringLiteral("short.wav"), 0.5, 440))),
        item(served(tone(QStringLiteral("middle.wav"), 2, 550), true)),
        item(QUrl::fromLocalFile(tone(QStringLiteral("short2.wav"), 0.5, 660)))};
    QList<QueuePlayerItemPtr> endedItems;
    connect(&player, &QueuePlayer::itemDidPlayToEnd, this, [&](const QueuePlayerItemPtr &ended) {
        endedItems.append(ended);
        // When item i ends, item i+1 is current, so the one to queue after it is i+2. When
        // chain[0] ends, chain[2] goes after chain[1]; when chain[1] ends, index 3 is past the end
        // and nothing is queued.
        const qsizetype next = chain.indexOf(ended) + 2;
        if (next < chain.size())
            player.insert(chain.at(next), player.currentItem());
    });
    // Only the first two items are queued up front; the handler adds the rest.
    player.insert(chain[0], {});
    player.insert(chain[1], chain[0]);
    QElapsedTimer clock;
    clock.start();
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(endedItems.size(), 3, 20000);
    QCOMPARE(endedItems, chain);
    QVERIFY(player.items().isEmpty());
    // Each item has its own length, also after a switch without a fresh load.
    QVERIFY2(std::abs(chain[0]->duration() - 0.5) < 0.05, qPrintable(QString::number(chain[0]->duration())));
    QVERIFY2(std::abs(chain[1]->duration() - 2.0) < 0.05, qPrintable(QString::number(chain[1]->duration())));
    QVERIFY2(std::abs(chain[2]->duration() - 0.5) < 0.05, qPrintable(QString::number(chain[2]->duration())));
    // There is 3 s of audio in all, so under 4 s means no switch stalled.
    QVERIFY(clock.elapsed() < 4000);
}

void tst_GstQueuePlayer::replacementAtADroppedItemsAddressIsNotTakenForIt_data()
{
    QTest::addColumn<bool>("http");
    QTest::newRow("file") << false;
    QTest::newRow("http") << true;
}

void tst_GstQueuePlayer::replacementAtADroppedItemsAddressIsNotTakenForIt()
{
    // The queued item is dropped after the playbin took its URI, and its
    // replacement is built in the very same storage.
    QFETCH(bool, http);
    // Static storage aligned for one item, so that two items can be built at the same address one
    // after the other.
    alignas(QueuePlayerItem) static std::byte slot[sizeof(QueuePlayerItem)];
    // Builds the item in the slot with placement new, and its deleter runs only the destructor.
    // Only one item can live in the slot at a time.
    const auto inSlot = [](const QUrl &url) {
        return QueuePlayerItemPtr(
            new (slot) QueuePlayerItem(url), [](QueuePlayerItem *i) { i->~QueuePlayerItem(); });
    };
    const QString first = tone(QStringLiteral("one.wav"), 1, 440);
    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    const QueuePlayerItemPtr a = item(http ? served(first, true) : QUrl::fromLocalFile(first));
    QueuePlayerItemPtr dropped = inSlot(QUrl::fromLocalFile(tone(QStringLiteral("long.wav"), 2, 330)));
    QueuePlayerItemPtr replacement;
    player.insert(a, {});
    player.insert(dropped, a);
    connect(&player, &QueuePlayer::periodicTime, this, [&](double seconds) {
        if (replacement || seconds < 0.3 || player.currentItem() != a)
            return;
        // The order matters: take it out of the player, let go of the last reference so it is
        // destroyed in the slot, then build the replacement at that same address.
        player.remove(dropped);
        dropped.reset();
        replacement = inSlot(QUrl::fromLocalFile(tone(QStringLiteral("three.wav"), 1, 880)));
        player.insert(replacement, a);
    });
    QSignalSpy ended(&player, &QueuePlayer::itemDidPlayToEnd);
    player.play();
    QVERIFY(ended.wait(20000));
    QVERIFY(replacement);
    // Confirms that the replacement really occupies the dropped item's storage.
    QCOMPARE(static_cast<void *>(replacement.get()), static_cast<void *>(slot));
    QCOMPARE(player.currentItem(), replacement);
    QElapsedTimer clock;
    // Timing starts at a's end, so the measurement covers only what plays next.
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 20000);
    QCOMPARE(ended.last().first().value<QueuePlayerItemPtr>(), replacement);
    // Its own one second was played, not the two of the dropped file.
    QVERIFY2(
        std::abs(replacement->duration() - 1.0) < 0.05, qPrintable(QString::number(replacement->duration())));
    // Under 1.7 s after a's end means the replacement's 1 s played, not the dropped file's 2 s.
    QVERIFY2(clock.elapsed() < 1700, qPrintable(QString::number(clock.elapsed())));
}

void tst_GstQueuePlayer::seeksAccuratelyWhilePaused_data()
{
    QTest::addColumn<bool>("http");
    QTest::addColumn<bool>("beforeReady");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("expected");
    QTest::newRow("file") << false << false << 1.25 << 1.25;
    QTest::newRow("file, before ready") << false << true << 1.25 << 1.25;
    QTest::newRow("http") << true << false << 1.25 << 1.25;
    // A saved session's or a server's time far past the end: to the end.
    QTest::newRow("far past the end") << false << false << 1e300 << 2.0;
    QTest::newRow("far past the end, before ready") << false << true << 1e300 << 2.0;
}

void tst_GstQueuePlayer::seeksAccuratelyWhilePaused()
{
    QFETCH(bool, http);
    QFETCH(bool, beforeReady);
    QFETCH(double, target);
    QFETCH(double, expected);
    const QString file = tone(QStringLiteral("long.wav"), 2, 330);
    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    const QueuePlayerItemPtr a = item(http ? served(file, true) : QUrl::fromLocalFile(file));
    player.insert(a, {});
    // The "before ready" rows seek while the item is still loading, so the player has to hold the
    // seek until the item is ready.
    if (!beforeReady)
        QTRY_COMPARE(a->status(), QueuePlayerItem::Status::ReadyToPlay);
    player.seek(target);
    QTRY_COMPARE(a->status(), QueuePlayerItem::Status::ReadyToPlay);
    // The position has to land within 5 ms of the target.
    QTRY_VERIFY2(
        std::abs(player.currentTime() - expected) < 0.005, qPrintable(QString::number(player.currentTime())));
    QTest::qWait(300);
    QVERIFY(std::abs(player.currentTime() - expected) < 0.005); // paused: it stays

    QSignalSpy ended(&player, &QueuePlayer::itemDidPlayToEnd);
    QElapsedTimer clock;
    clock.start();
    player.play();
    QVERIFY(ended.wait(20000));
    // After a seek to 1.25 s only 0.75 s is left; after a seek past the end almost nothing is.
    QVERIFY(clock.elapsed() < 1500); // only the rest after the seek was played
}

void tst_GstQueuePlayer::advanceMovesOnWithoutAnEndReport()
{
    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    const QueuePlayerItemPtr a = item(QUrl::fromLocalFile(tone(QStringLiteral("long.wav"), 2, 330)));
    const QueuePlayerItemPtr b = item(QUrl::fromLocalFile(tone(QStringLiteral("one.wav"), 1, 440)));
    player.insert(a, {});
    player.insert(b, a);
    QSignalSpy ended(&player, &QueuePlayer::itemDidPlayToEnd);
    player.play();
    QTRY_COMPARE(a->status(), QueuePlayerItem::Status::ReadyToPlay);
    // Skipping drops a at once without reporting its end, so only b's end is counted below.
    player.advanceToNextItem();
    QCOMPARE(player.items(), (QList<QueuePlayerItemPtr> {b}));
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.first().first().value<QueuePlayerItemPtr>(), b);

    // Clearing the queue while an item has just been inserted leaves nothing current, and the time
    // reads NaN.
    player.insert(a, {});
    player.removeAllItems();
    QVERIFY(player.items().isEmpty());
    QVERIFY(std::isnan(player.currentTime()));
}

namespace {

// The loudest sample of a buffer of signed integer samples, of full scale.
double peakOf(GstPad *pad, GstPadProbeInfo *info)
{
    // With no current caps the format stays empty, which falls through to the loud default below.
    GstCaps *caps = gst_pad_get_current_caps(pad);
    const QByteArray format
        = caps ? gst_structure_get_string(gst_caps_get_structure(caps, 0), "format") : nullptr;
    if (caps)
        gst_caps_unref(caps);
    GstMapInfo map;
    // A buffer that cannot be mapped counts as silent.
    if (!gst_buffer_map(GST_PAD_PROBE_INFO_BUFFER(info), &map, GST_MAP_READ))
        return 0;
    double peak = 0;
    if (format == "S16LE") {
        // Divides each little-endian sample by full scale; for example, 16384 gives 0.5. A
        // trailing partial sample is not read.
        for (gsize i = 0; i + 2 <= map.size; i += 2)
            peak = std::max(peak, std::abs(qFromLittleEndian<qint16>(map.data + i) / 32768.0));
    } else if (format == "S32LE") {
        // The same reading for 32-bit samples, divided by 2^31.
        for (gsize i = 0; i + 4 <= map.size; i += 4)
            peak = std::max(peak, std::abs(qFromLittleEndian<qint32>(map.data + i) / 2147483648.0));
    } else {
        peak = 1; // a format this doesn't read is never taken for a quiet one
    }
    gst_buffer_unmap(GST_PAD_PROBE_INFO_BUFFER(info), &map);
    return peak;
}

} // namespace

void tst_GstQueuePlayer::appliesWhatWasAskedBeforeItsStart_data()
{
    QTest::addColumn<bool>("playAtOnce");
    QTest::addColumn<bool>("startLater"); // made with Start::Later, started by hand
    QTest::newRow("restored paused, played later") << false << false;
    QTest::newRow("played at once") << true << false;
    QTest::newRow("started later, played at once") << true << true;
    QTest::newRow("started later, restored paused") << false << true;
}

void tst_GstQueuePlayer::appliesWhatWasAskedBeforeItsStart()
{
    // GStreamer starts on a worker thread and its playbin reaches the player
    // through the event loop, which has not run yet when these calls are made.
    QFETCH(bool, playAtOnce);
    QFETCH(bool, startLater);
    // Start::Later builds nothing until start() is called, so the calls below are made before any
    // playbin exists.
    GstQueuePlayer player(QStringLiteral("fakesink sync=true"),
        startLater ? GstQueuePlayer::Start::Later : GstQueuePlayer::Start::Now);
    QSignalSpy ended(&player, &QueuePlayer::itemDidPlayToEnd);
    QSignalSpy ticks(&player, &QueuePlayer::periodicTime);
    // An output chosen from the menu that early is the one it plays into, at
    // the volume set then.
    player.setVolume(0.25);
    // Atomics, because the pad probe runs on a GStreamer streaming thread while the test reads the
    // values on the main thread.
    struct Heard
    {
        std::atomic<int> buffers = 0;
        std::atomic<double> peak = 0; // of full scale
    } heard;
    // The output's factory makes a fakesink whose sink pad counts each buffer and keeps the
    // loudest peak seen.
    player.setAudioOutput({QStringLiteral("chosen"), QStringLiteral("Chosen"), [&heard] {
                               GstElement *sink = gst_parse_launch("fakesink sync=true", nullptr);
                               GstPad *pad = gst_element_get_static_pad(sink, "sink");
                               gst_pad_add_probe(
                                   pad, GST_PAD_PROBE_TYPE_BUFFER,
                                   [](GstPad *pad, GstPadProbeInfo *info, gpointer data) {
                                       auto *heard = static_cast<Heard *>(data);
                                       ++heard->buffers;
                                       heard->peak = std::max(heard->peak.load(), peakOf(pad, info));
                                       return GST_PAD_PROBE_OK;
                                   },
                                   &heard, nullptr);
                               // The probe stays on the pad after the reference from
                               // gst_element_get_static_pad is released.
                               gst_object_unref(pad);
                               return sink;
                           }});
    const QueuePlayerItemPtr a = item(QUrl::fromLocalFile(tone(QStringLiteral("long.wav"), 2, 330)));
    player.insert(a, {});
    // The seek is asked for before the item has loaded.
    player.seek(1.25);
    if (playAtOnce)
        player.play();
    if (startLater) {
        // Nothing loads before the start, and nothing else starts GStreamer
        // (GstStartGate) until the playbin is made.
        QTest::qWait(300);
        // Before start() nothing loads, no time is reported, and the start gate stays shut.
        QVERIFY(a->status() != QueuePlayerItem::Status::ReadyToPlay);
        QVERIFY(ticks.isEmpty());
        QVERIFY(!GstStartGate::isOpen());
        player.start();
        // A second start() must have no further effect.
        player.start();
        {
            // One that never starts goes quietly, and lets go of the gate.
            GstQueuePlayer neverStarted(QStringLiteral("fakesink sync=true"), GstQueuePlayer::Start::Later);
            neverStarted.insert(item(QUrl::fromLocalFile(tone(QStringLiteral("long.wav"), 2, 330))), {});
            neverStarted.play();
        }
        QTRY_VERIFY_WITH_TIMEOUT(GstStartGate::isOpen(), 10000);
    }
    if (!playAtOnce) {
        QTRY_COMPARE_WITH_TIMEOUT(a->status(), QueuePlayerItem::Status::ReadyToPlay, 10000);
        // Restored paused, the position has to land on 1.25 s and stay paused until play().
        QTRY_VERIFY(std::abs(player.currentTime() - 1.25) < 0.005);
        QVERIFY(!player.isPlaying());
        player.play();
    }
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.first().first().value<QueuePlayerItemPtr>(), a);
    // Played on from the seek, never from the start.
    QVERIFY(!ticks.isEmpty());
    // Every tick at 1.2 s or later shows that playback began at the seek, not at the start.
    for (const QList<QVariant> &tick : ticks)
        QVERIFY2(tick.first().toDouble() >= 1.2, qPrintable(QString::number(tick.first().toDouble())));
    QCOMPARE(player.audioOutput().id, QStringLiteral("chosen"));
    QVERIFY(heard.buffers > 0);
    // The tone peaks 3 dB below full scale (0.71): a quarter of it reached
    // the output.
    QVERIFY2(std::abs(heard.peak - 0.25 * 0.707) < 0.01, qPrintable(QString::number(heard.peak)));
}

void tst_GstQueuePlayer::unplayableItemFails_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << QStringLiteral("file");
    QTest::newRow("404 stream") << QStringLiteral("404");
    QTest::newRow("not audio") << QStringLiteral("garbage");
    // A server restarting answers with an error until it is back: play()
    // then plays the song.
    QTest::newRow("503 stream, then back") << QStringLiteral("503");
}

void tst_GstQueuePlayer::unplayableItemFails()
{
    QFETCH(QString, kind);
    QUrl url;
    if (kind == QLatin1String("file")) {
        url = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("absent.wav")));
    } else if (kind == QLatin1String("404")) {
        // The test server answers this path with status 404 and a JSON body.
        m_server.setResponse("/rest/stream/gone", TestHttpServer::json("{}", 404));
        url = QUrl(m_server.baseUrl().toString() + QStringLiteral("/rest/stream/gone"));
    } else if (kind == QLatin1String("503")) {
        // The tone is served first, then its path is overridden with a 503 answer.
        url = served(tone(QStringLiteral("back.wav"), 3, 330), true);
        m_server.setResponse(url.path().toUtf8(), TestHttpServer::json("{}", 503));
    } else {
        QFile f(m_dir.filePath(QStringLiteral("garbage.wav")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' make a file that cannot be decoded as audio.
        f.write(QByteArray(4096, 'x'));
        f.close();
        url = QUrl::fromLocalFile(f.fileName());
    }
    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    QSignalSpy ended(&player, &QueuePlayer::itemDidPlayToEnd);
    QSignalSpy ticks(&player, &QueuePlayer::periodicTime);
    const QueuePlayerItemPtr a = item(url);
    player.insert(a, {});
    player.play();
    // A failed item stays current, and it neither reports an end nor produces ticks.
    QTRY_COMPARE(a->status(), QueuePlayerItem::Status::Failed);
    QTest::qWait(300);
    QVERIFY(ended.isEmpty());
    QVERIFY(ticks.isEmpty());
    QCOMPARE(player.currentItem(), a);
    if (kind == QLatin1String("503")) {
        // Serving the tone again puts it back at the same URL, so play() on the same failed item
        // is expected to load it.
        served(tone(QStringLiteral("back.wav"), 3, 330), true);
        player.play();
        // A tick arriving shows the item is playing again.
        QVERIFY(ticks.wait(10000));
        QCOMPARE(a->status(), QueuePlayerItem::Status::ReadyToPlay);
    }
}

void tst_GstQueuePlayer::failingNextItemLeavesTheCurrentOnePlaying()
{
    m_server.setResponse("/rest/stream/gone", TestHttpServer::json("{}", 404));
    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    const QueuePlayerItemPtr a = item(QUrl::fromLocalFile(tone(QStringLiteral("long.wav"), 2, 330)));
    const QueuePlayerItemPtr b
        = item(QUrl(m_server.baseUrl().toString() + QStringLiteral("/rest/stream/gone")));
    player.insert(a, {});
    player.insert(b, a);
    QSignalSpy ended(&player, &QueuePlayer::itemDidPlayToEnd);
    QElapsedTimer clock;
    clock.start();
    player.play();
    // The next item fails while the current one is still playing, and the current one stays ready.
    QTRY_COMPARE(b->status(), QueuePlayerItem::Status::Failed);
    QCOMPARE(a->status(), QueuePlayerItem::Status::ReadyToPlay);
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.first().first().value<QueuePlayerItemPtr>(), a);
    // At least 1.8 s of the 2 s tone means the failing next item did not cut it short.
    QVERIFY(clock.elapsed() >= 1800); // played to its real end
    // The failed item is left in the queue once a ends, and no end is reported for it.
    QCOMPARE(player.items(), QList<QueuePlayerItemPtr> {b});
    QTest::qWait(300);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(b->status(), QueuePlayerItem::Status::Failed);
}

void tst_GstQueuePlayer::clampsVolume()
{
    // Built with the default pipeline, since only volume is checked and nothing is played.
    GstQueuePlayer player;
    player.setVolume(0.4);
    QCOMPARE(player.volume(), 0.4);
    // Values are clamped to the range 0 to 1: 3 becomes 1.0 and -1 becomes 0.0.
    player.setVolume(3);
    QCOMPARE(player.volume(), 1.0);
    player.setVolume(-1);
    QCOMPARE(player.volume(), 0.0);
}

void tst_GstQueuePlayer::switchesOutputWithoutStopping()
{
    const QString file = tone(QStringLiteral("switch.wav"), 2, 500);
    GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
    QSignalSpy ended(&player, &QueuePlayer::itemDidPlayToEnd);
    const QueuePlayerItemPtr a = item(QUrl::fromLocalFile(file));
    player.insert(a, {});
    player.play();
    QTRY_VERIFY(player.currentTime() > 0.8);

    int sinksMade = 0;
    // The output's id, display name and sink factory; sinksMade counts how often the factory runs.
    AudioOutput other {QStringLiteral("other"), QStringLiteral("Other"), [&sinksMade] {
                           ++sinksMade;
                           return gst_parse_launch("fakesink sync=true", nullptr);
                       }};
    const double before = player.currentTime();
    player.setAudioOutput(other);
    player.setAudioOutput(other); // already there
    // Choosing the output that is already in use builds no second sink.
    QCOMPARE(sinksMade, 1);
    QCOMPARE(player.audioOutput().id, QStringLiteral("other"));
    // The song goes on from where it was, still playing.
    QTest::qWait(300);
    QCOMPARE(a->status(), QueuePlayerItem::Status::ReadyToPlay);
    QVERIFY(player.isPlaying());
    // The position never moved back across the switch.
    QVERIFY2(player.currentTime() >= before, qPrintable(QString::number(player.currentTime())));

    // An empty output is the system default.
    player.setAudioOutput({});
    QVERIFY(player.audioOutput().isSystemDefault());
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.first().first().value<QueuePlayerItemPtr>(), a);
}

namespace {

// Sources of items still alive, of those watched.
std::atomic<int> liveSources = 0;

// Connected to the playbin's "source-setup" signal. It counts each source made and adds a weak
// reference that lowers liveSources when that source is finalized.
void watchSource(GstElement *, GstElement *source, gpointer made)
{
    ++*static_cast<int *>(made);
    ++liveSources;
    g_object_weak_ref(
        G_OBJECT(source), [](gpointer, GObject *) { --liveSources; }, nullptr);
}

} // namespace

void tst_GstQueuePlayer::releasesTheElementsOfPlayedItems()
{
    // Every bus message holds the element that posted it: one kept would keep
    // each item's source and decoders alive long after the item.
    int made = 0;
    {
        // The scope ensures the player is destroyed before the final counts are checked.
        GstQueuePlayer player(QStringLiteral("fakesink sync=true"));
        GstElement *sink = nullptr;
        // Keeps the sink the factory makes, so the test can climb from it to the playbin.
        player.setAudioOutput({QStringLiteral("probe"), QStringLiteral("Probe"), [&sink] {
                                   sink = gst_parse_launch("fakesink sync=true", nullptr);
                                   return sink;
                               }});
        const QList<QueuePlayerItemPtr> chain {
            item(QUrl::fromLocalFile(tone(QStringLiteral("short.wav"), 0.5, 440))),
            item(served(tone(QStringLiteral("short3.wav"), 0.5, 550), true)),
            item(QUrl::fromLocalFile(tone(QStringLiteral("short2.wav"), 0.5, 660)))};
        player.insert(chain[0], {});
        // Waiting until the first item is ready ensures the sink exists. The watcher is connected
        // after this, so the first item's source is never counted and made ends at 2.
        QTRY_COMPARE(chain[0]->status(), QueuePlayerItem::Status::ReadyToPlay);
        // The playbin, above the sink: from here on it tells of the source it
        // makes for each item that follows.
        QVERIFY(sink);
        // Climbs to the topmost parent; each gst_object_get_parent returns a new reference, and
        // the previous one is released.
        auto *top = static_cast<GstObject *>(gst_object_ref(sink));
        while (GstObject *parent = gst_object_get_parent(top)) {
            gst_object_unref(top);
            top = parent;
        }
        g_signal_connect(top, "source-setup", G_CALLBACK(&watchSource), &made);
        gst_object_unref(top);

        // A gapless switch to the second item, then a fresh load of the third.
        QSignalSpy ended(&player, &QueuePlayer::itemDidPlayToEnd);
        player.insert(chain[1], chain[0]);
        player.play();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 20000);
        // Inserting with no predecessor once the queue has emptied makes the player load this item
        // fresh.
        player.insert(chain[2], {});
        QTRY_COMPARE(chain[2]->status(), QueuePlayerItem::Status::ReadyToPlay);
        // Only the playing item's own source is left.
        QCOMPARE(liveSources.load(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 3, 20000);
    }
    QCOMPARE(made, 2);
    // Once the player is gone, no watched source is left.
    QCOMPARE(liveSources.load(), 0);
}

QTEST_GUILESS_MAIN(tst_GstQueuePlayer)
#include "tst_GstQueuePlayer.moc"
