// Takes the manual's pictures from the program itself: the main window with a loaded
// configuration in the detailed editor, and the new-configuration window; with --opc, also the
// connection window with an OPC device chosen and the main window connected through it (an OPC
// server must answer at the catalogue's "Orlenda.PelorumServer.Local" address); with --keypad
// <device>, the maintenance keypad on a vqsim drive there; with --pid <device>, PID tuning on a
// vqsim drive in PID mode there; with --reports <device>, Compare and the
// configuration information with a vqsim drive there; with --trend <device>, the trend on a
// vqsim drive there; with --wizard, the quick-start wizard beside the editor during a step; with
// --reference, the editor's multi-speed matrices and closed-loop diagram. Run offscreen:
//   QT_QPA_PLATFORM=offscreen velmont_screens <program folder> <output folder> [--opc] [--keypad <device>]
//       [--reports <device>] [--pid <device>] [--trend <device>] [--wizard] [--reference]
// With --update, the change of drive rating's dialog over a VQ2 configuration. With --schematic,
// the wiring schematic of a VQ1 and a VQ2 configuration.
//       [--update]
// With --vq3, the two pages of a VQ3 configuration's wiring schematic and its guided tour.

#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "app/Prompter.h"
#include "document/ConfigDocument.h"
#include "document/Loader.h"
#include "document/NewConfigDialog.h"
#include "document/TabConfigWindow.h"
#include "link/CommSettingsWindow.h"
#include "link/DriveLink.h"
#include "reports/UpdateWindow.h"
#include "reports/printing/PrintWindows.h"
#include "schematic/view/SchematicView.h"
#include "schematic/view/SchematicVq3Page.h"
#include "schematic/view/SchematicWindow.h"
#include "schematic/wizard/WizardWindow.h"
#include "tools/keypad/KeypadWindow.h"
#include "tools/pid/PidWindow.h"
#include "tools/trend/StripChart.h"
#include "tools/trend/TrendWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Messages are answered at once, so that the windows behind them can be pictured.
class AnsweringPrompter final : public velmont::Prompter {
public:
    velmont::PromptAnswer ask(const velmont::Prompt& prompt) override {
        std::printf("message: %s - %s\n", qPrintable(prompt.title), qPrintable(prompt.text));
        return prompt.defaultButton;
    }
    std::optional<QString> openFileName(const velmont::FilePrompt&) override { return std::nullopt; }
    std::optional<QString> saveFileName(const velmont::FilePrompt&) override { return std::nullopt; }
};

// The program in a window of the given size, on a program folder, with pauses at the given scale
// and every message answered at once.
struct Picturing {
    Picturing(const QString& programFolder, double pauseScale, const QSize& size)
        : pacer(pauseScale), ctx(environment(programFolder), prompter, clock, pacer), main(ctx) {
        main.setWindowState(Qt::WindowNoState);
        main.resize(size);
        main.show();
    }
    static velmont::AppEnvironment environment(const QString& programFolder) {
        velmont::AppEnvironment env = velmont::AppEnvironment::forThisProcess();
        env.programFolder = programFolder;
        return env;
    }
    AnsweringPrompter prompter;
    velmont::SystemClock clock;
    velmont::Pacer pacer;
    velmont::AppContext ctx;
    velmont::MainWindow main;
};

void choose(QComboBox* list, const QString& text) {
    list->setCurrentIndex(list->findText(text));
    emit list->activated(list->currentIndex());
}

