/*
 * Builds a fixed-size modal dialog that shows the program version, the catalogue's version, its
 * list of drive models and a legal notice, and passes its labels to the diagnostics report. The
 * constructor creates the widgets and lays them out. It fills them through Form_Load and only then
 * sizes the drive list, because the width and height hints come from the items already added.
 * Form_Load opens the catalogue through the shared context and releases it on both the normal and
 * the failure path, so the dialog holds no connection once built. Failures go to the context's
 * error reporter, tagged with the routine's name.
 */
#include "app/AboutDialog.h"

#include "app/AppContext.h"
#include "app/Artwork.h"
#include "app/DiagnosticsReport.h"
#include "app/Failure.h"
#include "app/MainWindow.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVersionNumber>
#include <algorithm>

namespace velmont {

namespace {

// Screen width kept for the icon column, the margins and the window frame beside the list.
constexpr int kRoomBesideDrives = 200;
// Narrow catalogues still get a list as wide as the notice below it reads well in.
constexpr int kLeastDrivesWidth = 360;
// Rows the list keeps room for, however many the catalogue holds; with rows 18 pixels high and a
// 1-pixel frame, the list is at least 10 × 18 + 2 = 182 pixels tall.
constexpr int kDrivesRowsShown = 10;

} // namespace

// Static so it can be read without building the dialog; Form_Load shows at most its first 1050
// characters.
QString AboutDialog::legalNotice() {
    return QStringLiteral(
        "Velmont drive configuration software. Copyright (c) 2026 the Velmont developers. All rights "
        "reserved.\n\nThis program is licensed for configuring, commissioning and maintaining VQ1, VQ2 and "
        "VQ3 series AC motor drives. Parameters written to a drive change how the drive and the machine it "
        "powers behave: check every configuration against the machine's requirements and the drive's "
        "installation manual before running the motor, and keep clear of moving machinery while a drive is "
        "controlled from this program.\n\nThe program is provided as is, without warranty of any kind.");
}

AboutDialog::AboutDialog(AppContext& ctx, MainWindow& main, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      ctx_(ctx), main_(main) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowIcon(artwork::programIcon());
    setModal(true);

    version_ = new QLabel(this);
    version_->setObjectName(QStringLiteral("lblVersion"));
    QFont big = version_->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    version_->setFont(big);
    dbVersion_ = new QLabel(this);
    dbVersion_->setObjectName(QStringLiteral("lblDBVER"));
    drives_ = new QListWidget(this);
    drives_->setObjectName(QStringLiteral("lstDrives"));
    copyright_ = new QPlainTextEdit(this);
    copyright_->setObjectName(QStringLiteral("txtCopyright"));
    copyright_->setReadOnly(true);
    copyright_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    diagnostics_ = new QPushButton(QStringLiteral("Diagnostics"), this);
    diagnostics_->setObjectName(QStringLiteral("cmdDiagnostics"));
    // Diagnostics takes the default role, so Enter anywhere in the dialog starts the report; Close
    // is kept out of that role.
    diagnostics_->setDefault(true);
    diagnostics_->setAutoDefault(true);
    ok_ = new QPushButton(QStringLiteral("Close"), this);
    ok_->setObjectName(QStringLiteral("cmdOK"));
    ok_->setAutoDefault(false);
    connect(diagnostics_, &QPushButton::clicked, this, &AboutDialog::cmdDiagnostics_Click);
    // A Failure thrown while closing is reported under this routine's name instead of escaping the
    // slot.
    connect(ok_, &QPushButton::clicked, this, [this] {
        try {
            accept();
        } catch (const Failure& failure) {
            ctx_.errors.ErrHandler(failure.number, failure.description,
                                   QStringLiteral("frmAbout, cmdOK_Click"));
        }
    });

    auto* title = new QLabel(QStringLiteral("Velmont"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2.2);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* icon = new QLabel(this);
    icon->setPixmap(artwork::programIcon().pixmap(64, 64));

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(title, 0, 1);
    grid->addWidget(version_, 1, 1);
    grid->addWidget(dbVersion_, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Supported Drives:"), this), 3, 1);
    grid->addWidget(drives_, 4, 1);
    grid->addWidget(copyright_, 5, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(diagnostics_);
    buttons->addWidget(ok_);
    grid->addLayout(buttons, 6, 1);
    Form_Load();
    // Sizing runs after Form_Load because both hints measure the items already in the list.
    fitDrivesList();
    // A fixed dialog, sized to what it holds.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

// The list is made as wide as its longest line so that every model's release date reads in
// full; a catalogue with lines wider than the screen has them wrapped instead.
void AboutDialog::fitDrivesList() {
    drives_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int chrome = 2 * drives_->frameWidth() +
                       drives_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, drives_);
    // The hint is clamped at zero so a negative value cannot shrink the width below the frame and
    // scroll bar.
    const int wanted = std::max(drives_->sizeHintForColumn(0), 0) + chrome;
    const int room = screen()->availableGeometry().width() - kRoomBesideDrives;
    drives_->setWordWrap(wanted > room);
    drives_->setResizeMode(QListView::Adjust);
    // Example: on a 1920-pixel-wide screen the room is 1720; a wanted width of 520 gives no
    // wrapping and a minimum of 520, while a wanted width of 300 is raised to the 360 floor.
    drives_->setMinimumWidth(std::max(std::min(wanted, room), kLeastDrivesWidth));
    // An empty list takes its row height from the font, since there is no first row to measure.
    const int row = drives_->count() > 0 ? drives_->sizeHintForRow(0) : drives_->fontMetrics().height();
    drives_->setMinimumHeight(kDrivesRowsShown * row + 2 * drives_->frameWidth());
}

void AboutDialog::Form_Load() {
    try {
        setWindowTitle(QStringLiteral(" About ") + QStringLiteral("Velmont"));
        // QVersionNumber gives 0 for any missing part, so a version string of "2.1" shows as
        // Version 2.1.0.
        const QVersionNumber v = QVersionNumber::fromString(QStringLiteral(VELMONT_VERSION));
        version_->setText(QStringLiteral("Version %1.%2.%3")
                              .arg(v.majorVersion())
                              .arg(v.minorVersion())
                              .arg(v.microVersion()));
        copyright_->setPlainText(legalNotice().left(1050));
        // ConnectDB logs its own failure and leaves no connection, so catalogue() then throws and
        // the catch below reports the failure again under this routine's name.
        ctx_.ConnectDB();
        CatalogueConnection& catalogue = ctx_.catalogue();
        Recordset models = catalogue.driveModels();
        // Each model row becomes one line built from Model, Rev and RevDate, in that order.
        for (models.moveFirst(); !models.eof(); models.moveNext()) {
            drives_->addItem(QStringLiteral("Model ") + models.value(QStringLiteral("Model")).toString() +
                             QStringLiteral(" rev. ") + models.value(QStringLiteral("Rev")).toString() +
                             QStringLiteral(" - ") + models.value(QStringLiteral("RevDate")).toString());
        }
        Recordset versions = catalogue.dbVersions();
        // Only the last row of the versions table is shown, taken from its first two columns.
        versions.moveLast();
        dbVersion_->setText(QStringLiteral("dB Version: ") + versions.value(0).toString() +
                            QStringLiteral(", ") + versions.value(1).toString() + QStringLiteral("."));
        ctx_.releaseCatalogue();
    } catch (const Failure& failure) {
        // Released here too, so a failure partway through still leaves no connection open.
        ctx_.releaseCatalogue();
        ctx_.errors.ErrHandler(failure.number, failure.description, QStringLiteral("frmAbout, Form_Load"));
    }
}

// The report gets both labels as Form_Load filled them, plus the text of the main window's panels
// 1, 2 and 4.
void AboutDialog::cmdDiagnostics_Click() {
    writeDiagnosticsReport(ctx_, {version_->text(), dbVersion_->text(), main_.panel(1)->text(),
                                  main_.panel(2)->text(), main_.panel(4)->text()});
}

void AboutDialog::keyPressEvent(QKeyEvent* event) {
    // Diagnostics is the cancel button too: Esc starts the report instead of closing.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cmdDiagnostics_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AboutDialog::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The background is drawn at the dialog's current size first, so the base class and the child
    // widgets paint over it.
    painter.drawPixmap(0, 0, artwork::aboutBackground(size()));
    QDialog::paintEvent(event);
}

} // namespace velmont
