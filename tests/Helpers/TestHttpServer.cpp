/*
 * Answers HTTP/1.1 on a loopback port. onReadyRead gathers bytes per socket until a request's head
 * and Content-Length body have arrived, parses them, records the request and emits
 * requestReceived. answer() then picks a Response (one set for the path, else the handler's, else
 * the default 404) and write() sends it. A Response can describe faults: a raw body, a drop, a
 * hang, a delay, a slow trickle with one pause, a cut, a reset, a wrong Content-Length or ignored
 * ranges.
 */
#include "TestHttpServer.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

QUrl TestHttpServer::Request::url() const
{
    // StrictMode makes a malformed target give an invalid QUrl rather than a corrected one.
    return QUrl(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(target), QUrl::StrictMode);
}

QByteArray TestHttpServer::Request::path() const
{
    // Drops the query, so responses and counts match a path whatever parameters it was sent with.
    const int q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

namespace {

void appendPairs(const QByteArray &encoded, QList<std::pair<QString, QString>> &items)
{
    for (const QByteArray &pair : encoded.split('&')) {
        if (pair.isEmpty())
            continue;
        // A pair without '=' gives a name with an empty value; empty pairs from '&&' or a trailing
        // '&' are skipped above.
        const int eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // A server reads "+" as a space: decode the way it would.
        auto decode = [](QByteArray raw) {
            // '+' becomes a space before percent-decoding, so an encoded %2B still decodes to a
            // literal plus.
            raw.replace('+', ' ');
            return QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
        };
        items.append({decode(name), decode(value)});
    }
}

} // namespace

QList<std::pair<QString, QString>> TestHttpServer::Request::queryItems() const
{
    QList<std::pair<QString, QString>> items;
    if (const int q = target.indexOf('?'); q >= 0)
        appendPairs(target.mid(q + 1), items);
    // Header names were lowercased when parsed, so this lookup matches any casing the client sent;
    // form fields come after the query's.
    if (headers.value("content-type").startsWith("application/x-www-form-urlencoded"))
        appendPairs(body, items);
    return items;
}

QString TestHttpServer::Request::queryValue(const QString &name) const
{
    // The first pair with that name wins; a missing name gives an empty string, the same as an
    // empty value.
    for (const auto &[n, v] : queryItems()) {
        if (n == name)
            return v;
    }
    return {};
}

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent)
{
    // The answer for a path with neither a fixed response nor a handler.
    m_default.status = 404;
    m_default.body = "not found";
    m_default.contentType = "text/plain";
    connect(&m_server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
}

TestHttpServer::~TestHttpServer()
{
    // Sockets held open by hang or stall answers are aborted rather than left for the client to
    // close.
    for (const auto &socket : std::as_const(m_hanging)) {
        if (socket)
            socket->abort();
    }
    // Connections a client still holds open (a shared network session keeps
    // them alive) close while the sockets are deleted below, after the
    // members their handlers use are gone: let go of those handlers first.
    const QList<QTcpSocket *> sockets = m_server.findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets)
        socket->disconnect(this);
}

bool TestHttpServer::listen()
{
    // Port 0 lets the system choose a free port; port() and baseUrl() report it afterwards.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

bool TestHttpServer::isListening() const
{
    return m_server.isListening();
}

quint16 TestHttpServer::port() const
{
    return m_server.serverPort();
}

QUrl TestHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void TestHttpServer::setResponse(const QByteArray &path, const Response &response)
{
    m_responses.insert(path, response);
}

void TestHttpServer::abortOpen()
{
    // Forgets held sockets and aborts every connection still open, those mid-trickle too;
    // nextPendingConnection makes each socket a child of m_server.
    m_hanging.clear();
    const QList<QTcpSocket *> sockets = m_server.findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets)
        socket->abort();
}

void TestHttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void TestHttpServer::setDefaultResponse(const Response &response)
{
    m_default = response;
}

void TestHttpServer::redirectEverythingTo(const QUrl &origin, int status)
{
    const QByteArray to
        = origin.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toEncoded();
    setHandler([to, status](const Request &request) {
        Response moved = json("moved", status);
        moved.headers.append({"Location", to + request.target});
        return moved;
    });
}

TestHttpServer::Response TestHttpServer::json(const QByteArray &body, int status)
{
    Response response;
    response.status = status;
    response.body = body;
    return response;
}

TestHttpServer::Response TestHttpServer::ok(const QByteArray &fields)
{
    // `fields` are spliced as they stand into the inner object, so they must be JSON members:
    // "a":1 gives {"subsonic-response":{"status":"ok","version":"1.16.1","a":1}}.
    QByteArray body = R"({"subsonic-response":{"status":"ok","version":"1.16.1")";
    if (!fields.isEmpty())
        body += ',' + fields;
    body += "}}";
    return json(body);
}

