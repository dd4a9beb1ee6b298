/*
 * Builds the program's frame: menus from the command table, the main toolbar, four status panels,
 * and the MDI area in which most windows are created on first use and afterwards hidden rather
 * than destroyed. Every menu entry and toolbar button runs a command by name through runCommand,
 * which looks it up in commands_. Other parts register their commands during construction through
 * setCommand, and whatever stays unregistered stays disabled. holdCommand and the commands' needs
 * decide availability; the one-second and two-second timers re-apply those needs, poll the drive
 * link and refresh the panels and captions. The window also serves as the error reporter's
 * ShellControl, restoring itself after failures.
 */
#include "app/MainWindow.h"

#include "app/AboutDialog.h"
#include "app/AppContext.h"
#include "app/Artwork.h"
#include "app/CommandTable.h"
#include "app/DiagsWindow.h"
#include "app/Failure.h"
#include "app/HelpViewer.h"
#include "app/Navigator.h"
#include "app/Prompter.h"
#include "document/ConfigDocument.h"
#include "document/NewConfigDialog.h"
#include "document/TabConfigWindow.h"
#include "files/FileCommands.h"
#include "files/SchematicCommands.h"
#include "link/AutoDetectWindow.h"
#include "link/CommSettingsWindow.h"
#include "link/DriveLink.h"
#include "link/ModbusControl.h"
#include "link/OpcUaRoute.h"
#include "link/TransferCommands.h"
#include "reports/ConfigReport.h"
#include "reports/StatsWindow.h"
#include "reports/UpdateWindow.h"
#include "schematic/reference/ReferenceWindows.h"
#include "schematic/view/SchematicView.h"
#include "schematic/wizard/WizardWindow.h"
#include "tools/StatusListWindow.h"
#include "tools/faults/FaultsWindow.h"
#include "tools/keypad/KeypadWindow.h"
#include "tools/pid/PidWindow.h"
#include "tools/trend/TrendWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace velmont {

namespace {

// One toolbar button: its position (what tbrMain_ButtonClick looks up), key, caption, tool tip,
// icon name and the command it runs; an empty command runs nothing.
struct ButtonRow {
    int index;
    const char* key;
    const char* caption;
    const char* toolTip;
    const char* picture;
    const char* command;
};

// tbrMain, in button order; a null caption marks a separator.
constexpr ButtonRow kButtons[] = {
    {1, "", "New", "Start a new configuration.", "New", ""},
    {2, "", "Open", "Loads an existing config file into memory.", "Open", "mnuOpenDetailed"},
    {3, "", "Save", "Saves info in memory to file.", "Save", "mnuSave"},
    {4, "", nullptr, nullptr, nullptr, ""},
    {5, "Trend", "Trends", "Trends", "Trend", "mnuTrend"},
    {6, "", nullptr, nullptr, nullptr, ""},
    {7, "Detail", "Detailed Config", "Detailed Config", "Detail", "mnuDetail"},
    {8, "Schematic", "Schematic", "Schematic View", "Schematic", "mnuSchematic"},
    {9, "Wizard", "Wizard", "Quick Start Configuration", "Wizard", "mnuNewWizard"},
    {10, "", nullptr, nullptr, nullptr, ""},
    {11, "AutoDetect", "Auto Detect", "Auto Detect Drive", "AutoDetect", "mnuAutoDetect"},
    {12, "Connect", "Go Online", "Go Online", "Connect", "mnuConnect"},
    {13, "Disconnect", "Go Offline", "Go Offline", "Disconnect", "mnuDisconnect"},
    {14, "", nullptr, nullptr, nullptr, ""},
    {15, "Upload", "Upload", "Upload", "Upload", "mnuUpload"},
    {16, "Download", "Download", "Download", "Download", "mnuDownload"},
    {17, "", nullptr, nullptr, nullptr, ""},
    {18, "Help", "Help", "F1 for Context Sensitive Help", "Help", "mnuContents"},
};

// Shared by the Exit entry and the window's own close, so both ask the same question.
const QString kQuitQuestion = QStringLiteral("Are your sure you want to quit?");

} // namespace

