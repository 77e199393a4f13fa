#include "uFiles.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

FileTime fromStatx(const statx_timestamp& ts)
{
    return FileTime{ts.tv_sec, static_cast<qint32>(ts.tv_nsec), true};
}

bool decodeName(const char* bytes, QString& name)
{
    const QByteArray raw(bytes);
    name = QFile::decodeName(raw);
    return QFile::encodeName(name) == raw;
}

// Windows compares names by their upper case; folding that as well keeps
// together the letters that upper case alone leaves apart (ẞ and ß), and
// upper case first those that folding alone does (ı and I).
char16_t caseKey(QChar c)
{
    return c.toUpper().toCaseFolded().unicode();
}

bool wildcardMatch(const QString& name, qsizetype n, const QString& mask, qsizetype m)
{
    // Iterative matcher with back-tracking to the last star.
    qsizetype star = -1, mark = 0;
    while (n < name.size()) {
        // A star is a star even where the name has one: taken as a letter it
        // would lose its place to back-track to.
        if (m < mask.size() && mask.at(m) == QLatin1Char('*')) {
            star = m++;
            mark = n;
        } else if (m < mask.size() && (mask.at(m) == QLatin1Char('?')
                                       || caseKey(mask.at(m)) == caseKey(name.at(n)))) {
            ++n;
            ++m;
        } else if (star >= 0) {
            m = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask.at(m) == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

bool excluded(quint32 entryAttr, quint32 filter)
{
    const quint32 special = faHidden | faSysFile | faVolumeID | faDirectory;
    return (entryAttr & ~filter & special) != 0;
}

// The attribute bits the name alone gives.
quint32 nameAttributes(const QString& name)
{
    return name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String("..") ? faHidden
                                                                                                        : 0;
}

// One look at the entry, never through a link: relative to the folder when
// one is open, else at the path itself.
bool statAt(int folder, const QByteArray& path, const QString& name, TSearchRec& rec)
{
    struct statx sx {};
    if (statx(folder, path.constData(), AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME, &sx) != 0)
        return false;
    rec.name = name;
    rec.size = static_cast<qint64>(sx.stx_size);
    rec.attr = nameAttributes(name);
    if (S_ISLNK(sx.stx_mode))
        rec.attr |= faSymLink;
    else if (S_ISDIR(sx.stx_mode))
        rec.attr |= faDirectory;
    else if (S_ISREG(sx.stx_mode))
        rec.attr |= faArchive;
    else
        rec.attr |= faSysFile;
    if (!(sx.stx_mode & S_IWUSR))
        rec.attr |= faReadOnly;
    if (rec.attr & faDirectory)
        rec.size = 0;
    rec.lastWriteTime = fromStatx(sx.stx_mtime);
    rec.creationTime = (sx.stx_mask & STATX_BTIME) ? fromStatx(sx.stx_btime) : fromStatx(sx.stx_ctime);
    return true;
}

} // namespace

bool statEntry(const QString& path, const QString& name, TSearchRec& rec)
{
    return statAt(AT_FDCWD, QFile::encodeName(path), name, rec);
}

bool matchesMask(const QString& name, const QString& mask)
{
    if (mask == QLatin1String("*.*") || mask == QLatin1String("*"))
        return true;
    return wildcardMatch(name, 0, mask, 0);
}

struct TFileSearch::State {
    DIR* dir = nullptr;
    QString folder;
    QString mask;
    quint32 attr = 0;
    bool statFiles = true;
    // The entry last found still needs its look.
    bool unlooked = false;
    QByteArray entryName;
};

TFileSearch::TFileSearch() : d(std::make_unique<State>()) {}

TFileSearch::~TFileSearch()
{
    findClose();
}

bool TFileSearch::findFirst(const QString& pathWithMask, quint32 attr, TSearchRec& rec, bool statFiles)
{
    findClose();
    const qsizetype slash = pathWithMask.lastIndexOf(QLatin1Char('/'));
    d->folder = slash < 0 ? QStringLiteral("./") : pathWithMask.left(slash + 1);
    d->mask = pathWithMask.mid(slash + 1);
    d->attr = attr;
    d->statFiles = statFiles;
    d->unlooked = false;
    if (d->mask.contains(QLatin1Char('*')) || d->mask.contains(QLatin1Char('?'))) {
        d->dir = opendir(QFile::encodeName(d->folder).constData());
        return d->dir != nullptr && findNext(rec);
    }
    // A plain name: the entry itself, as the platform's search answers it.
    return statEntry(d->folder + d->mask, d->mask, rec) && !excluded(rec.attr, attr);
}

bool TFileSearch::findNext(TSearchRec& rec)
{
    if (!d->dir)
        return false;
    d->unlooked = false;
    while (dirent* entry = readdir(d->dir)) {
        QString name;
        if (!decodeName(entry->d_name, name) || !matchesMask(name, d->mask))
            continue;
        rec = TSearchRec{};
        rec.name = name;
        rec.attr = nameAttributes(name);
        switch (entry->d_type) {
        case DT_DIR:
            rec.attr |= faDirectory;
            break;
        case DT_LNK:
            rec.attr |= faSymLink;
            break;
        case DT_REG:
            rec.attr |= faArchive;
            d->entryName = entry->d_name;
            d->unlooked = true;
            if (d->statFiles && !statFile(rec))
                continue; // vanished between the listing and the look
            break;
        case DT_UNKNOWN:
            // The file system does not say: one look tells.
            if (!statAt(dirfd(d->dir), QByteArray(entry->d_name), name, rec))
                continue;
            break;
        default:
            rec.attr |= faSysFile;
            break;
        }
        if (!excluded(rec.attr, d->attr))
            return true;
    }
    return false;
}

bool TFileSearch::statFile(TSearchRec& rec)
{
    if (!d->unlooked)
        return true;
    d->unlooked = false;
    return d->dir && statAt(dirfd(d->dir), d->entryName, rec.name, rec);
}

void TFileSearch::findClose()
{
    if (d->dir) {
        closedir(d->dir);
        d->dir = nullptr;
    }
}

bool findFile(const QString& path, TSearchRec& rec)
{
    TFileSearch search;
    return search.findFirst(path, faAnyFile, rec);
}
