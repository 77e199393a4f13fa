/*
 * Finds the tracks of an MP4 or QuickTime file that lack the sample tables the demuxer needs, and
 * hides them from it without writing the file. qxHideUnreadableTracks reads the top-level moov box
 * whole and walks its direct children. For each trak that readable() rejects, it answers a patch
 * that overwrites that trak's four type bytes with "free". qxPatchSource then puts a pad probe on
 * a source element, which copies each patch into every buffer whose byte range overlaps it. boxAt,
 * child and path parse box headers from memory and bound each box by its parent's end.
 */
#include "uFileRepair.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>

namespace {

// A box of an ISO (MP4, QuickTime) file; offsets from the file's start or,
// for boxes read into memory, from the start of what was read.
struct TBox {
    std::string type;
    // start is the header's first byte, body the first byte after the 8- or 16-byte header, and
    // end is one past the box's last byte; start <= body <= end holds for every box boxAt answers.
    guint64 start = 0;
    guint64 body = 0;
    guint64 end = 0;
};

// Larger index boxes exist only in files no person owns; they are left alone.
constexpr guint64 kLargestIndex = 64ull << 20;

// Reads big-endian, as ISO box sizes and counts are stored; the caller makes sure the 4 (or 8)
// bytes are there.
guint32 be32(const unsigned char* p)
{
    return (guint32(p[0]) << 24) | (guint32(p[1]) << 16) | (guint32(p[2]) << 8) | guint32(p[3]);
}

guint64 be64(const unsigned char* p)
{
    return (guint64(be32(p)) << 32) | be32(p + 4);
}

// The box whose header begins at `at`, ending at most at `limit`.
std::optional<TBox> boxAt(const unsigned char* header, gsize available, guint64 at, guint64 limit)
{
    // A header needs at least 8 bytes: a 32-bit size, then the 4-byte type.
    if (available < 8)
        return std::nullopt;
    guint64 size = be32(header);
    guint64 headerSize = 8;
    // A size of 1 means a 64-bit size follows the type and the header is 16 bytes; a size of 0
    // means the box runs to the limit.
    if (size == 1) {
        if (available < 16)
            return std::nullopt;
        size = be64(header + 8);
        headerSize = 16;
    } else if (size == 0) {
        size = limit - at;
    }
    // Rejects a box smaller than its own header, or one that runs past the limit. The test is size
    // > limit - at, so at + size is never computed beyond it; for example at 100, limit 1000 and
    // size 950 fails, since 950 > 900.
    if (size < headerSize || size > limit - at)
        return std::nullopt;
    return TBox{std::string(reinterpret_cast<const char*>(header) + 4, 4), at, at + headerSize, at + size};
}

// Scans the parent's children in order and answers the first one of the type. A malformed child
// ends the scan with no answer, since no later child can be located past it.
std::optional<TBox> child(const std::string& data, const TBox& parent, const std::string& type)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    for (guint64 at = parent.body; at < parent.end;) {
        const std::optional<TBox> box = boxAt(bytes + at, gsize(parent.end - at), at, parent.end);
        if (!box)
            return std::nullopt;
        if (box->type == type)
            return box;
        at = box->end;
    }
    return std::nullopt;
}

// Descends one child per '/'-separated type, each looked up inside the last; "mdia/minf/stbl" from
// a trak answers its stbl.
std::optional<TBox> path(const std::string& data, TBox box, const std::string& types)
{
    std::istringstream parts(types);
    for (std::string type; std::getline(parts, type, '/');) {
        const std::optional<TBox> next = child(data, box, type);
        if (!next)
            return std::nullopt;
        box = *next;
    }
    return box;
}

// What the demuxer needs of a track before it reads any of it: a sample
// description with an entry and the four sample tables.
bool readable(const std::string& moov, const TBox& trak)
{
    const std::optional<TBox> stbl = path(moov, trak, "mdia/minf/stbl");
    if (!stbl)
        return false;
    const std::optional<TBox> stsd = child(moov, *stbl, "stsd");
    // stsd's body holds 4 bytes of version and flags, then the 32-bit entry count read here; a
    // body under 8 bytes or a count of 0 makes the track unreadable.
    if (!stsd || stsd->end - stsd->body < 8 ||
        be32(reinterpret_cast<const unsigned char*>(moov.data()) + stsd->body + 4) == 0)
        return false;
    // Sample sizes may be in stsz or the compact stz2, and chunk offsets in stco or the 64-bit
    // co64; either box of each pair will do.
    return child(moov, *stbl, "stts") && child(moov, *stbl, "stsc") &&
           (child(moov, *stbl, "stsz") || child(moov, *stbl, "stz2")) &&
           (child(moov, *stbl, "stco") || child(moov, *stbl, "co64"));
}