// The connection window with the local OPC server's first device chosen, then the main window
// connected through it once the status items came in.
bool takeOpcPictures(velmont::MainWindow& main, const QString& out) {
    main.runCommand(QStringLiteral("mnuConnect"));
    velmont::CommSettingsWindow* w = velmont::connectionWindow(main);
    const QString server = QStringLiteral("Orlenda.PelorumServer.Local");
    if (w == nullptr || w->cmbOPCVer()->findText(server) < 0) {
        std::fprintf(stderr, "velmont_screens: no OPC server answers as %s\n", qPrintable(server));
        return false;
    }
    choose(w->cmbOPCVer(), server);
    choose(w->cmbPort(), QStringLiteral("Channel1.Device1"));
    if (auto* sub = main.findChild<velmont::CommSettingsWindow*>()) {
        sub->parentWidget()->move(20, 20);
    }
    QApplication::processEvents();
    main.grab().save(out + QStringLiteral("/connect-opc.png"));
    w->findChild<QPushButton*>(QStringLiteral("cmdConnect"))->click();
    w->cmdClose_Click();
    QTest::qWait(2500);
    main.grab().save(out + QStringLiteral("/connected-opc.png"));
    main.runCommand(QStringLiteral("mnuDisconnect"));
    return true;
}

// A program folder of its own in the given temporary folder: a copy of the catalogue with the
// drive's device behind Com 1, and an empty Configs folder.
bool programFolderWithDrive(const QString& programFolder, const QString& device,
                            const QTemporaryDir& folder) {
    QDir().mkpath(folder.filePath(QStringLiteral("Data")));
    QDir().mkpath(folder.filePath(QStringLiteral("Configs")));
    const QString catalogue = folder.filePath(QStringLiteral("Data/VQ.vqd"));
    if (!QFile::copy(programFolder + QStringLiteral("/Data/VQ.vqd"), catalogue)) {
        return false;
    }
    QFile::setPermissions(catalogue, QFile::ReadOwner | QFile::WriteOwner);
    bool ok = false;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("screens-ports"));
        db.setDatabaseName(catalogue);
        QSqlQuery insert(db);
        ok = db.open() &&
             insert.prepare(QStringLiteral("INSERT INTO tblComPorts (Port, Device) VALUES (1, ?)"));
        insert.addBindValue(device);
        ok = ok && insert.exec();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("screens-ports"));
    return ok;
}

// Connects to the drive behind Com 1 through the connection window, as a user does (RTU, the
// window's other defaults), and lets the first polls show it.
bool connectCom1(velmont::MainWindow& main) {
    main.runCommand(QStringLiteral("mnuConnect"));
    velmont::CommSettingsWindow* w = velmont::connectionWindow(main);
    if (w == nullptr) {
        return false;
    }
    choose(w->cmbPort(), QStringLiteral("Com 1"));
    w->cmbProtocol()->setCurrentIndex(3);
    emit w->cmbProtocol()->activated(3);
    w->findChild<QPushButton*>(QStringLiteral("cmdConnect"))->click();
    w->cmdClose_Click();
    QTest::qWait(2500);
    return true;
}

// The maintenance keypad on a VQ2 under vqsim (started with --serial-control) on the given
// device, reached as Com 1 of a copy of the catalogue: stopped, then running forward at 42.5 Hz,
// and in PID mode's Up / Down form.
bool takeKeypadPictures(const QString& programFolder, const QString& out, const QString& device) {
    QTemporaryDir folder;
    if (!programFolderWithDrive(programFolder, device, folder)) {
        return false;
    }
    Picturing program(folder.path(), 1.0, QSize(900, 640));
    velmont::MainWindow& main = program.main;
    main.statusListSubWindow()->hide();
    if (!connectCom1(main)) {
        return false;
    }
    main.runCommand(QStringLiteral("mnuKeypad"));
    velmont::KeypadWindow* keypad = velmont::keypadWindow(main);
    if (keypad == nullptr) {
        return false;
    }
    QTest::qWait(2000);
    keypad->grab().save(out + QStringLiteral("/keypad-stopped.png"));
    keypad->knob()->setValue(4250);
    keypad->button(QStringLiteral("cmdRun"))->click();
    QTest::qWait(6000);
    keypad->grab().save(out + QStringLiteral("/keypad-running.png"));
    main.grab().save(out + QStringLiteral("/keypad-main.png"));
    keypad->button(QStringLiteral("cmdStop"))->click();
    keypad->button(QStringLiteral("cmdKnob"))->click();
    for (int i = 0; i < 7; ++i) {
        keypad->button(QStringLiteral("cmdDisplayR"))->click();
    }
    QTest::qWait(1000);
    keypad->grab().save(out + QStringLiteral("/keypad-buttons.png"));
    return true;
}

