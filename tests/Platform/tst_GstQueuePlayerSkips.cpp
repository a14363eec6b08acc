// Quick hands on very short songs: several players skip at random moments
// among songs shorter than the skips, so that songs end while they load.
#include <gst/gst.h>

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "Helpers/HangWatch.h"
#include "Helpers/TestTracer.h"
#include "Helpers/Tone.h"
#include "Platform/GstQueuePlayer.h"
#include "Platform/GstStartGate.h"

namespace {

// The output's volume controls alive: GStreamer's output, made anew, leaves
// the one it made before in memory.
std::atomic<int> liveVolumes = 0;

void noteElement(GObject *, GstClockTime, GstElement *element)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (!factory || qstrcmp(GST_OBJECT_NAME(factory), "volume") != 0)
        return;
    ++liveVolumes;
    g_object_weak_ref(
        G_OBJECT(element), [](gpointer, GObject *) { --liveVolumes; }, nullptr);
}

} // namespace

class tst_GstQueuePlayerSkips : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void quickSkipsAmongVeryShortSongsNeverHang_data();
    void quickSkipsAmongVeryShortSongsNeverHang();

private:
    QTemporaryDir m_dir;
    QList<QUrl> m_songs;
};

void tst_GstQueuePlayerSkips::initTestCase()
{
    QVERIFY(m_dir.isValid());
    gst_init(nullptr, nullptr);
    TestTracer::registerHook("element-new", G_CALLBACK(&noteElement));
    // Intros, interludes and silences: every format a download may be in.
    const QStringList formats {
        QStringLiteral("wav"), QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("mp3")};
    const QList<double> lengths {0.05, 0.12, 0.25, 0.5};
    int n = 0;
    for (const QString &format : formats) {
        for (double length : lengths) {
            const QString name = QStringLiteral("s%1.%2").arg(n++).arg(format);
            m_songs.append(QUrl::fromLocalFile(writeTone(m_dir.filePath(name), length, 300 + 40 * n)));
        }
    }
}

void tst_GstQueuePlayerSkips::quickSkipsAmongVeryShortSongsNeverHang_data()
{
    QTest::addColumn<QString>("sink");
    QTest::newRow("on the clock") << QStringLiteral("fakesink sync=true");
    QTest::newRow("without the clock") << QStringLiteral("fakesink sync=false");
}

void tst_GstQueuePlayerSkips::quickSkipsAmongVeryShortSongsNeverHang()
{
    QFETCH(QString, sink);
    constexpr int Players = 4;
    constexpr int Skips = 400;
    const int volumesBefore = liveVolumes;
    // The thread that drives the players never stops for long: a player
    // call that never returns is the fault looked for.
    HangWatch watch(std::chrono::seconds(30), [] {
        std::fprintf(stderr, "FAIL: the thread that drives the players made no progress for 30 s\n");
        HangWatch::printStacks();
    });
    QTimer heart;
    connect(&heart, &QTimer::timeout, this, [&watch] { watch.beat(); });
    heart.start(100);

    auto *random = QRandomGenerator::global();
    struct Deck
    {
        std::unique_ptr<GstQueuePlayer> player;
        QTimer timer;
        int index = 0;
        int skipsLeft = 0;
    };
    std::array<Deck, Players> decks;
    const auto song
        = [this](int index) { return std::make_shared<QueuePlayerItem>(m_songs.at(index % m_songs.size())); };
    // As the engine does: the song after the current one is queued behind it.
    const auto queueFollowing = [&song](Deck &deck) {
        if (const QueuePlayerItemPtr current = deck.player->currentItem())
            deck.player->insert(song(deck.index + 1), current);
    };
    // The song at `index` afresh, the one after it queued.
    const auto start = [&](Deck &deck, int index) {
        deck.index = (index + m_songs.size()) % m_songs.size();
        deck.player->removeAllItems();
        const QueuePlayerItemPtr current = song(deck.index);
        deck.player->insert(current, {});
        queueFollowing(deck);
    };
    int running = Players;
    for (Deck &deck : decks) {
        deck.player = std::make_unique<GstQueuePlayer>(sink);
        // One program has one player: GStreamer's first start is not made
        // for several at once.
        QTRY_VERIFY(GstStartGate::isOpen());
        deck.skipsLeft = Skips;
        deck.timer.setSingleShot(true);
        GstQueuePlayer *player = deck.player.get();
        // A song that ended by itself: the following one is queued.
        connect(player, &QueuePlayer::itemDidPlayToEnd, this, [&deck, &queueFollowing] {
            ++deck.index;
            queueFollowing(deck);
        });
        connect(&deck.timer, &QTimer::timeout, this, [&, player] {
            watch.beat();
            switch (random->bounded(4)) {
            case 0: // next, as a preloaded song takes over
                player->advanceToNextItem();
                ++deck.index;
                queueFollowing(deck);
                break;
            case 1: // next, loaded afresh
                start(deck, deck.index + 1);
                break;
            case 2: // previous
                start(deck, deck.index - 1);
                break;
            default: // a row played directly
                start(deck, random->bounded(int(m_songs.size())));
                break;
            }
            if (--deck.skipsLeft > 0)
                deck.timer.start(2 + random->bounded(79));
            else
                --running;
        });
        start(deck, random->bounded(int(m_songs.size())));
        player->play();
        deck.timer.start(2 + random->bounded(79));
    }
    QTRY_VERIFY_WITH_TIMEOUT(running == 0, Skips * 80 * 4);

    // Every player still plays: a song of its own to the end.
    for (Deck &deck : decks) {
        QSignalSpy ended(deck.player.get(), &QueuePlayer::itemDidPlayToEnd);
        deck.player->removeAllItems();
        const QueuePlayerItemPtr last = song(m_songs.size() - 1);
        deck.player->insert(last, {});
        QVERIFY(ended.wait(10000));
        QCOMPARE(ended.first().first().value<QueuePlayerItemPtr>(), last);
    }
    // Each player's output lasts from its first song on: skips don't build it
    // again, nor leave earlier ones behind.
    const int volumes = liveVolumes - volumesBefore;
    QVERIFY2(
        volumes <= Players, qPrintable(QStringLiteral("%1 outputs' volume controls alive").arg(volumes)));
}

QTEST_GUILESS_MAIN(tst_GstQueuePlayerSkips)
#include "tst_GstQueuePlayerSkips.moc"
