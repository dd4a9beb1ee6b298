// The configuration information window: the configuration in memory, the connected drive (vqsim
// on a pseudo-terminal) and the catalogue's verdict on it, and how the main window opens it.

#include "ReportsFixture.h"
#include "app/MainWindow.h"
#include "link/PeerProcess.h"
#include "link/PortMap.h"
#include "reports/StatsWindow.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

using namespace velmont;
using test::DriveType;
using test::ReportsContext;

namespace {

const QString kNotConnected = QStringLiteral("Not Connected");
const DriveType kVq2{QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107")};

// Labels 8 to 19 of the window, by index.
QStringList values(const StatsWindow& w) {
    QStringList texts;
    for (int i = 8; i < StatsWindow::kLabelCount; ++i) {
        texts.append(w.lblStats(i)->text());
    }
    return texts;
}

QString label(const StatsWindow& w, int index) {
    return w.lblStats(index)->text();
}

// Takes a drive type out of a catalogue's model table, as for a drive newer than the catalogue.
bool forgetModel(const QString& catalogue, const DriveType& type) {
    const QString name = QStringLiteral("tst-configinfo-forget");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(catalogue);
        if (db.open()) {
            QSqlQuery remove(db);
            ok = remove.prepare(QStringLiteral(
                     "DELETE FROM tblDriveModels WHERE SeriesCode = ? AND ModelCode = ? AND Rev = ?")) &&
                 (remove.addBindValue(type.series), remove.addBindValue(type.model),
                  remove.addBindValue(type.rev), remove.exec()) &&
                 remove.numRowsAffected() == 1;
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The reports' context with the serial control on a simulated drive.
struct Connected : ReportsContext {
    test::PeerProcess sim;

    bool connectTo(const DriveType& type) {
        const QString device = sim.startDrive(QStringLiteral(VQSIM_PROGRAM),
                                              {QStringLiteral("--series"), type.series,
                                               QStringLiteral("--model"), type.model, QStringLiteral("--rev"),
                                               type.rev, QStringLiteral("--mode"), QStringLiteral("ascii")});
        if (device.isEmpty()) {
            return false;
        }
        link::PortMap ports;
        ports.setDevice(0, device);
        mod1->setPortMap(ports);
        mod1->setPLCMode(1);
        mod1->setMsgTimeOut(1000);
        mod1->setPortOpen(true);
        return mod1->PortOpen();
    }

    // Two polls, as the main timer runs them: the identity read that the first starts has ended.
    void identify() {
        for (int tick = 0; tick < 2; ++tick) {
            ctx.link->pollTick();
            ctx.link->waitWhileBusy();
        }
    }
};

} // namespace

class TstConfigInfo : public QObject {
    Q_OBJECT

private slots:
    // Nothing loaded, nothing connected: the drive's rows say so and the catalogue is not asked.
    void offlineWithoutConfiguration() {
        ReportsContext f;
        StatsWindow w(f.ctx, *f.ctx.link);
        w.Form_Load();
        QCOMPARE(values(w), (QStringList{" ", " ", " .", kNotConnected, kNotConnected, kNotConnected, " ", "",
                                         "", "", "", ""}));
        QCOMPARE(w.tmrStats()->interval(), 3000);
        QVERIFY(w.tmrStats()->isActive());
        QCOMPARE(w.windowTitle(), QStringLiteral("  Current Configuration Information"));
        QCOMPARE(label(w, 0), QStringLiteral("Current Configuration In Velmont Memory"));
        QCOMPARE(label(w, 7), QStringLiteral("Connected Drive"));
    }

    // A configuration opened from its file: its type, the chosen lines of P9.41 and P9.42
    // without their codes, and the file.
    void configurationInMemory() {
        ReportsContext f;
        f.load(kVq2);
        const QString path = f.saveAndReopen(QStringLiteral("conveyor.vqc"));
        QVERIFY(!path.isEmpty());
        StatsWindow w(f.ctx, *f.ctx.link);
        w.Form_Load();
        QCOMPARE(values(w),
                 (QStringList{"02", "05", "1.07", kNotConnected, kNotConnected, kNotConnected, path,
                              "VQ2 Series", "VQ22T2P2 - 2.2 kW / 3 HP, 230 V 3-ph", "", "", ""}));
    }

    void connectedDrive_data() {
        QTest::addColumn<bool>("known");
        QTest::addColumn<QStringList>("verdict");
        QTest::newRow("in the catalogue") << true << QStringList{"VQ2 Series", "VQ22T2P2", ""};
        QTest::newRow("missing from the catalogue") << false << QStringList{"Drive", "Not", "Supported"};
    }

    // The drive reports its series as 2; the window writes it 02 and looks the drive up.
    void connectedDrive() {
        QFETCH(bool, known);
        QFETCH(QStringList, verdict);
        Connected f;
        if (!known) {
            QVERIFY(forgetModel(f.folder.cataloguePath(), kVq2));
        }
        QVERIFY(f.connectTo(kVq2));
        f.identify();
        QCOMPARE(f.ctx.drive.DriveSeries, QStringLiteral("2"));
        StatsWindow w(f.ctx, *f.ctx.link);
        w.Form_Load();
        QCOMPARE(values(w).mid(3, 3), (QStringList{"02", "05", "1.07"}));
        QCOMPARE(values(w).mid(9, 3), verdict);
        QVERIFY(f.folder.logLines().isEmpty());
    }

    // Just after connecting the identity is not read yet: no verdict until it is; the Update
    // button then brings it.
    void noVerdictBeforeTheIdentityIsRead() {
        Connected f;
        QVERIFY(f.connectTo(kVq2));
        StatsWindow w(f.ctx, *f.ctx.link);
        w.Form_Load();
        QCOMPARE(values(w).mid(3),
                 (QStringList{kNotConnected, kNotConnected, kNotConnected, " ", "", "", "", "", ""}));
        f.identify();
        w.cmdUpdate()->click();
        QCOMPARE(values(w).mid(9, 3), (QStringList{"VQ2 Series", "VQ22T2P2", ""}));
    }

    // A catalogue that cannot be read ends the refresh: reported under the refresh's name, what
    // was shown before stays, the steps after the look-up are not taken.
    void aCatalogueFailureEndsTheRefresh() {
        Connected f;
        f.load(kVq2);
        QVERIFY(f.connectTo(kVq2));
        f.identify();
        StatsWindow w(f.ctx, *f.ctx.link);
        w.Form_Load();
        QVERIFY(QFile::remove(f.folder.cataloguePath()));
        f.doc.ConfigPath = f.folder.path(QStringLiteral("Configs/other.vqc"));
        w.cmdUpdate()->click();
        QCOMPARE(label(w, 14), QStringLiteral(" "));
        QCOMPARE(values(w).mid(9, 3), (QStringList{"VQ2 Series", "VQ22T2P2", ""}));
        const QStringList log = f.folder.logLines();
        QVERIFY(!log.isEmpty());
        QVERIFY2(log.last().contains(QLatin1String(" - frmStats, cmdUpdate_Click, ")),
                 qPrintable(log.last()));
        QVERIFY(f.shell.enabled);
    }

    // Three seconds after loading the window looks once more, then no more.
    void aSecondLookAfterThreeSeconds() {
        ReportsContext f;
        StatsWindow w(f.ctx, *f.ctx.link);
        w.Form_Load();
        f.load(kVq2);
        QCOMPARE(label(w, 8), QStringLiteral(" "));
        QSignalSpy fired(w.tmrStats(), &QTimer::timeout);
        QVERIFY(fired.wait(5000));
        QCOMPARE(label(w, 8), QStringLiteral("02"));
        QCOMPARE(label(w, 15), QStringLiteral("VQ2 Series"));
        QVERIFY(!w.tmrStats()->isActive());
    }

    // The status bar's click and the menu entry bring up one window; an open one comes to the
    // front as it is, Close unloads it, and the next opening loads it afresh.
    void theMainWindowOpensOneWindow() {
        ReportsContext f;
        MainWindow main(f.ctx);
        main.setEndProgram([] {});
        main.show();
        const auto windows = [&main] {
            return main.mdiArea()->findChildren<StatsWindow*>();
        };
        QVERIFY(main.menuEntry(QStringLiteral("mnuStats"))->isEnabled());
        QTest::mouseClick(main.panel(2), Qt::LeftButton);
        QCOMPARE(windows().size(), 1);
        StatsWindow* first = windows().first();
        QVERIFY(first->isVisible());
        QCOMPARE(first->parentWidget()->windowTitle(), QStringLiteral("  Current Configuration Information"));

        f.doc.ConfigPath = f.folder.path(QStringLiteral("Configs/pump.vqc"));
        main.menuEntry(QStringLiteral("mnuStats"))->trigger();
        QCOMPARE(windows(), QList<StatsWindow*>{first});
        QCOMPARE(label(*first, 14), QStringLiteral(" "));

        first->cmdClose()->click();
        QTRY_VERIFY(windows().isEmpty());
        QTest::mouseClick(main.panel(4), Qt::LeftButton);
        QCOMPARE(windows().size(), 1);
        QCOMPARE(label(*windows().first(), 14), f.doc.ConfigPath);
        QVERIFY(windows().first()->tmrStats()->isActive());
    }
};

QTEST_MAIN(TstConfigInfo)
#include "tst_configinfo.moc"
