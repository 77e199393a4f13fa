// The keyframe index of a file's video track (sample tables, edit list and
// movie fragments of an MP4 or QuickTime file). Input: the file's bytes.
#include "FuzzSupport.h"
#include "uKeyFrames.h"

#include <QBuffer>

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = fuzzBytes(data, size);
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    const std::vector<qint64> keys = keyFrameTimes(file);
    FUZZ_CHECK(std::is_sorted(keys.begin(), keys.end()), "keyframes in time order");
    FUZZ_CHECK(keys.empty() || keys.front() >= 0, "no keyframe before the start");
    return 0;
}