MainWindow::MainWindow(AppContext& ctx) : ctx_(ctx) {
    setObjectName(QStringLiteral("frmMain"));
    // From here the reporter calls back into this window after failures; the destructor clears it
    // again so the reporter never reaches a destroyed frame.
    ctx_.errors.setShell(this);
    mod1_ = new link::ModbusControl(this);
    mod1_->setObjectName(QStringLiteral("Mod1"));
    // The link is built on the Modbus control this window owns and is published in the context for
    // the other parts; the destructor withdraws it.
    link_ = new DriveLink(ctx_, *mod1_);
    ctx_.link = link_;
    // A viewer already supplied in the context is kept; only a missing one gets the desktop
    // default.
    if (!ctx_.openInViewer) {
        ctx_.openInViewer = [](const QString& path) {
            return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        };
    }
    mdi_ = new QMdiArea(this);
    mdi_->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(mdi_);
    tmrMain_ = new QTimer(this);
    tmrMain_->setObjectName(QStringLiteral("tmrMain"));
    tmrMain_->setInterval(1000);
    tmrMain2Sec_ = new QTimer(this);
    tmrMain2Sec_->setObjectName(QStringLiteral("tmrMain2Sec"));
    tmrMain2Sec_->setInterval(2000);
    connect(tmrMain_, &QTimer::timeout, this, &MainWindow::tmrMain_Timer);
    connect(tmrMain2Sec_, &QTimer::timeout, this, &MainWindow::tmrMain2Sec_Timer);
    // Operations that log bring the status list to the front, creating it on first use.
    connect(&ctx_.statusList, &StatusList::raiseRequested, this, [this] {
        // Hiding and showing again brings an already visible sub-window to the top; the first call
        // creates it.
        statusListSubWindow()->hide();
        statusListSubWindow()->show();
    });
    // Held as a function member so that ending the program stays one step after endProgram's own
    // clean-up.
    endProgram_ = [] {
        QCoreApplication::exit(0);
    };

    connectedPicture_ = artwork::toolbarIcon(QStringLiteral("Connect")).pixmap(16, 16);
    offlinePicture_ = artwork::toolbarIcon(QStringLiteral("Disconnect")).pixmap(16, 16);

    // The frame's own commands are registered before the menus are built; commands added later by
    // the install calls enable their entries through setCommand.
    commands_.insert(QStringLiteral("mnuExit"), [this] { mnuExit_Click(); });
    commands_.insert(QStringLiteral("mnuOpenDetailed"), [this] { mnuOpenDetailed_Click(ctx_); });
    commands_.insert(QStringLiteral("mnuSave"), [this] { mnuSave_Click(ctx_); });
    commands_.insert(QStringLiteral("mnuSaveAs"), [this] { mnuSaveAs_Click(ctx_); });
    commands_.insert(QStringLiteral("mnuClose"), [this] { mnuClose_Click(ctx_); });
    commands_.insert(QStringLiteral("mnuNewDetailed"), [this] { openNewConfig(QStringLiteral("Detailed")); });
    commands_.insert(QStringLiteral("mnuNewWizard"), [this] { openNewConfig(QStringLiteral("Wizard")); });
    commands_.insert(QStringLiteral("mnuSchematicConfig"),
                     [this] { openNewConfig(QStringLiteral("Schematic")); });
    commands_.insert(QStringLiteral("mnuStatusList"), [this] { showStatusList(); });
    commands_.insert(QStringLiteral("mnuDetail"), [this] { mnuDetail_Click(); });
    commands_.insert(QStringLiteral("mnuDisconnect"), [this] { mnuDisconnect_Click(); });
    // Closes whatever the link holds open: the serial port only if it is open, and the OPC UA
    // session only if a link exists and the session is open, so the command can run at any time.
    commands_.insert(QStringLiteral("closeSerialPort"), [this] {
        if (mod1_->PortOpen()) {
            mod1_->setPortOpen(false);
        }
        // The OPC server is left as politely: the status items released, the session closed.
        if (link_ != nullptr && link_->opc().isOpen()) {
            link_->opc().close();
        }
    });
    commands_.insert(QStringLiteral("mnuStartMenu"), [this] { mnuStartMenu_Click(); });
    commands_.insert(QStringLiteral("mnuAbout"), [this] { mnuAbout_Click(); });
    commands_.insert(QStringLiteral("mnuQuickInfo"), [this] { mnuQuickInfo_Click(); });
    commands_.insert(QStringLiteral("mnuCascade"), [this] { mnuCascade_Click(); });
    commands_.insert(QStringLiteral("mnuContents"),
                     [this] { showHelp(HelpTab::Contents, QStringLiteral("frmMain, mnuContents_Click")); });
    commands_.insert(QStringLiteral("mnuIndex"),
                     [this] { showHelp(HelpTab::Index, QStringLiteral("frmMain, mnuIndex_Click")); });
    commands_.insert(QStringLiteral("mnuSearch"),
                     [this] { showHelp(HelpTab::Search, QStringLiteral("frmMain, mnuSearch_Click")); });

    buildMenus();
    buildToolbar();
    buildStatusBar();
    // Each install call adds its commands and windows through this frame; they run after the menus
    // and toolbar exist because setCommand enables the matching entries and buttons.
    installConnectionWindow(*this, ctx_, CommSettingsWindow::opcUaBrowser(ctx_.pacer));
    installAutoDetectWindow(*this, ctx_);
    installTransferCommands(*this, ctx_);
    installConfigInfo(*this, ctx_);
    installConfigReport(*this, ctx_);
    installFaultsWindow(*this, ctx_);
    installKeypad(*this, ctx_);
    installPid(*this, ctx_);
    installTrend(*this, ctx_);
    installUpdate(*this, ctx_);
    installWizard(*this, ctx_, [this]() -> TabConfigWindow& { return editor(); });
    installSchematicCommands(*this, ctx_);
    // Entries whose command a later part of the program provides wait for it, disabled.
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        it.value()->setEnabled(it.value()->isEnabled() && commands_.contains(it.key()));
    }
    for (const ToolbarButton& button : toolbar_) {
        if (!button.command.isEmpty() && !commands_.contains(button.command)) {
            button.action->setEnabled(false);
        }
    }
    // Starts minimized; MDIForm_Load then reads the catalogue, and both timers run from here on.
    setWindowState(Qt::WindowMinimized);
    MDIForm_Load();
    tmrMain_->start();
    tmrMain2Sec_->start();
}

MainWindow::~MainWindow() {
    // Cleared so neither the reporter nor the other parts reach this window or its link after it
    // is destroyed.
    ctx_.errors.setShell(nullptr);
    ctx_.link = nullptr;
}

