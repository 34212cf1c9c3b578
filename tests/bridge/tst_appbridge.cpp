#include <QtTest>

#include <QRegularExpression>

#include "SignalRecorder.h"
#include "TestSupport.h"
#include "app/AppConfig.h"
#include "bridge/AppBridge.h"

namespace {

QStringList logLines(const AppBridge& bridge) {
    return bridge.messageLog().split('\n', Qt::SkipEmptyParts);
}

QString textOf(const QString& line) {
    return line.mid(line.indexOf("] ") + 2);
}
QString firstLogText(const AppBridge& bridge) {
    return textOf(logLines(bridge).value(0));
}
QString lastLogText(const AppBridge& bridge) {
    return textOf(logLines(bridge).value(logLines(bridge).size() - 1));
}

// Lets the deferred notifications of the controller run.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

QStringList urls(int first, int last) {
    QStringList list;
    for (int i = first; i <= last; ++i)
        list << QStringLiteral("rtsp://127.0.0.1:8554/s%1").arg(i);
    return list;
}

}  // namespace

// The controller's own state: language, product, pages, message log and stream history.
class TestAppBridge : public QObject {
    Q_OBJECT

private slots:
    void init() { TestSupport::removeConfig(); }
    void cleanupTestCase() { TestSupport::removeConfig(); }

    void startsWithDefaults() {
        AppBridge bridge;
        QCOMPARE(bridge.language(), QString("zh"));
        QCOMPARE(bridge.currentProduct(), QString());
        QVERIFY(!bridge.runtimePage());
        QCOMPARE(bridge.products(), QStringList({"WrenT-R2", "Wren-R2", "Tern-LITE-A", "Tern-LITE-B", "Tern", "Dove"}));
        QCOMPARE(bridge.gimbalHwVersion(), QString("-"));
        QCOMPARE(bridge.cameraVersion(), QString("-"));
        QCOMPARE(bridge.channelStreamCh(), 16);
        QCOMPARE(bridge.channelIrPaletteCh(), 16);
        QCOMPARE(bridge.cameraStreamModeIndex(), -1);
        QCOMPARE(bridge.currentVisibleZoom(), 1.0);
        QCOMPARE(bridge.videoConfigPath(), TestSupport::configPath());
        QCOMPARE(bridge.linkStatus(), QString("当前连接: 未连接"));
        QCOMPARE(firstLogText(bridge), QString("应用已启动"));
        // The time on each line, the day once for the log.
        QVERIFY2(QRegularExpression(R"(^\[\d\d:\d\d:\d\d\] )").match(bridge.messageLog()).hasMatch(),
                 qPrintable(bridge.messageLog()));
        QVERIFY(QRegularExpression(R"(^\d{4}-\d\d-\d\d$)").match(bridge.messageLines()->startDate()).hasMatch());
    }

