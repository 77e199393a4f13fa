#pragma once

#include <gst/gst.h>

#include <string>
#include <vector>

// A file's bytes as the demuxer is to read them: a few bytes replaced at an
// offset, the file itself untouched.
struct TBytePatch {
    guint64 offset;
    std::string bytes;
};

// The MP4 demuxer refuses a whole file when one track's sample tables are
// incomplete (no sample description, no sample sizes...), though the other
// tracks are whole. Such a track is hidden by renaming its "trak" box "free",
// which every reader skips; answers the patches that do it (none for a sound
// file, or one that is not MP4 or QuickTime).
std::vector<TBytePatch> qxHideUnreadableTracks(const std::string& location);

// Applies the patches to every buffer the source gives, pushed or pulled.
void qxPatchSource(GstElement* source, std::vector<TBytePatch> patches);
