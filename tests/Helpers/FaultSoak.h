#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "Helpers/FaultyServer.h"
#include "Helpers/HangWatch.h"
#include "Helpers/Tone.h"
#include "Platform/GstQueuePlayer.h"
#include "Platform/GstStartGate.h"

// Several players take random actions (play, pause, seek, next, previous, a
// song played directly, Play on a failed song) on songs of every type, from
// a server that misbehaves at random (FaultyServer), while a watch on a
// thread of its own ends the process when the players' thread stops
// answering for 2 s. Every song must end played, failed or skipped: one
// that wants to play, has not failed and stands still for longer than the
// server may stall is a problem, and so is a player that can't play a song of
// its own to the end once the faults stop.
class FaultSoak : public QObject
{
public:
    struct Options
    {
        int players = 4;
        int actions = 150; // each player's
        int meanGapMs = 400; // between one player's actions
        quint32 seed = 1;
        QString folder; // where the songs are written
        QString cache; // GStreamer's cache folder, where nothing may keep a name
        QString sink = QStringLiteral("fakesink sync=true");
    };
    struct Result
    {
        int actions = 0;
        int played = 0;
        int failed = 0;
        int skipped = 0;
        int requests = 0;
        QHash<FaultyServer::Fault, int> faults;
        QStringList problems;
    };

    // Longer than any stall of the server and GStreamer's read time-out
    // after it.
    static constexpr qint64 StuckMs = 45000;
    static constexpr std::chrono::milliseconds AnswerBound {2000};

    explicit FaultSoak(Options options)
        : m_options(std::move(options))
        , m_random(m_options.seed)
        , m_server(m_options.seed)
    {
        // Every type a server sends, as short songs so that many end by
        // themselves.
        const QString dir = m_options.folder + u'/';
        // Long songs arrive barely faster than they play, so that faults
        // strike while a song plays, is paused or loads; short ones end by
        // themselves into the next.
        struct Song
        {
            QString file;
            double seconds;
            double rate;
        };
        const QList<Song> songs {
            {writeMp3Tone(dir + QStringLiteral("a.mp3"), 30, 330), 30, 1.3},
            {writeTone(dir + QStringLiteral("b.flac"), 20, 370), 20, 1.5},
            {writeEncodedTone(dir + QStringLiteral("c.m4a"), 25, 410, 44100,
                 {QStringLiteral("avenc_aac"), QStringLiteral("mp4mux faststart=true")}),
                25, 1.5},
            {writeTone(dir + QStringLiteral("d.wav"), 8, 450), 8, 2},
            {writeNoise(dir + QStringLiteral("e.ogg"), 30), 30, 1.3},
            {writeOpusTone(dir + QStringLiteral("f.opus.ogg"), 20, 490), 20, 1.5},
            {writeTone(dir + QStringLiteral("g.ogg"), 4, 530), 4, 3},
            {writeMp3Tone(dir + QStringLiteral("h.mp3"), 3, 570), 3, 3},
        };
        for (const Song &song : songs)
            m_urls.append(m_server.serve(song.file, song.seconds, song.rate));
        m_last = m_server.serve(writeTone(dir + QStringLiteral("last.wav"), 1.5, 600), 1.5, 10);
    }

