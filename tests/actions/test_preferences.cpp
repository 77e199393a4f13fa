/*
 * Tests the preferences component, its two stores (an ini file handled by TIniPreferencesMan and a
 * hive file) and the prompt that asks where to save. The PrefsTest fixture points HOME and
 * XDG_CONFIG_HOME into a temporary folder and puts them back afterwards, so the hive file and the
 * program folder's ini file both live in that folder. Some tests drive TIniPreferencesMan directly
 * and compare the exact bytes of the file. Others build a TOrvanePreferences through makePrefs or
 * attach, pick a mode, and check what reaches the disk. In window tests, the OwnerWindow's show
 * and close drive loading, asking and saving, and PromptAnswer answers the prompt from a timer
 * while it shows.
 */
#include "TestSupport.h"
#include "uHive.h"
#include "uLinkEdit.h"
#include "uPreferences.h"
#include "uSavePrefs.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QStringEncoder>
#include <QTimer>
#include <QWidget>

#include <cfloat>
#include <memory>
#include <optional>

namespace {

// Every test keeps the hive and the program folder in a folder of its own, so
// that the user's own files are never touched.
class PrefsTest : public ::testing::Test {
protected:
    // Records each variable before overriding it, including whether it was set at all, so that
    // TearDown can leave an unset variable unset instead of setting it to an empty value.
    void SetUp() override
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            FSaved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        // With XDG_CONFIG_HOME at dir/config, the hive file lands where hiveFile() looks for it.
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.file(QStringLiteral("config")).toUtf8());
        // The program folder is made up front because iniFile() and the portable-mode tests expect
        // the ini file inside it.
        QDir().mkpath(dir.file(QStringLiteral("program")));
    }

    void TearDown() override
    {
        // An unset variable is removed with qunsetenv, since qputenv with an empty value would
        // leave it set.
        for (const auto& [name, set, value] : FSaved) {
            if (set)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }

    // The title gives the ini file its name (see iniFile) and matches the last part of kRoot. The
    // version text is what a save writes as the Version value, as
    // FirstRunAsksThenTheNextStartFindsTheHive checks.
    void configure(TOrvanePreferences& prefs) const
    {
        prefs.setTitre(QStringLiteral("Movarium"));
        prefs.setVersion(QStringLiteral("Movarium 1.0 by Tessaly"));
        prefs.setProgramFolder(dir.file(QStringLiteral("program")));
    }

    // Builds a component with no parent and no prompt, for tests that set the mode by hand.
    // Letting go of the unique_ptr is what makes a portable store reach the disk, as
    // SwitchingModesDeletesTheOtherStoresAtOnce shows after prefs.reset().
    std::unique_ptr<TOrvanePreferences> makePrefs() const
    {
        auto prefs = std::make_unique<TOrvanePreferences>(nullptr);
        configure(*prefs);
        return prefs;
    }

    // The window owns the component and its question, as the main window does.
    TOrvanePreferences* attach(QWidget& window) const
    {
        auto* prefs = new TOrvanePreferences(&window);
        // PromptAnswer casts prefs->prompt() back to TSavePrefsForm, so the prompt given here has
        // to be that concrete form.
        prefs->setPrompt(new TSavePrefsForm(&window));
        configure(*prefs);
        return prefs;
    }

    // Lies under the config folder that SetUp pointed XDG_CONFIG_HOME at.
    QString hiveFile() const { return dir.file(QStringLiteral("config/Tessaly/user.reg")); }
    // The portable store's file: the configured title plus .ini, in the program folder set by
    // configure.
    QString iniFile() const { return dir.file(QStringLiteral("program/Movarium.ini")); }

    // Used through file(), which joins a relative path onto the folder, and write(), which creates
    // a file with the given bytes and returns its path.
    TempFolder dir;

private:
    // One saved environment variable. When set is false, value is ignored and TearDown removes the
    // variable.
    struct TSavedVariable {
        const char* name;
        bool set;
        QByteArray value;
    };
    std::vector<TSavedVariable> FSaved;
};

// Answers the prompt once it shows: clicks the button of a choice, or closes the
// prompt by its close box when there is no choice.
class PromptAnswer {
public:
    // The timer polls every 5 ms and fires only while an event loop runs. The answer therefore
    // comes from inside whatever loop keeps the prompt open during window.close() or form.ask(). A
    // PromptAnswer made before a close that never shows the prompt leaves shown() false.
    PromptAnswer(TSavePrefsPrompt* prompt, std::optional<TSavePreferences> choice)
    {
        auto* form = dynamic_cast<TSavePrefsForm*>(prompt);
        QObject::connect(&FTimer, &QTimer::timeout, [this, form, choice] {
            // Ticks that come before the prompt is visible do nothing, so the object can be armed
            // before the call that shows the prompt.
            if (!form->isVisible())
                return;
            // Stopping on the first visible tick means each PromptAnswer answers exactly once.
            FTimer.stop();
            FShown = true;
            // With no choice the form is closed by its close box, which the tests expect to count
            // as no answer.
            if (choice)
                form->button(*choice)->click();
            else
                form->close();
        });
        FTimer.start(5);
    }
    // The lambda captures this, so a copy would act on the original's timer and flag.
    PromptAnswer(const PromptAnswer&) = delete;
    PromptAnswer& operator=(const PromptAnswer&) = delete;

    bool shown() const { return FShown; }

private:
    // Lives as long as the object. Tests put a PromptAnswer in its own scope so that it stops
    // answering before the next one is made.
    QTimer FTimer;
    bool FShown = false;
};