TestHttpServer::Response TestHttpServer::failed(int code, const QByteArray &message)
{
    return json(R"({"subsonic-response":{"status":"failed","version":"1.16.1","error":{"code":)"
        + QByteArray::number(code) + R"(,"message":")" + message + R"("}}})");
}

TestHttpServer::Response TestHttpServer::dropped()
{
    Response response;
    // Makes answer() abort the connection without writing anything.
    response.drop = true;
    return response;
}

TestHttpServer::Response TestHttpServer::hanging()
{
    Response response;
    // Makes answer() keep the socket open and never write to it.
    response.hang = true;
    return response;
}

TestHttpServer::Response TestHttpServer::image(const QImage &image, const char *format)
{
    Response response;
    QBuffer buffer(&response.body);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    const QByteArray type = QByteArray(format).toLower();
    // The type follows the format name, with jpg mapped to jpeg: "PNG" gives image/png.
    response.contentType = "image/" + (type == "jpg" ? QByteArray("jpeg") : type);
    return response;
}

namespace {

QByteArray songBytes(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the song %s", qPrintable(file));
    return f.readAll();
}

} // namespace

QByteArray TestHttpServer::songType(const QString &file)
{
    // Chosen by suffix alone; anything not listed is sent as WAV.
    if (file.endsWith(QLatin1String(".ogg")) || file.endsWith(QLatin1String(".opus")))
        return "audio/ogg";
    if (file.endsWith(QLatin1String(".flac")))
        return "audio/flac";
    if (file.endsWith(QLatin1String(".mp3")))
        return "audio/mpeg";
    if (file.endsWith(QLatin1String(".m4a")))
        return "audio/mp4";
    return "audio/x-wav";
}

QUrl TestHttpServer::serveSong(const QString &file, bool ranges)
{
    Response response;
    response.body = songBytes(file);
    response.contentType = songType(file);
    response.supportRanges = ranges;
    const QByteArray path = "/rest/stream/" + QFileInfo(file).fileName().toUtf8();
    setResponse(path, response);
    return QUrl(baseUrl().toString() + QString::fromUtf8(path));
}

QUrl TestHttpServer::streamSong(const QString &file)
{
    Response response;
    // The body already holds the status line and headers, with no Content-Length, so the client
    // finds the song's end only when the connection closes.
    response.rawBody = true;
    response.body = "HTTP/1.1 200 OK\r\nContent-Type: " + songType(file) + "\r\nConnection: close\r\n\r\n"
        + songBytes(file);
    const QByteArray path = "/rest/stream/" + QFileInfo(file).fileName().toUtf8();
    setResponse(path, response);
    return QUrl(baseUrl().toString() + QString::fromUtf8(path));
}

int TestHttpServer::requestCount(const QByteArrayList &paths) const
{
    int count = 0;
    // Matches on the path without its query, counting every request to any of `paths`.
    for (const Request &request : m_requests)
        count += paths.contains(request.path());
    return count;
}

QStringList TestHttpServer::sentValues(const QByteArray &path, const QString &key) const
{
    QStringList values;
    // One value per request to `path`, in arrival order, empty where the key was absent.
    for (const Request &request : m_requests) {
        if (request.path() == path)
            values.append(request.queryValue(key));
    }
    return values;
}

