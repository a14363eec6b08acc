#pragma once

typedef struct _GstElement GstElement;

namespace GstSinkVolume {

// `sink` as the playbin's output: as it is where it controls its own volume,
// else behind a volume control of its own. Made by the playbin instead, the
// control would be made anew at every load and the old one never freed
// (GStreamer 1.22). Takes a floating `sink`; the output is floating too.
GstElement *withVolume(GstElement *sink);

} // namespace GstSinkVolume
