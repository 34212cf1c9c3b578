#include <QtTest>

#include <QTemporaryDir>

#include <sys/stat.h>

#include "TestSupport.h"
#include "app/AppConfig.h"
#include "app/AppUrls.h"

using TestSupport::modeOf;

// Reading skyvane.cfg: defaults for missing files and keys, and Qt's conversions of what a person typed.
class TestAppConfig : public QObject {
    Q_OBJECT

private slots:
    void init() { TestSupport::removeConfig(); }
    void cleanupTestCase() { TestSupport::removeConfig(); }

    void pathIsBesideTheExecutable() {
        QCOMPARE(AppConfig::filePath(), QCoreApplication::applicationDirPath() + "/skyvane.cfg");
    }

    void missingFileGivesDefaults() {
        QVERIFY(!QFile::exists(TestSupport::configPath()));
        QCOMPARE(AppConfig::stringValue("general/language", "zh"), QString("zh"));
        QCOMPARE(AppConfig::boolValue("Protocol/LogEnabled", false), false);
        QCOMPARE(AppConfig::boolValue("Protocol/LogTx", true), true);
        QCOMPARE(AppConfig::intValue("Video/LatencyLogIntervalSec", 5), 5);
        QVERIFY(AppConfig::stringListValue("streamHistory/Tern").isEmpty());
        QVERIFY2(!QFile::exists(TestSupport::configPath()), "reading must not create the file");
    }

