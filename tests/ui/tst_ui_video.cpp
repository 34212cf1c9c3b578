// The video panel with the simulator's stream playing in the real video item, so that
// the picture's place inside the item (letter-boxed) is the real one: what reaches the device for a
// box, a click and a press beside the picture.

#include <QScreen>
#include <QUdpSocket>
#include <QtTest>
#include <algorithm>
#include <optional>
#include <vector>

#include "LinkTestDevices.h"
#include "UiLinkedDevice.h"
#include "VideoTestSupport.h"
#include "protocol/MessageCatalogue.h"

using Ui::bytes;
using Ui::u16;

class TestUiVideo : public QObject {
    Q_OBJECT

    // The stream's source; for the thermometry marks also the device, on its UDP port.
    VideoTestSupport::Simulator sim;
    quint16 simUdpPort = 0;
    Ui::Fixture ui;
    Ui::LinkedDevice device;

    // A free loopback UDP address for the simulator's device side (remembered in simUdpPort).
    QString udpAddress() {
        QUdpSocket probe;
        probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
        simUdpPort = probe.localPort();
        return QStringLiteral("127.0.0.1:%1").arg(simUdpPort);
    }

    // Requests for photo mode (starting a recording asks for video mode by itself).
    int photoModeRequests() const { return device.payloads(MessageId::PhotoVideoMode).count("00 00"); }
    QVector<QByteArray> trackingFrames() const { return device.raw(MessageId::BoxTracking); }

    // The HUD and the overlays without a stream: the picture rectangle is then the whole video item.
    bool startLinkedTern(const QByteArray& extra = {}) {
        return ui.start(Ui::config("en", "Tern", {"rtsp://127.0.0.1:9/none"}, extra), QSize(1280, 800)) &&
               device.attach(ui, Ui::Link::Udp);
    }
    // A thermometry report (temperatures in tenths of a degree) with the hottest and coldest spots.
    static QByteArray thermometry(QPoint hot, QPoint cold) {
        return u16(661) + u16(128) + u16(0) + u16(307) + u16(261) + u16(hot.x()) + u16(hot.y()) + u16(cold.x()) +
               u16(cold.y()) + QByteArray(4, '\0') + u16(960) + u16(540) + QByteArray(8, '\0');
    }
    // The camera panel's output choice, as the operator's click on IR leaves it.
    void showInfrared() {
        QObject* page = ui.item("runtimeRow")->parentItem()->parentItem();
        page->property("cameraPanelRef").value<QObject*>()->setProperty("videoOutputIrChecked", true);
    }

    // Two window shapes, one with bars at the picture's sides and one above and below, and the
    // full-screen picture.
    static void windowSizes() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("fullscreen");
        QTest::newRow("1616x960") << QSize(1616, 960) << false;
        QTest::newRow("1296x1000") << QSize(1296, 1000) << false;
        QTest::newRow("fullscreen") << QSize(1296, 1000) << true;
    }

    static QByteArray withFFmpeg(const QStringList& history) {
        return Ui::config("en", "Wren-R2", history).replace("Backend=easyplayer", "Backend=ffmpeg");
    }

    // The program on the simulator's stream, with tracking on, linked to a loopback device that
    // records what is sent, or to the simulator itself.
    enum class Peer { LoopbackDevice, Simulator };
    bool startPlaying(QSize size, Peer peer = Peer::LoopbackDevice) {
        if (!ui.start(withFFmpeg({sim.url()}), size) || !ui.waitForSteadyPicture())
            return false;
        if (peer == Peer::Simulator) {
            ui.bridge->connectUdp(QStringLiteral("127.0.0.1"), simUdpPort);
            if (!QTest::qWaitFor([&] { return ui.bridge->udpConnected(); }, 10000))
                return false;
        } else if (!device.attach(ui, Ui::Link::Udp)) {
            return false;
        }
        ui.window->setProperty("trackingEnabled", true);
        Ui::Fixture::settle();
        return true;
    }

    // The window as drawn with these items hidden for one frame.
    QImage grabWithout(const QList<QQuickItem*>& hidden) {
        for (QQuickItem* item : hidden)
            item->setOpacity(0);
        QSignalSpy drawn(ui.window, &QQuickWindow::frameSwapped);
        drawn.wait(2000);
        drawn.wait(2000);
        const QImage shot = ui.window->screen()->grabWindow(ui.window->winId()).toImage();
        for (QQuickItem* item : hidden)
            item->setOpacity(1);
        return shot;
    }

    // The centre of a cross drawn in a colour near `around`: the column of its upright bar and the
    // row of its left arm (the reading is written to the right of the cross). None when no bar is
    // there.
    template <typename IsColour>
    static std::optional<QPoint> crossNear(const QImage& shot, QPoint around, IsColour isColour) {
        const int reach = 30;
        const QRect area = QRect(around - QPoint(reach, reach), around + QPoint(reach, reach)) & shot.rect();
        const auto busiest = [](const std::vector<int>& counts) {
            return int(std::max_element(counts.begin(), counts.end()) - counts.begin());
        };
        std::vector<int> columns(size_t(area.width()), 0);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                columns[size_t(x - area.left())] += isColour(shot.pixel(x, y)) ? 1 : 0;
        const int column = busiest(columns);
        if (columns[size_t(column)] < 5)
            return std::nullopt;
        std::vector<int> rows(size_t(area.height()), 0);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x < area.left() + column - 1; ++x)
                rows[size_t(y - area.top())] += isColour(shot.pixel(x, y)) ? 1 : 0;
        const int row = busiest(rows);
        if (rows[size_t(row)] < 3)
            return std::nullopt;
        return QPoint(area.left() + column, area.top() + row);
    }