// The deleter of the unique_ptr holding the file, so every return of qxHideUnreadableTracks closes
// it.
struct TCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The file's top-level "moov" box read whole; its start in the file.
bool readMoov(std::FILE* f, std::string& moov, guint64& start)
{
    // Seeks to the end to learn the length, which bounds every top-level box.
    if (fseeko(f, 0, SEEK_END) != 0)
        return false;
    const guint64 length = guint64(ftello(f));
    unsigned char header[16];
    // Reads just each top-level header (up to 16 bytes, fewer near the end) and jumps to its end;
    // any malformed header ends the search with no moov.
    for (guint64 at = 0; at + 8 <= length;) {
        if (fseeko(f, off_t(at), SEEK_SET) != 0)
            return false;
        const gsize got = std::fread(header, 1, sizeof header, f);
        const std::optional<TBox> box = boxAt(header, got, at, length);
        if (!box)
            return false;
        if (box->type == "moov") {
            // A moov larger than kLargestIndex is not read, so nothing is patched.
            if (box->end - box->start > kLargestIndex || fseeko(f, off_t(box->start), SEEK_SET) != 0)
                return false;
            moov.resize(box->end - box->start);
            start = box->start;
            return std::fread(moov.data(), 1, moov.size(), f) == moov.size();
        }
        at = box->end;
    }
    return false;
}

// Copies into the buffer the part of each patch that overlaps it. For example, take a buffer at
// offset 4096 of 4096 bytes and a patch of 4 bytes at 8190: from is 8190 and to is 8192. The
// patch's first 2 bytes land at 4094 in this buffer; the other 2 go into the next one.
GstPadProbeReturn patchBuffer(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    const auto* patches = static_cast<const std::vector<TBytePatch>*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    // A buffer without a byte offset cannot be placed in the file, so it passes unchanged.
    if (!buffer || GST_BUFFER_OFFSET(buffer) == GST_BUFFER_OFFSET_NONE)
        return GST_PAD_PROBE_OK;
    const guint64 start = GST_BUFFER_OFFSET(buffer);
    const guint64 end = start + gst_buffer_get_size(buffer);
    for (const TBytePatch& patch : *patches) {
        const guint64 from = std::max(patch.offset, start);
        const guint64 to = std::min(patch.offset + patch.bytes.size(), end);
        if (from >= to)
            continue;
        // The buffer is made writable only once a patch touches it. That may give a new buffer,
        // which is why the result is stored back into the probe info.
        buffer = gst_buffer_make_writable(buffer);
        gst_buffer_fill(buffer, gsize(from - start), patch.bytes.data() + (from - patch.offset), gsize(to - from));
    }
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

} // namespace

std::vector<TBytePatch> qxHideUnreadableTracks(const std::string& location)
{
    std::vector<TBytePatch> patches;
    const std::unique_ptr<std::FILE, TCloser> file(std::fopen(location.c_str(), "rb"));
    std::string moov;
    guint64 moovStart = 0;
    // A file that cannot be opened, or has no readable moov, answers no patches and is read as it
    // is.
    if (!file || !readMoov(file.get(), moov, moovStart))
        return patches;
    const auto* bytes = reinterpret_cast<const unsigned char*>(moov.data());
    // The moov's own header, parsed again from the copy, gives where its children start; offsets
    // here are relative to the moov.
    const std::optional<TBox> top = boxAt(bytes, moov.size(), 0, moov.size());
    for (guint64 at = top ? top->body : moov.size(); at < moov.size();) {
        const std::optional<TBox> box = boxAt(bytes + at, gsize(moov.size() - at), at, moov.size());
        if (!box)
            break;
        if (box->type == "trak" && !readable(moov, *box))
            patches.push_back({moovStart + box->start + 4, "free"});
        at = box->end;
    }
    return patches;
}

void qxPatchSource(GstElement* source, std::vector<TBytePatch> patches)
{
    // Without patches, or without a static "src" pad on the source, no probe is installed.
    if (patches.empty())
        return;
    GstPad* pad = gst_element_get_static_pad(source, "src");
    if (!pad)
        return;
    // The probe owns its copy of the patches until it is removed with the pad.
    auto owned = std::make_unique<std::vector<TBytePatch>>(std::move(patches));
    // The probe covers buffers both pushed and pulled. Its destroy notify deletes the vector once
    // the probe is removed.
    gst_pad_add_probe(
        pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_PUSH | GST_PAD_PROBE_TYPE_PULL),
        patchBuffer, owned.release(),
        [](gpointer data) { std::unique_ptr<std::vector<TBytePatch>>(static_cast<std::vector<TBytePatch>*>(data)); });
    // Drops only the reference taken by gst_element_get_static_pad; the probe stays on the pad.
    gst_object_unref(pad);
}
