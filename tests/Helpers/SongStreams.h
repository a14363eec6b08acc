#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

#include "Helpers/TestHttpServer.h"
#include "Helpers/Tone.h"
#include "Platform/QueuePlayerItem.h"

// What the GStreamer player's stream tests share: songs of every type, a
// loopback server that sends them as a network brings them, and the cache
// folder where GStreamer keeps a download buffer's file.
struct SongStreams
{
    QTemporaryDir dir;
    QString cache;
    TestHttpServer server;

    // Listens, and points GStreamer's cache folder (read once per process)
    // at a folder of the test's own.
    bool init()
    {
        cache = dir.filePath(QStringLiteral("cache"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        return dir.isValid() && server.listen() && QDir().mkpath(cache);
    }

    // A tone of `seconds` in the type its name ends in (".noise.ogg": noise,
    // as large as real music; ".opus": Opus in Ogg at 510 kb/s, past what a
    // download buffer waits for rather than asking the server).
    QString song(const QString &name, double seconds)
    {
        const QString path = dir.filePath(name);
        if (name.endsWith(QLatin1String(".mp3")))
            return writeMp3Tone(path, seconds, 330);
        if (name.endsWith(QLatin1String(".m4a")))
            return writeEncodedTone(path, seconds, 330, 44100,
                {QStringLiteral("avenc_aac"), QStringLiteral("mp4mux faststart=true")});
        if (name.endsWith(QLatin1String(".opus")))
            return writeEncodedTone(path, seconds, 330, 48000,
                {QStringLiteral("opusenc bitrate=510000"), QStringLiteral("oggmux")});
        if (name.endsWith(QLatin1String(".noise.ogg")))
            return writeNoise(path, seconds);
        return writeTone(path, seconds, 330);
    }

    // `file`'s answer, with its length and, where `ranges`, its ranges: sent
    // `rate` times as fast as its `seconds` play, or within about a second.
    static TestHttpServer::Response paced(
        const QString &file, bool ranges, double seconds = 0, double rate = 0)
    {
        QFile bytes(file);
        if (!bytes.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(file));
        TestHttpServer::Response answer;
        answer.body = bytes.readAll();
        answer.contentType = file.endsWith(QLatin1String(".mp3")) ? "audio/mpeg" : "application/octet-stream";
        answer.supportRanges = ranges;
        answer.trickleMs = 10;
        const double pieces = seconds > 0 && rate > 0 ? seconds / rate * 100 : 100;
        answer.trickleBytes = std::max<qsizetype>(qsizetype(double(answer.body.size()) / pieces), 1);
        return answer;
    }

    // The server's address of a song "/rest/stream/<name>".
    QUrl url(const QString &name) const
    {
        return QUrl(server.baseUrl().toString() + QStringLiteral("/rest/stream/") + name);
    }

    QUrl serve(const QString &file, bool ranges, double seconds = 0, double rate = 0)
    {
        const QString name = QFileInfo(file).fileName();
        server.setResponse("/rest/stream/" + name.toUtf8(), paced(file, ranges, seconds, rate));
        return url(name);
    }

    // Files of this process open in the cache folder, named or not.
    int openInCache() const
    {
        int open = 0;
        const QDir descriptors(QStringLiteral("/proc/self/fd"));
        for (const QString &fd : descriptors.entryList(QDir::Files | QDir::System))
            open += QFile::symLinkTarget(descriptors.filePath(fd)).startsWith(cache + u'/');
        return open;
    }

    // Files in the cache folder with a name.
    QStringList namedInCache() const { return QDir(cache).entryList(QDir::Files | QDir::Hidden); }

    static QueuePlayerItemPtr item(const QUrl &url) { return std::make_shared<QueuePlayerItem>(url); }
};
