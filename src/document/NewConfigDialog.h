#pragma once

#include "catalogue/Recordset.h"

#include <QWidget>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QModelIndex;
class QTimer;
class QTreeView;

namespace velmont {

class AppContext;

// frmNewConfigDialog: picks the drive model and revision, the name and the folder of a new
// configuration. Its tag is the mode it was opened for: "Detailed", "Wizard" or "Schematic".
class NewConfigDialog final : public QWidget {
    Q_OBJECT
public:
    NewConfigDialog(AppContext& ctx, const QString& mode);

    QString tag() const { return mode_; }
    QComboBox* cmbDrives() const { return drives_; }
    QLineEdit* txtConfigName() const { return name_; }
    QComboBox* drv1() const { return diskDrives_; }
    // The folder chosen in Dir1: its current item, whether reached by mouse or keyboard.
    QString folder() const { return folder_; }
    // Makes `folder` Dir1's current item, opened out and scrolled into view.
    void setFolder(const QString& folder);

    void cmbDrives_LostFocus();
    void cmdBrowse_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

signals:
    void closeRequested();
    // A configuration was created from the dialog.
    void created(const QString& mode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void takeSelectedType();
    void folderChosen(const QModelIndex& index);

    AppContext& ctx_;
    QString mode_;
    Recordset models_;
    QString savedSeries_;
    QString savedModel_;
    QString savedRev_;
    QString folder_;
    QComboBox* drives_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* diskDrives_ = nullptr;
    QTreeView* dir_ = nullptr;
    QFileSystemModel* dirModel_ = nullptr;
    QLabel* folderLabel_ = nullptr;
    // Keeps the chosen folder in view while the folders above it are still being read, until
    // the user takes over the tree.
    QTimer* reveal_ = nullptr;
    bool revealing_ = false;
};

} // namespace velmont
