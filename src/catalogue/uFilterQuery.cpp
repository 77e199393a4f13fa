/*
 * Turns the search text a user types into an SQL condition whose values are passed apart, as
 * positional parameters. tokenize() first cuts the whole text into terms, parentheses, minus signs
 * and OR words, and closes the list with an End token. run() then descends through conjunction,
 * disjunction, unary and term; each returns SQL text and appends every value it binds to FValues,
 * in the order its '?' appears. Field terms reach columns only through kFields, and each kind of
 * field has its own reader of values. The first fault is kept with its place in the text and stops
 * the work, and the result then holds that error and no condition.
 */
#include "uFilterQuery.h"

#include "uBase.h"
#include "uDateTime.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Bounds that keep any query, however long or deep, a small statement.
constexpr int kMaxTerms = 256;
// Each group can cost SQLite's parser several levels (the group, a negation, an
// OR); its stack holds about eleven such groups, so eight always prepare.
constexpr int kMaxDepth = 8;
// SQLite refuses LIKE patterns longer than 50,000 bytes.
constexpr qsizetype kMaxTermLength = 1000;

// Decides which reader and which SQL shape fieldCondition uses for a field; Text, Extension, Disk,
// Codec and Audio take only ':' or '='.
enum class TKind { Text, Extension, Disk, Codec, Audio, Integer, Real, Duration, Size, Date };

struct TField {
    const char* name;
    TKind kind;
    // The SQL put in for the field: a column name, or, for date, an expression that takes the
    // creation date when it is above 0 and the file's modification date otherwise.
    const char* column;
};

// The one table from which column names reach the SQL.
const TField kFields[] = {
    {"name", TKind::Text, "ListName"},
    {"folder", TKind::Text, "Folder"},
    {"ext", TKind::Extension, "Extension"},
    {"disk", TKind::Disk, "DriveNumero"},
    {"codec", TKind::Codec, "VideoCompression"},
    {"audio", TKind::Audio, "AudioCompression"},
    {"width", TKind::Integer, "Width"},
    {"height", TKind::Integer, "Height"},
    {"fps", TKind::Real, "Fps"},
    {"duration", TKind::Duration, "Duration"},
    {"size", TKind::Size, "Size"},
    {"date", TKind::Date, "CASE WHEN CreationDate > 0 THEN CreationDate ELSE FileModifyDate END"},
    {"rotation", TKind::Integer, "Rotation"},
    {"comment", TKind::Text, "Commentaire"},
};

// Common names of compressors and the ids (MP4/MOV sample entries) they stand
// for, as LIKE patterns ("_" is any one character).
struct TCodecName {
    const char* name;
    const char* ids;
};
// A name is matched whole and without regard to case, so codec:hevc becomes (VideoCompression LIKE
// ? OR VideoCompression LIKE ?) with 'hvc1' and 'hev1' bound; a name not in this list is compared
// exactly instead.
const TCodecName kCodecs[] = {
    {"h264", "avc1 avc3"},
    {"avc", "avc1 avc3"},
    {"hevc", "hvc1 hev1"},
    {"h265", "hvc1 hev1"},
    {"vp9", "vp09"},
    {"av1", "av01"},
    {"mpeg4", "mp4v"},
    {"mpeg2", "m2v1 mp2v mpeg hdv_ xdv_ xd5_ mx3n mx3p mx4n mx4p mx5n mx5p"},
    {"prores", "apch apcn apcs apco ap4h ap4x"},
    {"mjpeg", "jpeg mjpa mjpb"},
    {"dnxhd", "AVdn AVdh"},
};

// Has stands for both ':' and '='; for numbers it means equality, except where numeric() widens it
// to a band.
enum class TOp { Has, Greater, GreaterEqual, Less, LessEqual };

// Serves error messages and compare(); Has never reaches the SQL through it, because compare()
// writes '=' for Has.
const char* opText(TOp op)
{
    switch (op) {
    case TOp::Greater:
        return ">";
    case TOp::GreaterEqual:
        return ">=";
    case TOp::Less:
        return "<";
    case TOp::LessEqual:
        return "<=";
    case TOp::Has:
        break;
    }
    return ":";
}

