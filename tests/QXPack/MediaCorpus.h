#pragma once

#include "uBuildThread.h"

#include <QImage>
#include <QString>
#include <QTransform>

#include <vector>

// The variety of files people own, made by ffmpeg once per build folder and
// kept in its test-media/ folder: one short clip per codec and container the
// player must read, rotations with and without a mirror, extra and damaged
// tracks, damaged and unusual files. Each case says what a click on the clip
// shows. Used by the tests and the benchmarks alike; no test framework here.
namespace MediaCorpus {

// What is done to the file once ffmpeg made it.
enum TDamage {
    dmNone,
    dmFirst4KiB,           // only its first 4 KiB are kept: no index at all
    dmFirstHalf,           // cut in the middle of its pictures, the index being in front
    dmNoAudioDescription,  // the audio track's sample description box is gone
    dmNoVideoDescription,  // the same for the video track
    dmUnknownAudioCodec,   // the audio track's codec is one nobody knows
    dmUnknownVideoCodec,   // the same for the video track
    dmHugeSampleMidway,    // the index gives a sample in the middle an absurd size
    dmNotMedia,            // the file is replaced by a line of text
};

struct TCase {
    const char* name;      // the file's name, also the test's
    // ffmpeg's arguments before the output; "{dir}" is the corpus folder,
    // "{video}" the common moving picture, "{audio}" the common sound.
    const char* ffmpeg;
    TDamage damage;
    // What the build answers: brOK (picture and sound), brVideoOnly,
    // brAudioOnly or brError ("cannot be read").
    TBuildResult expected;
    // The display matrix written into the video track: clockwise rotation in
    // degrees, after a horizontal mirror of the coded picture when mirror.
    int rotation;
    bool mirror;
    // Why the case expects what it does, when that is not obvious.
    const char* note;
};

const std::vector<TCase>& cases();
// The case of that name; none for an unknown name.
const TCase* find(const QString& name);

// The folder of the corpus, made on demand.
QString folder();
// The clip of the case, made when missing (safe from parallel test programs);
// empty when ffmpeg failed.
QString clip(const TCase& c);

// What the display matrix written into the clip does to the coded picture.
QTransform displayTransform(const TCase& c);
// ffmpeg's first picture of the clip as ffmpeg shows it (its display matrix
// applied), 64 x 48 or, turned sideways, 48 x 64, in colour; null when ffmpeg
// could not decode it.
QImage referenceFrame(const TCase& c);
// The mean difference (0..255) of two pictures' grey levels at the size of
// the second: small for the same frame, large for another one.
double greyDistance(const QImage& picture, const QImage& reference);
// Above this, a picture is not the reference frame.
constexpr double kSameFrame = 12.0;

} // namespace MediaCorpus