QAction* MainWindow::addEntry(QMenu* menu, const QString& caption, const QString& name) {
    // The action's object name is the command name, and triggering it goes through runCommand,
    // where held and missing commands are handled.
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, name] { runCommand(name); });
    entries_.insert(name, action);
    return action;
}

void MainWindow::buildMenus() {
    QHash<QString, QMenu*> byPath;
    // Finds or creates the menu for a slash-separated path, building its parents first:
    // "&File/New" creates or reuses "&File" on the menu bar, then adds "New" under it. Only
    // top-level menus are recorded in menus_, by title; byPath memoizes every path for this build.
    std::function<QMenu*(const QString&)> menuAt = [this, &byPath, &menuAt](const QString& path) {
        if (QMenu* known = byPath.value(path)) {
            return known;
        }
        QMenu* menu = nullptr;
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) {
            menu = menuBar()->addMenu(path);
            menus_.insert(path, menu);
        } else {
            // A sub-menu takes its place among its parent's entries where its first entry is.
            menu = menuAt(path.left(slash))->addMenu(path.mid(slash + 1));
            // A sub-menu's own action takes its object name from the sub-menu table so it can be
            // found by name later.
            for (const SubMenuRow& sub : subMenuTable()) {
                if (path == QLatin1String(sub.path)) {
                    menu->menuAction()->setObjectName(QLatin1String(sub.name));
                }
            }
        }
        byPath.insert(path, menu);
        return menu;
    };
    // Rows are taken in table order, so the entries of a menu and the place of a sub-menu follow
    // the table; a row without a name is a separator.
    for (const CommandRow& row : commandTable()) {
        QMenu* menu = menuAt(QLatin1String(row.menu));
        if (row.name == nullptr) {
            menu->addSeparator();
            continue;
        }
        addEntry(menu, QLatin1String(row.caption), QLatin1String(row.name))->setCheckable(row.checkable);
    }
    // The Window menu lists the open child windows and is rebuilt each time it opens.
    windowMenu_ = byPath.value(QStringLiteral("&Window"));
    connect(windowMenu_, &QMenu::aboutToShow, this, &MainWindow::rebuildWindowList);
}

void MainWindow::buildToolbar() {
    QToolBar* bar = addToolBar(QStringLiteral("tbrMain"));
    bar->setObjectName(QStringLiteral("tbrMain"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(24, 24));
    // Each row yields one ToolbarButton, separators included, so toolbar_ keeps the table's order
    // and indexes.
    for (const ButtonRow& row : kButtons) {
        ToolbarButton button{row.index, QString::fromLatin1(row.key),     QString(),
                             QString(), QString::fromLatin1(row.command), nullptr};
        if (row.caption == nullptr) {
            button.action = bar->addSeparator();
        } else if (row.index == 1) {
            button.caption = QString::fromLatin1(row.caption);
            button.toolTip = QString::fromLatin1(row.toolTip);
            newButton_ = new QToolButton(bar);
            newButton_->setObjectName(QStringLiteral("tbrMain_New"));
            newButton_->setText(button.caption);
            newButton_->setToolTip(button.toolTip);
            newButton_->setIcon(artwork::toolbarIcon(QString::fromLatin1(row.picture)));
            newButton_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            newButton_->setPopupMode(QToolButton::MenuButtonPopup);
            auto* menu = new QMenu(newButton_);
            for (const auto& [caption, key] :
                 {std::pair{"Configuration", "NewDetail"}, std::pair{"Quick Start", "NewWizard"}}) {
                QAction* entry = menu->addAction(QString::fromLatin1(caption));
                entry->setObjectName(QString::fromLatin1(key));
                const QString k = QString::fromLatin1(key);
                connect(entry, &QAction::triggered, this, [this, k] { tbrMain_ButtonMenuClick(k); });
            }
            newButton_->setMenu(menu);
            connect(newButton_, &QToolButton::clicked, this, [this] { tbrMain_ButtonClick(1); });
            button.action = bar->addWidget(newButton_);
        } else {
            button.caption = QString::fromLatin1(row.caption);
            button.toolTip = QString::fromLatin1(row.toolTip);
            button.action =
                bar->addAction(artwork::toolbarIcon(QString::fromLatin1(row.picture)), button.caption);
            button.action->setToolTip(button.toolTip);
            // The index, not the command, is captured; the click looks the button up again in
            // toolbar_.
            const int index = row.index;
            connect(button.action, &QAction::triggered, this, [this, index] { tbrMain_ButtonClick(index); });
        }
        toolbar_.append(button);
    }
}

void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("stbMain"));
    bar->setSizeGripEnabled(true);
    // Relative widths of panels 1 to 4: the third gets a third of the share each of the others
    // gets.
    const int stretch[] = {3, 3, 1, 3};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(bar);
        label->setObjectName(QStringLiteral("stbMain_Panel%1").arg(i + 1));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setToolTip(QStringLiteral("Click to open Current Config Info"));
        // Clicks on the panels reach this window's eventFilter, which opens the statistics command
        // for any panel.
        label->installEventFilter(this);
        bar->addPermanentWidget(label, stretch[i]);
        panels_.append(label);
    }
    connectionPicture_ = new QLabel(bar);
    connectionPicture_->setObjectName(QStringLiteral("stbMain_Picture"));
    // Placed among the permanent widgets ahead of the fourth panel, the connection state panel.
    bar->insertPermanentWidget(3, connectionPicture_);
    // Sets the offline picture and records the state, so later calls with the same state change
    // nothing.
    setConnectionPicture(false);
    panels_[1]->setText(QStringLiteral("Drive Status - Offline"));
    panels_[3]->setText(QStringLiteral("Connection State "));
}

