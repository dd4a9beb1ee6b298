/*
 * Runs the new-configuration dialog: the user picks a catalogue drive model and revision, a name
 * and a folder, and OK hands the choice to StartNewConfig in the mode the dialog was opened for. A
 * drive line is written into the document's CurrentSeries, CurrentModel and CurrentRev as soon as
 * the list loses the focus, and Cancel puts back the values saved in Form_Load. setFolder and
 * folderChosen keep the folder tree, its path label and the volume list in step. A zero-delay
 * timer recentres the chosen folder while background loading shifts rows, until the user works the
 * tree.
 */
#include "document/NewConfigDialog.h"

#include "app/AppContext.h"
#include "app/Artwork.h"
#include "app/Failure.h"
#include "app/Prompter.h"
#include "document/NewConfig.h"
#include "files/FileCommands.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeView>

namespace velmont {

NewConfigDialog::NewConfigDialog(AppContext& ctx, const QString& mode) : ctx_(ctx), mode_(mode) {
    setObjectName(QStringLiteral("frmNewConfigDialog"));
    setWindowTitle(QStringLiteral("  New Config"));
    auto* driveLabel = new QLabel(QStringLiteral("VQ Series Drive:"), this);
    driveLabel->setObjectName(QStringLiteral("lblDriveType"));
    drives_ = new QComboBox(this);
    drives_->setObjectName(QStringLiteral("cmbDrives"));
    drives_->setToolTip(QStringLiteral("Select a drive model and rev. from the list."));
    // Its focus-out, seen in eventFilter, takes the selected line into the document.
    drives_->installEventFilter(this);
    auto* nameLabel = new QLabel(QStringLiteral("New configuration name:"), this);
    nameLabel->setObjectName(QStringLiteral("lblConfigName"));
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("txtConfigName"));
    auto* pathLabel = new QLabel(
        QStringLiteral("Select a path to where you want to store your drive configuration:"), this);
    pathLabel->setObjectName(QStringLiteral("lblPath"));
    pathLabel->setWordWrap(true);
    folderLabel_ = new QLabel(this);
    folderLabel_->setObjectName(QStringLiteral("lblFolder"));
    folderLabel_->setTextFormat(Qt::PlainText);
    folderLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folderLabel_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    dirModel_ = new QFileSystemModel(this);
    // Only folders are listed, without the . and .. entries.
    dirModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    dir_ = new QTreeView(this);
    dir_->setObjectName(QStringLiteral("Dir1"));
    dir_->setModel(dirModel_);
    dir_->setHeaderHidden(true);
    // Only the name column stays; the size, type and date columns are hidden.
    for (int column = 1; column < dirModel_->columnCount(); ++column) {
        dir_->hideColumn(column);
    }
    dir_->installEventFilter(this);
    // Mouse presses and wheel turns arrive at the viewport, keys at the view, so both are watched.
    dir_->viewport()->installEventFilter(this);
    reveal_ = new QTimer(this);
    reveal_->setSingleShot(true);
    // A zero interval fires once the event loop is back, after the model has placed the new rows;
    // restarting it folds a burst of model signals into one scroll.
    reveal_->setInterval(0);
    diskDrives_ = new QComboBox(this);
    diskDrives_->setObjectName(QStringLiteral("drv1"));
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Only mounted volumes that are valid and ready are offered, each under its root path.
        if (volume.isValid() && volume.isReady()) {
            diskDrives_->addItem(volume.rootPath());
        }
    }
    auto* browse = new QPushButton(QStringLiteral("Browse"), this);
    browse->setObjectName(QStringLiteral("cmdBrowse"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(driveLabel, 0, 0);
    grid->addWidget(drives_, 0, 1, 1, 2);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(name_, 1, 1);
    grid->addWidget(browse, 1, 2);
    grid->addWidget(pathLabel, 2, 0, 1, 3);
    grid->addWidget(folderLabel_, 3, 0, 1, 3);
    grid->addWidget(diskDrives_, 4, 0, 1, 3);
    grid->addWidget(dir_, 5, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 6, 0, 1, 3);
    resize(520, 460);

    connect(browse, &QPushButton::clicked, this, &NewConfigDialog::cmdBrowse_Click);
    connect(ok, &QPushButton::clicked, this, &NewConfigDialog::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &NewConfigDialog::cmdCancel_Click);
    // Enter in the name box acts as OK.
    connect(name_, &QLineEdit::returnPressed, this, &NewConfigDialog::cmdOK_Click);
    // textActivated fires on user choices only, so folderChosen setting this list's index does not
    // call setFolder back.
    connect(diskDrives_, &QComboBox::textActivated, this, [this](const QString& root) {
        try {
            setFolder(root);
        } catch (const Failure& failure) {
            ctx_.errors.ErrHandler(failure.number, failure.description,
                                   QStringLiteral("frmNewConfigDialog, drv1_Change"));
        }
    });
    // The chosen folder is the current item, so a folder reached with the arrow keys counts as
    // much as a clicked one.
    connect(dir_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { folderChosen(current); });
    // Folders are read in the background; rows arriving or being sorted above the chosen folder
    // push it out of view.
    const auto revealLater = [this] {
        if (revealing_) {
            reveal_->start();
        }
    };
    connect(dirModel_, &QFileSystemModel::directoryLoaded, this, revealLater);
    connect(dirModel_, &QAbstractItemModel::rowsInserted, this, revealLater);
    connect(dirModel_, &QAbstractItemModel::layoutChanged, this, revealLater);
    connect(reveal_, &QTimer::timeout, this,
            [this] { dir_->scrollTo(dir_->currentIndex(), QAbstractItemView::PositionAtCenter); });
    // Clicking or dragging the scroll bar ends the recentring, like input in the tree itself.
    connect(dir_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { revealing_ = false; });
    Form_Load();
}

void NewConfigDialog::Form_Load() {
    try {
        setWindowIcon(artwork::programIcon());
        const ConfigDocument& doc = ctx_.document;
        savedSeries_ = doc.CurrentSeries;
        savedModel_ = doc.CurrentModel;
        savedRev_ = doc.CurrentRev;
        // The catalogue is opened for this one query and released at once; models_ keeps the rows
        // for takeSelectedType, and the catch releases it too.
        ctx_.ConnectDB();
        models_ = ctx_.catalogue().driveModels();
        ctx_.releaseCatalogue();
        for (models_.moveFirst(); !models_.eof(); models_.moveNext()) {
            // Each line reads "Model rev. Rev", one per row in recordset order, so a line's index
            // is its row.
            drives_->addItem(models_.value(QStringLiteral("Model")).toString() + QStringLiteral(" rev. ") +
                             models_.value(QStringLiteral("Rev")).toString());
        }
        // The first line is chosen when there is any; an empty catalogue leaves no choice, and OK
        // then asks for one.
        drives_->setCurrentIndex(drives_->count() > 0 ? 0 : -1);
        setFolder(configDialogFolder(ctx_));
    } catch (const Failure& failure) {
        ctx_.releaseCatalogue();
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmNewConfigDialog, Form_Load"));
    }
}

// The tree starts at the top of the file system the folder is on: on Linux that is one tree
// holding the program's folder, the home folders and the removable media under /media and /mnt,
// so every place a technician keeps configurations is reachable from the folder it opens on.
void NewConfigDialog::setFolder(const QString& folder) {
    // For /home/tech/configs the parent is /home/tech and the root is /; the model is only
    // re-rooted when that root changes, so loaded folders are not read again.
    const QString root = QFileInfo(folder).absoluteDir().rootPath();
    if (dirModel_->rootPath() != root) {
        dir_->setRootIndex(dirModel_->setRootPath(root));
    }
    // folder_ and the label use native separators, while the model lookup uses the path as given.
    folder_ = QDir::toNativeSeparators(folder);
    folderLabel_->setText(folder_);
    const QModelIndex current = dirModel_->index(folder);
    dir_->setCurrentIndex(current);
    dir_->scrollTo(current, QAbstractItemView::PositionAtCenter);
    // Recentring stays on until user input in the tree turns it off.
    revealing_ = true;
}

void NewConfigDialog::folderChosen(const QModelIndex& index) {
    // An invalid index, as when the current item is cleared, changes nothing.
    if (!index.isValid()) {
        return;
    }
    folder_ = QDir::toNativeSeparators(dirModel_->filePath(index));
    folderLabel_->setText(folder_);
    // The volume list follows the folder when its mount root is one of the listed volumes;
    // otherwise it keeps its line.
    const int drive = diskDrives_->findText(QStorageInfo(folder_).rootPath());
    if (drive >= 0) {
        diskDrives_->setCurrentIndex(drive);
    }
}

// The list line's position is the row's position in the model list.
void NewConfigDialog::takeSelectedType() {
    // Walks forward from the first row as many rows as the line index, then reads columns 0, 2 and
    // 4 of that row by position as series, model and revision.
    models_.moveFirst();
    for (int i = 0; i < drives_->currentIndex(); ++i) {
        models_.moveNext();
    }
    ConfigDocument& doc = ctx_.document;
    doc.CurrentSeries = models_.value(0).toString();
    doc.CurrentModel = models_.value(2).toString();
    doc.CurrentRev = models_.value(4).toString();
}

void NewConfigDialog::cmbDrives_LostFocus() {
    try {
        // With no line chosen, the document keeps its current type.
        if (drives_->currentIndex() >= 0) {
            takeSelectedType();
        }
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmNewConfigDialog, cmbDrives_LostFocus"));
    }
}

bool NewConfigDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == drives_ && event->type() == QEvent::FocusOut) {
        cmbDrives_LostFocus();
    }
    if ((watched == dir_ || watched == dir_->viewport()) &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::Wheel)) {
        revealing_ = false;
    }
    // Nothing is consumed; every event goes on to its widget.
    return QWidget::eventFilter(watched, event);
}

