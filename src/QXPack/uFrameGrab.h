#pragma once

#include <QImage>
#include <QString>
#include <QtGlobal>

// The picture of a video's frame as a file of its own: decoded apart from the
// player's graph, at the video's own size, so that it does not depend on the
// size the player shows it at.

// The frame shown at the position (100 ns), decoded at the video's own size
// into 8-bit RGB; deeper pictures (10-bit) are brought to 8 bits. Null when
// the file cannot be decoded there within a few seconds.
QImage decodeFrameAt(const QString& path, qint64 position);
// The picture as the player shows it: turned clockwise by quarter turns, then
// mirrored left to right and top to bottom as asked.
QImage shownFrame(const QImage& decoded, int quarters, bool flipHorizontal, bool flipVertical);
// "<file name without extension>_<h-mm-ss-ff>.png" from a position text h:mm:ss:ff.
QString frameFileName(const QString& video, const QString& position);
// Writes the picture as PNG in the folder under the name, or, when a file of
// that name is there, under "name (2).png", "name (3).png"...: never over a
// file. The full path written, or empty with the reason in error.
QString writeNewPng(const QImage& image, const QString& folder, const QString& name, QString& error);
