/*
 * Keeps a program's settings on a tree of keys, stored in one of three back ends, and ties that
 * store to a window's life. TPreferencesMan holds the current path in FPath and builds points,
 * rectangles, fonts and string lists from the primitive reads and writes that each back end
 * supplies. TNonePreferencesMan only tracks the path, TRegPreferencesMan maps paths below a root
 * key of a THive, and TIniPreferencesMan edits an in-memory list of ini lines that load fills and
 * save writes back. TOrvanePreferences owns one store, chosen by its mode, and drives it from its
 * owner's events: the mode is detected at the first show, and values are written as one update
 * burst when an accepted close leaves a mode other than none.
 */
#include "uPreferences.h"

#include "uLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include <algorithm>
#include <bit>

namespace {

// Separates the parts of store paths and of the hive paths built from them.
const QChar kSep = QLatin1Char('\\');
// Parent of every titre's root key in the hive; applymode deletes it once it has no sub-key left.
const QString kTessalyKey = QStringLiteral("Software\\Tessaly");

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// True when every character is below 0x80, including for an empty text; sameText uses it to skip
// the collator for plain ASCII.
bool isAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// A line bracketed at both ends counts as a header, so "[]" is the root section; sectionEnd stops
// at such a line and writestring refuses such a name.
bool isHeader(const QString& line)
{
    return line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'));
}

// E.g. path "A\B" gives "[A\B]" and the empty root path gives "[]".
QString header(const QString& path)
{
    return QLatin1Char('[') + path + QLatin1Char(']');
}

} // namespace

// --- TPreferencesMan ---------------------------------------------------------

TPreferencesMan::~TPreferencesMan() = default;

// At the root the key itself is the path; e.g. FPath "Win" and aKey "Main" give "Win\Main".
QString TPreferencesMan::childPath(const QString& aKey) const
{
    return FPath.isEmpty() ? aKey : FPath + kSep + aKey;
}

// A path with no separator (one part, or the root) gives the root, so closing at the root stays
// there.
QString TPreferencesMan::parentPath() const
{
    const qsizetype last = FPath.lastIndexOf(kSep);
    return last < 0 ? QString() : FPath.left(last);
}

// A color is kept as a plain 32-bit integer, so any store reads it back through readInteger.
bool TPreferencesMan::writeColor(const QString& aName, TColor aValue)
{
    return writeInteger(aName, aValue);
}

bool TPreferencesMan::readColor(const QString& aName, TColor& aValue)
{
    return readInteger(aName, aValue);
}

// Stops at the first failed write, so when X fails, Y is not written.
bool TPreferencesMan::writePoint(const QString& aName, const TPoint& aValue)
{
    return writeInteger(aName + QStringLiteral(".X"), aValue.x())
        && writeInteger(aName + QStringLiteral(".Y"), aValue.y());
}

// Reads into locals so that aValue changes only when both X and Y were read.
bool TPreferencesMan::readPoint(const QString& aName, TPoint& aValue)
{
    qint32 x = 0;
    qint32 y = 0;
    if (!readInteger(aName + QStringLiteral(".X"), x) || !readInteger(aName + QStringLiteral(".Y"), y))
        return false;
    aValue = TPoint(x, y);
    return true;
}

// The four parts go into sub-key aName, created if needed; closekey runs even after a failed
// write, so the current key returns to its parent.
bool TPreferencesMan::writeRect(const QString& aName, const TRect& aValue)
{
    if (!openkey(aName, true))
        return false;
    const bool ok = writeInteger(QStringLiteral("Left"), aValue.Left) && writeInteger(QStringLiteral("Top"), aValue.Top)
        && writeInteger(QStringLiteral("Right"), aValue.Right)
        && writeInteger(QStringLiteral("Bottom"), aValue.Bottom);
    closekey();
    return ok;
}

// Opens without creating, fills a local rectangle and copies it out only when all four parts were
// read; the key is closed whatever the outcome.
bool TPreferencesMan::readRect(const QString& aName, TRect& aValue)
{
    if (!openkey(aName, false))
        return false;
    TRect rect;
    const bool ok = readInteger(QStringLiteral("Left"), rect.Left) && readInteger(QStringLiteral("Top"), rect.Top)
        && readInteger(QStringLiteral("Right"), rect.Right) && readInteger(QStringLiteral("Bottom"), rect.Bottom);
    closekey();
    if (ok)
        aValue = rect;
    return ok;
}

