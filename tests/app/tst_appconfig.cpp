#include <QFontDatabase>
#include <QQuickWindow>
#include <QtTest>

#include <QTemporaryDir>

#include <sys/stat.h>

#include "TestSupport.h"
#include "app/AppConfig.h"
#include "app/AppLog.h"
#include "app/AppUrls.h"
#include "app/FontLoader.h"
#include "app/RendererChoice.h"

using RendererChoice::OpenGlProbe;
using RendererChoice::Setting;
using TestSupport::modeOf;

// Reading skyvane.cfg: defaults for missing files and keys, and Qt's conversions of what a person
// typed. And what it chooses at start: the scene graph (Display/Renderer, what OpenGL turns out to
// be, and QT_QUICK_BACKEND above both) and the interface font (an installed CJK family when there
// is one, otherwise the font file search).
class TestAppConfig : public QObject {
    Q_OBJECT

private:
    static QString rendererLog() { return QString::fromUtf8(TestSupport::readFile(AppLog::logFilePath())); }

private slots:
    void initTestCase() { QVERIFY(AppLog::start()); }
    void init() { TestSupport::removeConfig(); }
    void cleanupTestCase() { TestSupport::removeConfig(); }

    void missingFileGivesDefaults() {
        QCOMPARE(AppConfig::stringValue("general/language", "zh"), QString("zh"));
        QVERIFY(AppConfig::stringListValue("streamHistory/Tern").isEmpty());
        QVERIFY2(!QFile::exists(TestSupport::configPath()), "reading must not create the file");
    }

