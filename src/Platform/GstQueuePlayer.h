#pragma once

#include <QByteArray>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QMutex>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>
#include <memory>
#include <optional>

#include "Platform/GstStreamRedirects.h"
#include "Platform/QueuePlayer.h"

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

typedef struct _GstBus GstBus;
typedef struct _GstCaps GstCaps;
typedef struct _GstElement GstElement;
typedef struct _GstPadProbeInfo GstPadProbeInfo;
typedef struct _GstSegment GstSegment;
typedef struct _GstMessage GstMessage;

// The program's QueuePlayer: one GStreamer playbin.
//
// The current item is loaded into the playbin and is ready to play once the
// pipeline reached PAUSED. The item queued behind it is handed to the playbin
// as its next URI when the playbin asks for one ("about-to-finish"), so the
// switch is gapless; the switch really happens at the following STREAM_START.
// Should the queue have changed after that hand-over, the player switches hard
// to the item now wanted (or stops when none is). Whatever becomes of the item
// handed over (redirected, refused or unplayable), the current one plays on to
// its end untouched; and should that item still be on its way when the
// current one's sound ends, the current one ends there all the same, and the
// next one goes on loading as the current item.
//
// Every source the playbin makes is marked with the item whose address it was
// made for, so that an error is always that item's: an item's failure never
// touches another, and an item no longer wanted takes its errors with it.
//
// A stream follows a redirect only as every request of the program does
// (GstStreamRedirects); one refused fails as an unplayable item. Streams are
// read by the program's own HTTP source (GstHttpSource).
//
// Songs stream as they arrive, except Ogg songs of known size whose server
// serves ranges and for which the cache folder has room: the Ogg demuxer
// reads those from a download buffer, a temporary file filled as the stream
// arrives, so that it knows their length and seeks within them. Where that
// file can't be made or filled after all, or the server refuses the ranges
// the buffer asks for, the song streams instead from where it was.
//
// A seek the stream can't take is not tried: the song plays on where it is.
// A song whose server stays away after its connection went plays what
// arrived; once that has played, the player asks the source to try the
// server again from where its data ends, and should that fail too the song
// fails where it stands, its decoding kept: play() asks the server again
// from there. play() on an item that failed otherwise loads it again, near
// where it stopped.
//
// GStreamer talks from its streaming threads: those only post queued calls to
// this object, and all state changes happen on the thread that owns it. The
// playbin's drain (its next item brought up on a streaming thread) and the
// player's changes of its state each hold the playbin's lock while they wait
// for decodings to stop, so the player never lets them meet (StateChange).
// A decoding that failed is held out of the playbin's changes of state and
// stopped by the player only once the playbin is down: a paused playbin
// keeps the threads that brought its sound waiting in its output, and a
// decoding whose thread waits there could not stop. Nothing is ever sent
// into a paused playbin's stream from this thread either.
//
// Starting GStreamer (gst_init reads its plugin registry, and builds it on a
// first launch) and making the playbin take long enough to hold up the first
// window, so both run on a worker thread, from construction on or, made with
// `Start::Later`, from `start()` (the application calls it at its first
// frame, so that the worker's loading does not compete with the window's).
// Until the playbin is there the player keeps its items, rate, volume and a wanted seek
// as usual and applies them once it arrives: the first item then loads, seeks
// and plays as if it had been inserted just then.
class GstQueuePlayer : public QueuePlayer
{
    Q_OBJECT
public:
    // `audioSink` is a gst-launch description of the output ("fakesink
    // sync=true" in tests); empty means the system's default output.
    enum class Start { Now, Later };
    explicit GstQueuePlayer(
        const QString &audioSink = {}, Start when = Start::Now, QObject *parent = nullptr);
    ~GstQueuePlayer() override;

    // Starts GStreamer on the worker, once; later calls do nothing.
    void start();

    QList<QueuePlayerItemPtr> items() const override { return m_items; }
    void insert(const QueuePlayerItemPtr &item, const QueuePlayerItemPtr &after) override;
    void remove(const QueuePlayerItemPtr &item) override;
    void removeAllItems() override;
    void advanceToNextItem() override;

    void play() override;
    void pause() override;
    bool isPlaying() const override { return m_playing; }

    void seek(double seconds) override;
    double currentTime() const override;

    double volume() const override { return m_volume; }
    void setVolume(double volume) override;