// Booleans go through writeBool so each store uses its own form (0/1 or True/False); the chain
// stops at the first failure and closekey still runs.
bool TPreferencesMan::writeFont(const QString& aName, const TFontValue& aValue)
{
    if (!openkey(aName, true))
        return false;
    const bool ok = writeInteger(QStringLiteral("Charset"), aValue.Charset)
        && writeInteger(QStringLiteral("Color"), aValue.Color) && writestring(QStringLiteral("Name"), aValue.Name)
        && writeInteger(QStringLiteral("Pitch"), aValue.Pitch)
        && writeInteger(QStringLiteral("PixelsperInch"), aValue.PixelsPerInch)
        && writeInteger(QStringLiteral("Size"), aValue.Size) && writeBool(QStringLiteral("Bold"), aValue.Bold)
        && writeBool(QStringLiteral("Italic"), aValue.Italic)
        && writeBool(QStringLiteral("StrikeOut"), aValue.StrikeOut)
        && writeBool(QStringLiteral("Underline"), aValue.Underline);
    closekey();
    return ok;
}

// The ten parts are read into a local font that reaches aValue only when every part was read.
bool TPreferencesMan::readFont(const QString& aName, TFontValue& aValue)
{
    if (!openkey(aName, false))
        return false;
    TFontValue font;
    const bool ok = readInteger(QStringLiteral("Charset"), font.Charset)
        && readInteger(QStringLiteral("Color"), font.Color) && readstring(QStringLiteral("Name"), font.Name)
        && readInteger(QStringLiteral("Pitch"), font.Pitch)
        && readInteger(QStringLiteral("PixelsperInch"), font.PixelsPerInch)
        && readInteger(QStringLiteral("Size"), font.Size) && readBool(QStringLiteral("Bold"), font.Bold)
        && readBool(QStringLiteral("Italic"), font.Italic) && readBool(QStringLiteral("StrikeOut"), font.StrikeOut)
        && readBool(QStringLiteral("Underline"), font.Underline);
    closekey();
    if (ok)
        aValue = font;
    return ok;
}

// Deletes every name that readNames lists in the sub-key, not only "StringN"; deletion continues
// after a failure, and the result is false if any failed. A missing sub-key gives false.
bool TPreferencesMan::clearStrings(const QString& aName)
{
    if (!openkey(aName, false))
        return false;
    QStringList names;
    readNames(names);
    bool ok = true;
    for (const QString& name : names)
        ok = deletestring(name) && ok;
    closekey();
    return ok;
}

// The result of clearStrings is ignored, so a missing sub-key is simply created next. The loop
// stops at the first failed write, leaving the earlier items stored.
bool TPreferencesMan::writeStrings(const QString& aName, const QStringList& aValue)
{
    clearStrings(aName);
    if (!openkey(aName, true))
        return false;
    bool ok = true;
    for (qsizetype i = 0; ok && i < aValue.size(); ++i)
        ok = writestring(QStringLiteral("String") + QString::number(i), aValue.at(i));
    closekey();
    return ok;
}

// Reads every value of the sub-key, whatever its name, in the order readNames lists them. One
// unreadable value fails the whole read and leaves aValue unchanged.
bool TPreferencesMan::readStrings(const QString& aName, QStringList& aValue)
{
    if (!openkey(aName, false))
        return false;
    QStringList names;
    readNames(names);
    QStringList items;
    bool ok = true;
    for (const QString& name : names) {
        QString item;
        ok = readstring(name, item);
        if (!ok)
            break;
        items.append(item);
    }
    closekey();
    if (ok)
        aValue = items;
    return ok;
}

// --- TNonePreferencesMan -----------------------------------------------------

bool TNonePreferencesMan::readNames(QStringList&)
{
    // Nothing is stored, so the list is left untouched.
    return false;
}

bool TNonePreferencesMan::readKeys(QStringList&)
{
    return false;
}

// Only the path moves, so composite reads and writes still open and close sub-keys in step.
bool TNonePreferencesMan::openkey(const QString& aKey, bool)
{
    FPath = childPath(aKey);
    return true;
}

