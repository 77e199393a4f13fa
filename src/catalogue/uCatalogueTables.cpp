/*
 * Builds the column lists of the catalogue tables level by level: each level copies its parent's
 * list and appends its own columns, so a child's columns always begin with its parent's, in the
 * same order and with Numero first. The records bind and read their fields by position, so the
 * order of the adds here must match the order of their fields. The single TCatalogueTables, built
 * on first use by catalogueTables, holds these lists and the four tables that point at them, and
 * gives VideoFichiers its extra indexes and caption key.
 */
#include "uCatalogueTables.h"

namespace {

TGridColumnsList sharedLevel()
{
    TGridColumnsList c;
    // Numero, the key, is column 0 of every table; the four shared columns are masked and none of
    // them is filtered.
    c.add(QStringLiteral("Numero"), {}, QStringLiteral("int"), false, true);
    c.add(QStringLiteral("DateCatalogue"), {}, QStringLiteral("double"), false, true);
    c.add(QStringLiteral("DateModify"), {}, QStringLiteral("double"), false, true);
    c.add(QStringLiteral("Commentaire"), QStringLiteral("Comments"), QStringLiteral("text"), false, true);
    return c;
}

TGridColumnsList captionLevel(const TGridColumnsList& parent)
{
    TGridColumnsList c(parent);
    c.add(QStringLiteral("Caption"), {}, QStringLiteral("text"), true, false);
    return c;
}

TGridColumnsList fileLevel(const TGridColumnsList& parent)
{
    TGridColumnsList c(parent);
    c.add(QStringLiteral("ListName"), {}, QStringLiteral("text"), true, false);
    c.add(QStringLiteral("Extension"), {}, QStringLiteral("text"), true, false);
    c.add(QStringLiteral("Folder"), {}, QStringLiteral("text"), true, false);
    c.add(QStringLiteral("Size"), {}, QStringLiteral("int"), false, false);
    c.add(QStringLiteral("FileCreationDate"), {}, QStringLiteral("double"), false, false);
    c.add(QStringLiteral("FileModifyDate"), {}, QStringLiteral("double"), false, false);
    c.add(QStringLiteral("Attribute"), {}, QStringLiteral("int"), false, false);
    // Listed is the flag that the file box's list selects on and sets.
    c.add(QStringLiteral("Listed"), {}, QStringLiteral("int"), false, false);
    return c;
}

TGridColumnsList driveFileLevel(const TGridColumnsList& parent)
{
    TGridColumnsList c(parent);
    // Adds the drive's row number and the file's full path to the file level.
    c.add(QStringLiteral("DriveNumero"), {}, QStringLiteral("int"), false, false);
    c.add(QStringLiteral("Filename"), QStringLiteral("FileName"), QStringLiteral("text"), true, false);
    return c;
}

TGridColumnsList driveLevel(const TGridColumnsList& parent)
{
    // Drives stem from the shared level alone, so their table has no Caption or Listed column.
    TGridColumnsList c(parent);
    c.add(QStringLiteral("VolumeName"), {}, QStringLiteral("text"), true, false);
    c.add(QStringLiteral("SerialNo"), {}, QStringLiteral("int"), false, false);
    c.add(QStringLiteral("FileSystem"), {}, QStringLiteral("text"), false, false);
    c.add(QStringLiteral("TotalSpace"), {}, QStringLiteral("int"), false, false);
    c.add(QStringLiteral("RootPath"), {}, QStringLiteral("text"), true, false);
    c.add(QStringLiteral("DriveType"), {}, QStringLiteral("int"), false, false);
    c.add(QStringLiteral("FriendlyName"), {}, QStringLiteral("text"), true, false);
    return c;
}

TGridColumnsList videoLevel(const TGridColumnsList& parent)
{
    TGridColumnsList c(parent);
    // Every video column is neither filtered nor masked, and its caption defaults to empty; only
    // AspectratioY gets one, spelled differently from its name.
    const auto add = [&c](const char* name, const char* type, const char* caption = "") {
        c.add(QString::fromLatin1(name), QString::fromLatin1(caption), QString::fromLatin1(type), false, false);
    };
    add("HasVideo", "int");
    add("HasAudio", "int");
    add("HasScn", "int");
    add("HasSrt", "int");
    add("Width", "int");
    add("Height", "int");
    add("Fps", "double");
    add("Duration", "int");
    add("AspectRatioX", "int");
    add("AspectratioY", "int", "AspectRatioY");
    add("AudioFrequency", "int");
    add("Rotation", "int");
    add("AudioBits", "int");
    add("AudioCompression", "text");
    add("VideoCompression", "text");
    add("AudioChannels", "int");
    add("Album", "text");
    add("Chapitre", "text");
    add("Sequence", "text");
    add("Description", "text");
    add("Exif", "text");
    add("CreationDate", "double");
    return c;
}

} // namespace

// Members are built in the order of their declaration, not of this list, so each list must be
// declared after its parent and the tables after the lists. The tables keep pointers to these
// lists, which live as long as this object.
TCatalogueTables::TCatalogueTables()
    : sharedColumns(sharedLevel()),
      captionColumns(captionLevel(sharedColumns)),
      sr2Columns(fileLevel(captionColumns)),
      driveFichierColumns(driveFileLevel(sr2Columns)),
      drivesColumns(driveLevel(sharedColumns)),
      videoColumns(videoLevel(driveFichierColumns)),
      SR2Fichiers(QStringLiteral("SR2Fichiers"), &sr2Columns),
      DriveFichiers(QStringLiteral("DriveFichiers"), &driveFichierColumns),
      Drives(QStringLiteral("Drives"), &drivesColumns),
      VideoFichiers(QStringLiteral("VideoFichiers"), &videoColumns)
{
    // The list's two usual orders read a page through these without sorting the
    // table. The first also holds every column the list's filter reads but the
    // comment: a filtered count reads the index alone, and a filtered page tests
    // its rows there before reading them, instead of reading every row (and the
    // metadata text before some of its columns). It replaces the narrow index
    // of the same order that catalogues made before it hold; Numero keeps the
    // order of rows with the same folder and date, as that index gave it.
    VideoFichiers.addIndex(QStringLiteral("xVideoFichiers_ListedName"), QStringLiteral("Listed, ListName"));
    VideoFichiers.retireIndex(QStringLiteral("xVideoFichiers_ListedFolder"));
    VideoFichiers.addIndex(QStringLiteral("xVideoFichiers_Filter"),
                           QStringLiteral("Listed, Folder, CreationDate, Numero, CaptionKey, ListName, Extension, DriveNumero, "
                                          "VideoCompression, AudioCompression, Width, Height, Fps, Duration, Size, "
                                          "FileModifyDate, Rotation"));
    // The filter index names CaptionKey, the column that setCaptionKey gives the table.
    VideoFichiers.setCaptionKey(QStringLiteral("xVideoFichiers_CaptionKey"));
}

TCatalogueTables& catalogueTables()
{
    // A function-local static: built once, on the first call, with thread-safe initialization by
    // C++ rules, and shared by every caller.
    static TCatalogueTables tables;
    return tables;
}