    AudioOutput audioOutput() const override { return m_audioOutput; }
    // Reopens the current item on the new output at the position it was at.
    void setAudioOutput(const AudioOutput &output) override;

    // The item whose decoding a message of the playbin came from; none when
    // it came from no decoding (the output).
    using Origin = std::optional<std::weak_ptr<QueuePlayerItem>>;

    // How an error bears on a song's download buffer.
    enum class BufferFault {
        None, // not the buffer's
        Unusable, // its file can't be made or filled
        RangesRefused, // the server answers a range with the whole stream
    };

private:
    // The GStreamer callbacks, with GStreamer's own signatures.
    friend struct GstQueuePlayerCallbacks;
    void postMessage(GstMessage *message);
    void noteSource(GstElement *source);
    // On the streaming thread that found the type of a decoding's stream.
    void chooseBuffer(GstElement *decoding, GstCaps *caps);
    static void hideRanges(GstElement *source);
    static BufferFault faultOf(GstElement *playbin, GstMessage *error);
    // A decoding with a buffer that the playbin let go of, and its stop on
    // the player's thread.
    void letGo(GstElement *decoding);
    void stopLetGo();
    void attachPlaybin(GstElement *playbin);
    void releaseGate();
    void commitNext();
    // A decoding's drain through the playbin's handler, from start to end;
    // none starts while the player changes the playbin's state.
    bool beginDrain();
    void endDrain();
    class StateChange;
    void notePlayed(GstPadProbeInfo *info);

    void handleMessage(GstMessage *message, quint64 generation, const Origin &origin, BufferFault fault);
    void handlePrerolled();
    void handleStreamStart();
    void handleEndOfStream();
    void handleError(GstMessage *message, const Origin &origin, BufferFault fault);
    // The server of `source` stayed away after its connection went.
    void handleSourceLost(const Origin &origin, GstElement *source);
    // An error of a decoding opened for an item that is not the current one.
    void handleOtherError(const QueuePlayerItemPtr &item, GstMessage *message, BufferFault fault);
    // Where the current item (returned) failed, for Play to go on from.
    QueuePlayerItemPtr noteFailure();
    // The current item fails where it is; `held` is the error of its held
    // decoding, which stops with it.
    void failCurrent(GstMessage *held);
    // The current item ran out of what arrived and its server stays away: it
    // fails there, its decoding kept to go on from there.
    void failInPlace();
    void retryCurrent();
    // The current item loads again from `position`, after the decoding that
    // failed with `held`.
    void reloadCurrent(GstMessage *held, double position);
    // The current item loads again without a buffer, from where it was.
    void streamInstead(GstMessage *message, BufferFault fault);
    void markStreamed(const QueuePlayerItemPtr &item, BufferFault fault);
    void markStreamedLocked(const QueuePlayerItemPtr &item, BufferFault fault);
    // Whether the item streams in place of its buffer; and, then, whether its
    // server refuses ranges.
    std::optional<bool> streamedInstead(const QueuePlayerItemPtr &item) const;
    std::optional<bool> streamedLocked(const std::weak_ptr<QueuePlayerItem> &item) const;
    // Where the current item is, or is being sought to: where it goes on
    // after a reload.
    double resumePosition() const;
    // Whether the current item's stream can be sought to `seconds`.
    bool canSeekTo(double seconds) const;
    // The source of `item` that waits for its server, if any.
    GstElement *lostSource(const QueuePlayerItemPtr &item) const;
    void forgetLost(const QueuePlayerItemPtr &item);
    void forgetAllLost();
    // At each tick: once the current item's sound stands still after its
    // server stayed away, its source asks the server again.
    void watchLost(double time);
    // Until the handed-over item's stream flows, watches for the end of the
    // current item's sound.
    void watchHandOver();
    void endBeforeHandOver();
    // The next item handed to the playbin will not come, and the playbin
    // would wait for it at the end of the current one.
    void endWithoutNext();
    // Under m_mutex: the playbin is about to make a source for `uri`, for `item`.
    void openingLocked(const QueuePlayerItemPtr &item, const QByteArray &uri);

    // Loads the first item afresh (a hard switch), or stops when there is none.
    void loadCurrent();
    void unload();
    // Tells the streaming thread which URI to play after the current one.
    void publishNext();
    void setNextLocked();
    bool hasCommittedNext() const;
    void queryDuration();
    void updateTicker();
    // A flushing seek of the prerolled playbin, within the item: accurate,
    // or `near` (the nearest place the stream finds without reading up to
    // it, for a song loaded again where it stopped).
    void seekPlaybin(double seconds, bool near = false);
    void tick();
    // A new sink for `output`; null for the playbin's own choice.
    GstElement *makeAudioSink(const AudioOutput &output) const;

