/*
 * Feeds GstQueuePlayer hand-written HTTP answers and checks how each one is handled. The test
 * server sends each answer byte for byte and then closes the connection. For every row, either a
 * 0.3 s generated tone plays to its end with its length known, or the item ends as Failed with no
 * end reported. initTestCase writes the tone once and keeps its bytes in m_song, and every row
 * embeds those bytes. The data function builds answers that are well formed, or unusual but
 * readable, alongside malformed ones.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Helpers/TestHttpServer.h"
#include "Helpers/Tone.h"
#include "Platform/GstQueuePlayer.h"

using Status = QueuePlayerItem::Status;

// The program's HTTP source reading answers as servers and proxies send
// them, well-formed or not: what can be read plays to its end, the rest
// fails as an unplayable song, and nothing crashes or hangs.
class tst_GstHttpSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readsWhatServersSend_data();
    void readsWhatServersSend();

private:
    QTemporaryDir m_dir;
    QByteArray m_song;
    TestHttpServer m_server;
};

namespace {

// Emits each piece of at most `piece` bytes as its size in hex, the optional extension, CRLF, the
// data and CRLF. For example, a 2500-byte body cut at 1000 gives sizes 3e8, 3e8 and 1f4. The
// closing zero-size chunk is left for the caller to append, and an empty body gives empty output.
QByteArray chunked(const QByteArray &body, qsizetype piece, const QByteArray &extension = {})
{
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += piece) {
        const QByteArray chunk = body.mid(at, piece);
        out += QByteArray::number(chunk.size(), 16) + extension + "\r\n" + chunk + "\r\n";
    }
    return out;
}

} // namespace

void tst_GstHttpSource::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listen());
    // The tone file's bytes become the body that every row serves.
    QFile file(writeTone(m_dir.filePath(QStringLiteral("tone.wav")), 0.3));
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_song = file.readAll();
}

void tst_GstHttpSource::readsWhatServersSend_data()
{
    QTest::addColumn<QByteArray>("answer"); // sent as it is, then the connection closes
    QTest::addColumn<bool>("plays");
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: audio/x-wav\r\n";
    // The declared length equals the tone's size, so the body exactly fills it.
    const QByteArray length = "Content-Length: " + QByteArray::number(m_song.size()) + "\r\n";
    QTest::newRow("a length") << ok + length + "\r\n" + m_song << true;
    QTest::newRow("chunks, as a transcoding server sends") << ok + "Transfer-Encoding: chunked\r\n\r\n"
            + chunked(m_song, 1000) + "0\r\n\r\n" << true;
    // The reader has to skip the ";name=value" after each size and the trailer field after the
    // last chunk.
    QTest::newRow("chunks with extensions and trailers") << ok + "Transfer-Encoding: chunked\r\n\r\n"
            + chunked(m_song, 777, ";name=value")
            + "0\r\nX-Trailer: yes\r\n\r\n" << true;
    // With neither a length nor chunking, the body runs until the server closes the connection.
    QTest::newRow("no length: up to the connection's end") << "HTTP/1.0 200 OK\r\n\r\n" + m_song << true;
    QTest::newRow("an interim answer first")
        << "HTTP/1.1 100 Continue\r\n\r\n" + ok + length + "\r\n" + m_song << true;
    QTest::newRow("a field folded over two lines")
        << ok + "X-Folded: one\r\n two\r\n" + length + "\r\n" + m_song << true;
    // Every CRLF in the head becomes a bare LF, and one extra LF ends the head.
    QTest::newRow("line ends without returns")
        << QByteArray(ok + length).replace("\r\n", "\n") + "\n" + m_song << true;
    // A single 100 KiB field line; this row expects the item to fail, not play.
    QTest::newRow("a head that never ends")
        << ok + "X-Long: " + QByteArray(100 * 1024, 'x') + "\r\n\r\n" + m_song << false;
    QTest::newRow("no status line") << "ICY 200 OK\r\n\r\n" + m_song << false;
    QTest::newRow("a status that is no number") << "HTTP/1.1 2x0 OK\r\n\r\n" + m_song << false;
    // Two different Content-Length values conflict, so the answer is refused.
    QTest::newRow("two lengths") << ok + length + "Content-Length: 12\r\n\r\n" + m_song << false;
    // A negative length is refused just like one that is not a number.
    QTest::newRow("a length that is no number") << ok + "Content-Length: -5\r\n\r\n" + m_song << false;
    QTest::newRow("an encoding that can't be read")
        << ok + "Transfer-Encoding: gzip\r\n\r\n" + m_song << false;
    QTest::newRow("a chunk size that is no number")
        << ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" + m_song << false;
    QTest::newRow("a field without a name") << ok + ": nameless\r\n" + length + "\r\n" + m_song << false;
    // The connection closes without sending a single byte.
    QTest::newRow("nothing at all") << QByteArray() << false;
}

void tst_GstHttpSource::readsWhatServersSend()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, plays);
    TestHttpServer::Response raw;
    raw.rawBody = true;
    raw.body = answer;
    m_server.setResponse("/rest/stream", raw);
    // sync=false lets the fakesink take buffers as fast as they decode, so each row finishes
    // quickly.
    GstQueuePlayer player(QStringLiteral("fakesink sync=false"));
    QSignalSpy ended(&player, &QueuePlayer::itemDidPlayToEnd);
    const auto song = std::make_shared<QueuePlayerItem>(
        QUrl(m_server.baseUrl().toString() + QStringLiteral("/rest/stream")));
    player.insert(song, {});
    player.play();
    if (plays) {
        QVERIFY(ended.wait(10000));
        // The 0.3 s length has to be learned even when the answer is chunked or ends when the
        // connection closes.
        QVERIFY2(std::abs(song->duration() - 0.3) < 0.05, qPrintable(QString::number(song->duration())));
    } else {
        // Failing rows must reach Failed without ever reporting an end.
        QTRY_COMPARE(song->status(), Status::Failed);
        QVERIFY(ended.isEmpty());
    }
}

QTEST_GUILESS_MAIN(tst_GstHttpSource)
#include "tst_GstHttpSource.moc"
