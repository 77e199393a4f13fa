// The reader of a file's display matrix (the boxes of an MP4 or QuickTime
// file down to its video track's header). Input: the file's bytes.
#include "FuzzSupport.h"
#include "uOrientation.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = fuzzBytes(data, size);
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    const std::optional<TOrientation> orientation = fileOrientation(file);
    FUZZ_CHECK(!orientation || (orientation->quarters >= 0 && orientation->quarters < 4), "a quarter turn count");
    return 0;
}