void MainWindow::MDIForm_Load() {
    try {
        setWindowIcon(artwork::programIcon());
        updateCaption();
        // The fourth panel's text here replaces the one buildStatusBar gave it.
        panels_[3]->setText(QStringLiteral("Off-Line "));
        // The Start Menu entry starts unchecked and is checked only if the catalogue says so.
        setStartMenuChecked(false);
        // Without a catalogue file there is nothing to read; start-up reports that itself.
        if (QFileInfo(ctx_.cataloguePath()).isFile()) {
            ctx_.ConnectDB();
            Recordset settings = ctx_.catalogue().custInfo();
            settings.moveFirst();
            setStartMenuChecked(settings.value(QStringLiteral("QuickScreen")).toBool());
        }
        // The catalogue is released on both paths, so loading leaves no connection open.
        ctx_.releaseCatalogue();
    } catch (const Failure& failure) {
        ctx_.releaseCatalogue();
        ctx_.errors.ErrHandler(failure.number, failure.description, QStringLiteral("frmMain, MDIForm_Load"));
    }
}

void MainWindow::updateCaption() {
    const ConfigDocument& doc = ctx_.document;
    // A configuration that no file holds (an upload, what a damaged file let through) must not
    // be shown under a file's name, nor under none as if nothing were there.
    const bool unsaved = doc.ConfigFileName.trimmed().isEmpty() && doc.ConfigChanged;
    QString caption = QStringLiteral("  Velmont - Current Config File: ") +
                      (unsaved ? QStringLiteral("(unsaved)") : doc.ConfigFileName);
    if (doc.ConfigChanged) {
        caption += QStringLiteral(" *");
    }
    setWindowTitle(caption);
}

void MainWindow::runCommand(const QString& name) {
    // Held commands are refused first, then registered handlers run, and only names unknown to
    // both the registry and the menus are logged. A Failure thrown by a handler is not caught
    // here, so it reaches the caller's own handler.
    if (held_.contains(name)) {
        return; // held by an open window (the wizard holds Open and Close): not available
    }
    const auto it = commands_.constFind(name);
    if (it != commands_.constEnd() && *it) {
        (*it)();
        return;
    }
    if (entries_.contains(name)) {
        return; // an entry of a part still to come: disabled, and its name runs nothing
    }
    qWarning("velmont: unknown command \"%s\"", qPrintable(name));
    // Logged with number 0 and the kind "Command", so a misspelled name shows in the log without
    // stopping the user.
    ctx_.errors.ErrorLog(QStringLiteral("Unknown command ") + name, QStringLiteral("Command"), 0,
                         QStringLiteral("frmMain, runCommand"));
}

void MainWindow::setCommand(const QString& name, const std::function<void()>& handler) {
    // Replaces any earlier handler of the same name and enables its entry and buttons without
    // looking at the command's needs; the timers' next refresh re-applies the needs they check.
    commands_.insert(name, handler);
    if (QAction* entry = entries_.value(name)) {
        entry->setEnabled(true);
    }
    for (const ToolbarButton& button : toolbar_) {
        if (button.command == name) {
            button.action->setEnabled(true);
        }
    }
}

void MainWindow::enableEntry(const QString& name, bool enabled) {
    if (QAction* entry = entries_.value(name)) {
        // An entry is enabled only when asked for, its command is registered and it is not held.
        entry->setEnabled(enabled && commands_.contains(name) && !held_.contains(name));
    }
}

void MainWindow::holdCommand(const QString& name, bool held) {
    if (held) {
        held_.insert(name);
    } else {
        held_.remove(name);
    }
    // Releasing a hold does not simply re-enable the command: it becomes usable only if its table
    // row's needs are met now, and a command with no row has no needs.
    const CommandRow* row = commandRow(name.toLatin1().constData());
    const bool usable = !held && (row == nullptr || needsMet(row->needs, commandState()));
    enableEntry(name, usable);
    for (const ToolbarButton& button : toolbar_) {
        if (button.command == name) {
            enableButton(button.index, usable);
        }
    }
    // The New menu and button offer only the entries of File > New: unavailable when all are held.
    bool newHeld = true;
    for (const CommandRow& row : commandTable()) {
        if (row.name != nullptr && QLatin1String(row.menu) == QLatin1String("&File/New")) {
            // New stays available while at least one File > New entry is not held.
            newHeld = newHeld && held_.contains(QLatin1String(row.name));
        }
    }
    newButton_->setEnabled(!newHeld);
    // Every action under the menu bar with the object name "mnuNew" follows the same rule as the
    // New button.
    for (QAction* action : menuBar()->findChildren<QAction*>(QStringLiteral("mnuNew"))) {
        action->setEnabled(!newHeld);
    }
}