// position and length locate the token in the query for error marks; for a quoted text the length
// covers its quotes.
struct TToken {
    enum Type { Term, Open, Close, Not, Or, End } type = End;
    QString text;           // a term's text, its quotes removed
    bool phrase = false;    // "a phrase in quotes"
    bool quotedValue = false; // field:"a value in quotes"
    qsizetype position = 0;
    qsizetype length = 0;
};

// Decides whether textMatch can rely on LIKE's own case folding, which covers ASCII letters only.
bool isAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x7F)
            return false;
    return true;
}

// Puts a backslash before each LIKE wildcard and before the escape character itself, to match
// ESCAPE '\' in textMatch: '50%_off' becomes '50\%\_off'.
QString likeEscaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped.append(u'\\');
        escaped.append(c);
    }
    return escaped;
}

// A value read from the query, or why it cannot be.
template <typename T>
struct TRead {
    std::optional<T> value;
    QString fault;
};

// toLongLong refuses fractions and values beyond qint64, so both '1.5' and a twenty-digit number
// give the fault.
TRead<qint64> readInteger(const QString& text, const char* field)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (ok)
        return {v, {}};
    return {std::nullopt, QStringLiteral("'%1' is not a whole number for %2").arg(text, QLatin1String(field))};
}

// A value that parses but is not finite is refused as well.
TRead<double> readReal(const QString& text, const char* field)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (ok && std::isfinite(v))
        return {v, {}};
    return {std::nullopt, QStringLiteral("'%1' is not a number for %2").arg(text, QLatin1String(field))};
}