bool TNonePreferencesMan::closekey()
{
    FPath = parentPath();
    return true;
}

bool TNonePreferencesMan::writestring(const QString&, const QString&)
{
    return true;
}

bool TNonePreferencesMan::readstring(const QString&, QString&)
{
    return false;
}

// With readNames failing, clearStrings on this store deletes nothing and answers true.
bool TNonePreferencesMan::deletestring(const QString&)
{
    return false;
}

bool TNonePreferencesMan::writeBool(const QString&, bool)
{
    return true;
}

bool TNonePreferencesMan::readBool(const QString&, bool&)
{
    return false;
}

bool TNonePreferencesMan::writeInteger(const QString&, qint32)
{
    return true;
}

bool TNonePreferencesMan::readInteger(const QString&, qint32&)
{
    return false;
}

bool TNonePreferencesMan::writeDouble(const QString&, double)
{
    return true;
}

bool TNonePreferencesMan::readDouble(const QString&, double&)
{
    return false;
}

// --- TRegPreferencesMan ------------------------------------------------------

TRegPreferencesMan::TRegPreferencesMan(const QString& rootkey, const QString& hiveFile)
    : FHive(hiveFile)
    , FRootKey(rootkey)
{
    // Creates the root key up front, because openkey without cancreate and closekey only check
    // that a key exists.
    FHive.createKey(FRootKey);
}

// The root store path maps to the root key itself; other paths hang below it.
QString TRegPreferencesMan::hivePath(const QString& path) const
{
    return path.isEmpty() ? FRootKey : FRootKey + kSep + path;
}

bool TRegPreferencesMan::readNames(QStringList& list)
{
    return FHive.valueNames(hivePath(FPath), list);
}

bool TRegPreferencesMan::readKeys(QStringList& list)
{
    return FHive.subKeyNames(hivePath(FPath), list);
}

// FPath moves only when the hive key exists or, with cancreate, was created; otherwise it stays on
// the current key.
bool TRegPreferencesMan::openkey(const QString& aKey, bool cancreate)
{
    const QString path = childPath(aKey);
    const QString key = hivePath(path);
    if (!FHive.keyExists(key) && !(cancreate && FHive.createKey(key)))
        return false;
    FPath = path;
    return true;
}

// Moves to the parent path unconditionally, then reports whether that key still exists.
bool TRegPreferencesMan::closekey()
{
    FPath = parentPath();
    return FHive.keyExists(hivePath(FPath));
}

bool TRegPreferencesMan::writestring(const QString& aName, const QString& aValueStr)
{
    return FHive.setString(hivePath(FPath), aName, aValueStr);
}

bool TRegPreferencesMan::readstring(const QString& aName, QString& aValueStr)
{
    return FHive.queryString(hivePath(FPath), aName, aValueStr);
}

bool TRegPreferencesMan::deletestring(const QString& aName)
{
    return FHive.deleteValue(hivePath(FPath), aName);
}

bool TRegPreferencesMan::writeBool(const QString& aName, bool aValue)
{
    return FHive.setDword(hivePath(FPath), aName, aValue ? 1 : 0);
}

// Only 0 and 1 read back; e.g. a stored 2 fails and leaves aValue unchanged.
bool TRegPreferencesMan::readBool(const QString& aName, bool& aValue)
{
    quint32 value = 0;
    if (!FHive.queryDword(hivePath(FPath), aName, value) || value > 1)
        return false;
    aValue = value == 1;
    return true;
}

// The bit pattern is kept: -1 is stored as 0xFFFFFFFF and readInteger turns it back into -1.
bool TRegPreferencesMan::writeInteger(const QString& aName, qint32 aValue)
{
    return FHive.setDword(hivePath(FPath), aName, quint32(aValue));
}

bool TRegPreferencesMan::readInteger(const QString& aName, qint32& aValue)
{
    quint32 value = 0;
    if (!FHive.queryDword(hivePath(FPath), aName, value))
        return false;
    aValue = qint32(value);
    return true;
}