// The hive key of this program. Switching modes or choosing the ini store removes its parent key
// under Software as well, as the tests check with keyExists.
const QString kRoot = QStringLiteral("Software\\Tessaly\\Movarium");

// A window that notes what its own show and close handling see.
class OwnerWindow : public QWidget {
public:
    // Each show and close event the window receives, in order. It shows that the window's own
    // closeEvent runs once for every close attempt, even a refused one.
    QStringList journal;
    bool refuseClose = false;

protected:
    void showEvent(QShowEvent*) override { journal << QStringLiteral("show"); }
    void closeEvent(QCloseEvent* event) override
    {
        journal << QStringLiteral("close");
        // An ignored close keeps the window open. AWindowThatRefusesToCloseIsNotAsked shows that
        // the component then neither asks nor writes anything.
        if (refuseClose)
            event->ignore();
    }
};

// Values chosen to differ from every default that readAllValues passes. They cover a negative
// number, accented text, an empty string, negative coordinates and a list with an empty middle
// item.
struct TAllValues {
    bool flag = true;
    qint32 number = -7;
    // 0.1 has no exact binary form, so reading it back exactly shows that the store keeps full
    // precision.
    double real = 0.1;
    QString text = QStringLiteral("Dernière é");
    QString empty;
    TPoint point = TPoint(3, -4);
    TRect rect = TRect{10, 20, 300, 400};
    TFontValue font;
    // The empty middle item checks that an empty entry is stored and read back without cutting the
    // list short.
    QStringList list = {QStringLiteral("a"), QString(), QStringLiteral("Dernière")};

    TAllValues()
    {
        font.Name = QStringLiteral("DejaVu Sans");
        font.Color = 0x0000FF;
        font.Size = 12;
        font.Bold = true;
        font.Underline = true;
        font.Charset = 0;
        font.Pitch = 2;
        font.PixelsPerInch = 144;
    }
};

void writeAll(TOrvanePreferences& prefs, const TAllValues& v)
{
    // ASSERT_TRUE in a void helper ends only this helper; the calling test carries on.
    ASSERT_TRUE(prefs.openkey(QStringLiteral("MainForm")));
    EXPECT_TRUE(prefs.writeBool(QStringLiteral("Flag"), v.flag));
    EXPECT_TRUE(prefs.writeInteger(QStringLiteral("Number"), v.number));
    EXPECT_TRUE(prefs.writeDouble(QStringLiteral("Real"), v.real));
    EXPECT_TRUE(prefs.writeString(QStringLiteral("Text"), v.text));
    EXPECT_TRUE(prefs.writeString(QStringLiteral("Empty"), v.empty));
    EXPECT_TRUE(prefs.writePoint(QStringLiteral("Point"), v.point));
    EXPECT_TRUE(prefs.writeRect(QStringLiteral("Rect"), v.rect));
    EXPECT_TRUE(prefs.writeFont(QStringLiteral("Font"), v.font));
    EXPECT_TRUE(prefs.writeWStrings(QStringLiteral("List"), v.list));
    prefs.closekey();
}

// Reads every value with defaults that differ from what was written.
TAllValues readAllValues(TOrvanePreferences& prefs)
{
    // Starts from the written values. Every field is then overwritten by a read, with readFont and
    // readWStrings writing through their out-parameters.
    TAllValues r;
    prefs.openkey(QStringLiteral("MainForm"));
    r.flag = prefs.readBool(QStringLiteral("Flag"), false);
    r.number = prefs.readInteger(QStringLiteral("Number"), 1);
    r.real = prefs.readDouble(QStringLiteral("Real"), 2.5);
    r.text = prefs.readString(QStringLiteral("Text"), QStringLiteral("default"));
    r.empty = prefs.readString(QStringLiteral("Empty"), QStringLiteral("default"));
    r.point = prefs.readPoint(QStringLiteral("Point"), TPoint(1, 1));
    r.rect = prefs.readRect(QStringLiteral("Rect"), TRect{1, 1, 1, 1});
    prefs.readFont(QStringLiteral("Font"), TFontValue(), r.font);
    prefs.readWStrings(QStringLiteral("List"), {QStringLiteral("default")}, r.list);
    prefs.closekey();
    return r;
}

void expectSame(const TAllValues& a, const TAllValues& b)
{
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.number, b.number);
    // EXPECT_EQ compares doubles exactly, so any rounding in a store fails here.
    EXPECT_EQ(a.real, b.real);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.empty, b.empty);
    EXPECT_EQ(a.point, b.point);
    EXPECT_EQ(a.rect, b.rect);
    EXPECT_EQ(a.font, b.font);
    EXPECT_EQ(a.list, b.list);
}

// Every line gets a trailing \n, including the last, and an empty QString yields a blank line;
// this matches how the store writes its files.
QString iniText(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1Char('\n');
    return text;
}

} // namespace

// --- Ini file ---------------------------------------------------------------