    void constructorReadsStoredChoices_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("product");
        QTest::addColumn<bool>("runtimePage");
        QTest::addColumn<QString>("startMessage");
        QTest::newRow("english-upper-case-with-blank") << QByteArray("[general]\nlanguage=\" EN \"\n") << "en"
                                                       << "" << false << "Application started";
        QTest::newRow("unknown-language-keeps-chinese") << QByteArray("[general]\nlanguage=de\n") << "zh"
                                                        << "" << false << "应用已启动";
        QTest::newRow("known-product-opens-runtime-page")
            << QByteArray("[general]\nlanguage=en\ncurrentProduct=Tern\n") << "en"
            << "Tern" << true << "Application started";
        QTest::newRow("unknown-product-stays-on-product-page")
            << QByteArray("[general]\ncurrentProduct=Heron\n") << "zh"
            << "Heron" << false << "应用已启动";
    }
    void constructorReadsStoredChoices() {
        QFETCH(QByteArray, config);
        QFETCH(QString, language);
        QFETCH(QString, product);
        QFETCH(bool, runtimePage);
        QFETCH(QString, startMessage);
        QVERIFY(TestSupport::writeConfig(config));
        AppBridge bridge;
        SignalRecorder recorder(&bridge);
        QCOMPARE(bridge.language(), language);
        QCOMPARE(bridge.currentProduct(), product);
        QCOMPARE(bridge.runtimePage(), runtimePage);
        QCOMPARE(firstLogText(bridge), startMessage);
        settle();
        // The page switch is announced once the event loop runs, after QML bound to the object.
        QCOMPARE(recorder.count("currentProductChanged"), runtimePage ? 1 : 0);
        QCOMPARE(recorder.count("runtimePageChanged"), runtimePage ? 1 : 0);
    }

    void setLanguage_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("english-padded-upper") << QStringLiteral(" EN ") << QStringLiteral("en");
        QTest::newRow("third-language-is-chinese") << QStringLiteral("de") << QStringLiteral("zh");
        QTest::newRow("empty-is-chinese") << QString() << QStringLiteral("zh");
    }
    void setLanguage() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QVERIFY(TestSupport::writeConfig("[general]\nlanguage=" + QByteArray(expected == "zh" ? "en" : "zh") + "\n"));
        AppBridge bridge;
        settle();
        SignalRecorder recorder(&bridge);
        bridge.setLanguage(input);
        QCOMPARE(bridge.language(), expected);
        QCOMPARE(recorder.names, QStringList({"languageChanged", "irColorSchemeModelChanged", "linkStatusChanged"}));
        QVERIFY2(bridge.messageLog().isEmpty(), "a language change clears the log instead of translating it");
        settle();
        QCOMPARE(recorder.names.last(), QString("messageLogChanged"));
        QCOMPARE(AppConfig::stringValue("general/language"), expected);
        QCOMPARE(bridge.linkStatus(), expected == "en" ? QString("Connected: None") : QString("当前连接: 未连接"));

        // The language in use again, in another spelling, changes nothing at all.
        bridge.appendMessage("kept");
        settle();
        recorder.clear();
        bridge.setLanguage(expected.toUpper());
        settle();
        QCOMPARE(lastLogText(bridge), QString("kept"));
        QVERIFY(recorder.names.isEmpty());
    }

    // Selecting a product opens the runtime page and resets the product's state; going back to the
    // product page keeps the product, and on the product page does nothing.
    void selectProductAndBackToMain() {
        AppBridge bridge;
        settle();
        SignalRecorder recorder(&bridge);
        const QString log = bridge.messageLog();
        bridge.backToMain();
        settle();
        QVERIFY2(recorder.names.isEmpty(), "on the product page nothing happens");
        QCOMPARE(bridge.messageLog(), log);

        bridge.selectProduct("Tern-LITE-B");
        QCOMPARE(recorder.names, QStringList({"streamHistoryChanged", "currentProductChanged", "runtimePageChanged"}));
        settle();
        const QStringList deferred = recorder.names.mid(3);
        QCOMPARE(deferred,
                 QStringList({"cameraStatusChanged", "resetZoomRequested", "currentVisibleZoomChanged",
                              "visibleZoomTypeChanged", "currentIrZoomChanged", "currentIrColorSchemeChanged",
                              "irColorSchemeModelChanged", "isZoomingChanged", "continuousZoomJustStoppedChanged",
                              "recordingChanged", "recordingTimeSecondsChanged", "irTempMeasureOnChanged",
                              "irThermometryChanged", "laserRangeChanged", "messageLogChanged"}));
        QCOMPARE(bridge.currentProduct(), QString("Tern-LITE-B"));
        QVERIFY(bridge.runtimePage());
        QCOMPARE(bridge.maxVisibleZoom(), 100.0);
        QCOMPARE(lastLogText(bridge), QString("选择产品型号: Tern-LITE-B"));
        QCOMPARE(AppConfig::stringValue("general/currentProduct"), QString("Tern-LITE-B"));
        QVERIFY(!bridge.cameraStatusAvailable());
        QCOMPARE(bridge.sdStatus(), -1);
        QCOMPARE(bridge.cameraRecordResolutionIndex(), -1);
        QVERIFY(!bridge.recording());
        QCOMPARE(bridge.currentIrZoom(), 1.0);
        QVERIFY(!bridge.laserRangeValid());

        // Selecting again while on the runtime page goes through the same steps.
        recorder.clear();
        bridge.setLanguage("en");
        recorder.clear();
        bridge.selectProduct("Heron");
        QCOMPARE(recorder.names.mid(0, 3),
                 QStringList({"streamHistoryChanged", "currentProductChanged", "runtimePageChanged"}));
        QCOMPARE(lastLogText(bridge), QString("Select Product Model: Heron"));
        QCOMPARE(bridge.maxVisibleZoom(), 160.0);

        settle();
        recorder.clear();
        bridge.backToMain();
        QVERIFY(!bridge.runtimePage());
        QVERIFY(bridge.messageLog().isEmpty());
        QCOMPARE(bridge.currentProduct(), QString("Heron"));
        QCOMPARE(AppConfig::stringValue("general/currentProduct"), QString("Heron"));
        settle();
        QVERIFY2(recorder.names.indexOf("runtimePageChanged") < recorder.names.indexOf("resetZoomRequested"),
                 qPrintable(recorder.names.join(',')));
        QCOMPARE(recorder.count("messageLogChanged"), 1);
    }

    void streamHistoryIsPerProductAndBounded() {
        AppBridge bridge;
        bridge.rememberStreamUrl("rtsp://127.0.0.1:8554/ignored");
        QVERIFY2(bridge.streamHistory().isEmpty(), "no product, no history");
        QVERIFY(AppConfig::stringListValue("streamHistory/").isEmpty());

        bridge.selectProduct("Tern");
        QSignalSpy changed(&bridge, &AppBridge::streamHistoryChanged);
        for (const QString& url : urls(1, 11))
            bridge.rememberStreamUrl(url);
        QCOMPARE(changed.count(), 11);
        QStringList expected = urls(2, 11);
        std::reverse(expected.begin(), expected.end());
        QCOMPARE(bridge.streamHistory(), expected);  // the eleventh drops the oldest

        bridge.rememberStreamUrl("  rtsp://127.0.0.1:8554/s5 \t");
        QCOMPARE(bridge.streamHistory().first(), QString("rtsp://127.0.0.1:8554/s5"));
        QCOMPARE(bridge.streamHistory().count("rtsp://127.0.0.1:8554/s5"), 1);
        QCOMPARE(bridge.streamHistory().size(), 10);

        changed.clear();
        bridge.rememberStreamUrl("rtsp://127.0.0.1:8554/s5");  // already first: unchanged list, still announced
        QCOMPARE(changed.count(), 1);
        bridge.rememberStreamUrl("   ");
        QCOMPARE(changed.count(), 1);

        bridge.removeStreamUrl("rtsp://127.0.0.1:8554/s7 ");
        QVERIFY(!bridge.streamHistory().contains("rtsp://127.0.0.1:8554/s7"));
        QCOMPARE(changed.count(), 2);
        bridge.removeStreamUrl("rtsp://127.0.0.1:8554/unknown");
        bridge.removeStreamUrl("RTSP://127.0.0.1:8554/S5");  // case-sensitive
        QCOMPARE(changed.count(), 2);
        QCOMPARE(AppConfig::stringListValue("streamHistory/Tern"), bridge.streamHistory());

        // Another product has its own list; coming back restores this one.
        const QStringList ternHistory = bridge.streamHistory();
        bridge.selectProduct("Dove");
        QVERIFY(bridge.streamHistory().isEmpty());
        bridge.rememberStreamUrl("rtsp://127.0.0.1:8554/dove");
        bridge.selectProduct("Tern");
        QCOMPARE(bridge.streamHistory(), ternHistory);
        QCOMPARE(AppConfig::stringListValue("streamHistory/Dove"), QStringList({"rtsp://127.0.0.1:8554/dove"}));
        QCOMPARE(AppBridge().streamHistory(), ternHistory);  // a later start shows the stored product's list

        // An address that cannot be saved (a directory stands where the file belongs) is kept for
        // this run and the operator is told, in both languages, without the camera's password.
        QVERIFY(QFile::remove(TestSupport::configPath()) && QDir().mkdir(TestSupport::configPath()));
        const auto restore = qScopeGuard([] { QDir(TestSupport::configPath()).removeRecursively(); });
        const QMap<QString, QString> notice{
            {"en", "Stream address rtsp://admin@127.0.0.1:8554/en could not be saved: cannot write %1"},
            {"zh", "视频流地址 rtsp://admin@127.0.0.1:8554/zh 未能保存：无法写入配置文件 %1"}};
        for (const QString& language : notice.keys()) {
            bridge.setLanguage(language);
            bridge.rememberStreamUrl("rtsp://admin:s3cret@127.0.0.1:8554/" + language);
            QCOMPARE(bridge.streamHistory().first(), "rtsp://admin:s3cret@127.0.0.1:8554/" + language);
            QCOMPARE(lastLogText(bridge), notice.value(language).arg(TestSupport::configPath()));
            QVERIFY2(!bridge.messageLog().contains("s3cret"), qPrintable(bridge.messageLog()));
        }
    }

    // A flood stays readable and bounded: a repeated line counts up, more than five lines of one
    // kind (text alike but for numbers) within a second are summed up in one line, and only the last
    // lines are kept, under a first line that counts the others.
    void floodsAreMergedSummedUpAndBounded() {
        MessageLogModel log;
        log.setSummaryFormat("%1 more like: %2");
        log.setEarlierLinesFormat("%1 earlier");
        QVERIFY(log.append("t0", "Send failed", 0));
        for (int i = 0; i < 32; ++i)
            QVERIFY(!log.append("t1", "Send failed", 1));
        QCOMPARE(log.text(), QString("[t1] Send failed ×33"));

        for (int i = 1; i <= 8; ++i)
            log.append("t1", QString("Range %1.5 m").arg(i), 1);
        log.append("t1", "Other", 1);
        log.append("t1", "Range 9.5 m", 1);
        QStringList expected = {"[t1] Send failed ×33",
                                "[t1] Range 1.5 m",
                                "[t1] Range 2.5 m",
                                "[t1] Range 3.5 m",
                                "[t1] Range 4.5 m",
                                "[t1] Range 5.5 m",
                                "[t1] 4 more like: Range 9.5 m",
                                "[t1] Other"};
        QCOMPARE(log.text().split('\n'), expected);
        log.append("t2", "Range 10.5 m", 2);  // a new second shows the kind again
        QCOMPARE(log.line(log.rowCount() - 1), QString("[t2] Range 10.5 m"));

        // The day is shown once: the first as the log's start date, a later one on a line of its own.
        log.clear();
        QSignalSpy dated(&log, &MessageLogModel::startDateChanged);
        log.noteDate("2026-12-07");
        log.append("23:59:59", "before midnight", 10);
        log.noteDate("2026-12-07");
        log.append("23:59:59", "still the same day", 10);
        log.noteDate("2026-12-08");
        log.append("00:00:00", "after midnight", 11);
        QCOMPARE(log.startDate(), QString("2026-12-07"));
        QCOMPARE(log.text().split('\n'),
                 QStringList({"[23:59:59] before midnight", "[23:59:59] still the same day",
                              MessageLogModel::dateLine("2026-12-08"), "[00:00:00] after midnight"}));
        QVERIFY(MessageLogModel::isDateLine(log.line(2)) && !MessageLogModel::isDateLine(log.line(3)));
        log.clear();
        QCOMPARE(log.startDate(), QString());
        QCOMPARE(dated.count(), 2);

        log.clear();
        const int total = MessageLogModel::kKeptLines + MessageLogModel::kTrimStep + 1;
        QSignalSpy removed(&log, &QAbstractItemModel::rowsRemoved);
        for (int i = 0; i < total; ++i)
            log.append("t", QString("line %1").arg(i), i);  // one second each: nothing is summed up
        QCOMPARE(removed.count(), 1);
        QCOMPARE(log.rowCount(), MessageLogModel::kKeptLines + 1);
        QCOMPARE(log.line(0), QString("%1 earlier").arg(total - MessageLogModel::kKeptLines));
        QCOMPARE(log.line(1), QString("[t] line %1").arg(total - MessageLogModel::kKeptLines));
        QCOMPARE(log.line(log.rowCount() - 1), QString("[t] line %1").arg(total - 1));
    }

    // Lines arrive in bursts: the change is told once, on the next turn of the event loop. The
    // stamp is the local time the line came, to the second, also for a line a second after the
    // previous one: the time on the line, the day once, above the log.
    void messagesAreStampedLinesWithOneDeferredNotification() {
        AppBridge bridge;
        settle();
        QSignalSpy changed(&bridge, &AppBridge::messageLogChanged);
        const int before = logLines(bridge).size();
        for (int i = 0; i < 2; ++i) {
            if (i > 0)
                QTest::qWait(1100);
            QDateTime earliest = QDateTime::currentDateTime();
            earliest = earliest.addMSecs(-earliest.time().msec());
            bridge.appendMessage("first");
            bridge.appendMessage("stamped");
            const QDateTime latest = QDateTime::currentDateTime();
            QCOMPARE(changed.count(), i);
            settle();
            QCOMPARE(changed.count(), i + 1);
            const QString line = logLines(bridge).last();
            const QString day = bridge.messageLines()->startDate();
            const QDateTime stamp = QDateTime::fromString(day + " " + line.mid(1, 8), "yyyy-MM-dd hh:mm:ss");
            QVERIFY2(stamp.isValid() && stamp >= earliest && stamp <= latest, qPrintable(line));
            QVERIFY(line.endsWith("] stamped"));
        }
        QCOMPARE(logLines(bridge).size(), before + 4);

        bridge.clearMessages();
        QVERIFY(bridge.messageLog().isEmpty());
        bridge.appendMessage("after clear");
        QVERIFY2(!bridge.messageLog().startsWith('\n'), "the first line has no leading line break");
    }

    void imagesDirectorySearch() {
        const QString appDir = TestSupport::appDir();
        QDir(appDir + "/icon").removeRecursively();
        AppBridge bridge;
        QCOMPARE(bridge.applicationDirPath(), appDir + "/icon/images");  // the default, missing or not

        QDir parent(appDir);
        QVERIFY(parent.cdUp());
        QVERIFY(QDir().mkpath(parent.filePath("Skyvane/icon/images")));
        QCOMPARE(bridge.applicationDirPath(), parent.filePath("Skyvane/icon/images"));

        QVERIFY(QDir().mkpath(appDir + "/icon/images"));
        QCOMPARE(bridge.applicationDirPath(), appDir + "/icon/images");
        QDir(appDir + "/icon").removeRecursively();
        QDir(parent.filePath("Skyvane")).removeRecursively();
    }
};

QTEST_MAIN(TestAppBridge)
#include "tst_appbridge.moc"