// Seconds (90, 1.5), 90s, 5m, 1h30m, 1h30m20s, m:ss or h:mm:ss, as milliseconds.
TRead<qint64> readDuration(const QString& text)
{
    const QString fault = QStringLiteral("'%1' is not a duration (seconds, 90s, 5m, 1h30m or h:mm:ss)").arg(text);
    // h:mm:ss or m:ss, with up to three fraction digits; minutes are capped at 59 only when hours
    // are given, so '90:30' reads as 90 minutes 30 seconds.
    static const QRegularExpression clock(QStringLiteral("^(?:(\\d{1,6}):)?(\\d{1,6}):(\\d{1,2})(?:\\.(\\d{1,3}))?$"));
    static const QRegularExpression units(
        QStringLiteral("^(?:(\\d{1,6})h)?(?:(\\d{1,6})m)?(?:(\\d{1,9}(?:\\.\\d{1,3})?)s?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = clock.match(text); m.hasMatch()) {
        // The fraction is padded on the right: in '1:05.5' it reads as '500', giving 65 * 1000 +
        // 500 = 65,500 ms.
        const qint64 ms = m.captured(4).isEmpty() ? 0 : m.captured(4).leftJustified(3, u'0').toLongLong();
        if (m.captured(3).toInt() > 59 || (!m.captured(1).isEmpty() && m.captured(2).toInt() > 59))
            return {std::nullopt, fault};
        // '1:30:20': (1 * 60 + 30) * 60 + 20 = 5,420 s, returned as 5,420,000 ms.
        return {((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 + m.captured(3).toLongLong())
                        * 1000
                    + ms,
                {}};
    }
    // Every part of units is optional, so a match alone proves nothing; the empty-text check and
    // the test below refuse a match that holds no number at all.
    if (const QRegularExpressionMatch m = units.match(text); m.hasMatch() && !text.isEmpty()) {
        const double seconds = m.captured(3).isEmpty() ? 0 : m.captured(3).toDouble();
        if (m.captured(3).isEmpty() && m.captured(1).isEmpty() && m.captured(2).isEmpty())
            return {std::nullopt, fault};
        // '1h30m' gives (3,600 + 30 * 60) * 1000 = 5,400,000 ms; a bare '90' or '1.5' is seconds,
        // rounded to the millisecond.
        return {(m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60) * 1000
                    + std::llround(seconds * 1000),
                {}};
    }
    return {std::nullopt, fault};
}

// Bytes, or a number with k, M, G or T (powers of 1024).
TRead<qint64> readSize(const QString& text)
{
    // Up to 15 integer digits and 6 fraction digits, one optional unit letter and an optional
    // trailing b, in either case: '700MB' and '1.5g' both match.
    static const QRegularExpression size(QStringLiteral("^(\\d{1,15}(?:\\.\\d{1,6})?)([kmgt]?)b?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = size.match(text);
    if (!m.hasMatch())
        return {std::nullopt, QStringLiteral("'%1' is not a size (bytes, 700k, 700M or 1.5G)").arg(text)};
    // '1.5G': 'g' sits at index 2 of 'kmgt', so power is 3 and bytes = 1.5 * 1024^3 =
    // 1,610,612,736.
    const int power = QStringLiteral("kmgt").indexOf(m.captured(2).toLower()) + 1;
    const double bytes = m.captured(1).toDouble() * std::pow(1024.0, power);
    // The limit stays below the largest qint64, about 9.22e18, so llround cannot overflow.
    if (bytes >= 9.0e18)
        return {std::nullopt, QStringLiteral("'%1' is too large a size").arg(text)};
    return {std::llround(bytes), {}};
}

// A year, a month or a day: the period [from, to) in the program's date-time.
struct TPeriod {
    TDateTime from = 0;
    TDateTime to = 0;
};

TRead<TPeriod> readDate(const QString& text)
{
    // A month or day out of range still passes the pattern but makes QDate invalid below, as
    // '2023-13' does.
    static const QRegularExpression date(QStringLiteral("^(\\d{4})(?:-(\\d{1,2})(?:-(\\d{1,2}))?)?$"));
    const QRegularExpressionMatch m = date.match(text);
    const QString fault = QStringLiteral("'%1' is not a date (2023, 2023-05 or 2023-05-14)").arg(text);
    if (!m.hasMatch())
        return {std::nullopt, fault};
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
    const int day = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
    const QDate first(year, month, day);
    if (!first.isValid())
        return {std::nullopt, fault};
    // The period ends where the next unit of the finest part given begins: '2023-05' runs to
    // 2023-06-01, and '2023' runs to 2024-01-01.
    const QDate next = !m.captured(3).isEmpty() ? first.addDays(1)
                     : !m.captured(2).isEmpty() ? first.addMonths(1)
                                                : first.addYears(1);
    // Local midnights: the date-time of a day is its whole number of days.
    const QDate origin(1899, 12, 30);
    // Dates count whole days from 1899-12-30, so '2023' gives [44927, 45292).
    return {TPeriod{double(origin.daysTo(first)), double(origin.daysTo(next))}, {}};
}

} // namespace

// One parser per query: the constructor tokenizes at once, and FNext and FValues are never reset,
// so run() gives a meaningful result only once.
class TFilterParser {
public:
    explicit TFilterParser(const QString& query) : FQuery(query) { tokenize(); }

    TFilterQuery run()
    {
        TFilterQuery result;
        // An empty or all-space query yields only the End token and leaves both error and
        // condition at their defaults.
        if (FError.message.isEmpty() && FTokens.front().type != TToken::End) {
            std::optional<QString> where = conjunction(0);
            // conjunction stops at ')' or End, and a stray OR has already failed inside it, so
            // what is left here can only be a ')' without its '('.
            if (where && FError.message.isEmpty() && peek().type != TToken::End) {
                const TToken& t = peek();
                fail(t.type == TToken::Close ? QStringLiteral("a parenthesis closes nothing")
                                             : QStringLiteral("unexpected '%1'").arg(t.text),
                     t);
            }
            if (FError.message.isEmpty() && where)
                result.FCondition = TFilterCondition{*where, FValues};
        }
        result.FError = FError;
        // The condition is cleared whenever ok() is false, so a partly built condition is not
        // returned with an error.
        if (!result.ok())
            result.FCondition = {};
        return result;
    }

private:
    // Holds the caller's text by reference, so the parser must not outlive the string it was
    // given.
    const QString& FQuery;
    QList<TToken> FTokens;
    int FNext = 0;
    // Counts every term in the query, field or plain and in any group, for the kMaxTerms bound.
    int FTerms = 0;
    QList<TFilterValue> FValues;
    TFilterError FError;

    // Only the first fault is kept, so the message and its mark point at where reading first went
    // wrong.
    void fail(const QString& message, qsizetype position, qsizetype length)
    {
        if (FError.message.isEmpty())
            FError = TFilterError{message, position, length};
    }
    void fail(const QString& message, const TToken& at) { fail(message, at.position, at.length); }

    const TToken& peek() const { return FTokens.at(FNext); }
    // take() never moves past the final End token, so peek() stays in range however often a caller
    // reads.
    const TToken& take() { return FTokens.at(FNext < FTokens.size() - 1 ? FNext++ : FNext); }

    // Control characters and DEL count as space too, so they separate terms and never become part
    // of one.
    static bool isSpace(QChar c) { return c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7F; }

    // Reads a quoted text starting at the quote at i; answers the position after it.
    qsizetype readQuoted(qsizetype i, QString& text)
    {
        // There is no escape inside quotes: the next '"' always closes the text.
        const qsizetype close = FQuery.indexOf(u'"', i + 1);
        if (close < 0) {
            // An unclosed quote is marked from the quote to the end, and returning the text's end
            // stops tokenize().
            fail(QStringLiteral("a quote is not closed"), i, FQuery.size() - i);
            return FQuery.size();
        }
        text = FQuery.mid(i + 1, close - i - 1);
        return close + 1;
    }

    void tokenize()
    {
        qsizetype i = 0;
        const qsizetype n = FQuery.size();
        while (i < n && FError.message.isEmpty()) {
            const QChar c = FQuery.at(i);
            if (isSpace(c)) {
                ++i;
                continue;
            }
            TToken t;
            t.position = i;
            if (c == u'(' || c == u')') {
                t.type = c == u'(' ? TToken::Open : TToken::Close;
                t.text = c;
                t.length = 1;
                FTokens.append(t);
                ++i;
                continue;
            }
            // A '-' starts a negation only when something follows it directly: '-a' negates a,
            // while in '- a' the lone '-' is read as a term, and a '-' inside a word such as
            // 'x-men' stays part of it.
            if (c == u'-' && (i + 1 >= n || !isSpace(FQuery.at(i + 1)))) {
                t.type = TToken::Not;
                t.text = c;
                t.length = 1;
                FTokens.append(t);
                ++i;
                continue;
            }
            t.type = TToken::Term;
            if (c == u'"') {
                i = readQuoted(i, t.text);
                t.phrase = true;
            } else {
                qsizetype j = i;
                // A bare term runs to the next space, parenthesis or quote, so 'a(b' gives three
                // tokens.
                while (j < n && !isSpace(FQuery.at(j)) && FQuery.at(j) != u'(' && FQuery.at(j) != u')'
                       && FQuery.at(j) != u'"')
                    ++j;
                t.text = FQuery.mid(i, j - i);
                i = j;
                // field:"a value with spaces"
                static const QRegularExpression opened(QStringLiteral("^[A-Za-z]+(?::|=|>=?|<=?)$"));
                if (i < n && FQuery.at(i) == u'"' && opened.match(t.text).hasMatch()) {
                    QString value;
                    i = readQuoted(i, value);
                    t.text += value;
                    t.quotedValue = true;
                }
                // Only an unquoted OR, in any letter case, is the operator; "OR" in quotes is a
                // phrase and is searched for like any other word.
                if (t.text.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0)
                    t.type = TToken::Or;
            }
            // The length includes any quotes, so error marks cover the token as it was typed.
            t.length = i - t.position;
            FTokens.append(t);
        }
        // The End token closes every list, so peek() always finds a token, even for an empty
        // query.
        TToken end;
        end.position = n;
        FTokens.append(end);
    }

    // Terms side by side: all must hold.
    std::optional<QString> conjunction(int depth)
    {
        // 'a b OR c' parses as (a AND (b OR c)); a single part is returned without parentheses,
        // and no parts at all yield an empty string, which unary() refuses as empty parentheses.
        QStringList parts;
        while (FError.message.isEmpty()) {
            const TToken::Type type = peek().type;
            if (type == TToken::End || type == TToken::Close)
                break;
            // After a disjunction the next token is never OR, so an OR met here has nothing before
            // it: it stands at the start of the query or of a group.
            if (type == TToken::Or) {
                fail(QStringLiteral("OR needs a term on each side"), peek());
                return std::nullopt;
            }
            std::optional<QString> part = disjunction(depth);
            if (!part)
                return std::nullopt;
            parts.append(*part);
        }
        if (!FError.message.isEmpty())
            return std::nullopt;
        if (parts.size() <= 1)
            return parts.value(0);
        return QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }

    // Terms joined by OR bind closer than the terms beside them.
    std::optional<QString> disjunction(int depth)
    {
        std::optional<QString> first = unary(depth);
        if (!first)
            return std::nullopt;
        QStringList parts{*first};
        // Each OR must be followed by a term: 'a OR', 'a OR )' and 'a OR OR b' all fail, marked at
        // that OR.
        while (peek().type == TToken::Or) {
            const TToken& orToken = take();
            const TToken::Type next = peek().type;
            if (next == TToken::End || next == TToken::Close || next == TToken::Or) {
                fail(QStringLiteral("OR needs a term on each side"), orToken);
                return std::nullopt;
            }
            std::optional<QString> part = unary(depth);
            if (!part)
                return std::nullopt;
            parts.append(*part);
        }
        return parts.size() == 1 ? parts.front() : QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }

    std::optional<QString> unary(int depth)
    {
        // The token is consumed first, so each error below marks the token just taken.
        const TToken& t = take();
        switch (t.type) {
        case TToken::Not: {
            // "--x" is x: a run of signs folds into one or none, so that it cannot nest the
            // statement deeper than SQLite's parser goes.
            bool negate = true;
            while (peek().type == TToken::Not) {
                take();
                negate = !negate;
            }
            const TToken::Type next = peek().type;
            if (next == TToken::End || next == TToken::Close || next == TToken::Or) {
                fail(QStringLiteral("'-' needs a term after it"), t);
                return std::nullopt;
            }
            std::optional<QString> inner = unary(depth);
            if (!inner)
                return std::nullopt;
            // coalesce turns a NULL result, such as one from an empty column, into false before
            // negating, so '-codec:h264' also keeps rows with no codec at all.
            return negate ? QStringLiteral("NOT coalesce(%1, 0)").arg(*inner) : *inner;
        }
        case TToken::Open: {
            // Depth grows only with '(', so kMaxDepth limits the nesting of groups; negations fold
            // away and do not count.
            if (depth >= kMaxDepth) {
                fail(QStringLiteral("too many parentheses inside each other (at most %1)").arg(kMaxDepth), t);
                return std::nullopt;
            }
            std::optional<QString> inner = conjunction(depth + 1);
            if (!inner)
                return std::nullopt;
            if (peek().type != TToken::Close) {
                fail(QStringLiteral("a parenthesis is not closed"), t);
                return std::nullopt;
            }
            take();
            // '()' fails here only after its ')' has been consumed, so the mark falls on the '('.
            if (inner->isEmpty()) {
                fail(QStringLiteral("empty parentheses"), t);
                return std::nullopt;
            }
            return inner;
        }
        case TToken::Term:
            // Every term counts, with a field or without, so a query of 257 words fails at the
            // 257th.
            if (++FTerms > kMaxTerms) {
                fail(QStringLiteral("the query has too many terms (at most %1)").arg(kMaxTerms), t);
                return std::nullopt;
            }
            if (t.text.size() > kMaxTermLength) {
                fail(QStringLiteral("a term is too long (at most %1 characters)").arg(kMaxTermLength), t);
                return std::nullopt;
            }
            return term(t);
        case TToken::Close:
            fail(QStringLiteral("a parenthesis closes nothing"), t);
            return std::nullopt;
        case TToken::Or:
        case TToken::End:
            break;
        }
        fail(QStringLiteral("a term is missing"), t);
        return std::nullopt;
    }

    // Parameters are positional, so values must be bound in the order their '?' appears in the
    // final text; each builder computes its left parts before its right ones to keep that order.
    QString bind(const TFilterValue& value)
    {
        FValues.append(value);
        return QStringLiteral("?");
    }

    // A column whose text contains (or, exact, equals) the value, letter case ignored
    // as the catalogue ignores it: SQLite's LIKE folds ASCII itself; other letters
    // are compared upper-cased by the full Unicode rules.
    // upperColumn: the column holds its text upper-cased as toUpper() does it
    // (the caption key), so that LIKE, which folds ASCII letters only, matches
    // any alphabet without upper-casing every row again.
    QString textMatch(const QString& column, const QString& value, bool exact, bool upperColumn = false)
    {
        // The value is upper-cased in every case, and for ASCII, LIKE folds the column itself:
        // name:Avatar becomes coalesce(ListName, '') LIKE ? with '%AVATAR%' bound.
        const QString pattern = exact ? likeEscaped(value.toUpper())
                                      : QLatin1Char('%') + likeEscaped(value.toUpper()) + QLatin1Char('%');
        const QString subject = upperColumn || isAscii(value) ? QStringLiteral("coalesce(%1, '')").arg(column)
                                                              : QStringLiteral("wideupper(coalesce(%1, ''))").arg(column);
        return QStringLiteral("%1 LIKE %2 ESCAPE '\\'").arg(subject, bind(pattern));
    }

    QString compare(const QString& column, TOp op, const TFilterValue& value)
    {
        const QString placeholder = bind(value);
        // For numbers Has means equality: width:1920 becomes Width = ? with 1920 bound.
        return op == TOp::Has ? QStringLiteral("%1 = %2").arg(column, placeholder)
                              : QStringLiteral("%1 %2 %3").arg(column, QLatin1String(opText(op)), placeholder);
    }

    std::optional<QString> term(const TToken& t)
    {
        static const QRegularExpression fieldTerm(QStringLiteral("^([A-Za-z]+)(:|=|>=|<=|>|<)(.*)$"),
                                                  QRegularExpression::DotMatchesEverythingOption);
        // Phrases skip field parsing, so a quoted "width:5" is searched for as text in captions.
        const QRegularExpressionMatch m = t.phrase ? QRegularExpressionMatch() : fieldTerm.match(t.text);
        if (!m.hasMatch()) {
            // A word or a phrase: somewhere in the caption.
            if (t.text.trimmed().isEmpty()) {
                fail(QStringLiteral("an empty phrase"), t);
                return std::nullopt;
            }
            // CaptionKey is matched with upperColumn set, so wideupper is never applied to it,
            // whatever the alphabet.
            return textMatch(QStringLiteral("CaptionKey"), t.text, false, true);
        }
        // Field names are matched without regard to case, so 'Width>100' finds the width field.
        const QString name = m.captured(1).toLower();
        const QString opName = m.captured(2);
        const QString value = m.captured(3);
        const qsizetype nameLength = m.capturedLength(1);
        const TField* field = nullptr;
        for (const TField& f : kFields)
            if (name == QLatin1String(f.name))
                field = &f;
        if (!field) {
            // The fault marks only the field name and lists every known name.
            fail(QStringLiteral("unknown field '%1': %2").arg(m.captured(1), TFilterQuery::fieldNames().join(QStringLiteral(", "))),
                 t.position, nameLength);
            return std::nullopt;
        }
        // For folder:"x" the value starts one past its opening quote, and valueLength runs to the
        // token's end, closing quote included.
        const qsizetype valueAt = t.position + m.capturedStart(3) + (t.quotedValue ? 1 : 0);
        const qsizetype valueLength = t.position + t.length - valueAt;
        // 'width:' with nothing after it is refused here, and so is folder:"" with its empty
        // quoted value.
        if (value.isEmpty()) {
            fail(QStringLiteral("%1 needs a value after '%2'").arg(name, opName), t);
            return std::nullopt;
        }
        // ':' and '=' match none of the tests below and both stay Has.
        TOp op = TOp::Has;
        if (opName == QLatin1String(">"))
            op = TOp::Greater;
        else if (opName == QLatin1String(">="))
            op = TOp::GreaterEqual;
        else if (opName == QLatin1String("<"))
            op = TOp::Less;
        else if (opName == QLatin1String("<="))
            op = TOp::LessEqual;
        std::optional<QString> sql = fieldCondition(*field, op, value);
        // Every empty result of fieldCondition comes through refuse(), which sets FFault; the mark
        // covers the value only.
        if (!sql)
            fail(FFault, valueAt, valueLength);
        return sql;
    }

    // Set by refuse() just before fieldCondition returns nothing, and read by term() right after.
    QString FFault;

    std::optional<QString> refuse(const QString& why)
    {
        FFault = why;
        return std::nullopt;
    }

    std::optional<QString> fieldCondition(const TField& field, TOp op, const QString& value)
    {
        const QString column = QLatin1String(field.column);
        // Text kinds take only ':' or '=': 'name>a' is refused, and the message names the
        // operator.
        const bool textual = field.kind == TKind::Text || field.kind == TKind::Extension || field.kind == TKind::Disk || field.kind == TKind::Codec || field.kind == TKind::Audio;
        if (textual && op != TOp::Has)
            return refuse(QStringLiteral("%1 takes ':' and a text, not '%2'").arg(QLatin1String(field.name),
                                                                                QLatin1String(opText(op))));
        switch (field.kind) {
        case TKind::Text:
            return textMatch(column, value, false);
        case TKind::Extension:
            // Matched exactly, with the dot added when it is missing: ext:mkv and ext:.mkv both
            // become Extension LIKE ? with '.MKV' bound.
            return textMatch(column, value.startsWith(u'.') ? value : QLatin1Char('.') + value, true);
        case TKind::Audio:
            // audio:none selects rows whose audio column is empty or NULL.
            if (value.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
                return QStringLiteral("coalesce(%1, '') = ''").arg(column);
            return textMatch(column, value, false);
        case TKind::Codec:
            return codec(column, value);
        case TKind::Disk:
            return disk(value);
        case TKind::Integer:
            return numeric<qint64>(field, op, value, [&field](const QString& text) { return readInteger(text, field.name); });
        case TKind::Real:
            return numeric<double>(field, op, value, [&field](const QString& text) { return readReal(text, field.name); });
        case TKind::Duration:
            return numeric<qint64>(field, op, value, readDuration);
        case TKind::Size:
            return numeric<qint64>(field, op, value, readSize);
        case TKind::Date:
            return date(column, op, value);
        }
        return refuse(QStringLiteral("cannot read '%1'").arg(value));
    }

    std::optional<QString> codec(const QString& column, const QString& value)
    {
        for (const TCodecName& c : kCodecs) {
            if (value.compare(QLatin1String(c.name), Qt::CaseInsensitive) != 0)
                continue;
            QStringList any;
            for (const QString& id : QString::fromLatin1(c.ids).split(u' '))
                any.append(QStringLiteral("%1 LIKE %2").arg(column, bind(id)));
            return QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        }
        return textMatch(column, value, true);
    }

    std::optional<QString> disk(const QString& value)
    {
        // A disk is found by its volume name, exact apart from case, or by a serial written the
        // way serialText writes it.
        const QString byName = textMatch(QStringLiteral("VolumeName"), value, true);
        static const QRegularExpression serial(QStringLiteral("^([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})$"));
        const QRegularExpressionMatch m = serial.match(value);
        if (!m.hasMatch())
            return QStringLiteral("DriveNumero IN (SELECT Numero FROM Drives WHERE %1)").arg(byName);
        // Serials are stored as signed 32-bit numbers.
        const auto number = static_cast<qint32>((m.captured(1) + m.captured(2)).toUInt(nullptr, 16));
        // '1A2B-3C4D' binds 0x1A2B3C4D; a serial with its top bit set, such as '8000-0000', binds
        // -2,147,483,648.
        return QStringLiteral("DriveNumero IN (SELECT Numero FROM Drives WHERE %1 OR SerialNo = %2)")
            .arg(byName, bind(qint64(number)));
    }

    // A number, a comparison or a range a..b (either end may be left open).
    template <typename T, typename Reader>
    std::optional<QString> numeric(const TField& field, TOp op, const QString& value, Reader read)
    {
        const QString column = QLatin1String(field.column);
        // Only the first '..' splits the value: width:1280..1920 gives (Width >= 1280 AND Width <=
        // 1920), and width:1280.. keeps only the lower bound.
        const qsizetype dots = value.indexOf(QLatin1String(".."));
        if (dots >= 0) {
            if (op != TOp::Has)
                return refuse(QStringLiteral("a range takes ':', as in %1:a..b").arg(QLatin1String(field.name)));
            const QString low = value.left(dots);
            const QString high = value.mid(dots + 2);
            if (low.isEmpty() && high.isEmpty())
                return refuse(QStringLiteral("a range needs at least one end"));
            QStringList parts;
            // Both ends go through the same reader, so size:700M..1.5G and duration:1m..5m work as
            // well.
            for (const auto& [text, opSide] : {std::pair{low, TOp::GreaterEqual}, std::pair{high, TOp::LessEqual}}) {
                if (text.isEmpty())
                    continue;
                const auto r = read(text);
                if (!r.value)
                    return refuse(r.fault);
                parts.append(compare(column, opSide, TFilterValue(T(*r.value))));
            }
            return QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')');
        }
        const auto r = read(value);
        if (!r.value)
            return refuse(r.fault);
        const T v = T(*r.value);
        // Frame rates are stored as measured (29.97002997...); a duration names its whole second.
        if (op == TOp::Has && (field.kind == TKind::Real || field.kind == TKind::Duration)) {
            const bool real = field.kind == TKind::Real;
            // fps:29.97 becomes Fps >= 29.96 AND Fps <= 29.98; duration:90 becomes Duration >=
            // 90,000 AND Duration < 91,000 ms.
            const QString low = compare(column, TOp::GreaterEqual, real ? TFilterValue(double(v) - 0.01) : TFilterValue(qint64(v)));
            const QString high = compare(column, real ? TOp::LessEqual : TOp::Less,
                                         real ? TFilterValue(double(v) + 0.01) : TFilterValue(qint64(v) + 1000));
            return QStringLiteral("(%1 AND %2)").arg(low, high);
        }
        // Comparisons keep the exact value: duration>90 becomes Duration > 90,000.
        return compare(column, op, TFilterValue(v));
    }

    // A year, month or day stands for the whole period.
    std::optional<QString> date(const QString& column, TOp op, const QString& value)
    {
        const qsizetype dots = value.indexOf(QLatin1String(".."));
        if (dots >= 0 && op != TOp::Has)
            return refuse(QStringLiteral("a range takes ':', as in date:a..b"));
        // Without '..' both ends are the same text, so date:2023 sets from and to to the same
        // whole year.
        const QString low = dots >= 0 ? value.left(dots) : value;
        const QString high = dots >= 0 ? value.mid(dots + 2) : value;
        if (low.isEmpty() && high.isEmpty())
            return refuse(QStringLiteral("a range needs at least one end"));
        std::optional<TPeriod> from;
        std::optional<TPeriod> to;
        for (auto [text, period] : {std::pair{low, &from}, std::pair{high, &to}}) {
            if (text.isEmpty())
                continue;
            const TRead<TPeriod> r = readDate(text);
            if (!r.value)
                return refuse(r.fault);
            *period = r.value;
        }
        const QString subject = QLatin1Char('(') + column + QLatin1Char(')');
        // A comparison never carries a range, so from is always set here: date>2023 means from
        // 2024-01-01 on, and date<=2023-05 means before 2023-06-01.
        switch (op) {
        case TOp::Greater:
            return QStringLiteral("%1 >= %2").arg(subject, bind(from->to));
        case TOp::GreaterEqual:
            return QStringLiteral("%1 >= %2").arg(subject, bind(from->from));
        case TOp::Less:
            return QStringLiteral("%1 < %2").arg(subject, bind(from->from));
        case TOp::LessEqual:
            return QStringLiteral("%1 < %2").arg(subject, bind(from->to));
        case TOp::Has:
            break;
        }
        QStringList parts;
        // date:2023..2024 gives subject >= 2023-01-01 AND subject < 2025-01-01, both as day
        // counts; an open end drops its half.
        if (from)
            parts.append(QStringLiteral("%1 >= %2").arg(subject, bind(from->from)));
        if (to)
            parts.append(QStringLiteral("%1 < %2").arg(subject, bind(to->to)));
        return QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }
};

TFilterQuery TFilterQuery::parse(const QString& query)
{
    return TFilterParser(query).run();
}

QStringList TFilterQuery::fieldNames()
{
    QStringList names;
    for (const TField& f : kFields)
        names.append(QLatin1String(f.name));
    return names;
}

QString TFilterQuery::errorText() const
{
    if (ok())
        return QString();
    // Positions count from 0 inside the parser, while the message counts characters from 1.
    return FError.message + QStringLiteral(" (at character %1)").arg(FError.position + 1);
}