TEST_F(PrefsTest, IniLinesAfterASequenceOfWrites)
{
    const QString file = dir.file(QStringLiteral("Movarium.ini"));
    {
        // With the C locale, doubles are written with a dot, as Zoom=1.5 in the expected text
        // shows.
        TIniPreferencesMan ini(file, QLocale::c());
        ASSERT_TRUE(ini.writestring(QStringLiteral("Version"), QStringLiteral("V1")));
        // The second argument asks openkey to create the section. Sections are named by the full
        // path, so the nested key below becomes [MainForm\InsertFont].
        ASSERT_TRUE(ini.openkey(QStringLiteral("MainForm"), true));
        ASSERT_TRUE(ini.writeInteger(QStringLiteral("Volume"), 50));
        ASSERT_TRUE(ini.writeBool(QStringLiteral("Mute"), true));
        ASSERT_TRUE(ini.openkey(QStringLiteral("InsertFont"), true));
        EXPECT_EQ(ini.path(), QStringLiteral("MainForm\\InsertFont"));
        ASSERT_TRUE(ini.writestring(QStringLiteral("Name"), QStringLiteral("Arial")));
        // closekey goes up one level, back to MainForm, which is why Zoom and the lines after it
        // land in [MainForm].
        ini.closekey();
        // Into a section that another section follows: before the empty line between them.
        ASSERT_TRUE(ini.writeDouble(QStringLiteral("Zoom"), 1.5));
        // Names match without regard to case. The existing Volume line is rewritten in place under
        // the new spelling, so the expected text holds volume=60 where Volume=50 was.
        ASSERT_TRUE(ini.writeInteger(QStringLiteral("volume"), 60));
        ASSERT_TRUE(ini.writeBool(QStringLiteral("Mute"), false));
        // A second closekey reaches the root section, whose path is empty.
        ini.closekey();
        EXPECT_EQ(ini.path(), QString());
        ASSERT_TRUE(ini.writestring(QStringLiteral("Dernière Sauvegarde"), QStringLiteral("2024/01/02 10:11:12")));
        // The delete also ignores case. The Version written next is a new line at the end of the
        // root section, after the last-save stamp.
        ASSERT_TRUE(ini.deletestring(QStringLiteral("VERSION")));
        ASSERT_TRUE(ini.writestring(QStringLiteral("Version"), QStringLiteral("V2")));
    }
    // The root section is written first as [], with a blank line between sections. Bools are
    // stored as True and False.
    EXPECT_EQ(readAll(file), iniText({
                                 QStringLiteral("[]"),
                                 QStringLiteral("Dernière Sauvegarde=2024/01/02 10:11:12"),
                                 QStringLiteral("Version=V2"),
                                 QString(),
                                 QStringLiteral("[MainForm]"),
                                 QStringLiteral("volume=60"),
                                 QStringLiteral("Mute=False"),
                                 QStringLiteral("Zoom=1.5"),
                                 QString(),
                                 QStringLiteral("[MainForm\\InsertFont]"),
                                 QStringLiteral("Name=Arial"),
                             }).toUtf8());
}

TEST_F(PrefsTest, IniReadsTextsAsTheirKindAllows)
{
    const QString file = dir.write(QStringLiteral("Movarium.ini"),
                                   "[]\n"
                                   "LowerBool=true\n"
                                   "UpperBool=True\n"
                                   "FalseBool=False\n"
                                   "SpacedBool=True \n"
                                   "Number=-12\n"
                                   "NotNumber=12x\n"
                                   "Dot=1.25\n"
                                   "Comma=1,25\n"
                                   "NotReal=abc\n"
                                   "Empty=\n"
                                   "Equals=a=b\n");
    TIniPreferencesMan ini(file, QLocale::c());
    // Only the exact text True or False reads as a bool. Lower case, a trailing space, a number or
    // a missing name all fail.
    const struct {
        const char* name;
        bool ok;
        bool value;
    } bools[] = {{"LowerBool", false, false}, {"UpperBool", true, true},  {"FalseBool", true, false},
                 {"SpacedBool", false, false}, {"Missing", false, false}, {"Number", false, false}};
    for (const auto& c : bools) {
        // Starts from the opposite of the expected value, so the check can see whether a read
        // wrote to the variable.
        bool value = !c.value;
        EXPECT_EQ(ini.readBool(QString::fromLatin1(c.name), value), c.ok) << c.name;
        EXPECT_EQ(value, c.ok ? c.value : !c.value) << c.name; // a failed read leaves the variable alone
    }
    qint32 number = 5;
    EXPECT_TRUE(ini.readInteger(QStringLiteral("Number"), number));
    EXPECT_EQ(number, -12);
    // Trailing characters and an empty value both fail, and the earlier -12 stays.
    EXPECT_FALSE(ini.readInteger(QStringLiteral("NotNumber"), number));
    EXPECT_FALSE(ini.readInteger(QStringLiteral("Empty"), number));
    EXPECT_EQ(number, -12);
    double real = 0;
    EXPECT_TRUE(ini.readDouble(QStringLiteral("Dot"), real));
    EXPECT_EQ(real, 1.25);
    real = 0;
    // A comma is accepted as the decimal separator even under the C locale.
    EXPECT_TRUE(ini.readDouble(QStringLiteral("Comma"), real));
    EXPECT_EQ(real, 1.25);
    EXPECT_FALSE(ini.readDouble(QStringLiteral("NotReal"), real));
    QString text = QStringLiteral("x");
    EXPECT_TRUE(ini.readstring(QStringLiteral("Empty"), text));
    EXPECT_EQ(text, QString());
    // The name is matched without regard to case, and the value is everything after the first
    // equals sign.
    EXPECT_TRUE(ini.readstring(QStringLiteral("equals"), text));
    EXPECT_EQ(text, QStringLiteral("a=b"));
}