    // What a person typed; a key that is not in the file keeps its default.
    // Rows that read one key from files written one after the other show that each read sees the
    // file as it is now.
    void typedValues_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("fallback");  // its type chooses the reader
        QTest::addColumn<QVariant>("expected");
        auto row = [](const char* name, const char* text, const char* key, QVariant fallback, QVariant expected) {
            QTest::newRow(name) << QByteArray(text) << QString(key) << fallback << expected;
        };
        row("true", "[Console]\nEnabled=true\n", "Console/Enabled", false, true);
        row("false", "[Console]\nEnabled=false\n", "Console/Enabled", true, false);
        row("number", "[Video]\nLatencyLogIntervalSec=900\n", "Video/LatencyLogIntervalSec", 5, 900);
        row("present-key", "[Video]\nBackend=ffmpeg\n", "Video/Backend", "easyplayer", "ffmpeg");
        row("absent-key-same-section", "[Video]\nBackend=ffmpeg\n", "Video/LatencyLogEnabled", true, true);
        row("absent-section", "[Video]\nBackend=ffmpeg\n", "general/language", "zh", "zh");
        // The [general] section as typed, and as the program writes it itself.
        row("general-lower", "[general]\nlanguage=EN \n", "general/language", "", "EN");
        row("General-upper", "[General]\ncurrentProduct=Tern\n", "general/currentProduct", "", "Tern");
        row("escaped-general", "[%General]\nlanguage=en\n", "general/language", "", "en");
        row("video-lower-case", "[video]\nbackend=ffmpeg\n", "Video/Backend", "", "ffmpeg");
        row("malformed-lines-skipped", "garbage line without section\n[general\nlanguage\n=\n[Video]\nBackend=ffmpeg\n",
            "Video/Backend", "easyplayer", "ffmpeg");
    }
    void typedValues() {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        QFETCH(QVariant, fallback);
        QFETCH(QVariant, expected);
        QVERIFY(TestSupport::writeConfig(text));
        if (fallback.type() == QVariant::Bool)
            QCOMPARE(AppConfig::boolValue(key, fallback.toBool()), expected.toBool());
        else if (fallback.type() == QVariant::Int)
            QCOMPARE(AppConfig::intValue(key, fallback.toInt()), expected.toInt());
        else
            QCOMPARE(AppConfig::stringValue(key, fallback.toString()), expected.toString());
    }

    // The file holds RTSP passwords: only its user reads it, however it came to be, and it stays so
    // through QSettings' temporary file and rename. Folders made for it too; the user's are left alone.
    void writesCreateTheFileOwnerOnlyAndKeepOtherKeys() {
        QVERIFY(TestSupport::writeConfig("[general]\nlanguage=zh\n[Video]\nBackend=ffmpeg\n"));
        QVERIFY(::chmod(QFile::encodeName(TestSupport::configPath()).constData(), 0644) == 0);  // an older version's
        AppConfig::setValue("streamHistory/Tern", QStringList{"rtsp://127.0.0.1:8554/a", "rtsp://127.0.0.1:8554/b"});
        QCOMPARE(modeOf(TestSupport::configPath()), QString("600"));
        const QByteArray text = TestSupport::readFile(TestSupport::configPath());
        QVERIFY2(text.contains("Backend=ffmpeg"), text.constData());
        QCOMPARE(AppConfig::stringListValue("streamHistory/Tern"),
                 QStringList({"rtsp://127.0.0.1:8554/a", "rtsp://127.0.0.1:8554/b"}));
        // The [general] section as typed and the one the program writes are one: one language key.
        QVERIFY(AppConfig::setValue("general/language", "en"));
        QVERIFY(AppConfig::setValue("general/currentProduct", "Dove"));
        QCOMPARE(modeOf(TestSupport::configPath()), QString("600"));
        const QByteArray general = TestSupport::readFile(TestSupport::configPath());
        QCOMPARE(general.count("language="), 1);
        QVERIFY2(general.contains("[General]\ncurrentProduct=Dove\nlanguage=en"), general.constData());

        QTemporaryDir dir;
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        QVERIFY(AppConfig::setValueIn(dir.path() + "/config/skyvane/skyvane.cfg", "general/language", "en"));
        QCOMPARE(modeOf(dir.path() + "/config/skyvane/skyvane.cfg"), QString("600"));
        QCOMPARE(modeOf(dir.path() + "/config/skyvane"), QString("700"));
        QCOMPARE(modeOf(dir.path() + "/config"), QString("700"));
        QCOMPARE(modeOf(dir.path()), QString("755"));
    }

    // A FIFO would block the open until a writer came (start-up hung for good); a directory or a
    // device is no configuration either. Reads keep their defaults, writes fail, both at once.
    void unusableFileKeepsDefaultsAndRefusesWrites_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "FIFO";
        QTest::newRow("directory") << "directory";
        QTest::newRow("device") << "device";
    }
    void unusableFileKeepsDefaultsAndRefusesWrites() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.path() + "/skyvane.cfg";
        if (kind == "FIFO")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "directory")
            QVERIFY(QDir().mkdir(path));
        else
            path = "/dev/zero";
        QTest::ignoreMessage(QtWarningMsg, qPrintable("[AppConfig] Configuration file " + path + " is a " + kind +
                                                      ", not a regular file: not opened, defaults apply"));
        QCOMPARE(AppConfig::valueIn(path, "general/language", "zh").toString(), QString("zh"));
        QVERIFY(!AppConfig::setValueIn(path, "general/language", "en"));
        QCOMPARE(AppConfig::unusableReason(path), "a " + kind);
        QVERIFY2(!QFileInfo(path).isFile(), "the FIFO or directory is left in place");
    }

    // What goes to logs and the message log, and what the screen shows; the configuration keeps
    // the address as typed.
    void streamAddressWithoutPassword_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("shown");  // "*" stands for the dots the screen shows
        auto row = [](const char* name, const char* url, const char* logged, const char* shown) {
            QTest::newRow(name) << QString(url) << QString(logged)
                                << QString(shown).replace("*", QStringLiteral("\u2022\u2022\u2022\u2022"));
        };
        row("user-and-password", "rtsp://admin:s3cret@127.0.0.1:554/live0", "rtsp://admin@127.0.0.1:554/live0",
            "rtsp://admin:*@127.0.0.1:554/live0");
        row("at-and-colon-in-password", "rtsp://admin:p@ss:w@[::1]:8554/a?b=c@d", "rtsp://admin@[::1]:8554/a?b=c@d",
            "rtsp://admin:*@[::1]:8554/a?b=c@d");
        row("slash-in-password", "rtsp://admin:pa/ss@127.0.0.1/live", "rtsp://admin@127.0.0.1/live",
            "rtsp://admin:*@127.0.0.1/live");
        row("empty-user", "rtsp://:s3cret@127.0.0.1/live", "rtsp://@127.0.0.1/live", "rtsp://:*@127.0.0.1/live");
        row("empty-password", "rtsp://admin:@127.0.0.1/x", "rtsp://admin@127.0.0.1/x", "rtsp://admin:@127.0.0.1/x");
        row("user-only", "rtsp://admin@127.0.0.1:8554/live", "rtsp://admin@127.0.0.1:8554/live",
            "rtsp://admin@127.0.0.1:8554/live");
        row("at-in-path-with-port", "rtsp://127.0.0.1:8554/user:a@b", "rtsp://127.0.0.1:8554/user:a@b",
            "rtsp://127.0.0.1:8554/user:a@b");
        row("query-after-password", "rtsp://u:pw@127.0.0.1?x=1", "rtsp://u@127.0.0.1?x=1", "rtsp://u:*@127.0.0.1?x=1");
        row("no-scheme", "admin:s3cret", "admin:s3cret", "admin:s3cret");
        row("no-scheme-with-user-info", "admin:s3cret@127.0.0.1/live", "admin@127.0.0.1/live",
            "admin:*@127.0.0.1/live");
        row("broken-scheme", "rtsp:/admin:s3cret@127.0.0.1", "rtsp@127.0.0.1", "rtsp:*@127.0.0.1");
        row("empty", "", "", "");
    }
    void streamAddressWithoutPassword() {
        QFETCH(QString, url);
        QFETCH(QString, logged);
        QFETCH(QString, shown);
        QCOMPARE(AppUrls::withoutPassword(url), logged);
        QCOMPARE(AppUrls::masked(url), shown);
    }

    void choice_data() {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<bool>("glUsable");
        QTest::addColumn<QString>("glRenderer");
        QTest::addColumn<bool>("software");
        QTest::addColumn<bool>("known");
        QTest::newRow("auto-hardware-keeps-opengl")
            << "auto" << true << "Mesa Intel(R) UHD Graphics 620" << false << true;
        QTest::newRow("auto-llvmpipe") << "auto" << true << "llvmpipe (LLVM 15.0.6, 256 bits)" << true << true;
        QTest::newRow("auto-softpipe") << "" << true << "softpipe" << true << true;
        QTest::newRow("auto-swrast-any-case") << " Auto " << true << "Mesa SWRAST" << true << true;
        QTest::newRow("auto-windows-fallback") << "auto" << true << "GDI Generic" << true << true;
        QTest::newRow("auto-no-opengl") << "auto" << false << "" << true << true;
        QTest::newRow("opengl-forced-on-rasterizer") << "OpenGL" << true << "llvmpipe" << false << true;
        QTest::newRow("software-forced-on-gpu") << "software " << true << "NVIDIA GeForce RTX" << true << true;
        QTest::newRow("unknown-word-means-auto") << "vulkan" << true << "llvmpipe" << true << false;
    }
    void choice() {
        QFETCH(QString, configured);
        QFETCH(bool, glUsable);
        QFETCH(QString, glRenderer);
        QFETCH(bool, software);
        QFETCH(bool, known);
        bool parsedKnown = !known;
        const Setting setting = RendererChoice::parseSetting(configured, &parsedKnown);
        QCOMPARE(parsedKnown, known);
        OpenGlProbe probe;
        probe.usable = glUsable;
        probe.renderer = glRenderer;
        QCOMPARE(RendererChoice::decide(setting, probe).software, software);
    }

    void softwareKnownWithoutContext_data() {
        QTest::addColumn<QStringList>("renderNodes");
        QTest::addColumn<QByteArray>("alwaysSoftware");
        QTest::addColumn<QByteArray>("galliumDriver");
        QTest::addColumn<bool>("known");
        QTest::newRow("gpu-present-asks-opengl") << QStringList{"renderD128"} << QByteArray() << QByteArray() << false;
        QTest::newRow("no-render-node") << QStringList() << QByteArray() << QByteArray() << true;
        QTest::newRow("mesa-forced-software") << QStringList{"renderD128"} << QByteArray("1") << QByteArray() << true;
        QTest::newRow("always-software-zero-is-off")
            << QStringList{"renderD128"} << QByteArray("0") << QByteArray() << false;
        QTest::newRow("gallium-llvmpipe")
            << QStringList{"renderD128"} << QByteArray() << QByteArray("llvmpipe") << true;
        QTest::newRow("gallium-hardware") << QStringList{"renderD128"} << QByteArray() << QByteArray("iris") << false;
    }
    void softwareKnownWithoutContext() {
        QFETCH(QStringList, renderNodes);
        QFETCH(QByteArray, alwaysSoftware);
        QFETCH(QByteArray, galliumDriver);
        QFETCH(bool, known);
        const QString renderer = RendererChoice::knownSoftwareRenderer(renderNodes, alwaysSoftware, galliumDriver);
        QCOMPARE(!renderer.isEmpty(), known);
        if (known)
            QVERIFY2(RendererChoice::isSoftwareRasterizer(renderer), qPrintable(renderer));
    }

    // End to end on this platform (offscreen: no OpenGL), through the configuration file and the log.
    void applyFollowsConfigurationUnlessEnvironmentDecides() {
        const QByteArray saved = qgetenv("QT_QUICK_BACKEND");
        qunsetenv("QT_QUICK_BACKEND");

        QVERIFY(TestSupport::writeConfig("[Display]\nRenderer=auto\n"));
        QCOMPARE(RendererChoice::apply(), QStringLiteral("software"));
        QCOMPARE(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
        // Offscreen there is no OpenGL; on a machine without a GPU it is not even asked.
        QVERIFY2(rendererLog().contains(QStringLiteral("OpenGL probe: ")), qPrintable(rendererLog()));
        QVERIFY(rendererLog().contains(QStringLiteral("Renderer: software (auto: ")));

        QVERIFY(TestSupport::writeConfig("[Display]\nRenderer=opengl\n"));
        QCOMPARE(RendererChoice::apply(), QStringLiteral("opengl"));
        QVERIFY(rendererLog().contains(QStringLiteral("Renderer: opengl (Display/Renderer=opengl)")));

        qputenv("QT_QUICK_BACKEND", "software");
        QCOMPARE(RendererChoice::apply(), QStringLiteral("software"));
        QVERIFY(rendererLog().contains(QStringLiteral("Renderer: software (QT_QUICK_BACKEND set in the environment")));

        if (saved.isNull())
            qunsetenv("QT_QUICK_BACKEND");
        else
            qputenv("QT_QUICK_BACKEND", saved);
    }

    void fileCandidatesAreCleanedAndOrdered() {
        QCOMPARE(fontFileCandidates("/opt/app/bin"),
                 QStringList({"/opt/app/bin/icon/fonts/SourceHanSansSC-Regular.otf",
                              "/opt/app/icon/fonts/SourceHanSansSC-Regular.otf",
                              "/opt/app/bin/fonts/SourceHanSansSC-Regular.otf",
                              "/opt/app/Skyvane/icon/fonts/SourceHanSansSC-Regular.otf",
                              ":/icon/fonts/SourceHanSansSC-Regular.otf"}));
    }

    // The machine has Noto Sans CJK SC (installed by the setup step) and none of the families before it.
    void installedCjkFamilyIsChosen() {
        const QStringList installed = QFontDatabase().families();
        if (!installed.contains("Noto Sans CJK SC"))
            QSKIP("Noto Sans CJK SC is not installed");
        QString expected;
        for (const QString& name : preferredFontFamilies()) {
            if (installed.contains(name)) {
                expected = name;
                break;
            }
        }
        QCOMPARE(loadApplicationFont(), expected);
    }
};

QTEST_MAIN(TestAppConfig)
#include "tst_appconfig.moc"