    // Null until the worker thread has made it.
    GstElement *m_playbin = nullptr;
    QFutureWatcher<GstElement *> m_starting;
    bool m_started = false;
    bool m_holdsGate = false; // GstStartGate, until the playbin is made
    QList<QueuePlayerItemPtr> m_items;
    GstStreamRedirects m_redirects;
    bool m_playing = false;
    bool m_prerolled = false;
    bool m_awaitingFirstStart = false;
    // The item handed over too late goes on as the current one once its
    // stream starts.
    bool m_resumeAtStart = false;
    double m_volume = 1.0;
    std::optional<double> m_pendingSeek;
    bool m_pendingSeekNear = false;
    // A seek handed to the playbin, until it prerolled there.
    std::optional<double> m_seeking;
    // Items whose server stayed away, with the source that waits for it
    // (held).
    struct Lost
    {
        std::weak_ptr<QueuePlayerItem> item;
        GstElement *source = nullptr;
    };
    QList<Lost> m_lost;
    // The current item's source was asked to try its server again.
    bool m_resumeAsked = false;
    // The position the current item stands still at (-1: not known), and for
    // how many ticks.
    double m_stillAt = -1;
    int m_stillTicks = 0;
    // Where the item that failed last stopped, and whether it failed there
    // with its decoding kept.
    std::weak_ptr<QueuePlayerItem> m_failedItem;
    double m_failedAt = 0;
    bool m_failedInPlace = false;
    QTimer m_ticker;
    QTimer m_handOverWatch;
    // The output the player was built with stands for the system default.
    QString m_defaultSinkDescription;
    AudioOutput m_audioOutput;

    // Bumped on every hard load or stop; messages of an older pipeline run are
    // dropped.
    std::atomic<quint64> m_generation = 0;

    // Decodings with a buffer that the playbin let go of, not stopped yet.
    // Its own lock: the playbin tells of them holding its own.
    QMutex m_letGoMutex;
    QList<GstElement *> m_letGo;

    // Shared with the streaming thread.
    mutable QMutex m_mutex;
    QByteArray m_nextUri;
    // Songs that stream in place of their buffer, and whether their server
    // refuses ranges.
    struct Streamed
    {
        std::weak_ptr<QueuePlayerItem> item;
        bool rangesRefused = false;
    };
    QList<Streamed> m_streamed;
    // Changes of the playbin's state under way (StateChange), and the threads
    // in a drain.
    int m_changingState = 0;
    QList<Qt::HANDLE> m_draining;
    QWaitCondition m_drainsEnded;
    // Held weakly: the streaming thread never owns an item, and an item that is
    // gone can never be mistaken for a newer one that happens to share its
    // address.
    std::weak_ptr<QueuePlayerItem> m_nextItem;
    // The next item handed to the playbin (`m_hasCommitted`), even when that
    // item has been dropped since.
    std::weak_ptr<QueuePlayerItem> m_committedItem;
    bool m_hasCommitted = false;
    // After the hand-over, the length the playing item played to, once the
    // handed-over item's stream started (unknown until then).
    qint64 m_playedLength = -1;
    // Seen on the streaming threads: whether the loaded item's own start has
    // gone by, so the next start is the handed-over item's; and how far the
    // playing stream and the one before it got.
    bool m_loadedItemStarted = false;
    // Whether the current item's end comes by itself after the hand-over: the
    // handed-over item's stream has reached the playbin's filter, or an end of
    // stream was sent there after the current item's last buffer.
    bool m_handOverSettled = false;
    // The item handed over will not come (it failed, or is no longer
    // wanted): the current one ends when its sound does.
    bool m_handOverLost = false;
    // The item, and its address, that the playbin makes its next source for.
    std::weak_ptr<QueuePlayerItem> m_opening;
    QByteArray m_openingUri;
    struct SegmentFree
    {
        void operator()(GstSegment *segment) const;
    };
    std::unique_ptr<GstSegment, SegmentFree> m_playedSegment;
    qint64 m_streamEnd = -1;
    qint64 m_previousStreamEnd = -1;
};