void NewConfigDialog::cmdBrowse_Click() {
    try {
        // The file dialog opens on the shown folder and lists .vqc files.
        const auto chosen = ctx_.prompter.openFileName(
            {QStringLiteral("Browse"), folder_, QString(), {QStringLiteral("config files (*.vqc)")}});
        if (chosen) {
            // Only the name is taken; the new file goes into the folder the dialog shows.
            const QString name = QFileInfo(*chosen).fileName();
            // Drops the last four characters, the .vqc extension, so OK can add it again.
            name_->setText(name.left(name.size() - 4));
        }
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmNewConfigDialog, cmdBrowse_Click"));
    }
}

void NewConfigDialog::cmdOK_Click() {
    try {
        const QString name = name_->text();
        // An empty name is refused before anything in the document changes.
        if (name.isEmpty()) {
            ctx_.prompter.ask({QStringLiteral("Information Needed"),
                               QStringLiteral("Please enter a configuration name."), PromptIcon::Exclamation,
                               PromptButtons::Ok, PromptAnswer::Ok});
            name_->setFocus();
            return;
        }
        const QString path = QDir(folder_).filePath(name + QStringLiteral(".vqc"));
        ConfigDocument& doc = ctx_.document;
        // ConfigPath and ConfigFileName are written before the drive check and the replace
        // question, so they already hold the new name if either stops the click.
        doc.ConfigPath = path;
        doc.ConfigFileName = name + QStringLiteral(".vqc");
        if (drives_->currentIndex() < 0) {
            ctx_.prompter.ask({QStringLiteral("Information Needed"),
                               QStringLiteral("Please select a VQ Series drive type") + kLineBreak +
                                   QStringLiteral("from the dropdown box."),
                               PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
            drives_->setFocus();
            return;
        }
        // Taken again here because the drive list may still have the focus, with no focus-out yet.
        takeSelectedType();
        if (QFileInfo::exists(path)) {
            const PromptAnswer answer = ctx_.prompter.ask(
                {QStringLiteral("Velmont"),
                 QStringLiteral("The file ") + path + QStringLiteral(" already exists.") + kLineBreak +
                     QStringLiteral("Do you want to replace the existing file?"),
                 PromptIcon::Question, PromptButtons::YesNo, PromptAnswer::Yes});
            if (answer != PromptAnswer::Yes) {
                return;
            }
            // Replacing a configuration also deletes the drawing with the same base name and the
            // .vqs extension, so the old drawing does not remain beside the new file.
            const QString drawing = path.left(path.size() - 4) + QStringLiteral(".vqs");
            if (QFileInfo::exists(drawing)) {
                QFile::remove(drawing);
            }
        }
        if (ShellControl* shell = ctx_.errors.shell()) {
            shell->showDocumentCaption();
        }
        // The dialog asks to close only when the configuration was created; after a failure,
        // already reported, it stays open.
        if (StartNewConfig(ctx_, mode_)) {
            emit created(mode_);
            emit closeRequested();
        }
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmNewConfigDialog, cmdOK_Click"));
    }
}

void NewConfigDialog::cmdCancel_Click() {
    try {
        ConfigDocument& doc = ctx_.document;
        // Undoes what a focus-out on the drive list wrote into the document while the dialog was
        // open.
        doc.CurrentSeries = savedSeries_;
        doc.CurrentModel = savedModel_;
        doc.CurrentRev = savedRev_;
        emit closeRequested();
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmNewConfigDialog, cmdCancel_Click"));
    }
}

} // namespace velmont