void MainWindow::enableButton(int index, bool enabled) {
    for (const ToolbarButton& button : toolbar_) {
        if (button.index == index) {
            // Separators have no command and follow the flag alone; other buttons also need a
            // registered command that is not held.
            button.action->setEnabled(
                enabled && (button.command.isEmpty() ||
                            (commands_.contains(button.command) && !held_.contains(button.command))));
        }
    }
}

QAction* MainWindow::menuEntry(const QString& name) const {
    return entries_.value(name);
}

QMenu* MainWindow::menuOf(const QString& title) const {
    return menus_.value(title);
}

QLabel* MainWindow::panel(int number) const {
    // Panels are numbered from 1; a number outside 1 to 4 gives null.
    return panels_.value(number - 1);
}

void MainWindow::tbrMain_ButtonClick(int index) {
    for (const ToolbarButton& button : toolbar_) {
        // Separators are in the same list but have no command, so they never run anything.
        if (button.index == index && !button.command.isEmpty()) {
            runCommand(button.command);
        }
    }
}

void MainWindow::tbrMain_ButtonMenuClick(const QString& key) {
    try {
        // Keys come from the New button's drop-down; any other key does nothing.
        if (key == QLatin1String("NewDetail")) {
            runCommand(QStringLiteral("mnuNewDetailed"));
        } else if (key == QLatin1String("NewWizard")) {
            runCommand(QStringLiteral("mnuNewWizard"));
        }
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmMain, tbrMain_ButtonMenuClick"));
    }
}