// PID tuning on a VQ2 under vqsim (started with --serial-control --set P7.00=1 --set P7.02=1) on
// the given device, reached as Com 1 of a copy of the catalogue: the setpoint at 40, a run so that
// the feedback climbs to it, a P and an I change marked on the way, and the data cursor shown.
bool takePidPictures(const QString& programFolder, const QString& out, const QString& device) {
    QTemporaryDir folder;
    if (!programFolderWithDrive(programFolder, device, folder)) {
        return false;
    }
    Picturing program(folder.path(), 1.0, QSize(900, 640));
    velmont::MainWindow& main = program.main;
    main.statusListSubWindow()->hide();
    if (!connectCom1(main)) {
        return false;
    }
    main.runCommand(QStringLiteral("mnuPID"));
    velmont::PidWindow* pid = velmont::pidWindow(main);
    if (pid == nullptr) {
        return false;
    }
    pid->chart()->setXSpanDays(0.75 / 1440.0);
    pid->knob()->setSliderDown(true);
    pid->knob()->setValue(4000);
    pid->knob()->setSliderDown(false);
    main.driveLink().Download1(0x091B, 300);
    pid->button(QStringLiteral("cmdRun"))->click();
    QTest::qWait(6000);
    pid->txtPID(0)->setText(QStringLiteral("2.5"));
    pid->cmdPID(0)->click();
    QTest::qWait(8000);
    pid->txtPID(1)->setText(QStringLiteral("0.5"));
    pid->cmdPID(1)->click();
    QTest::qWait(12000);
    pid->button(QStringLiteral("cmdCursor"))->click();
    pid->chart()->setCursorTime(pid->chart()->xLower() + 24.5);
    pid->chart()->redrawNow();
    QTest::qWait(300);
    pid->parentWidget()->grab().save(out + QStringLiteral("/pid-tuning.png"));
    pid->button(QStringLiteral("cmdStop"))->click();
    return true;
}

// The trend on a VQ2 under vqsim (started with --serial-control and a 10 s ramp) on the given
// device, reached as Com 1 of a copy of the catalogue: a run to 50 Hz and back, with the output
// frequency, motor speed, current and frequency setpoint pens on and the data cursor shown.
bool takeTrendPictures(const QString& programFolder, const QString& out, const QString& device) {
    QTemporaryDir folder;
    if (!programFolderWithDrive(programFolder, device, folder)) {
        return false;
    }
    Picturing program(folder.path(), 1.0, QSize(900, 640));
    velmont::MainWindow& main = program.main;
    main.statusListSubWindow()->hide();
    if (!connectCom1(main)) {
        return false;
    }
    main.runCommand(QStringLiteral("mnuTrend"));
    velmont::TrendWindow* trend = velmont::trendWindow(main);
    if (trend == nullptr) {
        return false;
    }
    for (int pen : {0, 1, 3, 9}) {
        trend->chkPen(pen)->setChecked(true);
    }
    trend->chart()->setXSpanDays(1.0 / 1440.0);
    velmont::DriveLink& link = main.driveLink();
    link.Download1(0x091B, 500);
    link.Download1(0x091C, 1);
    QTest::qWait(20000);
    link.Download1(0x091C, 0);
    QTest::qWait(9000);
    trend->findChild<QAbstractButton*>(QStringLiteral("cmdCursor"))->setChecked(true);
    trend->chart()->setCursorTime(trend->chart()->xLower() + 44.0);
    trend->chart()->redrawNow();
    trend->parentWidget()->grab().save(out + QStringLiteral("/trend.png"));
    trend->openSpanDialog();
    if (auto* span = main.findChild<QDialog*>(QStringLiteral("frmSetTrendX"))) {
        span->grab().save(out + QStringLiteral("/trend-span.png"));
        span->hide();
    }
    return true;
}

