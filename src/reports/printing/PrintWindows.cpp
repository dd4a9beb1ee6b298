/*
 * Runs the print preview and printing flow. showTitleBlockInput asks for company and project, then
 * opens one PrintPreviewWindow per source through showPrintPreview. Each preview renders its scene
 * once into an in-memory SVG and draws that snapshot with a title block beneath it, through
 * paintPage, which both the screen canvas and the printer use. Its Print button opens a modal
 * PrintSetupDialog. That dialog starts from the shared Component settings, writes its changes back
 * to them, recounts pages with layOutPages on landscape paper, and printPages paints each sheet
 * through its source-to-target mapping onto a printer or a PDF file. Handler failures pass through
 * report with the window and procedure names.
 */
#include "reports/printing/PrintWindows.h"

#include "app/AppContext.h"
#include "app/Artwork.h"
#include "app/Clock.h"
#include "app/Failure.h"
#include "app/Frame.h"
#include "app/Prompter.h"

#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <memory>

namespace velmont::printing {

namespace {

// These names serve both as the dialogs' object names and as the window part of their error
// reports.
const QString kSetupName = QStringLiteral("frmPrintSetup");
const QString kBlockName = QStringLiteral("frmPreviewBlockInput");
// The title block's strip beneath the drawing, in drawing units.
constexpr double kTitleBlockHeight = 64.0;
// The widest a preview page is shown on the screen.
constexpr double kPreviewWidth = 900.0;

// What the print settings keep between dialogs while the program runs: one set serves every
// preview.
struct Component {
    // Copied into each setup dialog's state_ at Form_Load and written back by showPages, so the
    // next dialog starts from the last one's choices.
    PrintSettings settings;
    // Restored at the next opening only if the printer is still listed.
    QString printerName;
    // Updated as soon as the check box is toggled, not only when printing.
    bool breakJob = false;
};
Component& component() {
    // A function-local static: built on first use, shared by every preview, and kept until the
    // program ends.
    static Component c;
    return c;
}

// The title block's company and project, kept while the program runs.
std::array<QString, 2>& rememberedTexts() {
    // Index 0 holds the company and index 1 the project. The input dialog starts with them and
    // writes them back on OK.
    static std::array<QString, 2> texts;
    return texts;
}

// Only Failure is caught and turned into an ErrHandler call whose location reads "window,
// procedure()"; any other exception passes through unchanged.
void report(AppContext& ctx, const QString& window, const QString& procedure,
            const std::function<void()>& body) {
    try {
        body();
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description,
                              window + QStringLiteral(", ") + procedure + QStringLiteral("()"));
    }
}

// A margin's up-down: its steps go through the margin rule instead of the box's own.
class MarginBox final : public QDoubleSpinBox {
public:
    explicit MarginBox(QWidget* parent) : QDoubleSpinBox(parent) {
        // The C locale always uses a point as the decimal separator, which matches the "#0.00"
        // text that formatMargin produces and stepMargin parses.
        setLocale(QLocale::c());
        setDecimals(2);
        // The range is wide enough for the centimetre bound (7.62), so either unit fits;
        // keepMargin narrows inches to 3.0.
        setRange(0.0, fromInches(kMaxMarginInches, MarginUnit::Centimeters));
        // With keyboard tracking off, typed text only takes effect when editing finishes, not on
        // each keystroke.
        setKeyboardTracking(false);
    }
    std::function<void(int)> onStep;

