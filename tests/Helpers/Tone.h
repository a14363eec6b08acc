#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// A sine tone at `path`, written by sox as a 44.1 kHz stereo WAV file the
// first time it is asked for.
inline QString writeTone(const QString &path, double seconds, int frequency = 440)
{
    if (!QFile::exists(path)) {
        const int rc = QProcess::execute(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                QStringLiteral("2"), path, QStringLiteral("synth"), QString::number(seconds),
                QStringLiteral("sine"), QString::number(frequency)});
        if (rc != 0)
            qFatal("sox failed");
    }
    return path;
}

// Quiet white noise at `path` (an Ogg Vorbis file of about 390 kb/s where
// the name ends in ".ogg"): a song as large as real music, where a tone
// compresses to almost nothing. Written by sox the first time it is asked
// for.
inline QString writeNoise(const QString &path, double seconds)
{
    if (!QFile::exists(path)) {
        const int rc = QProcess::execute(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                QStringLiteral("2"), QStringLiteral("-C"), QStringLiteral("10"), path, QStringLiteral("synth"),
                QString::number(seconds), QStringLiteral("whitenoise"), QStringLiteral("vol"),
                QStringLiteral("0.3")});
        if (rc != 0)
            qFatal("sox failed");
    }
    return path;
}

// An MP3 tone at `path` at 320 kb/s, with an ID3v2 tag as most songs have
// (the tag's demuxer reads the file's end too), written by GStreamer's own encoder the
// first time it is asked for.
inline QString writeMp3Tone(const QString &path, double seconds, int frequency = 440)
{
    if (!QFile::exists(path)) {
        const int rc = QProcess::execute(QStringLiteral("gst-launch-1.0"),
            {QStringLiteral("-q"), QStringLiteral("audiotestsrc"),
                QStringLiteral("num-buffers=%1").arg(qRound(seconds * 10)),
                QStringLiteral("samplesperbuffer=4410"), QStringLiteral("freq=%1").arg(frequency),
                QStringLiteral("!"), QStringLiteral("audio/x-raw,rate=44100,channels=2"), QStringLiteral("!"),
                QStringLiteral("taginject"), QStringLiteral("tags=title=Tone"), QStringLiteral("!"),
                QStringLiteral("lamemp3enc"), QStringLiteral("target=bitrate"), QStringLiteral("cbr=true"),
                QStringLiteral("bitrate=320"),
                QStringLiteral("!"), QStringLiteral("id3v2mux"),
                QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + path});
        if (rc != 0)
            qFatal("gst-launch-1.0 failed to write an MP3 tone");
    }
    return path;
}

// An Opus tone in an Ogg container at `path` (sox writes no Opus), written by
// GStreamer's own encoder the first time it is asked for.
inline QString writeOpusTone(const QString &path, double seconds, int frequency = 440)
{
    if (!QFile::exists(path)) {
        // Buffers of a tenth of a second at 48 kHz.
        const int rc = QProcess::execute(QStringLiteral("gst-launch-1.0"),
            {QStringLiteral("-q"), QStringLiteral("audiotestsrc"),
                QStringLiteral("num-buffers=%1").arg(qRound(seconds * 10)),
                QStringLiteral("samplesperbuffer=4800"), QStringLiteral("freq=%1").arg(frequency),
                QStringLiteral("!"), QStringLiteral("audio/x-raw,rate=48000,channels=2"), QStringLiteral("!"),
                QStringLiteral("opusenc"), QStringLiteral("!"), QStringLiteral("oggmux"), QStringLiteral("!"),
                QStringLiteral("filesink"), QStringLiteral("location=") + path});
        if (rc != 0)
            qFatal("gst-launch-1.0 failed to write an Opus tone");
    }
    return path;
}