    Result run()
    {
        HangWatch watch(AnswerBound, [] {
            std::fprintf(stderr, "FAIL: the players' thread did not answer for 2 s\n");
            HangWatch::printStacks();
        });
        QTimer heart;
        QObject::connect(&heart, &QTimer::timeout, this, [&watch] { watch.beat(); });
        heart.start(50);

        m_server.setFaultRate(3);
        QList<std::shared_ptr<Deck>> decks;
        for (int i = 0; i < m_options.players; ++i) {
            auto deck = std::make_shared<Deck>();
            deck->player = std::make_unique<GstQueuePlayer>(m_options.sink);
            QEventLoop starting;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &starting, [&starting] {
                if (GstStartGate::isOpen())
                    starting.quit();
            });
            poll.start(10);
            starting.exec();
            watchDeck(*deck);
            start(*deck, int(m_random.bounded(m_urls.size())));
            deck->player->play();
            deck->wantsPlay = true;
            deck->actionsLeft = m_options.actions;
            decks.append(deck);
        }
        QEventLoop loop;
        int running = m_options.players;
        QTimer checker;
        QStringList named;
        QObject::connect(&checker, &QTimer::timeout, this, [&] {
            for (const auto &deck : std::as_const(decks))
                checkProgress(*deck);
            // A buffer's file loses its name as it is made.
            const QStringList now = QDir(m_options.cache).entryList(QDir::Files | QDir::Hidden);
            for (const QString &file : now) {
                if (named.contains(file))
                    m_result.problems.append(
                        QStringLiteral("%1 kept its name in the cache folder").arg(file));
            }
            named = now;
        });
        checker.start(250);
        for (const auto &deck : std::as_const(decks)) {
            deck->timer.setSingleShot(true);
            QObject::connect(&deck->timer, &QTimer::timeout, this, [&, deck] {
                act(*deck);
                if (--deck->actionsLeft > 0)
                    deck->timer.start(gap());
                else if (--running == 0)
                    loop.quit();
            });
            deck->timer.start(gap());
        }
        loop.exec();

        // The faults stop: every player plays on, then a song of its own to
        // its end.
        m_server.setFaultRate(0);
        for (const auto &deck : std::as_const(decks))
            finish(*deck);
        checker.stop();
        for (const auto &deck : std::as_const(decks))
            settle(*deck);
        m_result.requests = m_server.requests();
        m_result.faults = m_server.faults();
        decks.clear();
        return m_result;
    }