// The eight bytes are laid out little-endian whatever the host, so readDouble gets the same value
// on any host.
bool TRegPreferencesMan::writeDouble(const QString& aName, double aValue)
{
    QByteArray data(8, '\0');
    qToLittleEndian(std::bit_cast<quint64>(aValue), data.data());
    return FHive.setBinary(hivePath(FPath), aName, data);
}

// Anything but exactly 8 binary bytes fails and leaves aValue unchanged.
bool TRegPreferencesMan::readDouble(const QString& aName, double& aValue)
{
    QByteArray data;
    if (!FHive.queryBinary(hivePath(FPath), aName, data) || data.size() != 8)
        return false;
    aValue = std::bit_cast<double>(qFromLittleEndian<quint64>(data.constData()));
    return true;
}

void TRegPreferencesMan::beginUpdate()
{
    FHive.beginUpdate();
}

bool TRegPreferencesMan::endUpdate()
{
    return FHive.endUpdate();
}

// --- TIniPreferencesMan ------------------------------------------------------

TIniPreferencesMan::TIniPreferencesMan(const QString& fileName, const QLocale& locale)
    : FFileName(fileName)
    , FLocale(locale)
    , FCollator(locale)
{
    // Doubles are written without group separators and read rejecting them, so 1234.5 never
    // appears as "1,234.5".
    FLocale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    FCollator.setCaseSensitivity(Qt::CaseInsensitive);
    // Loading comes before the root lookup, so an existing "[]" header is found rather than added;
    // a new file gets "[]" as its first line.
    load();
    bool created = false;
    FSection = section(QString(), created);
}

// The lines are written back even when nothing changed; save itself refuses when the file could
// not be read.
TIniPreferencesMan::~TIniPreferencesMan()
{
    save();
}

// Decides the encoding and line break that save reuses. A missing file leaves no lines and keeps
// the UTF-8 and "\n" defaults; a file that exists but will not open sets FReadFailed.
void TIniPreferencesMan::load()
{
    QFile file(FFileName);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        FReadFailed = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    QString text;
    if (bytes.startsWith("\xef\xbb\xbf")) {
        FEncoding = enUtf8Bom;
        // Only the first mark is the file's: another one after it is text, kept for the write back.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        text = decoder.decode(bytes.mid(3));
    } else if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff")) {
        // The mark sets the byte order used both for decoding here and for encoding at save.
        FEncoding = bytes.startsWith("\xff\xfe") ? enUtf16LE : enUtf16BE;
        QStringDecoder decoder(FEncoding == enUtf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        text = decoder.decode(bytes);
    } else {
        QStringDecoder decoder(QStringConverter::Utf8);
        text = decoder.decode(bytes);
        // Bytes that are not UTF-8 come from a single-byte code page; Latin-1
        // keeps every one of them for the write back.
        if (decoder.hasError()) {
            FEncoding = enLatin1;
            text = QString::fromLatin1(bytes);
        }
    }
    // The first line break decides the one used at save. E.g. "a\r\nb" gives cr 1 and lf 2, so
    // "\r\n"; a lone "\r" first gives "\r"; when "\n" comes first the default stays.
    const qsizetype lf = text.indexOf(QLatin1Char('\n'));
    const qsizetype cr = text.indexOf(QLatin1Char('\r'));
    if (cr >= 0 && (lf < 0 || cr < lf))
        FLineBreak = cr + 1 == lf ? QStringLiteral("\r\n") : QStringLiteral("\r");
    FLines = splitLines(text);
}

// Puts the remembered break after every line, the last one included, then encodes the text as it
// was read.
bool TIniPreferencesMan::save()
{
    if (FReadFailed)
        return false;
    QString text;
    for (const QString& line : FLines)
        text += line + FLineBreak;
    QByteArray data;
    switch (FEncoding) {
    case enUtf8:
        data = text.toUtf8();
        break;
    case enUtf8Bom:
        // The file had a mark when read, so it gets one back.
        data = QByteArray("\xef\xbb\xbf") + text.toUtf8();
        break;
    case enUtf16LE:
    case enUtf16BE: {
        // WriteBom puts the byte-order mark back in front of the UTF-16 text.
        QStringEncoder encoder(FEncoding == enUtf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::WriteBom);
        data = encoder.encode(text);
        break;
    }
    case enLatin1:
        // Characters that Latin-1 cannot hold would be lost; UTF-8 keeps them.
        data = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; }) ? text.toLatin1()
                                                                                                    : text.toUtf8();
        break;
    }
    // QSaveFile replaces the target only at commit, so a failure midway leaves the old file in
    // place.
    QSaveFile file(FFileName);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    logLine(QStringLiteral("The preferences could not be written to ") + FFileName);
    return false;
}

