#pragma once

#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QString>
#include <QThread>
#include <QUrl>

#include <memory>

#include "Helpers/TestHttpServer.h"

// A loopback server of songs that misbehaves as servers, proxies and links
// do, at random: each answer may be cut, refused, stalled for a while, an
// error status, a length off by 5 % either way or the whole song for a range.
// It runs on a thread of its own, so that it goes on answering whatever the
// thread of the player under test does.
class FaultyServer
{
public:
    enum class Fault {
        None,
        Cut, // the connection closes mid-answer
        Reset, // the connection is reset mid-answer
        Refused, // closed without an answer
        Stall, // 2–20 s without a byte, mid-answer
        Status416,
        Status500,
        Status502,
        Status503,
        LongLength, // announces 5 % more than it sends
        ShortLength, // announces 5 % less than the song
        RangesIgnored, // the whole song, for a range too
    };
    static constexpr int FaultCount = int(Fault::RangesIgnored) + 1;
    static const char *name(Fault fault);

    explicit FaultyServer(quint32 seed);
    ~FaultyServer();
    FaultyServer(const FaultyServer &) = delete;
    FaultyServer &operator=(const FaultyServer &) = delete;

    // Serves `file` at "/rest/stream/<its file name>", with ranges, sent
    // `rate` times as fast as it plays for `seconds` long.
    QUrl serve(const QString &file, double seconds, double rate);
    // From now on one answer in `inOne` is faulty (0: none).
    void setFaultRate(int inOne);
    // How many answers had each fault.
    QHash<Fault, int> faults() const;
    int requests() const;

private:
    TestHttpServer::Response answer(const TestHttpServer::Request &request);

    struct Song
    {
        QByteArray body;
        QByteArray type;
        qsizetype bytesPerTick = 1;
    };
    mutable QMutex m_mutex;
    QRandomGenerator m_random;
    QHash<QByteArray, Song> m_songs;
    QHash<Fault, int> m_faults;
    int m_requests = 0;
    int m_faultRate = 0;
    QThread m_thread;
    QObject m_context; // lives on m_thread
    TestHttpServer *m_server = nullptr;
    QUrl m_base;
};