private:
    struct Deck
    {
        std::unique_ptr<GstQueuePlayer> player;
        QTimer timer;
        int index = 0;
        int actionsLeft = 0;
        bool wantsPlay = false;
        // Where the current song last moved, and when.
        QueuePlayerItemPtr watched;
        double lastTime = -1;
        QElapsedTimer still;
        QSet<QueuePlayerItem *> ended;
    };

    int gap() { return 20 + int(m_random.bounded(2 * m_options.meanGapMs)); }

    QueuePlayerItemPtr song(int index)
    {
        const int n = int(m_urls.size());
        return std::make_shared<QueuePlayerItem>(m_urls.at(((index % n) + n) % n));
    }

    void watchDeck(Deck &deck)
    {
        QObject::connect(deck.player.get(), &QueuePlayer::itemDidPlayToEnd, this,
            [this, &deck](const QueuePlayerItemPtr &item) {
                ++m_result.played;
                deck.ended.insert(item.get());
                ++deck.index;
                queueFollowing(deck);
            });
        QObject::connect(deck.player.get(), &QueuePlayer::periodicTime, this, [&deck](double seconds) {
            if (seconds != deck.lastTime) {
                deck.lastTime = seconds;
                deck.still.restart();
            }
        });
    }

    // As the engine does: the song after the current one is queued behind it.
    void queueFollowing(Deck &deck)
    {
        if (const QueuePlayerItemPtr current = deck.player->currentItem())
            deck.player->insert(song(deck.index + 1), current);
    }

    // Whatever the player held is skipped unless it ended or failed.
    void skipAll(Deck &deck)
    {
        for (const QueuePlayerItemPtr &item : deck.player->items()) {
            if (item == deck.player->currentItem() && !deck.ended.contains(item.get()))
                countSkipped(item);
        }
        deck.ended.clear();
    }

    void countSkipped(const QueuePlayerItemPtr &item)
    {
        if (item->status() == QueuePlayerItem::Status::Failed)
            ++m_result.failed;
        else
            ++m_result.skipped;
    }

    void start(Deck &deck, int index)
    {
        skipAll(deck);
        deck.index = index;
        deck.player->removeAllItems();
        deck.player->insert(song(index), {});
        queueFollowing(deck);
    }

    void act(Deck &deck)
    {
        ++m_result.actions;
        GstQueuePlayer &player = *deck.player;
        const QueuePlayerItemPtr current = player.currentItem();
        if (current && current->status() == QueuePlayerItem::Status::Failed && m_random.bounded(2) == 0) {
            // Play on a failed song.
            player.play();
            deck.wantsPlay = true;
            return;
        }
        switch (m_random.bounded(11)) {
        case 0:
        case 1:
            player.play();
            deck.wantsPlay = true;
            break;
        case 2:
        case 10:
            player.pause();
            deck.wantsPlay = false;
            break;
        case 3:
        case 4: {
            const double length = current ? current->duration() : NAN;
            player.seek(m_random.bounded(std::isfinite(length) ? length : 8.0));
            break;
        }
        case 5:
        case 6: // next, as a preloaded song takes over
            if (current && !deck.ended.contains(current.get()))
                countSkipped(current);
            player.advanceToNextItem();
            ++deck.index;
            queueFollowing(deck);
            if (!player.currentItem())
                start(deck, deck.index);
            break;
        case 7:
            start(deck, deck.index + 1);
            break;
        case 8:
            start(deck, deck.index - 1);
            break;
        default:
            start(deck, int(m_random.bounded(m_urls.size())));
            break;
        }
    }

    // A song that wants to play and has not failed moves, or ends, in time.
    void checkProgress(Deck &deck)
    {
        const QueuePlayerItemPtr current = deck.player->currentItem();
        if (current != deck.watched || !deck.wantsPlay || !current
            || current->status() == QueuePlayerItem::Status::Failed) {
            deck.watched = current;
            deck.lastTime = -1;
            deck.still.restart();
            return;
        }
        if (deck.still.elapsed() > StuckMs) {
            m_result.problems.append(QStringLiteral("%1 stood still at %2 s for %3 s, status %4")
                                         .arg(current->url().fileName())
                                         .arg(deck.lastTime)
                                         .arg(deck.still.elapsed() / 1000)
                                         .arg(int(current->status())));
            deck.still.restart();
        }
    }

    bool waitFor(const std::function<bool()> &done, qint64 ms)
    {
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done() || clock.elapsed() > ms)
                loop.quit();
        });
        poll.start(20);
        loop.exec();
        return done();
    }

    // The song playing when the faults stop plays on (a failed one on Play).
    void finish(Deck &deck)
    {
        deck.player->play();
        deck.wantsPlay = true;
        const QueuePlayerItemPtr current = deck.player->currentItem();
        if (!current)
            return;
        const double from = deck.player->currentTime();
        const bool moved = waitFor(
            [&] {
                const double now = deck.player->currentTime();
                return deck.player->currentItem() != current || deck.ended.contains(current.get())
                    || (std::isfinite(now) && std::isfinite(from) && now > from + 1);
            },
            StuckMs);
        if (!moved)
            m_result.problems.append(
                QStringLiteral("%1 did not play on once the faults stopped (status %2, at %3 s)")
                    .arg(current->url().fileName())
                    .arg(int(current->status()))
                    .arg(deck.player->currentTime()));
    }

    void settle(Deck &deck)
    {
        skipAll(deck);
        deck.player->removeAllItems();
        const auto last = std::make_shared<QueuePlayerItem>(m_last);
        deck.player->insert(last, {});
        deck.player->play();
        if (!waitFor([&] { return deck.ended.contains(last.get()); }, 20000))
            m_result.problems.append(QStringLiteral("a player could not play a song to its end once the "
                                                    "faults stopped (status %1, at %2 s)")
                                         .arg(int(last->status()))
                                         .arg(deck.player->currentTime()));
    }

    Options m_options;
    QRandomGenerator m_random;
    FaultyServer m_server;
    QList<QUrl> m_urls;
    QUrl m_last;
    Result m_result;
};
