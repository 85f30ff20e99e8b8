// The miniaudio build of this program: playback only, no null backend (a machine without
// sound then has no device at all). No JACK backend either: with no JACK server, JACK's client
// library starts a thread whose object it has already freed when the thread first runs, which
// on a loaded machine crashes the program at start. Desktops play through PulseAudio (or
// PipeWire's) or ALSA.
#pragma once
#define MA_NO_NULL
#define MA_NO_JACK
#define MA_NO_DECODING
#define MA_NO_ENCODING
#define MA_NO_GENERATION
#define MA_NO_RESOURCE_MANAGER
#define MA_NO_NODE_GRAPH
#define MA_NO_ENGINE
#include <miniaudio.h>