    // The box never changes its own value here. Any step, including a multi-step page-up, is
    // reduced to one direction of plus or minus 1 and handed to onStep. With onStep unset, the
    // arrows do nothing.
    void stepBy(int steps) override {
        if (onStep) {
            onStep(steps > 0 ? 1 : -1);
        }
    }

protected:
    // Both arrows stay enabled even at the range ends, because bounding is left to keepMargin.
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
};

void showCentred(QWidget* dialog, QWidget* over) {
    dialog->adjustSize();
    // The dialog is fixed at the size its contents need before it is placed.
    dialog->setFixedSize(dialog->sizeHint());
    if (over != nullptr) {
        // The dialog is centred on the given widget's centre in screen coordinates; with no
        // widget, the window system chooses the position.
        const QPoint centre = over->mapToGlobal(over->rect().center());
        dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

QString pageCountText(const PageGrid& grid) {
    // Example: a 2 by 2 grid reads "Pages to print: 4 (2 across, 2 down)".
    return QStringLiteral("Pages to print: %1 (%2 across, %3 down)")
        .arg(grid.count())
        .arg(grid.across)
        .arg(grid.down);
}

} // namespace

PrinterSettingsLauncher& printerSettingsLauncher() {
    // A single launcher returned by reference, so its findExecutable and startDetached functions
    // can be replaced for the whole program.
    static PrinterSettingsLauncher launcher{
        [](const QString& program) { return QStandardPaths::findExecutable(program); },
        [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        }};
    return launcher;
}

std::function<QStringList()>& installedPrinters() {
    // Held by reference for the same reason: the printer list can be supplied by another function.
    static std::function<QStringList()> list = [] {
        return QPrinterInfo::availablePrinterNames();
    };
    return list;
}

void openPrintersFolder(AppContext& ctx) {
    // Fixed, known programs only: the desktop's printer settings, in order of preference.
    struct Candidate {
        const char* program;
        QStringList arguments;
    };
    // Candidates are tried in this order.
    const std::array<Candidate, 2> candidates{
        {{"system-config-printer", {}}, {"gnome-control-center", {QStringLiteral("printers")}}}};
    PrinterSettingsLauncher& launcher = printerSettingsLauncher();
    for (const Candidate& candidate : candidates) {
        const QString path = launcher.findExecutable(QString::fromLatin1(candidate.program));
        if (path.isEmpty()) {
            continue;
        }
        // The first program found decides the outcome: if it fails to start, the user is told and
        // the second candidate is not tried.
        if (launcher.startDetached(path, candidate.arguments)) {
            return;
        }
        ctx.prompter.ask({QStringLiteral("Printers"),
                          QStringLiteral("The printer settings program could not be started."),
                          PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
        return;
    }
    // Reached only when neither program is found.
    ctx.prompter.ask({QStringLiteral("Printers"),
                      QStringLiteral("No printer settings program is installed on this computer.") +
                          kLineBreak + QStringLiteral("Printers are set up with the system's own tools; \"") +
                          kPdfPrinter + QStringLiteral("\" is always available."),
                      PromptIcon::Information, PromptButtons::Ok, PromptAnswer::Ok});
}

// --- The preview's canvas -------------------------------------------------------------------

PreviewCanvas::PreviewCanvas(const PrintPreviewWindow& page, const QSizeF& size, QWidget* parent)
    : QWidget(parent), page_(page), size_(size) {
    setObjectName(QStringLiteral("picMain"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

QSize PreviewCanvas::sizeHint() const {
    // The page is shown at its own size but never wider than 900, and it is never enlarged.
    // Example: a page of 1200 by 764 gets scale 0.75 and shows as 900 by 573.
    const double scale = std::min(1.0, kPreviewWidth / size_.width());
    return (size_ * scale).toSize();
}

void PreviewCanvas::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    // One scale for both axes, the smaller of the two fits, so the page keeps its proportions at
    // any canvas size.
    const double scale = std::min(width() / size_.width(), height() / size_.height());
    painter.scale(scale, scale);
    page_.paintPage(painter);
}

// --- frmPrintPreview ------------------------------------------------------------------------

PrintPreviewWindow::PrintPreviewWindow(AppContext& ctx, const PreviewSource& source,
                                       const std::array<QString, 5>& titleBlock)
    : ctx_(ctx), name_(source.windowName), titleBlock_(titleBlock) {
    setObjectName(source.windowName);
    setWindowTitle(source.caption);
    // Deletion is left to the MDI frame, which carries WA_DeleteOnClose.
    setAttribute(Qt::WA_DeleteOnClose, false);

    // The copy of the drawing as it is shown now, and the title block beneath it.
    const QRectF drawing = source.scene != nullptr ? source.scene->sceneRect() : QRectF(0, 0, 800, 500);
    pageSize_ = QSizeF(drawing.width(), drawing.height() + kTitleBlockHeight);
    // The generator writes into svg_ while the painter below is active. The painter's scope ends
    // before the renderer reads svg_, so the renderer sees the finished document.
    QBuffer buffer(&svg_);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    // At 96 dpi, one drawing unit in the SVG equals one unit in the layout code.
    generator.setResolution(static_cast<int>(kDrawingUnitsPerInch));
    generator.setSize(drawing.size().toSize());
    generator.setViewBox(QRectF(QPointF(0, 0), drawing.size()));
    generator.setTitle(source.caption.trimmed());
    {
        QPainter painter(&generator);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
        painter.fillRect(QRectF(QPointF(0, 0), drawing.size()), Qt::white);
        if (source.scene != nullptr) {
            // The scene rectangle is mapped onto the snapshot starting at the origin, so page
            // coordinates start at 0,0 whatever the scene's own origin is.
            source.scene->render(&painter, QRectF(QPointF(0, 0), drawing.size()), drawing);
        }
    }
    drawingSize_ = drawing.size();
    // The snapshot is parsed once here; later changes to the scene do not appear in this preview.
    page_ = new QSvgRenderer(svg_, this);

    picMain_ = new PreviewCanvas(*this, pageSize_, this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(picMain_);
    // The canvas keeps its size hint, and the scroll area scrolls instead of stretching it.
    scroll->setWidgetResizable(false);
    scroll->setAlignment(Qt::AlignCenter);
    picMain_->resize(picMain_->sizeHint());
    // The extra 4 pixels leave room for the scroll area's frame, so the first view shows the
    // canvas without scroll bars.
    scroll->setMinimumSize(picMain_->sizeHint() + QSize(4, 4));

    cmdPrintSetup_ = new QPushButton(QStringLiteral("Print"), this);
    cmdPrintSetup_->setObjectName(QStringLiteral("cmdPrintSetup"));
    cmdCancel_ = new QPushButton(QStringLiteral("Close"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton* button : {cmdPrintSetup_, cmdCancel_}) {
        button->setMinimumWidth(110);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdPrintSetup_);
    buttons->addSpacing(12);
    buttons->addWidget(cmdCancel_);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->addWidget(scroll, 1);
    column->addLayout(buttons);
    connect(cmdPrintSetup_, &QPushButton::clicked, this, &PrintPreviewWindow::cmdPrintSetup_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &PrintPreviewWindow::cmdCancel_Click);
}

void PrintPreviewWindow::guarded(const QString& procedure, const std::function<void()>& body) {
    report(ctx_, name_, procedure, body);
}

void PrintPreviewWindow::paintPage(QPainter& painter) const {
    // Works in page units, so the canvas scales it for the screen and printPages maps it onto each
    // sheet.
    painter.fillRect(QRectF(QPointF(0, 0), pageSize_), Qt::white);
    page_->render(&painter, QRectF(QPointF(0, 0), drawingSize_));
    // The title block spans the drawing's width in the strip directly below it.
    drawTitleBlock(painter, QRectF(0, drawingSize_.height(), drawingSize_.width(), kTitleBlockHeight));
}

void PrintPreviewWindow::drawTitleBlock(QPainter& painter, const QRectF& area) const {
    // Two rows: company and project; model, file name and date.
    const QRectF box = area.adjusted(8, 4, -8, -6);
    const double rowH = box.height() / 2.0;
    struct Cell {
        const char* caption;
        int index;
        QRectF rect;
    };
    const double w = box.width();
    // The top row is split in two halves. The bottom row is split 42%, 36% and 22%, which adds up
    // to the full width. The index picks the cell's text from titleBlock_.
    const std::array<Cell, 5> cells{{
        {"Company:", 0, QRectF(box.left(), box.top(), w / 2, rowH)},
        {"Project:", 1, QRectF(box.left() + w / 2, box.top(), w / 2, rowH)},
        {"Model:", 2, QRectF(box.left(), box.top() + rowH, w * 0.42, rowH)},
        {"File:", 3, QRectF(box.left() + w * 0.42, box.top() + rowH, w * 0.36, rowH)},
        {"Date:", 4, QRectF(box.left() + w * 0.78, box.top() + rowH, w * 0.22, rowH)},
    }};
    QFont captionFont(QStringLiteral("DejaVu Sans"));
    captionFont.setPixelSize(10);
    QFont valueFont(QStringLiteral("DejaVu Sans"));
    valueFont.setPixelSize(13);
    valueFont.setBold(true);
    painter.save();
    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(Qt::NoBrush);
    for (const Cell& cell : cells) {
        painter.drawRect(cell.rect);
        painter.setFont(captionFont);
        painter.setPen(QColor(90, 90, 90));
        const QRectF inner = cell.rect.adjusted(6, 2, -6, -2);
        // The caption sits at the cell's top left in small grey text.
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(cell.caption));
        painter.setFont(valueFont);
        painter.setPen(Qt::black);
        const QFontMetricsF metrics(valueFont);
        // The first 50 units of each cell are kept for the caption, so the value is elided to the
        // rest of the width and drawn starting 50 units in.
        const QString value = metrics.elidedText(titleBlock_.at(static_cast<size_t>(cell.index)),
                                                 Qt::ElideRight, inner.width() - 50);
        painter.drawText(inner.adjusted(50, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, value);
        // The border pen is restored before the next cell's rectangle is drawn.
        painter.setPen(QPen(Qt::black, 1.5));
    }
    painter.restore();
}

void PrintPreviewWindow::Form_Load() {
    guarded(QStringLiteral("Form_Load"), [this] {
        // Printing into a PDF file is always there, so "Print" is never dead.
        cmdPrintSetup_->setEnabled(true);
        if (ShellControl* shell = ctx_.errors.shell()) {
            shell->resetPointer();
        }
    });
}

void PrintPreviewWindow::cmdPrintSetup_Click() {
    guarded(QStringLiteral("cmdPrintSetup_Click"), [this] {
        // A setup dialog already open for this preview is brought forward instead of opening a
        // second one.
        if (setup_ != nullptr) {
            setup_->raise();
            setup_->activateWindow();
            return;
        }
        // This question comes before every new setup dialog. Answering Yes opens the printer
        // settings, and the setup dialog still opens afterwards.
        const PromptAnswer answer = ctx_.prompter.ask(
            {QStringLiteral("Check your settings"),
             QStringLiteral(
                 "The best results are obtained when your printer is set for landscape printing.") +
                 kLineBreak + QStringLiteral("Would you like to open the printers folder now?"),
             PromptIcon::Information, PromptButtons::YesNo, PromptAnswer::Yes});
        if (answer == PromptAnswer::Yes) {
            openPrintersFolder(ctx_);
        }
        // The parent is this preview's top-level window. setup_ is checked on the next click to
        // reuse this dialog.
        setup_ = new PrintSetupDialog(ctx_, *this, window());
        setup_->setAttribute(Qt::WA_DeleteOnClose, true);
        // Application-modal: the rest of the program does not take input until this dialog closes.
        setup_->setWindowModality(Qt::ApplicationModal);
        setup_->Form_Load();
        showCentred(setup_, window());
    });
}

void PrintPreviewWindow::cmdCancel_Click() {
    emit closeRequested();
}

// --- frmPrintSetup --------------------------------------------------------------------------

PrintSetupDialog::PrintSetupDialog(AppContext& ctx, PrintPreviewWindow& preview, QWidget* parent)
    : QDialog(parent), ctx_(ctx), preview_(&preview) {
    setObjectName(kSetupName);
    setWindowTitle(QStringLiteral("  Print Setup"));
    // The title bar has only a close box; closing calls reject.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // Printer.
    cmbChoose_ = new QComboBox(this);
    cmbChoose_->setObjectName(QStringLiteral("cmbChoose"));
    cmbChoose_->setMinimumWidth(260);
    cmdProperties_ = new QPushButton(QStringLiteral("Printers"), this);
    cmdProperties_->setObjectName(QStringLiteral("cmdProperties"));
    auto* printerRow = new QHBoxLayout;
    printerRow->addWidget(new QLabel(QStringLiteral("Printer:"), this));
    printerRow->addWidget(cmbChoose_, 1);
    printerRow->addWidget(cmdProperties_);

    // Method, with the zoom and the page counts.
    auto* fraMethod = new QGroupBox(QStringLiteral("Printing Method:"), this);
    // optMethod_ indices 0 to 3 follow this order, and settings() and methodChanged rely on it.
    const std::array<const char*, 4> methods{"Original Size", "Expand / Shrink Ratio",
                                             "Specify Number of Pages to use", "Full Page"};
    // Inside the group, checking one method unchecks the others.
    methodGroup_ = new QButtonGroup(this);
    for (size_t i = 0; i < methods.size(); ++i) {
        optMethod_[i] = new QRadioButton(QString::fromLatin1(methods[i]), fraMethod);
        methodGroup_->addButton(optMethod_[i]);
    }
    udZoom_ = new QSpinBox(fraMethod);
    udZoom_->setObjectName(QStringLiteral("lblZoom"));
    // The ratio runs from 10% to 500% in steps of 10.
    udZoom_->setRange(10, 500);
    udZoom_->setSingleStep(10);
    udZoom_->setSuffix(QStringLiteral(" %"));
    udZoom_->setKeyboardTracking(false);
    fraPages_ = new QGroupBox(QStringLiteral("Number of Pages to Print to:"), fraMethod);
    udVertical_ = new QSpinBox(fraPages_);
    udVertical_->setObjectName(QStringLiteral("udVertical"));
    udHorizontal_ = new QSpinBox(fraPages_);
    udHorizontal_->setObjectName(QStringLiteral("udHorizontal"));
    for (QSpinBox* box : {udVertical_, udHorizontal_}) {
        // Both counts start at 1 to 5; showPages raises the maximums to match the drawing.
        box->setRange(1, 5);
        box->setKeyboardTracking(false);
    }
    chkKeep_ = new QCheckBox(QStringLiteral("Keep Original Proportions"), fraPages_);
    auto* pagesGrid = new QGridLayout(fraPages_);
    pagesGrid->addWidget(new QLabel(QStringLiteral("Vertically :"), fraPages_), 0, 0);
    pagesGrid->addWidget(udVertical_, 0, 1);
    pagesGrid->addWidget(new QLabel(QStringLiteral("Horizontally :"), fraPages_), 1, 0);
    pagesGrid->addWidget(udHorizontal_, 1, 1);
    pagesGrid->addWidget(chkKeep_, 2, 0, 1, 2);
    auto* methodGrid = new QGridLayout(fraMethod);
    methodGrid->addWidget(optMethod_[0], 0, 0, 1, 2);
    methodGrid->addWidget(optMethod_[1], 1, 0);
    methodGrid->addWidget(udZoom_, 1, 1);
    methodGrid->addWidget(optMethod_[2], 2, 0, 1, 2);
    methodGrid->addWidget(fraPages_, 3, 0, 1, 2);
    methodGrid->addWidget(optMethod_[3], 4, 0, 1, 2);

    // Margins and units.
    auto* fraMargins = new QGroupBox(QStringLiteral("Margins"), this);
    auto* fraUnits = new QGroupBox(QStringLiteral("Units"), fraMargins);
    optInches_ = new QRadioButton(QStringLiteral("Inches"), fraUnits);
    optCentimeters_ = new QRadioButton(QStringLiteral("Centimeters"), fraUnits);
    auto* unitRow = new QHBoxLayout(fraUnits);
    unitRow->addWidget(optInches_);
    unitRow->addWidget(optCentimeters_);
    auto* marginGrid = new QGridLayout(fraMargins);
    marginGrid->addWidget(fraUnits, 0, 0, 1, 2);
    // Shown in the order Top, Left, Right, Bottom; indexed 3, 1, 2, 4.
    const std::array<std::pair<const char*, int>, 4> order{
        {{"Top", 3}, {"Left", 1}, {"Right", 2}, {"Bottom", 4}}};
    int row = 1;
    for (const auto& [caption, index] : order) {
        auto* box = new MarginBox(fraMargins);
        box->setObjectName(QStringLiteral("lblMargin%1").arg(index));
        // Arrow steps are handled by marginStepped.
        box->onStep = [this, index = index](int direction) {
            marginStepped(index, direction);
        };
        connect(box, &QDoubleSpinBox::editingFinished, this, [this, index = index, box] {
            guarded(QStringLiteral("lblMargin_Change"), [this, index, box] {
                // A typed value is kept under the current unit, stored in its margin, and shown
                // again, so the box displays the rounded and clamped result.
                const double kept = keepMargin(box->value(), state_.unit);
                double* target[] = {&state_.margins.left, &state_.margins.right, &state_.margins.top,
                                    &state_.margins.bottom};
                *target[index - 1] = kept;
                showMargins();
                showPages();
            });
        });
        // margins_ is indexed by index - 1, which makes its order left, right, top, bottom, the
        // same as showMargins.
        margins_.at(static_cast<size_t>(index - 1)) = box;
        marginGrid->addWidget(new QLabel(QString::fromLatin1(caption), fraMargins), row, 0);
        marginGrid->addWidget(box, row, 1);
        ++row;
    }

    chkBreak_ = new QCheckBox(QStringLiteral("Break Print Job to Individual Pages"), this);
    chkBreak_->setToolTip(QStringLiteral("Send each page to the printer as an individual job"));

    cmdPrint_ = new QPushButton(QStringLiteral("Print"), this);
    cmdPrint_->setObjectName(QStringLiteral("cmdPrint"));
    cmdPrint_->setToolTip(QStringLiteral("Print and exit"));
    cmdPrint_->setDefault(true);
    cmdExit_ = new QPushButton(QStringLiteral("Exit"), this);
    cmdExit_->setObjectName(QStringLiteral("cmdExit"));
    cmdExit_->setToolTip(QStringLiteral("Exit without printing"));
    cmdExit_->setAutoDefault(false);
    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setToolTip(QStringLiteral("Cancel print job"));
    cmdCancel_->setAutoDefault(false);
    // Shown only while a print job runs, in place of Exit.
    cmdCancel_->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdPrint_);
    buttons->addWidget(cmdExit_);
    buttons->addWidget(cmdCancel_);

    statusBar_ = new QStatusBar(this);
    statusBar_->setSizeGripEnabled(false);

    auto* sides = new QHBoxLayout;
    sides->addWidget(fraMethod, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(fraMargins);
    right->addStretch(1);
    sides->addLayout(right);
    auto* column = new QVBoxLayout(this);
    column->addLayout(printerRow);
    column->addLayout(sides);
    column->addWidget(chkBreak_);
    column->addLayout(buttons);
    column->addWidget(statusBar_);

    for (QRadioButton* option : optMethod_) {
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            // toggled fires for the button being unchecked as well as the one being checked; only
            // the checked one is handled. loading_ keeps Form_Load's setChecked from running it.
            if (on && !loading_) {
                guarded(QStringLiteral("optMethod_Click"), [this] { methodChanged(); });
            }
        });
    }
    connect(udZoom_, &QSpinBox::valueChanged, this, [this](int value) {
        guarded(QStringLiteral("udZoom_Change"), [this, value] {
            // The zoom goes into state_ and the page count is refreshed.
            state_.zoomPercent = value;
            showPages();
        });
    });
    for (QSpinBox* box : {udVertical_, udHorizontal_}) {
        connect(box, &QSpinBox::valueChanged, this, [this] {
            if (!loading_) {
                guarded(QStringLiteral("udPages_Change"), [this] {
                    // Both counts are read together, whichever box changed.
                    state_.wantedDown = udVertical_->value();
                    state_.wantedAcross = udHorizontal_->value();
                    showPages();
                });
            }
        });
    }
    connect(chkKeep_, &QCheckBox::toggled, this, [this] {
        if (!loading_) {
            guarded(QStringLiteral("chkKeep_Click"), [this] { showPages(); });
        }
    });
    for (QRadioButton* option : {optInches_, optCentimeters_}) {
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            if (on && !loading_) {
                guarded(QStringLiteral("optUnits_Click"), [this] { unitChanged(); });
            }
        });
    }
    connect(cmbChoose_, &QComboBox::currentIndexChanged, this, [this] {
        if (!loading_) {
            guarded(QStringLiteral("cmbChoose_Click"), [this] { printerChanged(); });
        }
    });
    // Written straight to the shared settings, with no error guard.
    connect(chkBreak_, &QCheckBox::toggled, this, [](bool on) { component().breakJob = on; });
    connect(cmdProperties_, &QPushButton::clicked, this, &PrintSetupDialog::cmdProperties_Click);
    connect(cmdPrint_, &QPushButton::clicked, this, &PrintSetupDialog::cmdPrint_Click);
    connect(cmdExit_, &QPushButton::clicked, this, &PrintSetupDialog::cmdExit_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &PrintSetupDialog::cmdCancel_Click);
}

void PrintSetupDialog::guarded(const QString& procedure, const std::function<void()>& body) {
    report(ctx_, kSetupName, procedure, body);
}

void PrintSetupDialog::Form_Load() {
    guarded(QStringLiteral("Form_Load"), [this] {
        // loading_ stops the setValue and setChecked calls below from running their handlers. It
        // is cleared before methodChanged runs once on purpose.
        loading_ = true;
        Component& c = component();
        // Inches at every opening; the kept margins follow.
        if (c.settings.unit != MarginUnit::Inches) {
            Margins& m = c.settings.margins;
            for (double* value : {&m.left, &m.right, &m.top, &m.bottom}) {
                *value = convertMargin(*value, c.settings.unit, MarginUnit::Inches);
            }
            c.settings.unit = MarginUnit::Inches;
        }
        state_ = c.settings;
        QStringList printers = installedPrinters()();
        // Printing to PDF is added after the installed printers, so the list is never empty.
        printers.append(kPdfPrinter);
        cmbChoose_->clear();
        cmbChoose_->addItems(printers);
        QString chosen = c.printerName;
        // Choice order: the remembered printer if still listed, then the system default if it is
        // listed and not empty, then the first entry.
        if (!printers.contains(chosen)) {
            const QString systemDefault = QPrinterInfo::defaultPrinterName();
            chosen = printers.contains(systemDefault) && !systemDefault.isEmpty() ? systemDefault
                                                                                  : printers.first();
        }
        cmbChoose_->setCurrentIndex(static_cast<int>(printers.indexOf(chosen)));
        c.printerName = chosen;
        udZoom_->setValue(state_.zoomPercent);
        udVertical_->setValue(state_.wantedDown);
        udHorizontal_->setValue(state_.wantedAcross);
        // Every opening starts with Full Page, Keep Original Proportions unchecked and inches,
        // whatever was chosen last time.
        optMethod_[3]->setChecked(true);
        chkKeep_->setChecked(false);
        chkBreak_->setChecked(c.breakJob);
        optInches_->setChecked(true);
        loading_ = false;
        methodChanged();
        showMargins();
        setStatus(pageCountText(promisedPages()));
    });
}

void PrintSetupDialog::methodChanged() {
    // The ratio box is enabled only for "Expand / Shrink Ratio", and the page counts only for
    // "Specify Number of Pages to use".
    udZoom_->setEnabled(optMethod_[1]->isChecked());
    fraPages_->setEnabled(optMethod_[2]->isChecked());
    if (optMethod_[2]->isChecked()) {
        // Choosing a page count turns on Keep Original Proportions.
        chkKeep_->setChecked(true);
    }
    showPages();
}

PrintSettings PrintSetupDialog::settings() const {
    // Margins and unit start from state_; the method and the counts are read from the widgets.
    PrintSettings s = state_;
    if (optMethod_[0]->isChecked()) {
        s.method = PrintMethod::OriginalSize;
    } else if (optMethod_[1]->isChecked()) {
        s.method = PrintMethod::Zoom;
        s.zoomPercent = udZoom_->value();
    } else if (optMethod_[2]->isChecked()) {
        s.method = chkKeep_->isChecked() ? PrintMethod::FitPagesKeepProportions : PrintMethod::FitPages;
        s.wantedDown = udVertical_->value();
        s.wantedAcross = udHorizontal_->value();
    } else {
        // "Full Page": the whole drawing on one sheet, undistorted.
        s.method = PrintMethod::FitPagesKeepProportions;
        s.wantedDown = 1;
        s.wantedAcross = 1;
    }
    s.unit = optCentimeters_->isChecked() ? MarginUnit::Centimeters : MarginUnit::Inches;
    return s;
}

QSizeF PrintSetupDialog::paperInches() const {
    // This printer is used only to read the sheet size. PDF is used when PDF is chosen or the list
    // has no selection. The size is in landscape and is the whole sheet, matching the full-page
    // printing below.
    QPrinter printer(QPrinter::ScreenResolution);
    if (cmbChoose_->currentText() == kPdfPrinter || cmbChoose_->currentText().isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
    } else {
        printer.setPrinterName(cmbChoose_->currentText());
    }
    printer.setPageOrientation(QPageLayout::Landscape);
    return printer.pageLayout().fullRect(QPageLayout::Inch).size();
}

PageGrid PrintSetupDialog::promisedPages() const {
    // With no preview, the count is an empty grid.
    if (preview_ == nullptr) {
        return {};
    }
    return layOutPages(preview_->pageSize(), paperInches(), settings());
}

void PrintSetupDialog::showPages() {
    // Each page count may go up to five times the sheets the drawing needs at its original size.
    PrintSettings original = settings();
    original.method = PrintMethod::OriginalSize;
    const QSizeF paper = paperInches();
    const PageGrid needed =
        preview_ != nullptr ? layOutPages(preview_->pageSize(), paper, original) : PageGrid{};
    // setMaximum may pull a value down and emit valueChanged. loading_ blocks udPages_Change for
    // that, and its earlier value is restored afterwards.
    const bool wasLoading = loading_;
    loading_ = true;
    udVertical_->setMaximum(5 * std::max(1, needed.down));
    udHorizontal_->setMaximum(5 * std::max(1, needed.across));
    loading_ = wasLoading;
    Component& c = component();
    // The shared settings are refreshed on every change, with zoom and counts read from the boxes.
    c.settings = state_;
    c.settings.zoomPercent = udZoom_->value();
    c.settings.wantedDown = udVertical_->value();
    c.settings.wantedAcross = udHorizontal_->value();
    // While printing, the status bar shows progress instead of the page count.
    if (!printing_) {
        setStatus(pageCountText(promisedPages()));
    }
}

void PrintSetupDialog::showMargins() {
    const std::array<double, 4> values{state_.margins.left, state_.margins.right, state_.margins.top,
                                       state_.margins.bottom};
    for (size_t i = 0; i < margins_.size(); ++i) {
        // The blocker stops setValue from emitting signals, so writing all four boxes starts no
        // handler.
        const QSignalBlocker block(margins_.at(i));
        margins_.at(i)->setValue(values.at(i));
    }
}

void PrintSetupDialog::marginStepped(int index, int direction) {
    guarded(QStringLiteral("udMargin_Change"), [this, index, direction] {
        QDoubleSpinBox* box = margin(index);
        // Steps start from the shown text. Example: 0.55 is formatted as "0.55", and stepping up
        // gives 0.6.
        const double kept = stepMargin(formatMargin(box->value()), direction, state_.unit);
        std::array<double*, 4> target{&state_.margins.left, &state_.margins.right, &state_.margins.top,
                                      &state_.margins.bottom};
        *target.at(static_cast<size_t>(index - 1)) = kept;
        showMargins();
        showPages();
    });
}

void PrintSetupDialog::unitChanged() {
    const MarginUnit unit = optCentimeters_->isChecked() ? MarginUnit::Centimeters : MarginUnit::Inches;
    // Checking the unit that is already in use does nothing, so margins are never converted twice.
    if (unit == state_.unit) {
        return;
    }
    Margins& m = state_.margins;
    // Example: 1 inch becomes 2.54 cm; 7.62 cm becomes 3.0 inches.
    for (double* value : {&m.left, &m.right, &m.top, &m.bottom}) {
        *value = convertMargin(*value, state_.unit, unit);
    }
    state_.unit = unit;
    showMargins();
    showPages();
}

void PrintSetupDialog::printerChanged() {
    // The chosen printer is remembered straight away, before printing.
    component().printerName = cmbChoose_->currentText();
    showPages();
}

void PrintSetupDialog::cmdProperties_Click() {
    guarded(QStringLiteral("cmdProperties_Click"), [this] { openPrintersFolder(ctx_); });
}

void PrintSetupDialog::setStatus(const QString& text) {
    statusBar_->showMessage(text);
}

void PrintSetupDialog::cmdPrint_Click() {
    guarded(QStringLiteral("cmdPrint_Click"), [this] {
        // A second click while a job runs is ignored.
        if (printing_) {
            return;
        }
        if (preview_ == nullptr) {
            throw Failure(err::ObjectNotSet, QStringLiteral("The preview to print is no longer open."));
        }
        QString pdfFile;
        // For PDF, the user chooses the file. It is named after the configuration, or "schematic",
        // and opens in the configuration's folder or in configFolder().
        if (cmbChoose_->currentText() == kPdfPrinter) {
            const QFileInfo config(ctx_.document.ConfigPath);
            const QString base =
                config.completeBaseName().isEmpty() ? QStringLiteral("schematic") : config.completeBaseName();
            const std::optional<QString> chosen = ctx_.prompter.saveFileName(
                {QStringLiteral("Print to PDF file"),
                 config.absolutePath().isEmpty() ? ctx_.configFolder() : config.absolutePath(),
                 base + QStringLiteral(".pdf"),
                 {QStringLiteral("PDF file (*.pdf)")}});
            // A cancelled or empty choice ends the click with nothing printed.
            if (!chosen || chosen->isEmpty()) {
                return;
            }
            pdfFile = *chosen;
        }
        // During the job, Exit is swapped for Cancel, and printing_ reroutes reject.
        cmdExit_->hide();
        cmdCancel_->show();
        printing_ = true;
        cancel_ = false;
        bool done = false;
        try {
            done = printPages(pdfFile);
        } catch (...) {
            printing_ = false;
            cmdCancel_->hide();
            cmdExit_->show();
            throw;
        }
        printing_ = false;
        // The dialog closes only when every page has gone out without a cancel.
        if (done && !cancel_) {
            accept();
        }
    });
}

bool PrintSetupDialog::printPages(const QString& pdfFile) {
    const PrintSettings s = settings();
    const bool toPdf = !pdfFile.isEmpty();
    const QString printerName = cmbChoose_->currentText();
    const PageGrid grid = layOutPages(preview_->pageSize(), paperInches(), s);
    const int total = static_cast<int>(grid.pages.size());
    // A job is split only when there is more than one page.
    const bool breakJob = chkBreak_->isChecked() && total > 1;
    pagesPrinted_ = 0;

    std::unique_ptr<QPrinter> printer;
    QPainter painter;
    // Each job gets a new printer, and the same painter is reused. Split PDF jobs get numbered
    // files: "plan.pdf" becomes "plan-1.pdf", "plan-2.pdf" and so on.
    auto startJob = [&](int job) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (toPdf) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            QString file = pdfFile;
            if (breakJob) {
                const QFileInfo info(pdfFile);
                file = info.dir().filePath(
                    QStringLiteral("%1-%2.%3")
                        .arg(info.completeBaseName())
                        .arg(job + 1)
                        .arg(info.suffix().isEmpty() ? QStringLiteral("pdf") : info.suffix()));
            }
            printer->setOutputFileName(file);
        } else {
            printer->setPrinterName(printerName);
        }
        printer->setPageOrientation(QPageLayout::Landscape);
        // Full-page mode measures from the sheet's corner, which matches target rectangles given
        // in inches from the top left.
        printer->setFullPage(true);
        printer->setDocName(ctx_.document.ConfigFileName.isEmpty() ? QStringLiteral("Schematic")
                                                                   : ctx_.document.ConfigFileName);
        // If the printer or file cannot be opened, the job stops with a FileAccess failure naming
        // it.
        if (!painter.begin(printer.get())) {
            throw Failure(err::FileAccess, QStringLiteral("The printer \"%1\" could not be opened.")
                                               .arg(toPdf ? printer->outputFileName() : printerName));
        }
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
    };

    for (int i = 0; i < total; ++i) {
        // A single job adds a new page between sheets, while a split job starts a new job for each
        // sheet.
        if (i == 0 || breakJob) {
            startJob(i);
        } else {
            printer->newPage();
        }
        const PrintPage& sheet = grid.pages.at(i);
        // Target inches become device units. Example: at 1200 dpi, a 0.5 inch margin is 600.
        const double dpi = printer->resolution();
        const QRectF target(sheet.target.x() * dpi, sheet.target.y() * dpi, sheet.target.width() * dpi,
                            sheet.target.height() * dpi);
        painter.save();
        // Clipping keeps parts of the drawing outside this sheet's slice off the sheet.
        painter.setClipRect(target);
        painter.translate(target.topLeft());
        // Maps the slice onto the target. Example: a 480-unit slice printed 10 inches wide at 1200
        // dpi gives 12000 / 480 = 25.
        painter.scale(target.width() / sheet.source.width(), target.height() / sheet.source.height());
        // Moves the slice's top-left corner to the target's corner before paintPage draws in page
        // units.
        painter.translate(-sheet.source.topLeft());
        preview_->paintPage(painter);
        painter.restore();
        ++pagesPrinted_;
        if (breakJob) {
            // In a split job, ending the painter finishes the job for this single page.
            painter.end();
        }
        setStatus(QStringLiteral("Printed page %1 of %2").arg(i + 1).arg(total));
        // The dialog answers between pages, so "Cancel" can stop the job.
        QCoreApplication::processEvents();
        if (cancel_) {
            // The painter is still active only in a single job, which is aborted. Pages of a split
            // job that were already finished stay sent.
            if (painter.isActive()) {
                printer->abort();
                painter.end();
            }
            setStatus(QStringLiteral("Printing cancelled after page %1 of %2").arg(i + 1).arg(total));
            return false;
        }
    }
    if (painter.isActive()) {
        painter.end();
    }
    return true;
}

void PrintSetupDialog::cmdCancel_Click() {
    guarded(QStringLiteral("cmdCancel_Click"), [this] {
        // cancel_ is checked after the page that is printing now.
        cancel_ = true;
        cmdCancel_->hide();
        cmdExit_->show();
    });
}

void PrintSetupDialog::reject() {
    // Closing the dialog or pressing Escape during a job acts as Cancel instead of closing the
    // dialog.
    if (printing_) {
        cmdCancel_Click();
        return;
    }
    QDialog::reject();
}

void PrintSetupDialog::cmdExit_Click() {
    guarded(QStringLiteral("cmdExit_Click"), [this] { reject(); });
}

// --- frmPreviewBlockInput -------------------------------------------------------------------

PreviewBlockInput::PreviewBlockInput(Frame& main, AppContext& ctx, std::vector<PreviewSource> sources,
                                     QWidget* parent)
    : QDialog(parent), main_(main), ctx_(ctx), sources_(std::move(sources)) {
    setObjectName(kBlockName);
    setWindowTitle(QStringLiteral("  Title Block Information"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* form = new QFormLayout;
    const std::array<const char*, 2> captions{"Company:", "Project:"};
    for (size_t i = 0; i < txtInput_.size(); ++i) {
        // Each field starts with the company or project entered last time.
        txtInput_.at(i) = new QLineEdit(rememberedTexts().at(i), this);
        txtInput_.at(i)->setObjectName(QStringLiteral("txtInput%1").arg(i));
        txtInput_.at(i)->setMinimumWidth(320);
        form->addRow(QString::fromLatin1(captions.at(i)), txtInput_.at(i));
    }
    cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addLayout(buttons);
    connect(cmdOK_, &QPushButton::clicked, this, &PreviewBlockInput::cmdOK_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &PreviewBlockInput::cmdCancel_Click);
}

void PreviewBlockInput::cmdOK_Click() {
    report(ctx_, kBlockName, QStringLiteral("cmdOK_Click"), [this] {
        if (ShellControl* shell = ctx_.errors.shell()) {
            shell->setBusyPointer();
        }
        for (size_t i = 0; i < txtInput_.size(); ++i) {
            // Saved before the previews are built, so the next dialog offers them again.
            rememberedTexts().at(i) = txtInput_.at(i)->text();
        }
        const QString date = ctx_.clock.now().date().toString(QStringLiteral("yyyy-MM-dd"));
        for (const PreviewSource& source : sources_) {
            // The order matches the title block cells: company, project, model, file, date.
            const std::array<QString, 5> block{rememberedTexts()[0], rememberedTexts()[1],
                                               source.modelCaption, ctx_.document.ConfigFileName, date};
            // One preview is opened for each source.
            showPrintPreview(main_, ctx_, source, block);
        }
        accept();
    });
}

void PreviewBlockInput::cmdCancel_Click() {
    reject();
}

PreviewBlockInput* showTitleBlockInput(Frame& main, AppContext& ctx, std::vector<PreviewSource> sources) {
    // The MDI area's top-level window is both the dialog's parent and the widget it is centred
    // over.
    QWidget* over = main.mdiArea()->window();
    auto* dialog = new PreviewBlockInput(main, ctx, std::move(sources), over);
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->setWindowModality(Qt::ApplicationModal);
    showCentred(dialog, over);
    return dialog;
}

PrintPreviewWindow* showPrintPreview(Frame& main, AppContext& ctx, const PreviewSource& source,
                                     const std::array<QString, 5>& titleBlock) {
    QMdiArea* area = main.mdiArea();
    // A new preview replaces an open one of the same page: it copies the drawing as it is now.
    if (auto* old = area->findChild<PrintPreviewWindow*>(source.windowName)) {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(old->parentWidget())) {
            frame->close();
        }
    }
    auto* window = new PrintPreviewWindow(ctx, source, titleBlock);
    QMdiSubWindow* frame = area->addSubWindow(window);
    frame->setAttribute(Qt::WA_DeleteOnClose, true);
    frame->setWindowIcon(artwork::programIcon());
    QObject::connect(window, &PrintPreviewWindow::closeRequested, frame, &QMdiSubWindow::close);
    window->Form_Load();
    frame->adjustSize();
    // Cascades along x by the number of sub-windows modulo 5. Example: with 3 sub-windows, x = 20
    // + 60 = 80.
    frame->move(20 + 20 * static_cast<int>(area->subWindowList().size() % 5), 20);
    frame->show();
    frame->raise();
    area->setActiveSubWindow(frame);
    return window;
}

} // namespace velmont::printing
