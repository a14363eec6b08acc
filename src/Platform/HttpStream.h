#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

typedef struct _GCancellable GCancellable;
typedef struct _GError GError;
typedef struct _GTlsDatabase GTlsDatabase;
typedef struct _GSocketConnection GSocketConnection;
typedef struct _GInputStream GInputStream;

// One HTTP/1.1 GET of a stream on GIO, from a byte offset on: connect (TLS
// for https), send the request, read the answer's head, then its body as it
// arrives, as its length, its chunks or the closing of the connection frame
// it. Blocking, on the caller's thread: every wait ends when `cancellable` is
// cancelled, and after `timeout` seconds without a byte. Redirects are never
// followed here. An answer is held to sane limits (a head of at most 64 KiB)
// and anything else is a malformed answer, never a crash.
class HttpStream
{
public:
    struct Head
    {
        int status = 0;
        // As sent, in order; names keep their case.
        QList<std::pair<QByteArray, QByteArray>> fields;
        // The value of the first field of that name (any case); empty when
        // none.
        QByteArray field(const QByteArray &name) const;
        // Content-Length; -1 when none (or chunked).
        qint64 contentLength = -1;
        // Content-Range of a 206: its first byte and the whole length (-1:
        // unknown).
        qint64 rangeStart = -1;
        qint64 rangeTotal = -1;
    };

    HttpStream() = default;
    ~HttpStream();
    HttpStream(const HttpStream &) = delete;
    HttpStream &operator=(const HttpStream &) = delete;

    // Asks for `uri` from `offset` on (a Range, also from 0). False with
    // `error` set when no answer came (the connection, TLS, a time-out, a
    // malformed head): the connection is closed then.
    bool open(const QByteArray &uri, quint64 offset, GTlsDatabase *tlsDatabase, unsigned timeout,
        GCancellable *cancellable, GError **error);
    const Head &head() const { return m_head; }
    // The request's own fields, as sent.
    const QList<std::pair<QByteArray, QByteArray>> &requestFields() const { return m_requestFields; }

    // Up to `size` bytes of the body into `data`: 0 once the body is whole,
    // -1 with `error` set when it can't be read on (the connection closed or
    // failed before the body's end: G_IO_ERROR_CONNECTION_CLOSED; a
    // time-out; cancelled).
    qint64 read(char *data, qint64 size, GCancellable *cancellable, GError **error);

    // Closes the connection at once, whatever it was doing.
    void close();

private:
    enum class Framing { Length, Chunked, UntilClose };
    bool readHead(GCancellable *cancellable, GError **error);
    // One line of the head or of a chunk's frame, without its line end.
    bool readLine(QByteArray &line, GCancellable *cancellable, GError **error);
    qint64 readChunked(char *data, qint64 size, GCancellable *cancellable, GError **error);

    GSocketConnection *m_connection = nullptr;
    GInputStream *m_input = nullptr; // buffered, over the connection's
    Head m_head;
    QList<std::pair<QByteArray, QByteArray>> m_requestFields;
    Framing m_framing = Framing::UntilClose;
    qint64 m_left = 0; // of the body (Length) or of the chunk (Chunked)
    bool m_done = false;
    qsizetype m_headBytes = 0;
};