// Compare and the configuration information on a VQ2 configuration with two edited entries, the
// drive (vqsim, 02/05/107, RTU) on the given device reached as Com 1 of a copy of the catalogue:
// the status list after the comparison, then the information window once the drive is known.
bool takeReportPictures(const QString& programFolder, const QString& out, const QString& device) {
    QTemporaryDir folder;
    if (!programFolderWithDrive(programFolder, device, folder)) {
        return false;
    }
    Picturing program(folder.path(), 0.0, QSize(1000, 700));
    velmont::AppContext& ctx = program.ctx;
    velmont::MainWindow& main = program.main;

    velmont::ConfigDocument& doc = ctx.document;
    velmont::getParamData(ctx, QStringLiteral("qryTabParams"), QStringLiteral("02"), QStringLiteral("05"),
                          QStringLiteral("107"));
    doc.ConfigMode = QStringLiteral("1");
    doc.ConfigPath = folder.filePath(QStringLiteral("Configs/conveyor.vqc"));
    doc.ConfigFileName = QStringLiteral("conveyor.vqc");
    doc.setText(101, QStringLiteral("12.5"));
    doc.setText(408, QStringLiteral("50"));
    doc.setText(1, QStringLiteral("10.0"));
    doc.ConfigChanged = false;
    main.updateCaption();
    ctx.statusList.clear();
    main.runCommand(QStringLiteral("mnuCompare"));
    main.statusListSubWindow()->setGeometry(10, 10, 700, 300);
    QApplication::processEvents();
    main.grab().save(out + QStringLiteral("/compare.png"));
    main.statusListSubWindow()->hide();

    if (!connectCom1(main)) {
        return false;
    }
    main.runCommand(QStringLiteral("mnuStats"));
    QApplication::processEvents();
    main.grab().save(out + QStringLiteral("/config-info.png"));
    return ctx.drive.DriveRev != QLatin1String("Not Connected");
}
// The quick-start wizard on a new VQ2 quick-start configuration in a copy of the program
// folder: row 0 done, the step of row 3 (digital inputs) open in the editor beside it.
bool takeWizardPictures(const QString& programFolder, const QString& out) {
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("Data")));
    QDir().mkpath(folder.filePath(QStringLiteral("Configs")));
    if (!QFile::copy(programFolder + QStringLiteral("/Data/VQ.vqd"),
                     folder.filePath(QStringLiteral("Data/VQ.vqd")))) {
        return false;
    }
    Picturing program(folder.path(), 0.0, QSize(1180, 760));
    velmont::MainWindow& main = program.main;
    main.statusListSubWindow()->hide();
    main.menuEntry(QStringLiteral("mnuNewWizard"))->trigger();
    velmont::NewConfigDialog* dialog = main.newConfigDialog();
    if (dialog == nullptr) {
        return false;
    }
    QComboBox* models = dialog->cmbDrives();
    models->setCurrentIndex(models->findText(QStringLiteral("VQ2"), Qt::MatchStartsWith));
    dialog->txtConfigName()->setText(QStringLiteral("conveyor"));
    dialog->cmdOK_Click();
    velmont::WizardWindow* wizard = velmont::wizardWindow(main);
    if (wizard == nullptr) {
        return false;
    }
    main.statusListSubWindow()->hide();
    wizard->cmdWizard_Click(0);
    main.editor().cmdWiz(0)->click();
    wizard->cmdWizard_Click(3);
    main.editorWindow()->setGeometry(230, 10, 900, 620);
    QApplication::processEvents();
    main.grab().save(out + QStringLiteral("/wizard.png"));
    main.editor().cmdWiz(3)->click();
    return wizard->rowDone(3);
}

