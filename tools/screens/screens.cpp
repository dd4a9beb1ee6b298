// Takes the manual's pictures from the program itself: the main window with a loaded
// configuration in the detailed editor, and the new-configuration window. Run offscreen:
//   QT_QPA_PLATFORM=offscreen velmont_screens <program folder> <output folder>

#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "app/QtPrompter.h"
#include "document/ConfigDocument.h"
#include "document/Loader.h"
#include "document/NewConfigDialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: velmont_screens <program folder> <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    velmont::QtPrompter prompter;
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
    std::printf("pictures written to %s\n", qPrintable(out));
    return 0;
}