TEST_F(PrefsTest, IniDoublesUseTheLocaleAndReadAcrossLocales)
{
    const QString file = dir.file(QStringLiteral("Movarium.ini"));
    // The extremes (DBL_MAX, the smallest subnormal, 1e21 and zero) must all come back bit-exact,
    // so the written text has to carry full precision.
    const double values[] = {0.1, 1.0 / 3, -2.5, 1e-300, 12345678.9, 1e21, DBL_MAX, DBL_TRUE_MIN, 0.0};
    const QLocale french(QLocale::French, QLocale::France);
    {
        // The French locale writes a comma as the decimal separator, as the contains checks below
        // show.
        TIniPreferencesMan ini(file, french);
        for (size_t i = 0; i < std::size(values); ++i)
            ASSERT_TRUE(ini.writeDouble(QStringLiteral("D%1").arg(i), values[i]));
    }
    const QString text = QString::fromUtf8(readAll(file));
    EXPECT_TRUE(text.contains(QStringLiteral("D0=0,1\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("D2=-2,5\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("D4=12345678,9\n"))) << text.toStdString();
    // Reading under each of three locales gives the same values, so readDouble does not depend on
    // the locale that wrote the file.
    for (const QLocale& locale : {french, QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        TIniPreferencesMan ini(file, locale);
        for (size_t i = 0; i < std::size(values); ++i) {
            double read = -1;
            EXPECT_TRUE(ini.readDouble(QStringLiteral("D%1").arg(i), read)) << i;
            EXPECT_EQ(read, values[i]) << i << " " << locale.name().toStdString();
        }
    }
}

TEST_F(PrefsTest, IniKeepsItsEncodingAndItsMalformedLines)
{
    // CRLF endings, a line with no equals sign, an entry with no name and an unclosed header. The
    // store must read around all of them and write them back unchanged.
    const QString body = QStringLiteral("[]\r\n"
                                        "a line without an equals sign\r\n"
                                        "Dernière Sauvegarde=é\r\n"
                                        "\r\n"
                                        "[MainForm]\r\n"
                                        "=no name\r\n"
                                        "[broken header\r\n"
                                        "Volume=3\r\n");
    // Encodes with a leading byte order mark, which the UTF-16 cases need to be recognised.
    const auto utf16 = [](QStringConverter::Encoding encoding, const QString& text) -> QByteArray {
        return QStringEncoder(encoding, QStringConverter::Flag::WriteBom).encode(text);
    };
    // The only change a write may make is the new line added at the end of the MainForm section,
    // which keeps the file's CRLF ending.
    const QString expectedText = QString(body).replace(QStringLiteral("Volume=3\r\n"),
                                                       QStringLiteral("Volume=3\r\nAdded=ü\r\n"));
    const struct {
        const char* what;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"UTF-8", body.toUtf8(), expectedText.toUtf8()},
        {"UTF-8 with BOM", "\xef\xbb\xbf" + body.toUtf8(), "\xef\xbb\xbf" + expectedText.toUtf8()},
        {"UTF-16LE", utf16(QStringConverter::Utf16LE, body), utf16(QStringConverter::Utf16LE, expectedText)},
        {"UTF-16BE", utf16(QStringConverter::Utf16BE, body), utf16(QStringConverter::Utf16BE, expectedText)},
        {"Latin-1", body.toLatin1(), expectedText.toLatin1()},
    };
    for (const auto& c : cases) {
        const QString file = dir.write(QStringLiteral("Movarium.ini"), c.before);
        {
            TIniPreferencesMan ini(file, QLocale::c());
            QString text;
            EXPECT_TRUE(ini.readstring(QStringLiteral("Dernière Sauvegarde"), text)) << c.what;
            EXPECT_EQ(text, QStringLiteral("é")) << c.what;
            QStringList names;
            // Only the well-formed entry is a name. The line without an equals sign is kept in the
            // file but is not listed.
            ini.readNames(names);
            EXPECT_EQ(names, QStringList({QStringLiteral("Dernière Sauvegarde")})) << c.what;
            // The second argument false opens without creating. Volume is still found after the
            // broken header, so that header does not start a section of its own.
            ASSERT_TRUE(ini.openkey(QStringLiteral("mainform"), false)) << c.what;
            qint32 volume = 0;
            EXPECT_TRUE(ini.readInteger(QStringLiteral("VOLUME"), volume)) << c.what;
            EXPECT_EQ(volume, 3) << c.what;
            EXPECT_TRUE(ini.writestring(QStringLiteral("Added"), QStringLiteral("ü"))) << c.what;
        }
        EXPECT_EQ(readAll(file), c.after) << c.what;
    }
}

// Only a file's first byte order mark is its own; one after it is text, which
// every read and write keeps.
TEST_F(PrefsTest, IniKeepsAMarkThatFollowsTheFirst)
{
    // Two marks, then a header with text after its bracket, which is not taken as the root
    // section.
    const QByteArray bytes("\xef\xbb\xbf\xef\xbb\xbf[]*\nA=1\n");
    const QString file = dir.write(QStringLiteral("Movarium.ini"), bytes);
    { TIniPreferencesMan ini(file, QLocale::c()); }
    // The store adds the root section it lacks, after the lines it found.
    const QByteArray once = readAll(file);
    // The original bytes, second mark included, remain the start of the file.
    EXPECT_TRUE(once.startsWith(bytes)) << once.toStdString();
    { TIniPreferencesMan ini(file, QLocale::c()); }
    // A second open finds the added root section and changes nothing more.
    EXPECT_EQ(readAll(file), once);
}

TEST_F(PrefsTest, IniNewFileIsUtf8WithoutBom)
{
    const QString file = dir.file(QStringLiteral("Movarium.ini"));
    {
        // No locale is passed here; the expected file holds no double, so the default locale does
        // not matter.
        TIniPreferencesMan ini(file);
        ASSERT_TRUE(ini.writestring(QStringLiteral("Dernière Sauvegarde"), QStringLiteral("é")));
    }
    // A new file gets the root header, plain UTF-8 with no leading mark, and LF line endings.
    EXPECT_EQ(readAll(file), QByteArray("[]\nDerni\xc3\xa8re Sauvegarde=\xc3\xa9\n"));
}

TEST_F(PrefsTest, IniSectionsAndKeys)
{
    const QString file = dir.write(QStringLiteral("Movarium.ini"),
                                   "[]\n\n[MainForm]\n\n[mainform\\VideoDecoders]\n\n"
                                   "[MainForm\\VideoDecoders\\dc0]\n\n[MainForm\\VideoDecoders\\dc1]\n\n[Other]\n");
    {
        TIniPreferencesMan ini(file, QLocale::c());
        QStringList keys;
        // At the root only first-level names are listed, each once, although MainForm heads
        // several nested sections.
        ini.readKeys(keys);
        EXPECT_EQ(keys, QStringList({QStringLiteral("MainForm"), QStringLiteral("Other")}));
        ASSERT_TRUE(ini.openkey(QStringLiteral("MainForm"), false));
        keys.clear();
        ini.readKeys(keys);
        // The child is found under MainForm even though its header spells the parent in lower
        // case.
        EXPECT_EQ(keys, QStringList({QStringLiteral("VideoDecoders")}));
        ASSERT_TRUE(ini.openkey(QStringLiteral("VideoDecoders"), false));
        keys.clear();
        ini.readKeys(keys);
        EXPECT_EQ(keys, QStringList({QStringLiteral("dc0"), QStringLiteral("dc1")}));
        // Back to MainForm, which the path check after the failed open confirms.
        ini.closekey();
        // Reading a missing key adds its section all the same.
        EXPECT_FALSE(ini.openkey(QStringLiteral("Missing"), false));
        EXPECT_EQ(ini.path(), QStringLiteral("MainForm"));
        EXPECT_TRUE(ini.openkey(QStringLiteral("Missing"), false));
        // A name containing an equals sign, or a value spanning two lines, would not read back as
        // one entry, and both writes are refused.
        EXPECT_FALSE(ini.writestring(QStringLiteral("a=b"), QStringLiteral("c")));
        EXPECT_FALSE(ini.writestring(QStringLiteral("a"), QStringLiteral("two\nlines")));
    }
    // The section added by the failed open is appended at the end of the file, after a blank line.
    EXPECT_TRUE(QString::fromUtf8(readAll(file)).endsWith(QStringLiteral("[Other]\n\n[MainForm\\Missing]\n")));
}

// --- Both stores --------------------------------------------------------------

class StoreTest : public PrefsTest, public ::testing::WithParamInterface<TSavePreferences> {};

// Runs each store test once per saving mode, naming the runs Hive and Ini.
INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values(spRegistre, spPortable),
                         [](const auto& info) {
                             return std::string(info.param == spRegistre ? "Hive" : "Ini");
                         });