// The editor's reference windows, each opened from its button in a copy of the program folder:
// the three-bit matrix of a VQ2 configuration, the four-bit matrix and the closed-loop diagram of
// a VQ3 one.
bool takeReferencePictures(const QString& programFolder, const QString& out) {
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("Data")));
    QDir().mkpath(folder.filePath(QStringLiteral("Configs")));
    if (!QFile::copy(programFolder + QStringLiteral("/Data/VQ.vqd"),
                     folder.filePath(QStringLiteral("Data/VQ.vqd")))) {
        return false;
    }
    Picturing program(folder.path(), 0.0, QSize(1180, 760));
    velmont::MainWindow& main = program.main;
    const auto open = [&](const QString& series, const QString& model, const QString& rev, int group,
                          const QString& name) -> QWidget* {
        velmont::getParamData(program.ctx, QStringLiteral("qryTabParams"), series, model, rev);
        program.ctx.document.ConfigMode = QStringLiteral("1");
        main.statusListSubWindow()->hide();
        main.showEditor();
        main.editor().tabDetails()->setCurrentIndex(group);
        main.editor().referenceButton(group)->click();
        QApplication::processEvents();
        QWidget* window = main.findChild<QWidget*>(name);
        if (window == nullptr) {
            return nullptr;
        }
        // A child window is pictured with its frame and caption.
        QWidget* framed =
            qobject_cast<QMdiSubWindow*>(window->parentWidget()) != nullptr ? window->parentWidget() : window;
        framed->grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png"));
        return framed;
    };
    QWidget* matrix = open(QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107"), 3,
                           QStringLiteral("frmTruthTable"));
    QWidget* matrix2 = open(QStringLiteral("03"), QStringLiteral("08"), QStringLiteral("104"), 5,
                            QStringLiteral("frmTruthTable2"));
    QWidget* diagram = open(QStringLiteral("03"), QStringLiteral("08"), QStringLiteral("104"), 10,
                            QStringLiteral("frmClosedLoopDiagram"));
    if (diagram != nullptr) {
        // The drawing reads as well on a larger window.
        diagram->resize(1100, 460);
        QApplication::processEvents();
        diagram->grab().save(out + QStringLiteral("/frmClosedLoopDiagram-large.png"));
    }
    return matrix != nullptr && matrix2 != nullptr && diagram != nullptr;
}

// Change of drive rating in a copy of the program folder: the dialog over a VQ2 configuration in
// the editor, the VQ3 model of the same supply chosen.
bool takeUpdatePictures(const QString& programFolder, const QString& out) {
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("Data")));
    QDir().mkpath(folder.filePath(QStringLiteral("Configs")));
    if (!QFile::copy(programFolder + QStringLiteral("/Data/VQ.vqd"),
                     folder.filePath(QStringLiteral("Data/VQ.vqd")))) {
        return false;
    }
    Picturing program(folder.path(), 0.0, QSize(1180, 760));
    velmont::AppContext& ctx = program.ctx;
    velmont::MainWindow& main = program.main;
    velmont::getParamData(ctx, QStringLiteral("qryTabParams"), QStringLiteral("02"), QStringLiteral("05"),
                          QStringLiteral("107"));
    ctx.document.ConfigMode = QStringLiteral("1");
    ctx.document.ConfigPath = folder.filePath(QStringLiteral("Configs/pump.vqc"));
    ctx.document.ConfigFileName = QStringLiteral("pump.vqc");
    ctx.document.ConfigChanged = false;
    main.updateCaption();
    main.statusListSubWindow()->hide();
    main.showEditor();
    main.editorWindow()->setGeometry(0, 0, 900, 620);
    main.runCommand(QStringLiteral("mnuUpdate"));
    auto* dialog = main.findChild<velmont::UpdateWindow*>(QStringLiteral("frmUpdate"));
    if (dialog == nullptr) {
        return false;
    }
    QComboBox* models = dialog->cmbDrives();
    models->setCurrentIndex(
        models->findText(QStringLiteral("VQ32T5P5 - 5.5 kW / 7.5 HP, 230 V 3-ph @ rev. 104")));
    dialog->parentWidget()->move(240, 430);
    QApplication::processEvents();
    main.grab().save(out + QStringLiteral("/update.png"));
    return models->currentIndex() >= 0;
}

