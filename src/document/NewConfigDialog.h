#pragma once

#include "catalogue/Recordset.h"

#include <QWidget>

class QComboBox;
class QFileSystemModel;
class QLineEdit;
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
    // The folder Dir1 shows.
    QString folder() const { return folder_; }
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
};

} // namespace velmont
