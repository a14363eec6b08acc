// GIO before any Qt header: Qt's "signals" keyword is a name in GIO's.
#include <gio/gio.h>

#include "HttpStream.h"

#include <QByteArrayList>

#include <algorithm>
#include <limits>

namespace {

// HeadLimit caps the bytes of one head, counted from open, and of each chunk-size line with its
// trailers, since readChunked resets the count; FieldLimit caps the fields kept for one head.
constexpr qsizetype HeadLimit = 64 * 1024;
constexpr int FieldLimit = 200;

void setMalformed(GError **error, const char *what)
{
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "The server sent a malformed answer: %s", what);
}

// A decimal length of at most 2^62, as HTTP writes one; -1 when it is not.
qint64 parseLength(const QByteArray &text)
{
    // At most 18 digits keep the value below 10^18, inside qint64, so no overflow check is needed;
    // surrounding spaces are allowed, but a sign or any other character gives -1. For example, "
    // 1024 " gives 1024 and "+5" gives -1.
    const QByteArray digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 18)
        return -1;
    qint64 value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Hands the connection the program's trust, where one was given, before its
// handshake.
void onClientEvent(
    GSocketClient *, GSocketClientEvent event, GSocketConnectable *, GIOStream *connection, gpointer database)
{
    // The handler runs for every client event; only the TLS handshake of a TLS connection gets the
    // database, and other events are ignored.
    if (event == G_SOCKET_CLIENT_TLS_HANDSHAKING && G_IS_TLS_CONNECTION(connection))
        g_tls_connection_set_database(G_TLS_CONNECTION(connection), G_TLS_DATABASE(database));
}

} // namespace

QByteArray HttpStream::Head::field(const QByteArray &name) const
{
    // This returns the first field of that name, compared without case. A missing field gives an
    // empty array, which can't be told apart from an empty value.
    for (const auto &[fieldName, value] : fields) {
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpStream::~HttpStream()
{
    close();
}

void HttpStream::close()
{
    if (m_connection) {
        // The socket first: a TLS stream would otherwise say goodbye over a
        // connection that may be gone, and wait for it.
        if (GSocket *socket = g_socket_connection_get_socket(m_connection))
            g_socket_close(socket, nullptr);
        // m_input wraps the connection's input stream and is released after it; both are nulled so
        // close can run again, as open and the destructor do.
        g_object_unref(m_connection);
        m_connection = nullptr;
    }
    if (m_input) {
        g_object_unref(m_input);
        m_input = nullptr;
    }
}

bool HttpStream::open(const QByteArray &uri, quint64 offset, GTlsDatabase *tlsDatabase, unsigned timeout,
    GCancellable *cancellable, GError **error)
{
    // All state of an earlier request goes first, so a reused stream starts over, framed
    // UntilClose until a head says otherwise.
    close();
    m_head = {};
    m_requestFields.clear();
    m_framing = Framing::UntilClose;
    m_left = 0;
    m_done = false;
    m_headBytes = 0;

    // G_URI_FLAGS_ENCODED keeps the path and query escaped as given, so they reach the request
    // target byte for byte.
    GUri *parsed = g_uri_parse(uri.constData(), G_URI_FLAGS_ENCODED, error);
    if (!parsed)
        return false;
    const char *scheme = g_uri_get_scheme(parsed);
    const bool secure = g_ascii_strcasecmp(scheme, "https") == 0;
    const char *host = g_uri_get_host(parsed);
    // Any scheme but http or https, compared without case, or an address without a host is refused
    // before any connection is made.
    if ((!secure && g_ascii_strcasecmp(scheme, "http") != 0) || !host || !*host) {
        g_uri_unref(parsed);
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "Not an http or https address");
        return false;
    }
    const int port = g_uri_get_port(parsed) > 0 ? g_uri_get_port(parsed) : (secure ? 443 : 80);
    QByteArray target = g_uri_get_path(parsed);
    if (target.isEmpty())
        target = "/";
    if (const char *query = g_uri_get_query(parsed))
        target += '?' + QByteArray(query);
    // A host with a colon is an IPv6 literal and is bracketed in Host, so ::1 gives [::1].
    QByteArray hostField = QByteArray(host).contains(':') ? '[' + QByteArray(host) + ']' : QByteArray(host);
    if (g_uri_get_port(parsed) > 0)
        hostField += ':' + QByteArray::number(port);

    GSocketClient *client = g_socket_client_new();
    g_socket_client_set_timeout(client, timeout);
    if (secure) {
        g_socket_client_set_tls(client, TRUE);
        // The handler gets tlsDatabase without a reference of its own; it fires only during the
        // connect below, before the client is freed.
        if (tlsDatabase)
            g_signal_connect(client, "event", G_CALLBACK(&onClientEvent), tlsDatabase);
    }
    GSocketConnectable *address = g_network_address_new(host, guint16(port));
    g_uri_unref(parsed);
    m_connection = g_socket_client_connect(client, address, cancellable, error);
    g_object_unref(address);
    g_object_unref(client);
    if (!m_connection)
        return false;

    // The request fields stay in m_requestFields after sending, as the fields this stream asked
    // with.
    m_requestFields = {
        {"Host", hostField},
        {"User-Agent", "Lirna"},
        {"Accept", "*/*"},
        // The bytes as stored: a range is counted in them.
        {"Accept-Encoding", "identity"},
        {"Connection", "close"},
    };
    // From the start too: a server that serves ranges answers 206, and so
    // tells that it does before any seek, where many say nothing of it.
    m_requestFields.append({"Range", "bytes=" + QByteArray::number(offset) + '-'});
    // HTTP/1.1 with Connection: close asks for one answer per connection, so a body without a
    // length ends when the server closes (UntilClose).
    QByteArray request = "GET " + target + " HTTP/1.1\r\n";
    for (const auto &[name, value] : std::as_const(m_requestFields))
        request += name + ": " + value + "\r\n";
    request += "\r\n";
    GOutputStream *output = g_io_stream_get_output_stream(G_IO_STREAM(m_connection));
    if (!g_output_stream_write_all(
            output, request.constData(), gsize(request.size()), nullptr, cancellable, error)) {
        close();
        return false;
    }
    // The buffer lets readLine take the head byte by byte without a socket read each time; body
    // reads go through the same buffer, so bytes read ahead with the head are not lost.
    m_input = g_buffered_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(m_connection)));
    // A failed head closes the connection, so a failed open never leaves a half-read stream.
    if (!readHead(cancellable, error)) {
        close();
        return false;
    }
    return true;
}

