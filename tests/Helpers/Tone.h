#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// `path` as `program` writes it with `arguments`, the first time it is asked
// for.
inline QString writeOnce(const QString &path, const QString &program, const QStringList &arguments)
{
    if (!QFile::exists(path) && QProcess::execute(program, arguments) != 0)
        qFatal("%s failed to write %s", qPrintable(program), qPrintable(path));
    return path;
}

// A sine tone at `path`, written by sox as a 44.1 kHz stereo file (WAV, or
// the format the name ends in).
inline QString writeTone(const QString &path, double seconds, int frequency = 440)
{
    return writeOnce(path, QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
            QStringLiteral("2"), path, QStringLiteral("synth"), QString::number(seconds),
            QStringLiteral("sine"), QString::number(frequency)});
}

// Quiet white noise at `path` (an Ogg Vorbis file of about 390 kb/s where
// the name ends in ".ogg"): a song as large as real music, where a tone
// compresses to almost nothing.
inline QString writeNoise(const QString &path, double seconds)
{
    return writeOnce(path, QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
            QStringLiteral("2"), QStringLiteral("-C"), QStringLiteral("10"), path, QStringLiteral("synth"),
            QString::number(seconds), QStringLiteral("whitenoise"), QStringLiteral("vol"),
            QStringLiteral("0.3")});
}

// A tone encoded by GStreamer from buffers of a tenth of a second at `rate`,
// through `encoding` (gst-launch elements) into `path`.
inline QString writeEncodedTone(
    const QString &path, double seconds, int frequency, int rate, const QStringList &encoding)
{
    QStringList arguments {QStringLiteral("-q"), QStringLiteral("audiotestsrc"),
        QStringLiteral("num-buffers=%1").arg(qRound(seconds * 10)),
        QStringLiteral("samplesperbuffer=%1").arg(rate / 10), QStringLiteral("freq=%1").arg(frequency),
        QStringLiteral("!"), QStringLiteral("audio/x-raw,rate=%1,channels=2").arg(rate)};
    for (const QString &element : encoding)
        arguments << QStringLiteral("!") << element.split(u' ');
    arguments << QStringLiteral("!") << QStringLiteral("filesink") << QStringLiteral("location=") + path;
    return writeOnce(path, QStringLiteral("gst-launch-1.0"), arguments);
}

// An MP3 tone at 320 kb/s with an ID3v2 tag, as most songs have (the tag's
// demuxer reads the file's end too).
inline QString writeMp3Tone(const QString &path, double seconds, int frequency = 440)
{
    return writeEncodedTone(path, seconds, frequency, 44100,
        {QStringLiteral("taginject tags=title=Tone"),
            QStringLiteral("lamemp3enc target=bitrate cbr=true bitrate=320"), QStringLiteral("id3v2mux")});
}

// An Opus tone in an Ogg container (sox writes no Opus).
inline QString writeOpusTone(const QString &path, double seconds, int frequency = 440)
{
    return writeEncodedTone(
        path, seconds, frequency, 48000, {QStringLiteral("opusenc"), QStringLiteral("oggmux")});
}