// The wiring schematic of a VQ1 and of a VQ2 configuration in a copy of the program folder, and
// the VQ2 one with the custom volts/hertz curve and its hot spots highlighted.
// Printing a VQ2 schematic: the preview with its title block, and the print setup over it.
bool takePrintPictures(const QString& programFolder, const QString& out) {
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("Data")));
    QDir().mkpath(folder.filePath(QStringLiteral("Configs")));
    if (!QFile::copy(programFolder + QStringLiteral("/Data/VQ.vqd"),
                     folder.filePath(QStringLiteral("Data/VQ.vqd")))) {
        return false;
    }
    Picturing program(folder.path(), 0.0, QSize(1180, 900));
    velmont::AppContext& ctx = program.ctx;
    velmont::MainWindow& main = program.main;
    velmont::getParamData(ctx, QStringLiteral("qryTabParams"), QStringLiteral("02"), QStringLiteral("05"),
                          QStringLiteral("107"));
    ctx.document.ConfigMode = QStringLiteral("1");
    ctx.document.ConfigFileName = QStringLiteral("pump.vqc");
    ctx.document.ConfigChanged = false;
    ctx.schematic.reset(2);
    ctx.schematic.setCode(velmont::schematic::Symbol::DI1, QLatin1Char('0'));
    ctx.schematic.setCode(velmont::schematic::Symbol::DI2, QLatin1Char('0'));
    main.statusListSubWindow()->hide();
    velmont::SchematicWindow* view = velmont::showSchematicView(main, ctx);
    if (view == nullptr) {
        return false;
    }
    QApplication::processEvents();
    velmont::printing::PrintPreviewWindow* preview = velmont::printing::showPrintPreview(
        main, ctx,
        {QStringLiteral("frmPrintPreview"), QStringLiteral("  Print Preview"), view->scene(),
         ctx.document.field(942).listText.mid(3).trimmed()},
        {QStringLiteral("Acme Pumping"), QStringLiteral("Station 7 lift pumps"),
         ctx.document.field(942).listText.mid(3).trimmed(), QStringLiteral("pump.vqc"),
         QStringLiteral("2026-12-13")});
    if (preview == nullptr) {
        return false;
    }
    QApplication::processEvents();
    preview->parentWidget()->grab().save(out + QStringLiteral("/print-preview.png"));
    preview->cmdPrintSetup()->click();
    QApplication::processEvents();
    auto* setup = main.findChild<velmont::printing::PrintSetupDialog*>(QStringLiteral("frmPrintSetup"));
    if (setup == nullptr) {
        return false;
    }
    setup->grab().save(out + QStringLiteral("/print-setup.png"));
    setup->cmdExit()->click();
    return true;
}