TEST_P(StoreTest, EveryKindReadsBackInTheNextInstance)
{
    const TAllValues written;
    {
        auto prefs = makePrefs();
        // Setting the mode by hand skips the prompt.
        prefs->setMode(GetParam());
        writeAll(*prefs, written);
        expectSame(written, readAllValues(*prefs));
    }
    // A fresh instance works out from the disk which store was used last, through lastmode.
    auto prefs = makePrefs();
    EXPECT_EQ(prefs->lastmode(), GetParam());
    prefs->setMode(prefs->lastmode());
    expectSame(written, readAllValues(*prefs));
    QStringList keys;
    prefs->openkey(QStringLiteral("MainForm"));
    prefs->readkeys(keys);
    // Only compound values become subkeys, listed in the order they were written. Point is not
    // among them, so it is held as plain values of MainForm.
    EXPECT_EQ(keys, QStringList({QStringLiteral("Rect"), QStringLiteral("Font"), QStringLiteral("List")}));
}

TEST_P(StoreTest, AShorterListLeavesOnlyItsItems)
{
    {
        auto prefs = makePrefs();
        prefs->setMode(GetParam());
        prefs->openkey(QStringLiteral("MainForm"));
        ASSERT_TRUE(prefs->writeWStrings(QStringLiteral("Recent"), {QStringLiteral("1"), QStringLiteral("2"),
                                                                    QStringLiteral("3"), QStringLiteral("4"),
                                                                    QStringLiteral("5")}));
        // Rewriting with fewer items removes the surplus entries: five items become three.
        ASSERT_TRUE(prefs->writeWStrings(QStringLiteral("Recent"),
                                         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        QStringList names;
        // store() opens the raw list key, whose items are named String0 upwards.
        ASSERT_TRUE(prefs->store().openkey(QStringLiteral("Recent"), false));
        prefs->store().readNames(names);
        prefs->store().closekey();
        EXPECT_EQ(names,
                  QStringList({QStringLiteral("String0"), QStringLiteral("String1"), QStringLiteral("String2")}));
    }
    auto prefs = makePrefs();
    prefs->setMode(GetParam());
    prefs->openkey(QStringLiteral("MainForm"));
    QStringList list = {QStringLiteral("stale")};
    // A stored list replaces the whole previous content, whatever the default.
    prefs->readWStrings(QStringLiteral("Recent"), {}, list);
    EXPECT_EQ(list, QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // A missing list is replaced by the default, not left as it was.
    prefs->readWStrings(QStringLiteral("Never"), {QStringLiteral("d")}, list);
    EXPECT_EQ(list, QStringList({QStringLiteral("d")}));
}

TEST_P(StoreTest, MissingPartsAndWrongKindsGiveTheDefault)
{
    auto prefs = makePrefs();
    prefs->setMode(GetParam());
    prefs->openkey(QStringLiteral("MainForm"));
    TFontValue font;
    font.Name = QStringLiteral("Written");
    font.Size = 30;
    ASSERT_TRUE(prefs->writeFont(QStringLiteral("Font"), font));
    ASSERT_TRUE(prefs->writeRect(QStringLiteral("Rect"), TRect{1, 2, 3, 4}));
    // Only half of a point, so readPoint below must fall back to its default.
    ASSERT_TRUE(prefs->writeInteger(QStringLiteral("Point.X"), 5));
    ASSERT_TRUE(prefs->writeString(QStringLiteral("Number"), QStringLiteral("12")));
    // An integer 2 is not a bool, and the read gives the default.
    ASSERT_TRUE(prefs->writeInteger(QStringLiteral("Flag"), 2));
    ASSERT_TRUE(prefs->writeString(QStringLiteral("Real"), QStringLiteral("x")));
    TPreferencesMan& store = prefs->store();
    ASSERT_TRUE(store.openkey(QStringLiteral("Font"), false));
    // With one font part deleted, the whole font reads as the default and no field is taken from
    // what was stored.
    ASSERT_TRUE(store.deletestring(QStringLiteral("Underline")));
    store.closekey();
    ASSERT_TRUE(store.openkey(QStringLiteral("Rect"), false));
    ASSERT_TRUE(store.deletestring(QStringLiteral("Bottom")));
    store.closekey();

    TFontValue def;
    def.Name = QStringLiteral("Default");
    TFontValue result;
    // A field set beforehand is overwritten too: the whole result becomes def.
    result.Size = 99;
    prefs->readFont(QStringLiteral("Font"), def, result);
    EXPECT_EQ(result, def);
    EXPECT_EQ(prefs->readRect(QStringLiteral("Rect"), TRect{9, 9, 9, 9}), (TRect{9, 9, 9, 9}));
    EXPECT_EQ(prefs->readPoint(QStringLiteral("Point"), TPoint(7, 7)), TPoint(7, 7));
    EXPECT_EQ(prefs->readBool(QStringLiteral("Flag"), true), true);
    EXPECT_EQ(prefs->readDouble(QStringLiteral("Real"), 4.5), 4.5);
    EXPECT_EQ(prefs->readString(QStringLiteral("Missing"), QStringLiteral("def")), QStringLiteral("def"));
    // The hive keeps kinds apart; the ini file holds text that may read as a number.
    EXPECT_EQ(prefs->readInteger(QStringLiteral("Number"), 3), GetParam() == spRegistre ? 3 : 12);
}

// --- Modes --------------------------------------------------------------------

TEST_F(PrefsTest, NoneModeReadsDefaultsAndWritesNothing)
{
    auto prefs = makePrefs();
    // A new component starts in spNone, in which opening, writing and listing all fail and reads
    // return their defaults.
    EXPECT_EQ(prefs->mode(), spNone);
    EXPECT_FALSE(prefs->openkey(QStringLiteral("MainForm")));
    EXPECT_FALSE(prefs->writeInteger(QStringLiteral("Number"), 1));
    EXPECT_FALSE(prefs->writeWStrings(QStringLiteral("List"), {QStringLiteral("a")}));
    EXPECT_FALSE(prefs->writeApplication(QStringLiteral("V")));
    EXPECT_EQ(prefs->readInteger(QStringLiteral("Number"), 4), 4);
    QStringList list;
    prefs->readWStrings(QStringLiteral("List"), {QStringLiteral("d")}, list);
    EXPECT_EQ(list, QStringList({QStringLiteral("d")}));
    QStringList keys;
    EXPECT_FALSE(prefs->readkeys(keys));
    // Nothing is created on disk, not even an empty store.
    EXPECT_FALSE(QFileInfo::exists(hiveFile()));
    EXPECT_FALSE(QFileInfo::exists(iniFile()));
}

TEST_F(PrefsTest, FirstRunAsksThenTheNextStartFindsTheHive)
{
    {
        OwnerWindow window;
        auto* prefs = attach(window);
        QStringList order;
        // The three handlers log their calls, so the test can check the order in which the close
        // runs them.
        prefs->OnLoadPrefs = [&](TOrvanePreferences& p) {
            order << QStringLiteral("load mode %1").arg(p.mode());
            p.openkey(QStringLiteral("MainForm"));
            order << QStringLiteral("volume %1").arg(p.readInteger(QStringLiteral("Volume"), 50));
            p.closekey();
        };
        prefs->OnSavePrefs = [&](TOrvanePreferences& p) {
            order << QStringLiteral("save");
            p.openkey(QStringLiteral("MainForm"));
            p.writeInteger(QStringLiteral("Volume"), 80);
            p.closekey();
        };
        prefs->OnChangeMode = [&](TSavePreferences mode) { order << QStringLiteral("mode %1").arg(mode); };
        // On a first run nothing is loaded at show, since no store exists yet; the mode stays
        // spNone.
        window.show();
        EXPECT_EQ(prefs->mode(), spNone);
        EXPECT_EQ(window.journal, QStringList({QStringLiteral("show")}));
        // Armed before the close so that it answers the prompt the close opens, choosing the hive.
        PromptAnswer answer(prefs->prompt(), spRegistre);
        EXPECT_TRUE(window.close());
        EXPECT_TRUE(answer.shown());
        EXPECT_EQ(dynamic_cast<TSavePrefsForm*>(prefs->prompt())->windowTitle(),
                  QStringLiteral("Saving the preferences of Movarium"));
        EXPECT_EQ(window.journal, QStringList({QStringLiteral("show"), QStringLiteral("close")}));
        // Choosing a store fires OnChangeMode, then OnLoadPrefs runs in the new mode before a
        // further mode notice and OnSavePrefs.
        EXPECT_EQ(order, QStringList({QStringLiteral("mode 2"), QStringLiteral("load mode 2"),
                                      QStringLiteral("volume 50"), QStringLiteral("mode 0"), QStringLiteral("save")}));
        EXPECT_EQ(prefs->mode(), spRegistre);
    }
    // Leaving the scope destroys the window and component. The hive then holds Version, the
    // last-save stamp and ExeName at the program's root key, in that order.
    THive hive(hiveFile());
    QStringList names;
    ASSERT_TRUE(hive.valueNames(kRoot, names));
    EXPECT_EQ(names, QStringList({QStringLiteral("Version"), QStringLiteral("Dernière Sauvegarde"),
                                  QStringLiteral("ExeName")}));
    QString text;
    ASSERT_TRUE(hive.queryString(kRoot, QStringLiteral("Version"), text));
    EXPECT_EQ(text, QStringLiteral("Movarium 1.0 by Tessaly"));
    ASSERT_TRUE(hive.queryString(kRoot, QStringLiteral("Dernière Sauvegarde"), text));
    // The stamp is written as year/month/day then hours:minutes:seconds, all as digits.
    const QRegularExpression stamp(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    EXPECT_TRUE(stamp.match(text).hasMatch()) << text.toStdString();
    ASSERT_TRUE(hive.queryString(kRoot, QStringLiteral("ExeName"), text));
    EXPECT_EQ(text, QCoreApplication::applicationFilePath());

    // A second start finds the hive, so show loads straight away and reads the 80 saved at the
    // first close.
    OwnerWindow window;
    auto* prefs = attach(window);
    qint32 volume = 0;
    prefs->OnLoadPrefs = [&](TOrvanePreferences& p) {
        p.openkey(QStringLiteral("MainForm"));
        volume = p.readInteger(QStringLiteral("Volume"), 50);
        p.closekey();
    };
    window.show();
    EXPECT_EQ(prefs->mode(), spRegistre);
    EXPECT_EQ(volume, 80);
    // Normal mode saves without asking.
    PromptAnswer answer(prefs->prompt(), spNone);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(answer.shown());
}

// When both an ini file and a hive key exist, the ini file wins. The program's part of the hive is
// removed at show, while other keys stay.
TEST_F(PrefsTest, IniFileAndHiveKeyGivePortableAndTheHiveTreeGoes)
{
    {
        THive hive(hiveFile());
        ASSERT_TRUE(hive.createKey(kRoot + QStringLiteral("\\MainForm")));
        ASSERT_TRUE(hive.createKey(QStringLiteral("Software\\Other")));
    }
    dir.write(QStringLiteral("program/Movarium.ini"), "[]\n\n[MainForm]\nVolume=30\n");
    OwnerWindow window;
    auto* prefs = attach(window);
    qint32 volume = 0;
    prefs->OnLoadPrefs = [&](TOrvanePreferences& p) {
        p.openkey(QStringLiteral("MainForm"));
        volume = p.readInteger(QStringLiteral("Volume"), 50);
        p.closekey();
    };
    window.show();
    EXPECT_EQ(prefs->mode(), spPortable);
    EXPECT_EQ(volume, 30);
    THive hive(hiveFile());
    // The whole parent key goes, not only kRoot.
    EXPECT_FALSE(hive.keyExists(QStringLiteral("Software\\Tessaly")));
    EXPECT_TRUE(hive.keyExists(QStringLiteral("Software\\Other")));

    // The close writes the file without asking.
    PromptAnswer answer(prefs->prompt(), spNone);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(answer.shown());
    const QString text = QString::fromUtf8(readAll(iniFile()));
    // The rewritten file starts with the root values, Version first.
    EXPECT_TRUE(text.startsWith(QStringLiteral("[]\nVersion=Movarium 1.0 by Tessaly\nDernière Sauvegarde=")))
        << text.toStdString();
}

TEST_F(PrefsTest, SwitchingModesDeletesTheOtherStoresAtOnce)
{
    auto prefs = makePrefs();
    QList<TSavePreferences> told;
    prefs->OnChangeMode = [&](TSavePreferences mode) { told << mode; };
    // Each mode change is reported through OnChangeMode, collected in told.
    prefs->setMode(spRegistre);
    ASSERT_TRUE(prefs->openkey(QStringLiteral("MainForm")));
    ASSERT_TRUE(prefs->writeInteger(QStringLiteral("Volume"), 1));
    prefs->closekey();
    EXPECT_TRUE(THive(hiveFile()).keyExists(kRoot + QStringLiteral("\\MainForm")));

    // Leaving the hive mode removes its keys at once, not at close.
    prefs->setMode(spPortable);
    EXPECT_FALSE(THive(hiveFile()).keyExists(QStringLiteral("Software\\Tessaly")));
    // The new store starts empty and reaches the disk only later.
    EXPECT_FALSE(QFileInfo::exists(iniFile()));
    // The new store does not copy what the old one held.
    EXPECT_EQ(prefs->readInteger(QStringLiteral("Volume"), 5), 5);

    prefs->setMode(spNone);
    EXPECT_FALSE(QFileInfo::exists(iniFile()));
    prefs->setMode(spPortable);
    // Setting the current mode again sends no second notice, as told ends with a single
    // spPortable.
    prefs->setMode(spPortable);
    EXPECT_EQ(told, QList<TSavePreferences>({spRegistre, spPortable, spNone, spPortable}));
    // Only the component's destruction writes the portable file.
    prefs.reset();
    EXPECT_TRUE(QFileInfo::exists(iniFile()));

    // A read-only ini file goes too.
    QFile(iniFile()).setPermissions(QFileDevice::ReadOwner);
    prefs = makePrefs();
    prefs->setMode(spRegistre);
    EXPECT_FALSE(QFileInfo::exists(iniFile()));
}

TEST_F(PrefsTest, DismissedPromptKeepsTheWindowOpen)
{
    OwnerWindow window;
    auto* prefs = attach(window);
    int saves = 0;
    prefs->OnSavePrefs = [&](TOrvanePreferences&) { ++saves; };
    window.show();
    {
        PromptAnswer answer(prefs->prompt(), std::nullopt);
        // Dismissing the prompt by its close box cancels the close, and nothing is saved or
        // changed.
        EXPECT_FALSE(window.close());
        EXPECT_TRUE(answer.shown());
    }
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(prefs->mode(), spNone);

    // Choosing None closes without saving and removes what other modes kept.
    dir.write(QStringLiteral("program/Movarium.ini"), "[]\n");
    PromptAnswer answer(prefs->prompt(), spNone);
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(answer.shown());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(QFileInfo::exists(iniFile()));
    // The window saw two close events, one for each attempt.
    EXPECT_EQ(window.journal, QStringList({QStringLiteral("show"), QStringLiteral("close"), QStringLiteral("close")}));
}

TEST_F(PrefsTest, AWindowThatRefusesToCloseIsNotAsked)
{
    OwnerWindow window;
    auto* prefs = attach(window);
    // The component decides only after the window's own closeEvent, so a refused close never
    // reaches the prompt.
    window.refuseClose = true;
    window.show();
    PromptAnswer answer(prefs->prompt(), spRegistre);
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(answer.shown());
    EXPECT_FALSE(QFileInfo::exists(hiveFile()));
}

TEST_F(PrefsTest, ChoosingPortableWritesTheIniAtClose)
{
    OwnerWindow window;
    auto* prefs = attach(window);
    prefs->OnSavePrefs = [](TOrvanePreferences& p) {
        p.openkey(QStringLiteral("MainForm"));
        p.writeBool(QStringLiteral("Mute"), true);
        p.closekey();
    };
    window.show();
    // Made after show, to check that choosing the ini store at close removes the hive key as well.
    THive(hiveFile()).createKey(kRoot);
    PromptAnswer answer(prefs->prompt(), spPortable);
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(answer.shown());
    EXPECT_FALSE(THive(hiveFile()).keyExists(kRoot));
    const QString text = QString::fromUtf8(readAll(iniFile()));
    // The section written by OnSavePrefs ends the file, after the root values and a blank line.
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n\n[MainForm]\nMute=True\n"))) << text.toStdString();
}

// --- The prompt ---------------------------------------------------------------

TEST(SavePrefsForm, ShowsTheQuestionAndItsThreeAnswers)
{
    TSavePrefsForm form;
    // The form has a fixed size of 504 by 356.
    EXPECT_EQ(form.size(), QSize(504, 356));
    // The text uses the library's own markup tags. The accessible name below carries only the
    // question, without the markup.
    EXPECT_EQ(form.text()->richText(),
              QStringLiteral("<br><size 110><i>Do you want to save your preferences and find them again on next "
                             "start?<br><br>Click on your choice:</i><br><br>* either to save them in the registry "
                             "(normal mode).<br>* either to save them in an ini-file (portable mode).<br>* either not "
                             "to save them. In the last case, all preferences will be lost, and the default values "
                             "will be loaded on the next start.<br></size>"));
    EXPECT_TRUE(form.text()->isReadOnly());
    QAccessibleInterface* textAccess = QAccessible::queryAccessibleInterface(form.text());
    ASSERT_NE(textAccess, nullptr);
    EXPECT_EQ(textAccess->text(QAccessible::Name),
              QStringLiteral("Do you want to save your preferences and find them again on next start?"));

    const struct {
        TSavePreferences which;
        const char* caption;
        const char* hint;
    } buttons[] = {
        {spRegistre, "Normal", "Save the Preferences in the registry.\nIf an ini file existed, it will be deleted."},
        {spPortable, "Portable", "Saves the preferences to an ini file.\nDeletes the preferences from the registry."},
        {spNone, "None",
         "Exit without saving the preferences.\nIf they existed in an ini-file or in the registry,\nthey will be "
         "deleted."},
    };
    // Each of the three choices has a caption, a tooltip, a non-null icon, and an accessible name
    // equal to its caption.
    for (const auto& b : buttons) {
        QPushButton* button = form.button(b.which);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromLatin1(b.caption));
        EXPECT_EQ(button->toolTip(), QString::fromLatin1(b.hint));
        EXPECT_FALSE(button->icon().isNull()) << b.caption;
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->text(QAccessible::Name), QString::fromLatin1(b.caption));
    }
}

TEST(SavePrefsForm, EachButtonAnswersAndTheCloseBoxDoesNot)
{
    TSavePrefsForm form;
    // The same form is asked three times. Each button click ends ask() with true, hides the form
    // and records the matching choice.
    for (const TSavePreferences which : {spRegistre, spPortable, spNone}) {
        PromptAnswer answer(&form, which);
        EXPECT_TRUE(form.ask()) << which;
        EXPECT_TRUE(answer.shown());
        EXPECT_EQ(form.choice(), which);
        EXPECT_FALSE(form.isVisible());
    }
    // Closing by the close box makes ask() return false and leaves answered() false.
    PromptAnswer answer(&form, std::nullopt);
    EXPECT_FALSE(form.ask());
    EXPECT_TRUE(answer.shown());
    EXPECT_FALSE(form.answered());
}