bool HttpStream::readLine(QByteArray &line, GCancellable *cancellable, GError **error)
{
    line.clear();
    for (;;) {
        // read_byte gives -1 both at end of stream and on failure; only at the end is error left
        // unset, and that case is reported as a closed connection.
        const int byte
            = g_buffered_input_stream_read_byte(G_BUFFERED_INPUT_STREAM(m_input), cancellable, error);
        if (byte < 0) {
            if (error && !*error)
                g_set_error(
                    error, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, "The server closed the connection");
            return false;
        }
        // Every byte counts, the line feed too, so a head of exactly HeadLimit bytes passes and
        // one byte more fails.
        if (++m_headBytes > HeadLimit) {
            setMalformed(error, "its head is too long");
            return false;
        }
        // A carriage return before the line feed is dropped, so lines ending in a bare LF read the
        // same.
        if (byte == '\n') {
            if (line.endsWith('\r'))
                line.chop(1);
            return true;
        }
        line.append(char(byte));
    }
}

bool HttpStream::readHead(GCancellable *cancellable, GError **error)
{
    QByteArray line;
    // Interim answers (100 Continue and the like) come before the real one.
    do {
        // Each pass starts a fresh head, so no field of an interim answer reaches the final one.
        m_head = {};
        if (!readLine(line, cancellable, error))
            return false;
        const QByteArrayList parts = line.split(' ');
        // The status must be three characters after an HTTP/1.x version: "HTTP/1.1 206 Partial
        // Content" gives 206.
        if (parts.size() < 2 || !parts.at(0).startsWith("HTTP/1.") || parts.at(1).size() != 3) {
            setMalformed(error, "no status line");
            return false;
        }
        bool number = false;
        m_head.status = parts.at(1).toInt(&number);
        if (!number || m_head.status < 100) {
            setMalformed(error, "no status");
            return false;
        }
        for (;;) {
            if (!readLine(line, cancellable, error))
                return false;
            if (line.isEmpty())
                break;
            // A continuation line is joined to the last field with one space.
            if ((line.startsWith(' ') || line.startsWith('\t')) && !m_head.fields.isEmpty()) {
                // A field folded over more than one line.
                m_head.fields.last().second += ' ' + line.trimmed();
                continue;
            }
            const qsizetype colon = line.indexOf(':');
            // A colon at 0 means an empty name; a field beyond FieldLimit fails the read too.
            if (colon <= 0 || m_head.fields.size() >= FieldLimit) {
                setMalformed(error, "a field that can't be read");
                return false;
            }
            m_head.fields.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
    } while (m_head.status < 200);

    // How the body is framed: chunks, a length, or the connection's end.
    const QByteArray encoding = m_head.field("Transfer-Encoding").toLower();
    // Every Content-Length is gathered and all must agree: 10 and 10 give 10, while 10 and 12, or
    // any unreadable one, are refused.
    QList<qint64> lengths;
    for (const auto &[name, value] : std::as_const(m_head.fields)) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            lengths.append(parseLength(value));
    }
    // Transfer-Encoding takes precedence over Content-Length, and its last coding must be chunked:
    // "gzip, chunked" is framed as chunks, while "gzip" alone is refused.
    if (!encoding.isEmpty() && encoding != "identity") {
        if (!encoding.trimmed().endsWith("chunked")) {
            setMalformed(error, "a body in an encoding that can't be read");
            return false;
        }
        m_framing = Framing::Chunked;
        // An m_left of -1 tells readChunked that no chunk has begun yet, so it reads a size line
        // without first reading a chunk end.
        m_left = -1;
    } else if (!lengths.isEmpty()) {
        if (lengths.contains(-1) || std::any_of(lengths.cbegin(), lengths.cend(), [&](qint64 l) {
                return l != lengths.first();
            })) {
            setMalformed(error, "its length");
            return false;
        }
        m_head.contentLength = lengths.first();
        m_framing = Framing::Length;
        m_left = m_head.contentLength;
    }
    // 204 and 304 answers are framed as empty, whatever their length fields said.
    if (m_head.status == 204 || m_head.status == 304) {
        m_framing = Framing::Length;
        m_left = 0;
    }
    if (m_head.status == 206) {
        // "bytes first-last/total", the total possibly "*".
        const QByteArray range = m_head.field("Content-Range").trimmed();
        const qsizetype dash = range.indexOf('-');
        const qsizetype slash = range.indexOf('/');
        if (!range.startsWith("bytes ") || dash < 0 || slash < dash) {
            setMalformed(error, "its range");
            return false;
        }
        m_head.rangeStart = parseLength(range.mid(6, dash - 6));
        const QByteArray total = range.mid(slash + 1).trimmed();
        m_head.rangeTotal = total == "*" ? -1 : parseLength(total);
        if (m_head.rangeStart < 0 || (total != "*" && m_head.rangeTotal < 0)) {
            setMalformed(error, "its range");
            return false;
        }
    }
    // A body of zero length is done at once, so read gives 0 without touching the socket.
    m_done = m_framing == Framing::Length && m_left == 0;
    return true;
}