void MainWindow::stbMain_PanelClick(int panel) {
    // Every panel opens the same statistics command.
    Q_UNUSED(panel)
    try {
        runCommand(QStringLiteral("mnuStats"));
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmMain, stbMain_Click()"));
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Closing the status list (not its Close button) discards the list, after asking.
    if (watched == statusListSubWindow_ && event->type() == QEvent::Close) {
        // The close event is ignored on both paths so the sub-window and its widget survive; once
        // the user agrees, the window is only hidden.
        if (!statusList_->confirmClose()) {
            event->ignore();
            return true;
        }
        event->ignore();
        statusListSubWindow_->hide();
        return true;
    }
    // Release, not press, counts as the click, and only on the four panel labels; other events
    // pass on.
    if (event->type() == QEvent::MouseButtonRelease) {
        const int index = static_cast<int>(panels_.indexOf(qobject_cast<QLabel*>(watched)));
        if (index >= 0) {
            stbMain_PanelClick(index + 1);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::mnuStartMenu_Click() {
    try {
        ctx_.ConnectDB();
        CatalogueConnection& catalogue = ctx_.catalogue();
        Recordset settings = catalogue.custInfo();
        settings.moveFirst();
        // The new value flips what the catalogue holds, not the entry's check mark.
        const bool show = !settings.value(QStringLiteral("QuickScreen")).toBool();
        catalogue.setQuickScreen(show);
        setStartMenuChecked(show);
        ctx_.releaseCatalogue();
    } catch (const Failure& failure) {
        ctx_.releaseCatalogue();
        // A checkable entry flips itself when clicked; show the stored preference again.
        setStartMenuChecked(startMenuChecked_);
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmMain, mnuStartMenu_Click"));
    }
}

void MainWindow::setStartMenuChecked(bool checked) {
    startMenuChecked_ = checked;
    entries_.value(QStringLiteral("mnuStartMenu"))->setChecked(checked);
}

void MainWindow::mnuAbout_Click() {
    try {
        // Modal: the dialog lives on the stack and is destroyed when exec returns.
        AboutDialog about(ctx_, *this, this);
        about.exec();
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmMain, mnuAbout_Click"));
    }
}

void MainWindow::mnuQuickInfo_Click() {
    try {
        navigator();
        // navigator() creates the window on first use; hiding it first lets showNavigator's show
        // bring it to the top even when it is already open.
        navigatorWindow_->hide();
        showNavigator();
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmMain, mnuQuickInfo_Click"));
    }
}

void MainWindow::mnuCascade_Click() {
    mdi_->cascadeSubWindows();
}

void MainWindow::rebuildWindowList() {
    const QList<QAction*> actions = windowMenu_->actions();
    for (QAction* action : actions) {
        // Only entries this method added carry the property, so the menu's fixed entries stay.
        if (action->property("windowListEntry").toBool()) {
            windowMenu_->removeAction(action);
            // Deleted later rather than at once, since this runs from the menu's aboutToShow.
            action->deleteLater();
        }
    }
    int number = 1;
    for (QMdiSubWindow* child : mdi_->subWindowList()) {
        if (!child->isVisible()) {
            continue;
        }
        // Hidden children are left out and numbering counts only those listed, e.g. "&1 Detailed
        // Config", "&2 Status List"; the active child is checked.
        QAction* entry = windowMenu_->addAction(
            QStringLiteral("&%1 %2").arg(number++).arg(child->windowTitle().trimmed()));
        entry->setProperty("windowListEntry", true);
        entry->setCheckable(true);
        entry->setChecked(child == mdi_->activeSubWindow());
        connect(entry, &QAction::triggered, this, [this, child] { mdi_->setActiveSubWindow(child); });
    }
}

void MainWindow::showHelp(HelpTab tab, const QString& location) {
    try {
        // The help file path is read from the program state at each call, and showTopics reloads
        // the manual from it.
        helpViewer().showTopics(ctx_.state.HelpFile, tab);
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description, location);
    }
}

void MainWindow::mnuExit_Click() {
    try {
        const PromptAnswer answer =
            ctx_.prompter.ask({QStringLiteral("Velmont Closing"), kQuitQuestion, PromptIcon::Question,
                               PromptButtons::YesNo, PromptAnswer::Yes});
        if (answer != PromptAnswer::Yes) {
            return;
        }
        // Changes are offered for saving before anything closes; then the port and session close,
        // the stored settings record set is dropped and the catalogue is released.
        velmont::askToSaveChanges(ctx_);
        runCommand(QStringLiteral("closeSerialPort"));
        ctx_.state.CustInfoRecordset.reset();
        ctx_.releaseCatalogue();
        endProgram();
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description, QStringLiteral("frmMain, mnuExit_Click"));
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (ending_) {
        event->accept();
        return;
    }
    // The close is refused at first; the program ends through endProgram instead, and once ending_
    // is set later close events are accepted without asking.
    event->ignore();
    try {
        const PromptAnswer answer =
            ctx_.prompter.ask({QStringLiteral("Closing Velmont"), kQuitQuestion, PromptIcon::Question,
                               PromptButtons::YesNo, PromptAnswer::No});
        if (answer != PromptAnswer::Yes) {
            return;
        }
        velmont::askToSaveChanges(ctx_);
        runCommand(QStringLiteral("closeSerialPort"));
        endProgram();
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmMain, MDIForm_QueryUnload"));
    }
}

void MainWindow::endProgram() {
    // Set first so any close event that ending the program brings is accepted straight away.
    ending_ = true;
    // A running scan waits with events served; it must not hold the end of the program.
    runCommand(QStringLiteral("cancelAutoDetect"));
    // Both timers stop so no poll or refresh runs while the event loop winds down.
    tmrMain_->stop();
    tmrMain2Sec_->stop();
    endProgram_();
}

TabConfigWindow& MainWindow::editor() {
    // Created once: the editor lives in a hidden sub-window, and its reference windows are
    // installed only at that time.
    if (editor_ == nullptr) {
        editor_ = new TabConfigWindow(ctx_);
        editorWindow_ = mdi_->addSubWindow(editor_);
        editorWindow_->setWindowTitle(editor_->windowTitle());
        editorWindow_->hide();
        reference::installReferenceWindows(ctx_, *editor_, *mdi_);
    }
    return *editor_;
}

QMdiSubWindow* MainWindow::editorWindow() {
    // Makes sure the editor and its sub-window exist before the sub-window is returned.
    editor();
    return editorWindow_;
}

Navigator& MainWindow::navigator() {
    if (navigator_ == nullptr) {
        navigator_ = new Navigator(*this);
        navigatorWindow_ =
            mdi_->addSubWindow(navigator_, Qt::SubWindow | Qt::MSWindowsFixedSizeDialogHint |
                                               Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        navigatorWindow_->setWindowIcon(artwork::programIcon());
        // The sub-window is only hidden on close, so the navigator keeps its state between
        // openings.
        navigatorWindow_->setAttribute(Qt::WA_DeleteOnClose, false);
        connect(navigator_, &Navigator::closeRequested, navigatorWindow_, &QMdiSubWindow::hide);
    }
    return *navigator_;
}

void MainWindow::showNavigator() {
    navigator();
    // The selection is reset on every showing, and the window is fitted to its contents.
    navigator_->resetSelection();
    navigatorWindow_->adjustSize();
    navigatorWindow_->show();
    navigatorWindow_->raise();
    mdi_->setActiveSubWindow(navigatorWindow_);
}

DiagsWindow& MainWindow::diagsWindow() {
    if (diags_ == nullptr) {
        diags_ = new DiagsWindow(ctx_, ctx_.diags);
        diagsSubWindow_ = mdi_->addSubWindow(diags_);
        diagsSubWindow_->setAttribute(Qt::WA_DeleteOnClose, false);
        connect(diags_, &DiagsWindow::closeRequested, diagsSubWindow_, &QMdiSubWindow::hide);
        // 15 twips to the pixel: width less 500 twips, left 250 twips, top 5900 twips.
        diagsSubWindow_->setGeometry(17, 393, std::max(300, width() - 33), 260);
        diagsSubWindow_->hide();
    }
    return *diags_;
}

void MainWindow::showDiagsWindow() {
    diagsWindow();
    diagsSubWindow_->show();
    diagsSubWindow_->raise();
}

HelpViewer& MainWindow::helpViewer() {
    if (help_ == nullptr) {
        help_ = new HelpViewer(this);
    }
    return *help_;
}

void MainWindow::openNewConfig(const QString& mode) {
    // Unsaved changes are offered for saving before a new configuration begins; a Failure raised
    // there or while building the dialog is logged under the New entry's name.
    try {
        velmont::askToSaveChanges(ctx_);
        if (mode != QLatin1String("Detailed")) {
            hideEditor();
        }
        if (newConfigWindow_ != nullptr) {
            // An earlier New dialog is closed first; its sub-window deletes itself on close, so
            // one New dialog is open at a time.
            newConfigWindow_->close();
        }
        newConfig_ = new NewConfigDialog(ctx_, mode);
        newConfigWindow_ =
            mdi_->addSubWindow(newConfig_, Qt::SubWindow | Qt::MSWindowsFixedSizeDialogHint |
                                               Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        newConfigWindow_->setAttribute(Qt::WA_DeleteOnClose, true);
        connect(newConfig_, &NewConfigDialog::closeRequested, newConfigWindow_, &QMdiSubWindow::close);
        // A quick-start configuration, once loaded and saved, is worked through in the wizard.
        connect(newConfig_, &NewConfigDialog::created, this, [this](const QString& created) {
            if (created == QLatin1String("Wizard")) {
                runCommand(QStringLiteral("frmWizardMain"));
            } else if (created == QLatin1String("Schematic")) {
                runCommand(QStringLiteral("frmSchematic"));
            }
        });
        newConfigWindow_->show();
        // Only the Wizard mode writes the configuration mode here, after the dialog is shown; the
        // other modes leave it unchanged.
        if (mode == QLatin1String("Wizard")) {
            ctx_.document.ConfigMode = QStringLiteral("2");
        }
    } catch (const Failure& failure) {
        const QString name = mode == QLatin1String("Detailed") ? QStringLiteral("mnuNewDetailed_Click")
                                                               : QStringLiteral("mnuNewWizard_Click");
        ctx_.errors.ErrHandler(failure.number, failure.description, QStringLiteral("frmMain, ") + name);
    }
}

NewConfigDialog* MainWindow::newConfigDialog() const {
    return newConfig_.data();
}

void MainWindow::mnuDetail_Click() {
    const int mode = ctx_.document.ConfigMode.trimmed().toInt();
    // Modes 1 and 3 open straight in the editor; any other mode, including 0 or non-numeric text,
    // goes through Open instead.
    if (mode == 1 || mode == 3) {
        editor().showEditor();
        tag = QStringLiteral("Detailed");
    } else {
        runCommand(QStringLiteral("mnuOpenDetailed"));
    }
}

CommandContext MainWindow::commandState() const {
    const ConfigDocument& doc = ctx_.document;
    CommandContext state;
    // Gathers what the needs test reads: link state, drive series and configuration mode as
    // integers (0 when blank or not a number), and whether a file is open.
    state.linkUp = link_->linkUp();
    state.driveSeries = ctx_.drive.DriveSeries.trimmed().toInt();
    // A path of a single space means no file is open.
    state.fileOpen = doc.ConfigPath != QLatin1String(" ");
    state.configMode = doc.ConfigMode.trimmed().toInt();
    return state;
}

void MainWindow::refreshCommands(unsigned needs) {
    const CommandContext state = commandState();
    for (const CommandRow& row : commandTable()) {
        // Only rows sharing at least one needs bit with the mask are touched, so each timer
        // refreshes its own set: the one-second timer the link, series and file needs, the
        // two-second timer the detailed needs.
        if (row.name != nullptr && (row.needs & needs) != 0) {
            const QString name = QLatin1String(row.name);
            enableEntry(name, needsMet(row.needs, state));
        }
    }
    for (const ToolbarButton& button : toolbar_) {
        if (!button.command.isEmpty()) {
            const CommandRow* row = commandRow(button.command.toLatin1().constData());
            if (row != nullptr && (row->needs & needs) != 0) {
                enableButton(button.index, needsMet(row->needs, state));
            }
        }
    }
}

void MainWindow::tmrMain_Timer() {
    try {
        // pollTick advances the link's polling and reports its health; any other health value
        // leaves the panel and picture as they are.
        const LinkHealth health = link_->pollTick();
        if (health == LinkHealth::Healthy) {
            setConnectionPicture(true);
            const DriveValues& d = ctx_.drive;
            panels_[1]->setText(QStringLiteral("Drive Status - ") + d.RunStateText + QStringLiteral(", ") +
                                d.DirectionText + QStringLiteral("    ") + d.JogText);
        } else if (health == LinkHealth::Lost) {
            panels_[1]->setText(QStringLiteral("Drive Status - Communication Error"));
            setConnectionPicture(false);
        } else if (health == LinkHealth::Offline) {
            panels_[1]->setText(QStringLiteral("Drive Status - Offline"));
            setConnectionPicture(false);
        }
        // Skipped: the running poll shows what it finds when it ends.
        refreshCommands(NeedsLink | NeedsNoLink | NeedsPidSeries | NeedsFile);
        const ConfigDocument& doc = ctx_.document;
        // Only with a file open; the call creates the editor on first use. A current series of "3"
        // shows reference button 10, "2" hides it.
        if (doc.ConfigPath != QLatin1String(" ")) {
            // The closed-loop diagram is for the drives with encoder feedback.
            editor().referenceButton(10)->setVisible(doc.CurrentSeries.trimmed().toInt() > 2);
        }
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description, QStringLiteral("frmMain, tmrMain"));
    }
}

void MainWindow::mnuDisconnect_Click() {
    try {
        link_->CloseConnection();
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmMain, mnuDisconnect_Click"));
    }
}

void MainWindow::tmrMain2Sec_Timer() {
    try {
        const ConfigDocument& doc = ctx_.document;
        const int mode = doc.ConfigMode.trimmed().toInt();
        // Panel 1 shows a single space unless the link is up and a configuration is loaded.
        QString identity = QStringLiteral(" ");
        if (link_->linkUp() && mode != 0) {
            const DriveValues& d = ctx_.drive;
            const auto number = [](const QString& text) {
                return text.trimmed().toDouble();
            };
            // Compared as numbers, so " 3" and "3.0" count as equal; non-numeric text compares as
            // 0.
            const bool equal = number(d.DriveSeries) == number(doc.CurrentSeries) &&
                               number(d.DriveModel) == number(doc.CurrentModel) &&
                               number(d.DriveRev) == number(doc.CurrentRev);
            identity = equal ? QStringLiteral("Drive Series/Model/Rev Equal ")
                             : QStringLiteral("Drive Series/Model/Rev Not Equal ");
        }
        panels_[0]->setText(identity);
        // A revision of "105" shows as "Rev 1.05"; the model name is field 942's list text from
        // its fourth character on.
        if (mode != 0 && doc.hasList(942)) {
            const QString rev = doc.CurrentRev;
            editorWindow()->setWindowTitle(QStringLiteral("  Detailed Config - Current Drive Model = ") +
                                           doc.field(942).listText.mid(3) + QStringLiteral(",  Rev ") +
                                           rev.left(1) + QStringLiteral(".") + rev.right(2));
        }
        refreshCommands(NeedsDetailed);
        // Adds the star once when the document changes; updateCaption rebuilds the caption without
        // it when there are no changes.
        if (doc.ConfigChanged && !windowTitle().endsWith(QLatin1Char('*'))) {
            setWindowTitle(windowTitle() + QStringLiteral(" *"));
        }
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description, QStringLiteral("frmMain, tmrMain2Sec"));
    }
}

StatusListWindow& MainWindow::statusListWindow() {
    statusListSubWindow();
    return *statusList_;
}

QMdiSubWindow* MainWindow::statusListSubWindow() {
    if (statusList_ == nullptr) {
        // Created once with its own close handling: the event filter turns a close into a hide
        // after confirmation, and the sub-window's title follows the widget's.
        statusList_ = new StatusListWindow(ctx_, ctx_.statusList);
        statusListSubWindow_ = mdi_->addSubWindow(
            statusList_, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                             Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
        statusListSubWindow_->setAttribute(Qt::WA_DeleteOnClose, false);
        statusListSubWindow_->setWindowIcon(artwork::programIcon());
        statusListSubWindow_->installEventFilter(this);
        connect(statusList_, &StatusListWindow::hideRequested, statusListSubWindow_, &QMdiSubWindow::hide);
        connect(statusList_, &QWidget::windowTitleChanged, statusListSubWindow_, &QWidget::setWindowTitle);
        statusListSubWindow_->resize(680, 380);
        statusListSubWindow_->hide();
    }
    return statusListSubWindow_;
}

void MainWindow::showStatusList() {
    QMdiSubWindow* window = statusListSubWindow();
    // showNormal also restores the window if the user minimized it.
    window->showNormal();
    window->raise();
    mdi_->setActiveSubWindow(window);
}

void MainWindow::stopDocumentTimer() {
    // Stops only the two-second document timer; the one-second poll keeps running.
    tmrMain2Sec_->stop();
}

void MainWindow::startDocumentTimer() {
    tmrMain2Sec_->start();
}

void MainWindow::setStatusPanel(int panel, const QString& text) {
    if (QLabel* label = panels_.value(panel - 1)) {
        label->setText(text);
    }
}

void MainWindow::setConnectionPicture(bool connected) {
    // Skips the pixmap when the state is unchanged; the first call always sets it because the
    // property does not exist yet.
    if (connectionPicture_->property("connected").isValid() &&
        connectionPicture_->property("connected").toBool() == connected) {
        return;
    }
    connectionPicture_->setPixmap(connected ? connectedPicture_ : offlinePicture_);
    connectionPicture_->setProperty("connected", connected);
}

void MainWindow::setBusyPointer() {
    // Override cursors stack; resetPointer pops all of them.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void MainWindow::showDocumentCaption() {
    updateCaption();
}

void MainWindow::showPassingCaption(const QString& text) {
    setWindowTitle(text);
}

void MainWindow::showEditor() {
    editor().showEditor();
}

void MainWindow::hideEditor() {
    editor().hideEditor();
}

void MainWindow::closeDrawingWindows() {
    closeSchematicView(*this);
}

void MainWindow::enableMainWindow() {
    // Re-enables the frame, its menu bar, its toolbars and every child window, including any that
    // were disabled elsewhere.
    setEnabled(true);
    menuBar()->setEnabled(true);
    for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        bar->setEnabled(true);
    }
    for (QMdiSubWindow* child : mdi_->subWindowList()) {
        child->setEnabled(true);
    }
}

// A long transfer locks the frame's commands and windows, but the status list it writes into
// stays readable.
void MainWindow::disableMainWindow() {
    // The frame widget itself stays enabled, so the status list inside it still responds.
    menuBar()->setEnabled(false);
    for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        bar->setEnabled(false);
    }
    for (QMdiSubWindow* child : mdi_->subWindowList()) {
        child->setEnabled(child == statusListSubWindow_);
    }
}

void MainWindow::resetPointer() {
    // Pops every stacked override cursor, however many setBusyPointer calls pushed.
    while (QApplication::overrideCursor() != nullptr) {
        QApplication::restoreOverrideCursor();
    }
    unsetCursor();
}

void MainWindow::startPollTimer() {
    // Restarts the one-second poll timer that stopPollTimer halts.
    tmrMain_->start();
}

void MainWindow::stopPollTimer() {
    tmrMain_->stop();
}

} // namespace velmont
