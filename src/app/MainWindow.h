#pragma once

#include "app/CommandTable.h"
#include "app/ErrorReporter.h"
#include "app/Frame.h"

#include <QHash>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QVector>
#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolButton;

namespace velmont {

class AppContext;
class DiagsWindow;
class DriveLink;
namespace link {
class ModbusControl;
}
class NewConfigDialog;
class StatusListWindow;
class HelpViewer;
class Navigator;
class TabConfigWindow;

enum class HelpTab { Contents, Index, Search };

// frmMain: the frame with the menus, toolbar, status bar and timers. Every menu entry and
// toolbar button is routed by the entry's control name to one command.
class MainWindow final : public QMainWindow, public ShellControl, public Frame {
    Q_OBJECT
public:
    struct ToolbarButton {
        int index;
        QString key;
        QString caption;
        QString toolTip;
        QString command; // the menu entry it stands for; empty for separators and "New"
        QAction* action;
    };

    explicit MainWindow(AppContext& ctx);
    ~MainWindow() override;

    // Runs the command of a menu entry by its control name ("mnuExit"). A menu entry or button
    // whose command is not registered stays disabled, and its name runs nothing; any other
    // unknown name is a fault of the caller: it is logged and warned about, never ignored.
    void runCommand(const QString& name) override;
    // Registers a command; its menu entry and toolbar button become available.
    void setCommand(const QString& name, const std::function<void()>& handler) override;
    bool hasCommand(const QString& name) const { return commands_.contains(name); }
    void holdCommand(const QString& name, bool held) override;
    QAction* menuEntry(const QString& name) const;
    QMenu* menuOf(const QString& title) const;

    void tbrMain_ButtonClick(int index);
    void tbrMain_ButtonMenuClick(const QString& key);
    void stbMain_PanelClick(int panel);
    const QVector<ToolbarButton>& toolbarButtons() const { return toolbar_; }
    QToolButton* newButton() const { return newButton_; }

    QLabel* panel(int number) const; // status bar panels 1 to 4
    QLabel* connectionPicture() const { return connectionPicture_; }
    link::ModbusControl& mod1() { return *mod1_; }
    DriveLink& driveLink() override { return *link_; }
    QTimer* tmrMain() const { return tmrMain_; }
    QTimer* tmrMain2Sec() const { return tmrMain2Sec_; }
    QMdiArea* mdiArea() const override { return mdi_; }

    // The frame's caption: the title, the open file's name and " *" while unsaved.
    void updateCaption();

    // The text the navigator leaves for the open command ("Detailed").
    QString tag;

    // Child windows owned by the frame.
    TabConfigWindow& editor();
    QMdiSubWindow* editorWindow();
    Navigator& navigator();
    void showNavigator();
    DiagsWindow& diagsWindow();
    void showDiagsWindow();
    StatusListWindow& statusListWindow();
    QMdiSubWindow* statusListSubWindow();
    // The dialog of a new configuration while it is open.
    NewConfigDialog* newConfigDialog() const;
    HelpViewer& helpViewer();

    // How the process ends once the user confirmed; tests replace it.
    void setEndProgram(std::function<void()> end) { endProgram_ = std::move(end); }

    // ShellControl
    void enableMainWindow() override;
    void disableMainWindow() override;
    void resetPointer() override;
    void startPollTimer() override;
    void stopPollTimer() override;
    void setBusyPointer() override;
    void stopDocumentTimer() override;
    void startDocumentTimer() override;
    void setStatusPanel(int panel, const QString& text) override;
    void setConnectionPicture(bool connected) override;
    void showDocumentCaption() override;
    void showPassingCaption(const QString& text) override;
    void showEditor() override;
    void hideEditor() override;
    void showStatusList() override;
    void closeDrawingWindows() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MDIForm_Load();
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    QAction* addEntry(QMenu* menu, const QString& caption, const QString& name);
    void rebuildWindowList();
    // Enables an entry or button only when its command exists: nothing enabled does nothing.
    void enableEntry(const QString& name, bool enabled);
    void enableButton(int index, bool enabled);

    void mnuExit_Click();
    void mnuStartMenu_Click();
    void setStartMenuChecked(bool checked);
    void mnuAbout_Click();
    void mnuQuickInfo_Click();
    void mnuCascade_Click();
    void showHelp(HelpTab tab, const QString& location);
    void openNewConfig(const QString& mode);
    void mnuDetail_Click();
    void tmrMain_Timer();
    // Enables every entry and button whose command exists and whose needs (link, drive series,
    // file, editor mode) are met, from the command table: the one place that switches them.
    // Each timer refreshes the commands of the needs it follows (the poll: the link and the
    // file; the two-second timer: the editor mode).
    void refreshCommands(unsigned needs);
    CommandContext commandState() const;
    void mnuDisconnect_Click();
    void tmrMain2Sec_Timer();
    void endProgram();

    AppContext& ctx_;
    QMdiArea* mdi_ = nullptr;
    QHash<QString, QAction*> entries_;
    QHash<QString, QMenu*> menus_;
    QHash<QString, std::function<void()>> commands_;
    QSet<QString> held_;
    QVector<ToolbarButton> toolbar_;
    QToolButton* newButton_ = nullptr;
    QVector<QLabel*> panels_;
    QLabel* connectionPicture_ = nullptr;
    // Drawn once: drawing them on every tick fills the pixmap cache.
    QPixmap connectedPicture_;
    QPixmap offlinePicture_;
    link::ModbusControl* mod1_ = nullptr;
    DriveLink* link_ = nullptr;
    QTimer* tmrMain_ = nullptr;
    QTimer* tmrMain2Sec_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QMdiSubWindow* editorWindow_ = nullptr;
    TabConfigWindow* editor_ = nullptr;
    QMdiSubWindow* navigatorWindow_ = nullptr;
    Navigator* navigator_ = nullptr;
    QMdiSubWindow* diagsSubWindow_ = nullptr;
    DiagsWindow* diags_ = nullptr;
    HelpViewer* help_ = nullptr;
    QMdiSubWindow* statusListSubWindow_ = nullptr;
    StatusListWindow* statusList_ = nullptr;
    // Deleted when the dialog closes; the guarded pointers then read as none.
    QPointer<QMdiSubWindow> newConfigWindow_;
    QPointer<NewConfigDialog> newConfig_;
    std::function<void()> endProgram_;
    bool ending_ = false;
    bool startMenuChecked_ = false;
};

} // namespace velmont