    void booleanConversions_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("one") << QByteArray("1") << true;
        QTest::newRow("yes-is-true") << QByteArray("yes") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("FALSE-any-case") << QByteArray("FALSE") << false;
        QTest::newRow("zero") << QByteArray("0") << false;
        QTest::newRow("empty") << QByteArray("") << false;
    }
    void booleanConversions() {
        QFETCH(QByteArray, text);
        QFETCH(bool, expected);
        QVERIFY(TestSupport::writeConfig("[Console]\nEnabled=" + text + "\n"));
        QCOMPARE(AppConfig::boolValue("Console/Enabled", !expected), expected);
    }

    void integerConversions_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("number") << QByteArray("900") << 900;
        QTest::newRow("not-a-number-reads-zero") << QByteArray("abc") << 0;
        QTest::newRow("negative") << QByteArray("-3") << -3;
    }
    void integerConversions() {
        QFETCH(QByteArray, text);
        QFETCH(int, expected);
        QVERIFY(TestSupport::writeConfig("[Video]\nLatencyLogIntervalSec=" + text + "\n"));
        QCOMPARE(AppConfig::intValue("Video/LatencyLogIntervalSec", 5), expected);
    }

    void onlyPresentKeysOverrideDefaults() {
        QVERIFY(TestSupport::writeConfig("[Video]\nBackend=ffmpeg\n"));
        QCOMPARE(AppConfig::stringValue("Video/Backend", "easyplayer"), QString("ffmpeg"));
        QCOMPARE(AppConfig::boolValue("Video/LatencyLogEnabled", true), true);
        QCOMPARE(AppConfig::stringValue("general/language", "zh"), QString("zh"));
    }

    void eachReadSeesTheFileAsItIsNow() {
        QVERIFY(TestSupport::writeConfig("[general]\nlanguage=en\n"));
        QCOMPARE(AppConfig::stringValue("general/language"), QString("en"));
        QVERIFY(TestSupport::writeConfig("[general]\nlanguage=zh\n"));
        QCOMPARE(AppConfig::stringValue("general/language"), QString("zh"));
    }

    // The file holds RTSP passwords: only its user reads it, however it came to be, and it stays so
    // through QSettings' temporary file and rename. Folders made for it too; the user's are left alone.
    void writesCreateTheFileOwnerOnlyAndKeepOtherKeys() {
        QVERIFY(TestSupport::writeConfig("[Video]\nBackend=ffmpeg\n"));
        QVERIFY(::chmod(QFile::encodeName(TestSupport::configPath()).constData(), 0644) == 0);  // an older version's
        AppConfig::setValue("streamHistory/Tern", QStringList{"rtsp://127.0.0.1:8554/a", "rtsp://127.0.0.1:8554/b"});
        QCOMPARE(modeOf(TestSupport::configPath()), QString("600"));
        const QByteArray text = TestSupport::readFile(TestSupport::configPath());
        QVERIFY2(text.contains("Backend=ffmpeg"), text.constData());
        QVERIFY2(text.contains("[streamHistory]"), text.constData());
        QCOMPARE(AppConfig::stringListValue("streamHistory/Tern"),
                 QStringList({"rtsp://127.0.0.1:8554/a", "rtsp://127.0.0.1:8554/b"}));
        QVERIFY(AppConfig::setValue("general/language", "en"));
        QCOMPARE(modeOf(TestSupport::configPath()), QString("600"));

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
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[AppConfig\\] Configuration file " +
                                                              QRegularExpression::escape(path) + " is a " + kind +
                                                              ", not a regular file: not opened, "
                                                              "defaults apply$"));
        QCOMPARE(AppConfig::valueIn(path, "general/language", "zh").toString(), QString("zh"));
        QCOMPARE(AppConfig::valueIn(path, "Video/Backend", "easyplayer").toString(), QString("easyplayer"));
        QVERIFY(!AppConfig::setValueIn(path, "general/language", "en"));
        QCOMPARE(AppConfig::unusableReason(path), "a " + kind);
        QVERIFY2(!QFileInfo(path).isFile(), "the FIFO or directory is left in place");
    }

    // What goes to logs and the message log, and what the screen shows; the configuration keeps
    // the address as typed.
    void streamAddressWithoutPassword_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("shown");
        const QString dots = QStringLiteral("\u2022\u2022\u2022\u2022");
        QTest::newRow("user-and-password") << "rtsp://admin:s3cret@127.0.0.1:554/live0"
                                           << "rtsp://admin@127.0.0.1:554/live0"
                                           << "rtsp://admin:" + dots + "@127.0.0.1:554/live0";
        QTest::newRow("at-and-colon-in-password") << "rtsp://admin:p@ss:w@[::1]:8554/a?b=c@d"
                                                  << "rtsp://admin@[::1]:8554/a?b=c@d"
                                                  << "rtsp://admin:" + dots + "@[::1]:8554/a?b=c@d";
        QTest::newRow("slash-in-password") << "rtsp://admin:pa/ss@127.0.0.1/live"
                                           << "rtsp://admin@127.0.0.1/live"
                                           << "rtsp://admin:" + dots + "@127.0.0.1/live";
        QTest::newRow("empty-user") << "rtsp://:s3cret@127.0.0.1/live"
                                    << "rtsp://@127.0.0.1/live"
                                    << "rtsp://:" + dots + "@127.0.0.1/live";
        QTest::newRow("empty-password") << "rtsp://admin:@127.0.0.1/x"
                                        << "rtsp://admin@127.0.0.1/x"
                                        << "rtsp://admin:@127.0.0.1/x";
        QTest::newRow("user-only") << "rtsp://admin@127.0.0.1:8554/live"
                                   << "rtsp://admin@127.0.0.1:8554/live"
                                   << "rtsp://admin@127.0.0.1:8554/live";
        QTest::newRow("port-no-user") << "rtsp://127.0.0.1:8554/live0"
                                      << "rtsp://127.0.0.1:8554/live0"
                                      << "rtsp://127.0.0.1:8554/live0";
        QTest::newRow("at-in-path-with-port") << "rtsp://127.0.0.1:8554/user:a@b"
                                              << "rtsp://127.0.0.1:8554/user:a@b"
                                              << "rtsp://127.0.0.1:8554/user:a@b";
        QTest::newRow("query-after-password") << "rtsp://u:pw@127.0.0.1?x=1"
                                              << "rtsp://u@127.0.0.1?x=1"
                                              << "rtsp://u:" + dots + "@127.0.0.1?x=1";
        QTest::newRow("no-scheme") << "admin:s3cret"
                                   << "admin:s3cret"
                                   << "admin:s3cret";
        QTest::newRow("no-scheme-with-user-info") << "admin:s3cret@127.0.0.1/live"
                                                  << "admin@127.0.0.1/live"
                                                  << "admin:" + dots + "@127.0.0.1/live";
        QTest::newRow("broken-scheme") << "rtsp:/admin:s3cret@127.0.0.1"
                                       << "rtsp@127.0.0.1"
                                       << "rtsp:" + dots + "@127.0.0.1";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void streamAddressWithoutPassword() {
        QFETCH(QString, url);
        QFETCH(QString, logged);
        QFETCH(QString, shown);
        QCOMPARE(AppUrls::withoutPassword(url), logged);
        QCOMPARE(AppUrls::masked(url), shown);
    }

    // What a person types in the [general] section, and what the program writes there itself.
    void generalSectionAndLetterCase_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("general-lower") << QByteArray("[general]\nlanguage=EN \n") << "general/language"
                                       << "EN";
        QTest::newRow("General-upper") << QByteArray("[General]\ncurrentProduct=Tern\n") << "general/currentProduct"
                                       << "Tern";
        QTest::newRow("escaped-general") << QByteArray("[%General]\nlanguage=en\n") << "general/language"
                                         << "en";
        QTest::newRow("video-lower-case") << QByteArray("[video]\nbackend=ffmpeg\n") << "Video/Backend"
                                          << "ffmpeg";
    }
    void generalSectionAndLetterCase() {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QVERIFY(TestSupport::writeConfig(text));
        QCOMPARE(AppConfig::stringValue(key), expected);
    }

    void generalKeysSurviveWriteAndRead() {
        QVERIFY(TestSupport::writeConfig("[general]\nlanguage=zh\n"));
        AppConfig::setValue("general/language", "en");
        AppConfig::setValue("general/currentProduct", "Dove");
        QCOMPARE(AppConfig::stringValue("general/language"), QString("en"));
        QCOMPARE(AppConfig::stringValue("general/currentProduct"), QString("Dove"));
        const QByteArray text = TestSupport::readFile(TestSupport::configPath());
        QCOMPARE(text.count("language="), 1);
        QVERIFY2(text.contains("[General]\ncurrentProduct=Dove\nlanguage=en"), text.constData());
    }

    void malformedFileStillReads() {
        QVERIFY(
            TestSupport::writeConfig("garbage line without section\n[general\nlanguage\n=\n[Video]\nBackend=ffmpeg\n"));
        QCOMPARE(AppConfig::stringValue("Video/Backend", "easyplayer"), QString("ffmpeg"));
        QCOMPARE(AppConfig::stringValue("general/currentProduct"), QString());
    }
};

QTEST_GUILESS_MAIN(TestAppConfig)
#include "tst_appconfig.moc"
