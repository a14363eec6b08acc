#pragma once

// GIO before any Qt header: Qt's "signals" keyword is a name in GIO's.
#include <gio/gio.h>
#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include "HttpStream.h"

// What the two halves of the program's HTTP source share: the element
// (GstHttpSource.cpp) and its requests to the server
// (GstHttpSourceRequests.cpp).

GST_DEBUG_CATEGORY_EXTERN(lirnaHttpSrcDebug);

extern "C" {

struct LirnaHttpSrc
{
    GstBaseSrc parent;

    // Under `lock`: the properties, and the waits of the streaming thread.
    GMutex lock;
    GCond wake;
    gchar *location;
    GTlsDatabase *tlsDatabase;
    guint timeout;
    gboolean unlocked;
    gboolean resumeAsked;

    GCancellable *cancellable;
    // The streaming thread's own.
    HttpStream *stream;
    guint64 position; // of the next byte read
    gint64 size; // -1 while unknown
    gint seekable; // atomic: asked from other threads
    gboolean delivered; // a byte went out since the start
    guint failures; // tries in a row without a byte
    gchar *failure; // what the last one met
    guint failedStatus; // its HTTP status, if any
    // The body flowing now is the whole stream again, past what arrived.
    gboolean skipped;
};

struct LirnaHttpSrcClass
{
    GstBaseSrcClass parent;
};

} // extern "C"

namespace GstHttpSourceRequests {

constexpr guint BlockSize = 32 * 1024;

// What came of asking the server.
enum class Outcome {
    Open, // a body flows from the offset asked
    Ended, // the stream has nothing past the offset
    Lost, // no answer to use: worth asking again
    Fatal, // an error is posted
    Flushing, // stopped meanwhile
};

gchar *locationOf(LirnaHttpSrc *src);
void setFailure(LirnaHttpSrc *src, const char *what, guint status);
void postError(LirnaHttpSrc *src, GstResourceError code, gchar *text, GstStructure *details = nullptr);
// Asks for the stream from `offset` on until a body flows, trying again as a
// connection that went is; a server that stays away is waited for.
// `continuing`: the connection went at `offset` and the same stream goes on;
// otherwise the stream is sought there.
Outcome open(LirnaHttpSrc *src, guint64 offset, bool continuing);
GstFlowReturn flowOf(Outcome outcome);

} // namespace GstHttpSourceRequests