void TestHttpServer::onNewConnection()
{
    // Drains every pending connection, since one newConnection signal may stand for several.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The socket's partial request buffer goes with it; deleteLater lets the signal finish
            // before the socket is freed.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void TestHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Waits for the whole head, then for Content-Length bytes of body; a request without that
    // header has no body.
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QByteArray head = buffer.left(end);
    // The leading CRLF makes it match header lines only, in any case.
    static const QRegularExpression lengthHeader(
        QStringLiteral("\r\ncontent-length:\\s*(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    const auto length = lengthHeader.match(QString::fromLatin1(head));
    const qsizetype bodySize = length.hasMatch() ? length.captured(1).toLongLong() : 0;
    // Example: a head ending at index 40 with Content-Length 10 needs 40 + 4 + 10 = 54 bytes
    // buffered.
    if (buffer.size() < end + 4 + bodySize)
        return;
    const QByteArray body = buffer.mid(end + 4, bodySize);
    // Only this request's bytes leave the buffer; anything after them stays for a later readyRead.
    buffer.remove(0, end + 4 + bodySize);

    const QList<QByteArray> lines = head.split('\n');
    // Lines are split on LF and trimmed, so CRLF and bare LF heads parse alike; the request line
    // gives method and target.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    request.body = body;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        // A line without a colon, or starting with one, is ignored.
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    m_requests.append(request);
    // Listeners see the request before any answer is written.
    Q_EMIT requestReceived(request);
    answer(socket, request);
}

void TestHttpServer::answer(QTcpSocket *socket, const Request &request)
{
    Response response = m_default;
    if (auto it = m_responses.constFind(request.path()); it != m_responses.constEnd())
        response = *it;
    else if (m_handler)
        response = m_handler(request);

    if (response.hang) {
        // No answerSent here: the client waits until the socket is aborted or the server is
        // deleted.
        m_hanging.append(socket);
        return;
    }
    if (response.drop) {
        socket->abort();
        Q_EMIT answerSent(request);
        return;
    }
    if (response.delayMs > 0) {
        // The socket may close and be deleted during the delay; the guard then turns the write
        // into nothing.
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(response.delayMs, this, [this, guarded, request, response] {
            if (guarded)
                write(guarded, request, response);
        });
        return;
    }
    write(socket, request, response);
}

void TestHttpServer::write(QTcpSocket *socket, const Request &request, const Response &response)
{
    if (response.rawBody) {
        // Raw bodies go out as they are, with no range handling or length header added.
        socket->write(response.body);
        if (response.stall)
            m_hanging.append(socket);
        else
            socket->disconnectFromHost();
        Q_EMIT answerSent(request);
        return;
    }
    int status = response.status;
    QByteArray body = response.body;
    QList<std::pair<QByteArray, QByteArray>> headers = response.headers;
    if (response.supportRanges) {
        headers.append(std::pair<QByteArray, QByteArray>("Accept-Ranges", "bytes"));
        // Only single ranges of the form bytes=N- or bytes=N-M are honoured, and only on a 200;
        // anything else gets the whole body.
        static const QRegularExpression range(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
        const auto match = range.match(QString::fromLatin1(request.headers.value("range")));
        if (match.hasMatch() && status == 200) {
            const qint64 total = body.size();
            const qint64 first = match.captured(1).toLongLong();
            // An open end, or one past the body, is clamped to the last byte. Example: 1000 bytes
            // and bytes=200- give 206, Content-Range bytes 200-999/1000 and 800 bytes.
            qint64 last = match.captured(2).isEmpty() ? total - 1 : match.captured(2).toLongLong();
            last = std::min(last, total - 1);
            if (first >= total) {
                status = 416;
                headers.append(std::pair<QByteArray, QByteArray>(
                    "Content-Range", "bytes */" + QByteArray::number(total)));
                body.clear();
            } else {
                status = 206;
                headers.append(std::pair<QByteArray, QByteArray>("Content-Range",
                    QByteArray("bytes ") + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                        + QByteArray::number(total)));
                body = body.mid(first, last - first + 1);
            }
        }
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    // A length announced wrongly stays as wrong for a range.
    const qsizetype announced
        = response.announce < 0 ? body.size() : response.announce - (response.body.size() - body.size());
    head += "Content-Length: " + QByteArray::number(announced) + "\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (response.trickleMs > 0 && !body.isEmpty() && request.method != "HEAD") {
        // The timer is a child of the socket, so it is freed with it.
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        // sendOnly cuts the answer at that many bytes of what is left after the range.
        const qsizetype length
            = response.sendOnly < 0 ? body.size() : std::min(response.sendOnly, body.size());
        const qsizetype piece = response.trickleBytes;
        const bool reset = response.reset;
        const bool stall = response.stall;
        // Starts true when there is no pause, so the pause check never fires; otherwise the pause
        // happens once, when `sent` first reaches pauseAfter (0 pauses before the first byte).
        auto paused = std::make_shared<bool>(response.pauseAfter < 0);
        const qsizetype pauseAfter = response.pauseAfter;
        const int pauseMs = response.pauseMs;
        connect(timer, &QTimer::timeout, socket, [=, this] {
            if (!*paused && *sent >= pauseAfter) {
                *paused = true;
                timer->stop();
                // Resumes after pauseMs; with the timer as context, the restart is dropped if the
                // socket, and with it the timer, is gone.
                QTimer::singleShot(pauseMs, timer, [timer] { timer->start(); });
                return;
            }
            // Each tick sends at most `piece` bytes, the last one only the remainder.
            socket->write(body.mid(*sent, std::min(piece, length - *sent)));
            *sent += std::min(piece, length - *sent);
            // After the last byte a stalled answer is held open, a reset one aborts, and any other
            // closes gracefully.
            if (*sent == length) {
                timer->stop();
                if (stall)
                    m_hanging.append(socket);
                else if (reset)
                    socket->abort();
                else
                    socket->disconnectFromHost();
            }
        });
        timer->start(response.trickleMs);
        return;
    }
    if (request.method != "HEAD")
        socket->write(response.sendOnly < 0 ? body : body.left(response.sendOnly));
    if (response.stall)
        m_hanging.append(socket);
    else
        socket->disconnectFromHost();
    Q_EMIT answerSent(request);
}
