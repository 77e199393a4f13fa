#pragma once

#include "uFileRepair.h"

#include <gst/gst.h>

#include <string>
#include <vector>

// Learns a file's streams before any graph runs: a private pipeline
// filesrc ! parsebin ! queue ! fakesink per stream, brought to preroll.
// Appends each stream's caps (the caller owns them) in parsebin's order;
// false when the file does not preroll within the bound, or has no stream.
// The file is read with the patches applied (uFileRepair).
bool qxProbeStreams(const std::string& location, guint timeoutMs, const std::vector<TBytePatch>& patches,
                    std::vector<GstCaps*>& caps);

// The caps of a demuxer's or parser's pad: those it has, else those it can give.
// A parser exposes a stream before its caps are complete; its possible caps
// still say the stream's kind. The caller owns them.
GstCaps* qxPadCaps(GstPad* pad);

// The number of streams a demuxer announces in its stream collection; 0 for another message.
guint qxCollectionSize(GstMessage* message);
