#pragma once

typedef struct _GstElement GstElement;

// The program's own GStreamer source of http and https streams
// ("lirnahttpsrc", HttpStream underneath), the only one its playbins use:
//
// - It never follows a redirect: it reports the answer (an "http-headers"
//   element message, as GStreamer's HTTP sources post one) and stops with an
//   error whose details give the "http-status-code"; the player decides.
// - It asks for ranges from the first request on ("Range: bytes=0-"), and
//   serves a seek only where the server showed it serves them (a 206, or an
//   "Accept-Ranges: bytes"): elsewhere a seek is refused before anything is
//   flushed, and the song plays on.
// - A connection that breaks, stalls or is refused mid-song is asked again
//   from where its data ends, at once and then three times over 3.5 s; a
//   server that ignores the Range of that request has what arrived skipped
//   again, and one that answers 416 or has nothing more ends the stream there.
//   Should the server stay away, the source posts a LostMessage and waits
//   until resume() asks it to try again, or it is stopped; what arrived plays
//   meanwhile.
// - Nothing arrived at all: the stream fails with an error instead.
namespace GstHttpSource {

constexpr auto FactoryName = "lirnahttpsrc";
// An element message of the source: its server stayed away; "position" is
// the byte its data ends before.
constexpr auto LostMessage = "lirna-stream-lost";

// Makes the element known to GStreamer, once per process, after gst_init.
void registerElement();
// Whether `element` is such a source.
bool isSource(GstElement *element);
// A source that waits after its server stayed away tries again; on any
// other element, nothing.
void resume(GstElement *source);

} // namespace GstHttpSource