private slots:
    void initTestCase() {
        // The spots stand still so that the picture and the reports agree however late either comes.
        bool started = false;
        for (int attempt = 0; attempt < 3 && !started; ++attempt) {
            started = sim.start({"--udp", udpAddress(), "--still-thermal"});
            if (!started)
                sim.stop();
        }
        QVERIFY2(started, qPrintable(sim.errorOutput()));
    }
    void init() { Ui::installPictures(); }
    void cleanup() { ui.stop(); }  // the next start replaces the device too

    // A box dragged over the whole picture is the whole tracking frame, at any window size; short
    // drags and presses beside the picture send nothing.
    void drawingOnThePicture_data() { windowSizes(); }

    void drawingOnThePicture() {
        QFETCH(QSize, size);
        QFETCH(bool, fullscreen);
        QVERIFY(startPlaying(size));
        if (fullscreen) {
            ui.window->setProperty("videoFullscreen", true);
            QTRY_VERIFY(!ui.item("leftPanel")->isVisible());
            Ui::Fixture::settle();
        }
        const QRectF picture = ui.picture();
        const QRectF item = ui.sceneRect("videoItem");
        // Whole-pixel corners, so that a press can sit exactly on the picture's corner.
        QVERIFY2(picture.topLeft() == picture.topLeft().toPoint(),
                 qPrintable(QString("%1,%2").arg(picture.x()).arg(picture.y())));

        // From the top-left corner to beyond the bottom-right one: clamped to the picture.
        ui.drag(picture.topLeft().toPoint(), (picture.bottomRight() + QPointF(40, 40)).toPoint());
        QQuickItem* box = ui.item("trackingRect");
        QTRY_VERIFY(box->isVisible());
        QVERIFY(trackingFrames().isEmpty());  // only confirming sends
        QVERIFY(ui.click("confirmTrackMouse"));
        QTRY_COMPARE_WITH_TIMEOUT(trackingFrames().size(), 1, 10000);
        const QByteArray sent = trackingFrames().first();
        QCOMPARE(int(sent[0]), 1);
        QCOMPARE((QVector<int>{Ui::u16At(sent, 1), Ui::u16At(sent, 3), Ui::u16At(sent, 5), Ui::u16At(sent, 7)}),
                 (QVector<int>{0, 0, 1920, 1088}));
        QTRY_VERIFY(!box->isVisible());

        // A drag under five pixels high is a click: with thermometry off nothing is sent.
        const QPoint middle = picture.center().toPoint();
        ui.drag(middle, middle + QPoint(40, 4));
        // Beside the picture, in the letter-box bar (or the item's edge when there is none).
        const bool barsAtSides = picture.left() - item.left() > 4;
        const QPoint beside =
            barsAtSides ? QPoint(int(item.left()) + 2, middle.y()) : QPoint(middle.x(), int(item.top()) + 2);
        QVERIFY(barsAtSides || picture.top() - item.top() > 4);
        ui.drag(beside, middle + QPoint(60, 0));
        Ui::Fixture::settle(500);
        QVERIFY(!box->isVisible());
        QCOMPARE(trackingFrames().size(), 1);
    }

    // The shutter records or takes a photo by mode; photos cannot be chosen while recording; a
    // card fault or a missing card shows its picture instead of the controls. Then, with the IR
    // picture and thermometry on, the whole-picture box is a region in the 1920 x 1080 frame, and a
    // click measures one point.
    void captureOverlayAndThermometryDriveTheCamera() {
        QVERIFY(startPlaying(QSize(1616, 960)));
        ui.window->setProperty("trackingEnabled", false);
        QVERIFY(ui.click("shutterMouse"));
        QTRY_COMPARE_WITH_TIMEOUT(device.raw(MessageId::Record).size(), 1, 10000);
        QVERIFY(ui.windowProperty("isRecording").toBool());
        QVERIFY(ui.click("photoModeButton"));
        Ui::Fixture::settle(500);
        QCOMPARE(photoModeRequests(), 0);
        QCOMPARE(ui.windowProperty("captureMode").toString(), QStringLiteral("video"));

        QVERIFY(ui.click("shutterMouse"));
        QTRY_COMPARE_WITH_TIMEOUT(device.raw(MessageId::Record).size(), 2, 10000);
        QVERIFY(!ui.windowProperty("isRecording").toBool());
        QVERIFY(ui.click("photoModeButton"));
        QTRY_COMPARE_WITH_TIMEOUT(photoModeRequests(), 1, 10000);
        QCOMPARE(ui.windowProperty("captureMode").toString(), QStringLiteral("photo"));
        QVERIFY(ui.click("shutterMouse"));
        QTRY_COMPARE_WITH_TIMEOUT(device.raw(MessageId::TakePhoto).size(), 1, 10000);
        QCOMPARE(device.raw(MessageId::Record).size(), 2);

        // The card's state is named in the interface's language, on the picture and in the log.
        struct Card {
            int code;
            QString picture;
            QString name;
        };
        for (const Card& card : {Card{1, "SD_EROR.png", "Card error"}, Card{3, "sd_none.png", "Not inserted"}}) {
            QByteArray status(16, '\0');
            status[8] = char(card.code);
            QVERIFY(device.deliver(LinkTest::frameBytes(4, 1, 0x020003, status)));
            QTRY_VERIFY_WITH_TIMEOUT(ui.item("sdPicture")->isVisible(), 10000);
            QVERIFY(ui.read("sdPicture", "source").toString().endsWith(card.picture));
            QCOMPARE(ui.read("sdStateText", "text").toString(), card.name);
            QVERIFY(ui.bridge->messageLog().endsWith("SD card: " + card.name));
            QVERIFY(!ui.item("shutterMouse")->isVisible());
            status[8] = char(0);
            QVERIFY(device.deliver(LinkTest::frameBytes(4, 1, 0x020003, status)));
            QTRY_VERIFY_WITH_TIMEOUT(ui.item("shutterMouse")->isVisible(), 10000);
        }

        QObject* panel = ui.windowProperty("videoPanel").value<QObject*>();
        QVERIFY(panel);
        showInfrared();
        ui.bridge->setIrTempMeasure(true);
        QTRY_VERIFY(ui.item("trackingMouseArea")->isEnabled());
        QSignalSpy region(panel, SIGNAL(thermometryRegionClicked(int, int, int, int)));
        QSignalSpy point(panel, SIGNAL(thermometryPointClicked(int, int)));
        const QRectF picture = ui.picture();

        ui.drag(picture.topLeft().toPoint(), (picture.bottomRight() + QPointF(40, 40)).toPoint());
        QTRY_VERIFY(ui.item("trackingRect")->isVisible());
        QVERIFY(ui.click("confirmTrackMouse"));
        QTRY_COMPARE(region.size(), 1);
        QCOMPARE(region.first(), (QVariantList{960, 540, 1920, 1080}));
        QTRY_VERIFY_WITH_TIMEOUT(!device.raw(MessageId::InfraredRegionThermometry).isEmpty(), 10000);

        // The region's "×" goes back to measuring the region's centre as a point.
        QTRY_VERIFY(ui.item("thermometryBox")->isVisible());
        QVERIFY(ui.click("thermometryBoxRemove"));
        QTRY_COMPARE_WITH_TIMEOUT(device.raw(MessageId::InfraredSpotThermometry).size(), 1, 10000);
        const QByteArray centreSpot = device.raw(MessageId::InfraredSpotThermometry).first();
        QCOMPARE(QPoint(Ui::u16At(centreSpot, 0), Ui::u16At(centreSpot, 2)), QPoint(960, 540));
        QTRY_VERIFY(!ui.item("thermometryBox")->isVisible());

        // A click on the picture's centre measures the centre.
        const QPoint centre = picture.center().toPoint();
        ui.drag(centre, centre + QPoint(2, 2));
        QTRY_COMPARE(point.size(), 1);
        const int px = point.first().at(0).toInt();
        const int py = point.first().at(1).toInt();
        QVERIFY2(qAbs(px - 960) <= 8 && qAbs(py - 540) <= 8, qPrintable(QString("%1,%2").arg(px).arg(py)));
        QTRY_COMPARE_WITH_TIMEOUT(device.raw(MessageId::InfraredSpotThermometry).size(), 2, 10000);
        QVERIFY(trackingFrames().isEmpty());
    }

    // The hottest and coldest spots the simulator measures are marked where it drew them in its
    // picture, whatever the window size: in the grabbed window, its red and blue crosses lie under
    // the H and L marks.
    void thermometryMarksSitOnTheirSpots_data() { windowSizes(); }

    void thermometryMarksSitOnTheirSpots() {
        QFETCH(QSize, size);
        QFETCH(bool, fullscreen);
        QVERIFY(startPlaying(size, Peer::Simulator));
        ui.window->setProperty("trackingEnabled", false);
        ui.window->setProperty("videoFullscreen", fullscreen);
        showInfrared();
        ui.bridge->setVideoOutputMode(QStringLiteral("IR"));
        ui.bridge->setIrTempMeasure(true);
        ui.bridge->setIrTempMeasureRegion(960, 540, 1000, 600);
        QQuickItem* hotMark = ui.item("thermMaxLabel");
        QQuickItem* coldMark = ui.item("thermMinLabel");
        QTRY_VERIFY_WITH_TIMEOUT(hotMark->isVisible() && coldMark->isVisible(), 20000);

        // The stream shows the infrared picture with the marks some time after the reports say
        // so; until then the crosses are elsewhere or missing.
        QString offsets;
        const bool aligned = QTest::qWaitFor(
            [&] {
                const QImage shot = grabWithout({hotMark, coldMark});
                const auto hot = crossNear(shot, ui.centre(hotMark), [](QRgb c) {
                    return qRed(c) > 140 && qRed(c) - qGreen(c) > 60 && qRed(c) - qBlue(c) > 60;
                });
                const auto cold = crossNear(shot, ui.centre(coldMark), [](QRgb c) {
                    return qBlue(c) > 140 && qBlue(c) - qRed(c) > 60 && qBlue(c) - qGreen(c) > 20;
                });
                if (!hot || !cold) {
                    offsets = QStringLiteral("crosses not found");
                    return false;
                }
                const QPoint hotOff = *hot - ui.centre(hotMark);
                const QPoint coldOff = *cold - ui.centre(coldMark);
                const auto show = [](QPoint p) { return QString("%1,%2").arg(p.x()).arg(p.y()); };
                offsets = "hot off by " + show(hotOff) + ", cold by " + show(coldOff);
                const auto near = [](QPoint off) { return qAbs(off.x()) <= 3 && qAbs(off.y()) <= 3; };
                return near(hotOff) && near(coldOff);
            },
            30000);
        QVERIFY2(aligned, qPrintable(offsets));

        // The measured region's box sits on the region in the picture.
        const QRectF picture = ui.picture();
        QQuickItem* box = ui.item("thermometryBox");
        const QPointF corner = box->mapToScene(QPointF(0, 0)) - QPointF(picture.x() + 460.0 / 1920 * picture.width(),
                                                                        picture.y() + 240.0 / 1080 * picture.height());
        QVERIFY2(box->isVisible() && corner.manhattanLength() <= 2,
                 qPrintable(QString("%1,%2").arg(corner.x()).arg(corner.y())));
    }

    // The HUD shows what the device reports (attitude, zooms, range, recording, the tracker's state),
    // greys it with its age and says so over the picture when the device falls silent, and comes
    // back with the next frame; the temperature chips keep inside the picture and grey with age
    // too. H hides it; the choice outlives a restart.
    void hudFollowsTheDevice() {
        QVERIFY(startLinkedTern("[Link]\nSilenceTimeoutSec=1\n"));
        QVERIFY(ui.item("hudBottomRow")->isVisible());
        QCOMPARE(ui.text("hudPitch"), QString::fromUtf8("Pitch —"));
        QCOMPARE(ui.text("hudLaser"), QString::fromUtf8("Range —"));
        // Yaw 123.4, roll -4.5, pitch -30.2; zoom 12.5x; IR zoom 3x; range 1234.5 m; recording 65 s.
        const QByteArray attitude = QByteArray(6, '\0') + u16(12340) + u16(-450) + u16(-3020) + QByteArray(8, '\0');
        const QByteArray zoom = bytes({0, 0, 0}) + u16(125) + QByteArray(10, '\0');
        const QByteArray irSettings = bytes({0, 0, 0, 3 << 3});
        const QByteArray range = u16(0) + u16(12345);
        const QByteArray recording = bytes({0, 1}) + u16(65);
        for (const QByteArray& frame :
             {LinkTest::frameBytes(3, 1, 0x020002, attitude), LinkTest::frameBytes(4, 1, 0x020005, zoom),
              LinkTest::frameBytes(4, 1, 0x000100, irSettings), LinkTest::frameBytes(4, 1, 0x020406, range),
              LinkTest::frameBytes(4, 1, 0x020303, recording)})
            QVERIFY(device.deliver(frame));
        QTRY_COMPARE_WITH_TIMEOUT(ui.text("hudPitch"), QString::fromUtf8("Pitch -30.2°"), LinkTest::kLongWaitMs);
        QCOMPARE(ui.text("hudYaw"), QString::fromUtf8("Yaw 123.4°"));
        QCOMPARE(ui.text("hudRoll"), QString::fromUtf8("Roll -4.5°"));
        QTRY_COMPARE(ui.text("hudVisibleZoom"), QString::fromUtf8("EO 12.5×"));
        QTRY_COMPARE(ui.text("hudIrZoom"), QString::fromUtf8("IR 3.0×"));
        QTRY_COMPARE(ui.text("hudLaser"), QStringLiteral("Range 1234.5 m"));
        QTRY_VERIFY(ui.item("deviceRecordingBadge")->isVisible());
        QVERIFY2(ui.text("deviceRecordingBadgeText").startsWith("Camera REC 00:01:0"),
                 qPrintable(ui.text("deviceRecordingBadgeText")));
        // The yaw marker sits where 123.4 degrees lies on the -180..180 track.
        QQuickItem* yawScale = ui.item("hudYawScale");
        const double marker = ui.item("hudYawScaleMarker")->x() + ui.item("hudYawScaleMarker")->width() / 2;
        const double inset = yawScale->property("inset").toDouble();
        const double expected = inset + (123.4 + 180) / 360 * (yawScale->width() - 2 * inset);
        QVERIFY2(qAbs(marker - expected) < 1, qPrintable(QString("%1 vs %2").arg(marker).arg(expected)));

        // Tracking, then the tracker's report that the target is lost.
        QCOMPARE(ui.text("hudTracking"), QStringLiteral("Tracking idle"));
        ui.window->setProperty("trackingProtoW", 200);
        ui.window->setProperty("trackingProtoH", 100);
        ui.window->setProperty("trackingEnabled", true);
        QTRY_COMPARE(ui.text("hudTracking"), QStringLiteral("Tracking"));
        QVERIFY(ui.item("trackedBox")->isVisible());
        QCOMPARE(ui.text("trackedBoxLabel"), QString::fromUtf8("Tracking  200×100"));
        QCOMPARE(ui.text("trackingReadout"), QStringLiteral("x:0 y:0 w:200 h:100"));
        QByteArray tracker(12, '\0');
        tracker[11] = 2;
        QVERIFY(device.deliver(LinkTest::frameBytes(4, 1, 0x020324, tracker)));
        QTRY_COMPARE_WITH_TIMEOUT(ui.text("hudTracking"), QStringLiteral("Lost"), LinkTest::kLongWaitMs);
        QCOMPARE(ui.text("trackedBoxLabel"), QString::fromUtf8("Lost  200×100"));
        QVERIFY(!ui.windowProperty("trackingEnabled").toBool());

        // Silence: every device value is stale and the banner counts the seconds; a frame ends both.
        QQuickItem* banner = ui.item("hudSilentBanner");
        QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), LinkTest::kLongWaitMs);
        QTRY_VERIFY(ui.text("hudSilentText").contains(QRegularExpression("^No data from device for [1-9][0-9]* s$")));
        for (const char* name : {"hudPitch", "hudYaw", "hudRoll", "hudVisibleZoom", "hudIrZoom", "hudLaser",
                                 "hudTracking", "hudSdCard", "deviceRecordingBadge", "trackedBoxLabel"})
            QVERIFY2(ui.read(name, "stale").toBool(), name);
        // Each row tells the age once, not after every reading.
        QVERIFY(ui.item("hudBottomAge")->isVisible());
        QVERIFY(ui.read("hudBottomAge", "shownText").toString().contains(QRegularExpression("^[1-9][0-9]* s ago$")));
        QCOMPARE(ui.read("hudPitch", "shownText").toString(), ui.text("hudPitch"));
        QVERIFY(!ui.read("hudLink", "stale").toBool());  // the link is this computer's own state
        QVERIFY(device.deliver(LinkTest::frameBytes(3, 1, 0x020002, attitude)));
        QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisible(), LinkTest::kLongWaitMs);
        QVERIFY(!ui.read("hudPitch", "stale").toBool());
        QVERIFY(!ui.item("hudBottomAge")->isVisible());

        // The temperature chips stay inside the picture at its corners and keep apart when the
        // hottest and coldest spots lie close together; a silent device greys them with their age.
        showInfrared();
        ui.bridge->setIrTempMeasure(true);
        ui.bridge->setIrTempMeasureRegion(960, 540, 1269, 1013);
        QTRY_VERIFY(ui.bridge->irTempMeasureOn());
        const QRectF picture = ui.picture().adjusted(-0.5, -0.5, 0.5, 0.5);
        const auto show = [](const QRectF& r) {
            return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        const auto chipsFit = [&] {
            const QRectF hotChip = ui.sceneRect("thermMaxLabelChip");
            const QRectF coldChip = ui.sceneRect("thermMinLabelChip");
            return picture.contains(hotChip) && picture.contains(coldChip) && !hotChip.intersects(coldChip);
        };
        // The hottest and coldest spots near each corner (once on the same pixel) and in the middle.
        for (const auto& [hot, cold] : {std::pair{QPoint(325, 33), QPoint(335, 40)},
                                        {QPoint(1594, 33), QPoint(1590, 45)},
                                        {QPoint(330, 1046), QPoint(325, 1040)},
                                        {QPoint(1594, 1046), QPoint(1594, 1046)},
                                        {QPoint(960, 540), QPoint(970, 545)}}) {
            QVERIFY(device.deliver(LinkTest::frameBytes(4, 1, 0x020004, thermometry(hot, cold))));
            QTRY_COMPARE_WITH_TIMEOUT(QPoint(ui.bridge->irThermometryMinX(), ui.bridge->irThermometryMinY()), cold,
                                      LinkTest::kLongWaitMs);
            QCOMPARE(QPoint(ui.bridge->irThermometryMaxX(), ui.bridge->irThermometryMaxY()), hot);
            QTRY_VERIFY(ui.item("thermMaxLabel")->isVisible() && ui.item("thermMinLabel")->isVisible());
            QTRY_VERIFY2(chipsFit(), qPrintable(show(ui.sceneRect("thermMaxLabelChip")) + " / " +
                                                show(ui.sceneRect("thermMinLabelChip")) + " in " + show(picture)));
        }
        QCOMPARE(ui.text("thermMaxLabelText"), QString::fromUtf8("H 66.1°C"));
        QCOMPARE(ui.text("thermMinLabelText"), QString::fromUtf8("L 12.8°C"));

        QTRY_VERIFY_WITH_TIMEOUT(ui.bridge->deviceSilent(), LinkTest::kLongWaitMs);
        QTRY_VERIFY(ui.text("thermMaxLabelText").endsWith(" s ago"));
        QVERIFY(ui.read("thermMinLabel", "stale").toBool());

        // H hides the display (not the recording badge) and the choice is remembered.
        ui.window->requestActivate();
        QTest::keyClick(ui.window, Qt::Key_H);
        QTRY_VERIFY(!ui.item("hudBottomRow")->isVisible());
        QVERIFY(!ui.item("hudYawScale")->isVisible());
        QVERIFY(ui.item("deviceRecordingBadge")->isVisible());
        QVERIFY(!ui.read("hudButton", "checked").toBool());
        const QByteArray remembered = TestSupport::readFile(TestSupport::configPath());
        QVERIFY(remembered.contains("ShowHud=false"));
        ui.stop();
        device.reset();
        QVERIFY(ui.start(remembered, QSize(1280, 800)));
        QVERIFY(!ui.item("hudBottomRow")->isVisible());
        QVERIFY(ui.click("hudButton"));
        QTRY_VERIFY(ui.item("hudBottomRow")->isVisible());
        QVERIFY(TestSupport::readFile(TestSupport::configPath()).contains("ShowHud=true"));
    }

    // The address bar: a picked history row plays after Apply, "×" removes a row, and Apply with
    // an empty address changes nothing. A password shows as dots, in the list and in the field,
    // except while the field is being edited; the real address is played and stored.
    void addressBarPicksRemovesAndIgnoresEmpty() {
        const QString gone = QStringLiteral("rtsp://admin:secret@127.0.0.1:9/gone");
        const QString played = QString(sim.url()).replace("rtsp://", "rtsp://admin:secret@");
        const QString shown = QString(sim.url()).replace("rtsp://", QString::fromUtf8("rtsp://admin:••••@"));
        QVERIFY(ui.start(withFFmpeg({gone, played}), QSize(1616, 960)));
        QTRY_COMPARE(ui.read("streamUrlShown", "text").toString(),
                     QString::fromUtf8("rtsp://admin:••••@127.0.0.1:9/gone"));
        QQuickItem* combo = ui.item("streamCombo");
        QObject* popup = combo->property("popup").value<QObject*>();
        QVERIFY(popup);
        const auto openList = [&] {
            QMetaObject::invokeMethod(popup, "open");
            return QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, 10000);
        };

        QVERIFY(openList());
        QCOMPARE(ui.read("streamHistoryRow1", "text").toString(), shown);
        QVERIFY(ui.click("streamHistoryRow1"));
        QTRY_COMPARE(combo->property("editText").toString(), played);
        QVERIFY(ui.click("streamApplyButton"));
        QTRY_COMPARE(ui.read("videoItem", "url").toString(), played);
        QTRY_COMPARE_WITH_TIMEOUT(ui.read("videoItem", "streamStatus").toString(), QStringLiteral("playing"), 60000);
        QCOMPARE(ui.bridge->streamHistory().first(), played);
        QVERIFY(ui.item("streamUrlShown")->isVisible());
        QCOMPARE(ui.read("streamUrlShown", "text").toString(), shown);
        QCOMPARE(ui.read("streamUrlField", "color").value<QColor>().alpha(), 0);
        QVERIFY(ui.click("streamUrlField"));  // editing shows the real address
        QTRY_VERIFY(!ui.item("streamUrlShown")->isVisible());
        QCOMPARE(ui.read("streamUrlField", "text").toString(), played);
        QVERIFY(ui.read("streamUrlField", "color").value<QColor>().alpha() > 0);

        QTRY_VERIFY(!popup->property("visible").toBool());
        QVERIFY(openList());
        const int goneRow = ui.bridge->streamHistory().indexOf(gone);
        QVERIFY(goneRow >= 0);
        QVERIFY(ui.click(QString("streamHistoryRemove%1").arg(goneRow)));
        QTRY_COMPARE(ui.bridge->streamHistory(), QStringList{played});
        QMetaObject::invokeMethod(popup, "close");
        QTRY_VERIFY(!popup->property("visible").toBool());

        QVERIFY(ui.type("streamCombo", ""));
        QTRY_VERIFY(combo->property("editText").toString().isEmpty());
        QVERIFY(ui.click("streamApplyButton"));
        Ui::Fixture::settle(500);
        QCOMPARE(ui.read("videoItem", "url").toString(), played);
        QCOMPARE(ui.bridge->streamHistory(), QStringList{played});
    }
};

QTEST_MAIN(TestUiVideo)
#include "tst_ui_video.moc"
