#pragma once

#include <memory>

#include "Platform/QueuePlayerItem.h"

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;
typedef struct _GstObject GstObject;
typedef struct _GObject GObject;
typedef unsigned int GQuark;

// What the GStreamer player knows of the decodings its playbin makes for its
// items: one uridecodebin an item, with the source it reads from.
namespace GstDecodings {

// The child of `playbin` that `element` is in or, once the playbin let go of
// that, the outermost element it is in.
GstObject *outermost(GstElement *playbin, GstObject *element);
// The decoding that `element` is in; null for any other element (the
// output's). The caller owns the reference.
GstElement *decodingOf(GstElement *playbin, GstObject *element);
bool isDecoding(GstObject *element);

// A decoding that failed is kept out of the playbin's changes of state until
// stopDecoding() stops it, with every thread in it.
void holdDecoding(GstElement *playbin, GstMessage *message);
void stopDecoding(GstElement *playbin, GstMessage *message);
// Stops `decoding`, with every thread in it, its source (held or not) last.
void stop(GstElement *decoding);
// Stops only the source of `decoding` and its download buffer, with the
// buffer's file: never waits for the output of a playbin that still plays.
void stopBuffer(GstElement *decoding);

// Which item each source was made for (GstQueuePlayer::noteSource), and
// whether its stream is kept in a download buffer.
GQuark openedForQuark();
void forgetOpenedFor(void *openedFor);
std::weak_ptr<QueuePlayerItem> openedFor(GObject *source);
GQuark bufferedQuark();

} // namespace GstDecodings