bool TIniPreferencesMan::endUpdate()
{
    return save();
}

// Qt's case-insensitive compare decides first; only when it fails and a text has non-ASCII
// characters does the case-insensitive locale collator decide.
bool TIniPreferencesMan::sameText(const QString& a, const QString& b) const
{
    if (QString::compare(a, b, Qt::CaseInsensitive) == 0)
        return true;
    if (isAscii(a) && isAscii(b))
        return false;
    return FCollator.compare(a, b) == 0;
}

// Scans every line; when a header appears twice, the first one wins.
qsizetype TIniPreferencesMan::findHeader(const QString& path) const
{
    const QString wanted = header(path);
    for (qsizetype i = 0; i < FLines.size(); ++i)
        if (sameText(FLines.at(i), wanted))
            return i;
    return -1;
}

// A missing section is appended at the end, after an empty separator line unless the list is
// empty.
qsizetype TIniPreferencesMan::section(const QString& path, bool& created)
{
    const qsizetype found = findHeader(path);
    created = found < 0;
    if (!created)
        return found;
    if (!FLines.isEmpty())
        FLines.append(QString());
    FLines.append(header(path));
    return FLines.size() - 1;
}

// Values end at the first empty line, header or end after FSection; an empty section gives
// FSection + 1.
qsizetype TIniPreferencesMan::sectionEnd() const
{
    qsizetype i = FSection + 1;
    while (i < FLines.size() && !FLines.at(i).isEmpty() && !isHeader(FLines.at(i)))
        ++i;
    return i;
}

// Only the current section is searched. The name is the text before the first "=", so "a=b=c" has
// the name "a", and lines without "=" are skipped.
qsizetype TIniPreferencesMan::findValue(const QString& aName) const
{
    const qsizetype end = sectionEnd();
    for (qsizetype i = FSection + 1; i < end; ++i) {
        const qsizetype eq = FLines.at(i).indexOf(QLatin1Char('='));
        if (eq >= 0 && sameText(FLines.at(i).left(eq), aName))
            return i;
    }
    return -1;
}

// Appends the section's names in line order to whatever list already held; it always succeeds.
bool TIniPreferencesMan::readNames(QStringList& list)
{
    const qsizetype end = sectionEnd();
    for (qsizetype i = FSection + 1; i < end; ++i) {
        const qsizetype eq = FLines.at(i).indexOf(QLatin1Char('='));
        if (eq >= 0)
            list.append(FLines.at(i).left(eq));
    }
    return true;
}

// Children come from headers that start with the current path plus a separator. E.g. at "A", the
// header "[A\B\C]" gives "B"; at the root, "[]" is too short and "[X]" gives "X". Each child is
// listed once, compared without regard to case.
bool TIniPreferencesMan::readKeys(QStringList& list)
{
    const QString prefix = FPath.isEmpty() ? QStringLiteral("[") : QLatin1Char('[') + FPath + kSep;
    QStringList found;
    for (const QString& line : FLines) {
        if (!isHeader(line) || line.size() <= prefix.size() + 1 || !sameText(line.left(prefix.size()), prefix))
            continue;
        const QString child = line.mid(prefix.size(), line.size() - prefix.size() - 1).section(kSep, 0, 0);
        if (!child.isEmpty()
            && std::none_of(found.cbegin(), found.cend(), [&](const QString& name) { return sameText(name, child); }))
            found.append(child);
    }
    list.append(found);
    return true;
}

bool TIniPreferencesMan::openkey(const QString& aKey, bool cancreate)
{
    const QString path = childPath(aKey);
    bool created = false;
    const qsizetype index = section(path, created);
    if (created && !cancreate)
        return false;
    // The current section and path change only on success.
    FSection = index;
    FPath = path;
    return true;
}

// Returns to the parent's section, adding its header if missing; it always answers true.
bool TIniPreferencesMan::closekey()
{
    FPath = parentPath();
    bool created = false;
    FSection = section(FPath, created);
    return true;
}

