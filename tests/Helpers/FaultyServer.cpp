/*
 * Runs a TestHttpServer on a thread of its own and, for each request to a served song, draws
 * whether and how the answer misbehaves. serve() and the counters run on the caller's thread while
 * answer() runs on the server's, so the shared state sits behind m_mutex. The constructor and
 * destructor make and delete the server on its own thread with blocking calls, so m_base is set
 * before serve() first reads it.
 */
#include "FaultyServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>

namespace {

constexpr int TickMs = 10;

} // namespace

const char *FaultyServer::name(Fault fault)
{
    static const char *const names[] = {"none", "cut", "reset", "refused", "stall", "416", "500", "502",
        "503", "long length", "short length", "ranges ignored"};
    return names[int(fault)];
}

FaultyServer::FaultyServer(quint32 seed)
    : m_random(seed)
{
    // The TestHttpServer made in the call below gets m_thread's affinity, so its sockets and
    // timers run there.
    m_context.moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            m_server = new TestHttpServer();
            if (!m_server->listen())
                qFatal("the faulty server cannot listen");
            m_base = m_server->baseUrl();
            m_server->setHandler([this](const TestHttpServer::Request &request) { return answer(request); });
        },
        Qt::BlockingQueuedConnection);
}

FaultyServer::~FaultyServer()
{
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            delete m_server;
            // m_context goes back to the application's thread so that it is not left on a stopped
            // thread when it is destroyed with this object.
            m_context.moveToThread(QCoreApplication::instance()->thread());
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QUrl FaultyServer::serve(const QString &file, double seconds, double rate)
{
    QFile bytes(file);
    if (!bytes.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file));
    Song song;
    song.body = bytes.readAll();
    song.type = TestHttpServer::songType(file);
    // Bytes sent each 10 ms tick so the song arrives `rate` times as fast as it plays, at least 1.
    // Example: a 300000-byte song of 30 s at rate 1.3 gets 300000 × 1.3 × 10 / 1000 / 30 = 130
    // bytes a tick, 13000 bytes/s against 10000 played.
    song.bytesPerTick
        = std::max<qsizetype>(qsizetype(double(song.body.size()) * rate * TickMs / 1000 / seconds), 1);
    const QByteArray path = "/rest/stream/" + QFileInfo(file).fileName().toUtf8();
    QMutexLocker lock(&m_mutex);
    m_songs.insert(path, song);
    return QUrl(m_base.toString() + QString::fromUtf8(path));
}

void FaultyServer::setFaultRate(int inOne)
{
    QMutexLocker lock(&m_mutex);
    m_faultRate = inOne;
}

QHash<FaultyServer::Fault, int> FaultyServer::faults() const
{
    QMutexLocker lock(&m_mutex);
    return m_faults;
}

int FaultyServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

// On the server's thread.
TestHttpServer::Response FaultyServer::answer(const TestHttpServer::Request &request)
{
    QMutexLocker lock(&m_mutex);
    ++m_requests;
    const auto song = m_songs.constFind(request.path());
    if (song == m_songs.constEnd())
        return TestHttpServer::json("{}", 404);
    Fault fault = Fault::None;
    // One answer in m_faultRate is faulty; 1 + bounded(FaultCount - 1) picks Cut to RangesIgnored,
    // never None. Unknown paths get 404 above and no fault count.
    if (m_faultRate > 0 && m_random.bounded(m_faultRate) == 0)
        fault = Fault(1 + m_random.bounded(FaultCount - 1));
    ++m_faults[fault];

    TestHttpServer::Response response;
    response.body = song->body;
    response.contentType = song->type;
    response.supportRanges = fault != Fault::RangesIgnored;
    response.trickleMs = TickMs;
    response.trickleBytes = song->bytesPerTick;
    // Where a fault strikes within the answer (the part of it still to
    // send, for a range).
    const auto somewhere
        = [&] { return qsizetype(m_random.bounded(std::max<int>(int(song->body.size()), 2))); };
    switch (fault) {
    case Fault::None:
    case Fault::RangesIgnored:
        break;
    case Fault::Cut:
    case Fault::Reset:
        response.sendOnly = somewhere() / 2;
        response.reset = fault == Fault::Reset;
        break;
    case Fault::Refused:
        return TestHttpServer::dropped();
    case Fault::Stall:
        // Somewhere in the first half of the body; the pause lasts 2000 to 19999 ms.
        response.pauseAfter = somewhere() / 2;
        response.pauseMs = 2000 + m_random.bounded(18000);
        break;
    case Fault::Status416:
    case Fault::Status500:
    case Fault::Status502:
    case Fault::Status503: {
        static const int statuses[] = {416, 500, 502, 503};
        // Needs Status416 to Status503 to stay consecutive in the enum.
        return TestHttpServer::json("{}", statuses[int(fault) - int(Fault::Status416)]);
    }
    case Fault::LongLength:
        // Example: a 100000-byte song announces 105000; ShortLength below announces 95000 and
        // serves no ranges.
        response.announce = song->body.size() + song->body.size() / 20;
        // Asked for the rest, it answers 416, or the whole song again.
        response.supportRanges = m_random.bounded(2) == 0;
        break;
    case Fault::ShortLength:
        response.announce = song->body.size() - song->body.size() / 20;
        response.supportRanges = false;
        break;
    }
    return response;
}
