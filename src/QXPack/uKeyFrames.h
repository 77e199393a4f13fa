#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

class QIODevice;

// The keyframes (sync samples) of the first video track of an MP4 or
// QuickTime file: their presentation times as the player counts positions
// (100 ns, 0 at the start of the track's edit), ascending. A track that marks
// no sync samples has only keyframes. Empty when the file is no such file or
// its sample tables cannot be read (a fragmented file keeps none in its movie box).
std::vector<qint64> keyFrameTimes(QIODevice& file);
std::vector<qint64> keyFrameTimes(const QString& path);

// Among keyframe times, the first in a frame after the one at the position,
// the last in a frame before it, and whether the frame at the position is a
// keyframe, frames counted as frame numbers count them (uFrameNumber.h).
std::optional<qint64> nextKeyFrame(const std::vector<qint64>& keys, qint64 position, qint64 timePerFrame);
std::optional<qint64> previousKeyFrame(const std::vector<qint64>& keys, qint64 position, qint64 timePerFrame);
bool isKeyFrame(const std::vector<qint64>& keys, qint64 position, qint64 timePerFrame);