bool TIniPreferencesMan::writestring(const QString& aName, const QString& aValueStr)
{
    // Such a name or value would not read back as the same line.
    if (aName.contains(QLatin1Char('=')) || hasLineBreak(aName) || hasLineBreak(aValueStr) || isHeader(aName))
        return false;
    // An existing value keeps its line; a new one goes at the section's end, before the blank line
    // or the next header.
    const QString line = aName + QLatin1Char('=') + aValueStr;
    const qsizetype found = findValue(aName);
    if (found >= 0)
        FLines[found] = line;
    else
        FLines.insert(sectionEnd(), line);
    return true;
}

bool TIniPreferencesMan::readstring(const QString& aName, QString& aValueStr)
{
    const qsizetype found = findValue(aName);
    if (found < 0)
        return false;
    const QString& line = FLines.at(found);
    // Everything after the first "=" is the value, so "a=b=c" reads "b=c" and "a=" reads an empty
    // text.
    aValueStr = line.mid(line.indexOf(QLatin1Char('=')) + 1);
    return true;
}

bool TIniPreferencesMan::deletestring(const QString& aName)
{
    const qsizetype found = findValue(aName);
    if (found < 0)
        return false;
    // Only the first matching line of the section is removed.
    FLines.removeAt(found);
    return true;
}

bool TIniPreferencesMan::writeBool(const QString& aName, bool aValue)
{
    return writestring(aName, aValue ? QStringLiteral("True") : QStringLiteral("False"));
}

bool TIniPreferencesMan::readBool(const QString& aName, bool& aValue)
{
    QString text;
    if (!readstring(aName, text))
        return false;
    // The match is exact and case-sensitive, so "true" or "1" fails and leaves aValue unchanged.
    if (text == QStringLiteral("True"))
        aValue = true;
    else if (text == QStringLiteral("False"))
        aValue = false;
    else
        return false;
    return true;
}

bool TIniPreferencesMan::writeInteger(const QString& aName, qint32 aValue)
{
    return writestring(aName, QString::number(aValue));
}

bool TIniPreferencesMan::readInteger(const QString& aName, qint32& aValue)
{
    QString text;
    if (!readstring(aName, text))
        return false;
    bool ok = false;
    // Text that is not a base-10 number within the 32-bit range fails and leaves aValue unchanged.
    const qint32 value = text.toInt(&ok);
    if (ok)
        aValue = value;
    return ok;
}

bool TIniPreferencesMan::writeDouble(const QString& aName, double aValue)
{
    // Uses the shortest form that reads back as the same value, e.g. 0.1 as "0.1" in an English
    // locale and "0,1" in a French one.
    return writestring(aName, FLocale.toString(aValue, 'g', QLocale::FloatingPointShortest));
}