qint64 HttpStream::read(char *data, qint64 size, GCancellable *cancellable, GError **error)
{
    if (!m_input) {
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_CLOSED, "Not open");
        return -1;
    }
    if (m_done || size <= 0)
        return 0;
    if (m_framing == Framing::Chunked)
        return readChunked(data, size, cancellable, error);
    // With a known length a read never goes past it, leaving any bytes after the body unread;
    // until close, the size asked is read.
    const qint64 wanted = m_framing == Framing::Length ? std::min(size, m_left) : size;
    const gssize got = g_input_stream_read(m_input, data, gsize(wanted), cancellable, error);
    if (got < 0)
        return -1;
    // A read of zero is the end of stream: the expected end for UntilClose, and a cut answer
    // otherwise.
    if (got == 0) {
        if (m_framing == Framing::UntilClose) {
            m_done = true;
            return 0;
        }
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED,
            "The server closed the connection before the end of the answer");
        return -1;
    }
    if (m_framing == Framing::Length) {
        m_left -= got;
        m_done = m_left == 0;
    }
    return got;
}

qint64 HttpStream::readChunked(char *data, qint64 size, GCancellable *cancellable, GError **error)
{
    QByteArray line;
    // m_left 0 follows a finished chunk, whose CRLF must come as an empty line; -1 marks the first
    // chunk, which has none before it.
    if (m_left <= 0) {
        // The end of the chunk before, then the next chunk's size.
        if (m_left == 0 && (!readLine(line, cancellable, error) || !line.isEmpty())) {
            if (error && !*error)
                setMalformed(error, "a chunk's end");
            return -1;
        }
        // Each size line and its trailers count against HeadLimit afresh.
        m_headBytes = 0;
        if (!readLine(line, cancellable, error))
            return -1;
        const qsizetype extension = line.indexOf(';');
        const QByteArray hex = (extension < 0 ? line : line.left(extension)).trimmed();
        bool number = false;
        // At most 15 hex digits keep the size within qint64, and an extension after ';' is
        // ignored, so "1a;name=x" gives 26.
        const qint64 chunk = hex.size() <= 15 ? hex.toLongLong(&number, 16) : -1;
        if (!number || chunk < 0) {
            setMalformed(error, "a chunk's size");
            return -1;
        }
        // A zero-size chunk ends the body; the trailer lines are read and dropped.
        if (chunk == 0) {
            // Trailer fields, up to an empty line.
            do {
                if (!readLine(line, cancellable, error))
                    return -1;
            } while (!line.isEmpty());
            m_done = true;
            return 0;
        }
        m_left = chunk;
    }
    // A read never crosses a chunk's end; once m_left reaches 0, the next call reads the chunk end
    // and the next size.
    const gssize got = g_input_stream_read(m_input, data, gsize(std::min(size, m_left)), cancellable, error);
    if (got < 0)
        return -1;
    if (got == 0) {
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED,
            "The server closed the connection before the end of the answer");
        return -1;
    }
    m_left -= got;
    return got;
}
