/*
 * Declares the about dialog with accessors for each of its widgets; it holds references to the
 * application context and the main window, so both must outlive it.
 */
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace velmont {

class AppContext;
class MainWindow;

// frmAbout: version, catalogue version, the supported drives and the diagnostics report.
// Enter and Esc both start the report.
class AboutDialog final : public QDialog {
    Q_OBJECT
public:
    AboutDialog(AppContext& ctx, MainWindow& main, QWidget* parent = nullptr);

    // Public so the report can be started directly, not only through the button or the keyboard.
    void cmdDiagnostics_Click();
    QLabel* lblVersion() const { return version_; }
    QLabel* lblDBVER() const { return dbVersion_; }
    QListWidget* lstDrives() const { return drives_; }
    QPushButton* cmdDiagnostics() const { return diagnostics_; }
    QPushButton* cmdOK() const { return ok_; }

    static QString legalNotice();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Form_Load();
    void fitDrivesList();

    AppContext& ctx_;
    MainWindow& main_;
    QLabel* version_ = nullptr;
    QLabel* dbVersion_ = nullptr;
    QListWidget* drives_ = nullptr;
    QPlainTextEdit* copyright_ = nullptr;
    QPushButton* diagnostics_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace velmont