// Either decimal separator reads, so that a file written under another locale keeps its values.
bool TIniPreferencesMan::readDouble(const QString& aName, double& aValue)
{
    QString text;
    if (!readstring(aName, text))
        return false;
    bool ok = false;
    // Tries the C locale, then the store's locale, then the C locale again with commas turned into
    // points.
    double value = QLocale::c().toDouble(text, &ok);
    if (!ok)
        value = FLocale.toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(QString(text).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    if (ok)
        aValue = value;
    return ok;
}

// --- TOrvanePreferences ------------------------------------------------------

TOrvanePreferences::TOrvanePreferences(QObject* owner)
    : QObject(owner)
    , FOwner(owner)
    , FStore(std::make_unique<TNonePreferencesMan>())
{
    setProgramFolder(QCoreApplication::applicationDirPath());
    // Until the first show applies the detected mode, the store is the none store.
    if (owner)
        owner->installEventFilter(this);
}

// The QPointer is null once the owner is destroyed, so the filter is removed only from a living
// owner.
TOrvanePreferences::~TOrvanePreferences()
{
    if (FOwner)
        FOwner->removeEventFilter(this);
}

void TOrvanePreferences::setPrompt(TSavePrefsPrompt* prompt)
{
    FPrompt = prompt;
    titlePrompt();
}

void TOrvanePreferences::setTitre(const QString& value)
{
    FTitre = value;
    titlePrompt();
}

void TOrvanePreferences::titlePrompt()
{
    if (FPrompt)
        FPrompt->setTitle(QStringLiteral("Saving the preferences of %1").arg(FTitre));
}

// Setting the current mode again does nothing, so no store is rebuilt or deleted.
void TOrvanePreferences::setMode(TSavePreferences value)
{
    if (value == FMode)
        return;
    FMode = value;
    applymode();
}

void TOrvanePreferences::setProgramFolder(const QString& folder)
{
    // With the trailing "/" ensured, iniFileName is just folder + titre + ".ini".
    FProgramFolder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString TOrvanePreferences::iniFileName() const
{
    return FProgramFolder + FTitre + QStringLiteral(".ini");
}

QString TOrvanePreferences::rootkey() const
{
    return kTessalyKey + kSep + FTitre;
}

// The ini file wins when both it and the hive key exist.
TSavePreferences TOrvanePreferences::lastmode() const
{
    if (FTitre.isEmpty())
        return spNone;
    if (QFileInfo::exists(iniFileName()))
        return spPortable;
    if (THive().keyExists(rootkey()))
        return spRegistre;
    return spNone;
}

// Without a titre nothing changes, not even the store. The old store is destroyed first, so an ini
// store writes its file before anything else touches it; OnChangeMode then hears the new mode.
void TOrvanePreferences::applymode()
{
    if (FTitre.isEmpty())
        return;
    FStore.reset();
    switch (FMode) {
    case spRegistre:
        FStore = std::make_unique<TRegPreferencesMan>(rootkey());
        break;
    case spPortable:
        FStore = std::make_unique<TIniPreferencesMan>(iniFileName());
        break;
    case spNone:
        FStore = std::make_unique<TNonePreferencesMan>();
        break;
    }
    if (OnChangeMode)
        OnChangeMode(FMode);
    // The file is made writable by its owner first, so a read-only ini file is removed as well.
    if (FMode != spPortable && QFileInfo::exists(iniFileName())) {
        QFile ini(iniFileName());
        ini.setPermissions(ini.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
        ini.remove();
    }
    // The parent key is deleted only when its listing succeeds and shows no sub-key, so other
    // titres' keys stay.
    if (FMode != spRegistre) {
        THive hive;
        hive.deleteKeyTree(rootkey());
        QStringList others;
        if (hive.subKeyNames(kTessalyKey, others) && others.isEmpty())
            hive.deleteKeyTree(kTessalyKey);
    }
}

// closekey moves the store up even when openkey answered false, so call it only after an openkey
// that returned true.
bool TOrvanePreferences::openkey(const QString& akey)
{
    return readable() && FStore->openkey(akey, true);
}

bool TOrvanePreferences::closekey()
{
    return FStore->closekey();
}

bool TOrvanePreferences::readkeys(QStringList& akeys)
{
    return readable() && FStore->readKeys(akeys);
}

// Starts from def, so a read that fails inside the store still answers def.
bool TOrvanePreferences::readBool(const QString& name, bool def)
{
    bool value = def;
    return readable() && FStore->readBool(name, value) ? value : def;
}

qint32 TOrvanePreferences::readInteger(const QString& name, qint32 def)
{
    qint32 value = def;
    return readable() && FStore->readInteger(name, value) ? value : def;
}

double TOrvanePreferences::readDouble(const QString& name, double def)
{
    double value = def;
    return readable() && FStore->readDouble(name, value) ? value : def;
}

QString TOrvanePreferences::readString(const QString& name, const QString& def)
{
    QString value;
    return readable() && FStore->readstring(name, value) ? value : def;
}

TPoint TOrvanePreferences::readPoint(const QString& name, const TPoint& def)
{
    TPoint value;
    return readable() && FStore->readPoint(name, value) ? value : def;
}

TRect TOrvanePreferences::readRect(const QString& name, const TRect& def)
{
    TRect value;
    return readable() && FStore->readRect(name, value) ? value : def;
}

// The answer comes through result: def whenever the font cannot be read whole.
void TOrvanePreferences::readFont(const QString& name, const TFontValue& def, TFontValue& result)
{
    TFontValue value;
    result = readable() && FStore->readFont(name, value) ? value : def;
}

void TOrvanePreferences::readWStrings(const QString& name, const QStringList& def, QStringList& result)
{
    QStringList value;
    result = readable() && FStore->readStrings(name, value) ? value : def;
}

// Refused in none mode, although the none store itself would accept the write.
bool TOrvanePreferences::writeBool(const QString& name, bool value)
{
    return readable() && FStore->writeBool(name, value);
}

bool TOrvanePreferences::writeInteger(const QString& name, qint32 value)
{
    return readable() && FStore->writeInteger(name, value);
}

bool TOrvanePreferences::writeDouble(const QString& name, double value)
{
    return readable() && FStore->writeDouble(name, value);
}

bool TOrvanePreferences::writeString(const QString& name, const QString& value)
{
    return readable() && FStore->writestring(name, value);
}

bool TOrvanePreferences::writePoint(const QString& name, const TPoint& value)
{
    return readable() && FStore->writePoint(name, value);
}

bool TOrvanePreferences::writeRect(const QString& name, const TRect& value)
{
    return readable() && FStore->writeRect(name, value);
}

bool TOrvanePreferences::writeFont(const QString& name, const TFontValue& value)
{
    return readable() && FStore->writeFont(name, value);
}

bool TOrvanePreferences::writeWStrings(const QString& name, const QStringList& value)
{
    return readable() && FStore->writeStrings(name, value);
}

// Every value is attempted even after a failure; the answer is true only if all three were
// written, with the local time as yyyy/MM/dd hh:mm:ss.
bool TOrvanePreferences::writeApplication(const QString& wVersion)
{
    bool ok = writeString(QStringLiteral("Version"), wVersion);
    ok = writeString(QStringLiteral("Dernière Sauvegarde"),
                     QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")))
        && ok;
    return writeString(QStringLiteral("ExeName"), QCoreApplication::applicationFilePath()) && ok;
}

// Ignores other objects, and every event while one is being forwarded, so the owner's own handling
// is not filtered again. The first show is consumed here and forwarded from ownerShown; later
// shows pass through.
bool TOrvanePreferences::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FOwner || FForwarding)
        return false;
    if (event->type() == QEvent::Show && !FShown) {
        ownerShown(event);
        return true;
    }
    if (event->type() == QEvent::Close)
        return ownerClosing(event);
    return false;
}

// sendEvent delivers synchronously, so the flag is cleared only after the owner has handled the
// event.
void TOrvanePreferences::forwardToOwner(QEvent* event)
{
    FForwarding = true;
    QCoreApplication::sendEvent(FOwner, event);
    FForwarding = false;
}

// FShown is set first so that a nested show is not handled twice. The mode is assigned directly
// rather than through setMode, so applymode runs even when the mode is unchanged; the owner
// handles its show before OnLoadPrefs reads the values.
void TOrvanePreferences::ownerShown(QEvent* event)
{
    FShown = true;
    QCoreApplication::processEvents();
    FMode = lastmode();
    applymode();
    if (FOwner)
        forwardToOwner(event);
    if (OnLoadPrefs)
        OnLoadPrefs(*this);
}

// The owner decides first; a close it refused stays refused.
bool TOrvanePreferences::ownerClosing(QEvent* event)
{
    forwardToOwner(event);
    if (!event->isAccepted())
        return true;
    titlePrompt();
    // A dismissed question refuses the close but keeps the filter, so the next close asks again.
    if (FMode == spNone && FPrompt) {
        if (!FPrompt->ask()) {
            event->ignore();
            if (OnCloseCancelled)
                OnCloseCancelled();
            return true;
        }
        // Applying the chosen mode also deletes the other modes' stores; choosing none means
        // nothing is written below.
        FMode = FPrompt->choice();
        applymode();
    }
    // Writing between beginUpdate and endUpdate lets the store write its file once; the ini store
    // writes again when destroyed.
    if (FMode != spNone) {
        FStore->beginUpdate();
        writeApplication(FVersion);
        if (OnSavePrefs)
            OnSavePrefs(*this);
        FStore->endUpdate();
    }
    // After an accepted close the window is no longer watched, and the close is accepted whatever
    // the save gave.
    if (FOwner)
        FOwner->removeEventFilter(this);
    event->accept();
    return true;
}
