// Takes the manual's pictures from the program itself: the main window with a loaded
// configuration in the detailed editor, and the new-configuration window; with --opc, also the
// connection window with an OPC device chosen and the main window connected through it (an OPC
// server must answer at the catalogue's "Orlenda.PelorumServer.Local" address). Run offscreen:
//   QT_QPA_PLATFORM=offscreen velmont_screens <program folder> <output folder> [--opc]

#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "app/Prompter.h"
#include "document/ConfigDocument.h"
#include "document/Loader.h"
#include "document/NewConfigDialog.h"
#include "link/CommSettingsWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstdio>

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
    AnsweringPrompter prompter;
    velmont::SystemClock clock;
    velmont::Pacer pacer(0.0);
    velmont::AppEnvironment env = velmont::AppEnvironment::forThisProcess();
    env.programFolder = QString::fromLocal8Bit(argv[1]);
    velmont::AppContext ctx(env, prompter, clock, pacer);
    velmont::MainWindow main(ctx);
    main.setWindowState(Qt::WindowNoState);
    main.resize(1180, 860);
    main.show();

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
    std::printf("pictures written to %s\n", qPrintable(out));
    return 0;
}