bool takeSchematicPictures(const QString& programFolder, const QString& out) {
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("Data")));
    QDir().mkpath(folder.filePath(QStringLiteral("Configs")));
    if (!QFile::copy(programFolder + QStringLiteral("/Data/VQ.vqd"),
                     folder.filePath(QStringLiteral("Data/VQ.vqd")))) {
        return false;
    }
    Picturing program(folder.path(), 0.0, QSize(1180, 860));
    velmont::AppContext& ctx = program.ctx;
    velmont::MainWindow& main = program.main;
    const auto picture = [&](const QString& series, const QString& model, const QString& rev,
                             const QString& name,
                             const std::function<void(velmont::SchematicWindow*)>& dress) {
        velmont::closeSchematicView(main);
        velmont::getParamData(ctx, QStringLiteral("qryTabParams"), series, model, rev);
        ctx.document.ConfigMode = QStringLiteral("1");
        ctx.document.ConfigChanged = false;
        ctx.schematic.reset(series.toInt());
        main.statusListSubWindow()->hide();
        velmont::SchematicWindow* view = velmont::showSchematicView(main, ctx);
        if (view == nullptr) {
            return false;
        }
        dress(view);
        QApplication::processEvents();
        view->parentWidget()->grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png"));
        return true;
    };
    using velmont::schematic::Symbol;
    const bool vq1 = picture(QStringLiteral("01"), QStringLiteral("05"), QStringLiteral("109"),
                             QStringLiteral("schematic-vq1"), [&](velmont::SchematicWindow*) {
                                 ctx.schematic.setCode(Symbol::DI1, QLatin1Char('0'));
                                 ctx.schematic.setCode(Symbol::DI2, QLatin1Char('3'));
                             });
    const bool vq2 = picture(QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107"),
                             QStringLiteral("schematic-vq2"), [&](velmont::SchematicWindow*) {
                                 ctx.schematic.setCode(Symbol::DI1, QLatin1Char('0'));
                                 ctx.schematic.setCode(Symbol::DI2, QLatin1Char('0'));
                                 ctx.schematic.setCode(Symbol::DI4, QLatin1Char('3'));
                                 ctx.schematic.setCode(Symbol::Fuse, QLatin1Char('0'));
                             });
    const bool curve = picture(QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107"),
                               QStringLiteral("schematic-vq2-hotspots"), [&](velmont::SchematicWindow* view) {
                                   ctx.document.field(200).listIndex = 3;
                                   ctx.document.field(200).listText = ctx.document.field(200).listLines.at(3);
                                   ctx.document.setText(200, QStringLiteral("03"));
                                   view->cmdHotSpots_Click();
                                   view->cmdStartWiz_Click();
                               });
    velmont::closeSchematicView(main);
    return vq1 && vq2 && curve;
}
// The two pages of a VQ3 configuration's wiring schematic: page 1 with a few input devices, page 2
// as a new drawing starts, and page 2 with the hot spots shown and the guided tour started.
bool takeVq3Pictures(const QString& programFolder, const QString& out) {
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("Data")));
    QDir().mkpath(folder.filePath(QStringLiteral("Configs")));
    if (!QFile::copy(programFolder + QStringLiteral("/Data/VQ.vqd"),
                     folder.filePath(QStringLiteral("Data/VQ.vqd")))) {
        return false;
    }
    Picturing program(folder.path(), 0.0, QSize(1120, 900));
    velmont::AppContext& ctx = program.ctx;
    velmont::MainWindow& main = program.main;
    velmont::getParamData(ctx, QStringLiteral("qryTabParams"), QStringLiteral("03"), QStringLiteral("01"),
                          QStringLiteral("104"));
    ctx.document.ConfigMode = QStringLiteral("1");
    ctx.document.ConfigFileName = QStringLiteral("pump.vqc");
    ctx.document.ConfigChanged = false;
    ctx.schematic.reset(3);
    using velmont::schematic::Symbol;
    ctx.schematic.setCode(Symbol::DI1, QLatin1Char('0'));
    ctx.schematic.setCode(Symbol::DI2, QLatin1Char('0'));
    ctx.schematic.setCode(Symbol::DI5, QLatin1Char('3'));
    main.statusListSubWindow()->hide();
    velmont::showSchematicView(main, ctx);
    const auto [page1, page2] = velmont::openVq3Pages(main);
    if (page1 == nullptr || page2 == nullptr) {
        return false;
    }
    QApplication::processEvents();
    page1->parentWidget()->grab().save(out + QStringLiteral("/schematic-vq3-page1.png"));
    page1->cmdPage_Click();
    QApplication::processEvents();
    page2->parentWidget()->grab().save(out + QStringLiteral("/schematic-vq3-page2.png"));
    page2->cmdPage_Click();
    page1->cmdHotSpots_Click();
    page1->cmdStartWiz_Click();
    QApplication::processEvents();
    page2->parentWidget()->grab().save(out + QStringLiteral("/schematic-vq3-tour.png"));
    velmont::closeSchematicView(main);
    return true;
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: velmont_screens <program folder> <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    const bool opc = argc > 3 && QString::fromLocal8Bit(argv[3]) == QLatin1String("--opc");
    Picturing program(QString::fromLocal8Bit(argv[1]), 0.0, QSize(1180, 860));
    velmont::AppContext& ctx = program.ctx;
    velmont::MainWindow& main = program.main;

    velmont::getParamData(ctx, QStringLiteral("qryTabParams"), QStringLiteral("02"), QStringLiteral("07"),
                          QStringLiteral("107"));
    ctx.document.ConfigMode = QStringLiteral("1");
    ctx.document.ConfigFileName = QStringLiteral("conveyor.vqc");
    ctx.document.setText(101, QStringLiteral("5"));
    ctx.document.field(101).captionColour = velmont::CaptionColour::Red;
    ctx.document.announceReset();
    main.updateCaption();
    main.statusListSubWindow()->hide();
    main.showEditor();
    main.editorWindow()->setGeometry(0, 0, 900, 620);
    if (auto* tabs = main.editorWindow()->findChild<QTabWidget*>(QStringLiteral("tabDetails"))) {
        tabs->setCurrentIndex(1);
    }
    QApplication::processEvents();
    main.grab().save(out + QStringLiteral("/editor.png"));

    main.editorWindow()->hide();
    ctx.document.ConfigChanged = false;
    main.menuEntry(QStringLiteral("mnuNewDetailed"))->trigger();
    if (velmont::NewConfigDialog* dialog = main.newConfigDialog()) {
        dialog->txtConfigName()->setText(QStringLiteral("conveyor"));
        main.findChild<QMdiSubWindow*>()->move(20, 20);
    }
    QApplication::processEvents();
    main.grab().save(out + QStringLiteral("/new-config.png"));
    if (opc) {
        if (velmont::NewConfigDialog* dialog = main.newConfigDialog()) {
            dialog->parentWidget()->close();
        }
        if (!takeOpcPictures(main, out)) {
            return 1;
        }
    }
    // The steps on a drive take the device after their option; the others take nothing.
    using DriveStep = bool (*)(const QString&, const QString&, const QString&);
    using Step = bool (*)(const QString&, const QString&);
    const std::pair<const char*, DriveStep> driveSteps[] = {
        {"--pid", takePidPictures},
        {"--keypad", takeKeypadPictures},
        {"--trend", takeTrendPictures},
        {"--reports", takeReportPictures},
    };
    const std::pair<const char*, Step> steps[] = {
        {"--wizard", takeWizardPictures}, {"--reference", takeReferencePictures},
        {"--update", takeUpdatePictures}, {"--schematic", takeSchematicPictures},
        {"--vq3", takeVq3Pictures},       {"--print", takePrintPictures},
    };
    const QString programFolder = QString::fromLocal8Bit(argv[1]);
    for (const auto& [option, take] : driveSteps) {
        for (int i = 3; i + 1 < argc; ++i) {
            if (std::strcmp(argv[i], option) == 0 &&
                !take(programFolder, out, QString::fromLocal8Bit(argv[i + 1]))) {
                std::fprintf(stderr, "velmont_screens: %s took no pictures from %s\n", option, argv[i + 1]);
                return 1;
            }
        }
    }
    for (const auto& [option, take] : steps) {
        for (int i = 3; i < argc; ++i) {
            if (std::strcmp(argv[i], option) == 0 && !take(programFolder, out)) {
                std::fprintf(stderr, "velmont_screens: %s took no pictures\n", option);
                return 1;
            }
        }
    }
    std::printf("pictures written to %s\n", qPrintable(out));
    return 0;
}
