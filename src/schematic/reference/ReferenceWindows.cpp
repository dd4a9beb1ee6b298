/*
 * Builds and opens the reference windows that the editor's buttons call up: a multi-speed truth
 * matrix drawn as a ruled grid of labels, and a closed-loop diagram painted from SVG artwork.
 * showReferenceWindow looks for an open window by its object name under the frame and brings it
 * forward. Otherwise it builds a new one and either puts it in the frame's MDI area or makes it a
 * fixed-size dialog over the frame. Each window only emits closeRequested; the opener connects
 * that signal to closing the sub-window or the window itself, and WA_DeleteOnClose then deletes
 * it.
 */
#include "schematic/reference/ReferenceWindows.h"

#include "app/AppContext.h"
#include "app/Artwork.h"
#include "app/Failure.h"
#include "document/TabConfigWindow.h"

#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace velmont::reference {

namespace {

// The same name labels the diagram window and finds an open one again.
const QString kDiagramName = QStringLiteral("frmClosedLoopDiagram");

// Arial 12 where it is installed; otherwise the closest sans-serif face of the system.
QFont matrixFont(bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Helvetica"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(12);
    font.setBold(bold);
    return font;
}

// The label fills its own background, so the paper colour covers the black table behind it
// everywhere except the one-pixel gaps.
QLabel* gridLabel(const QString& text, QWidget* parent, const QColor& ink, const QColor& paper, bool bold,
                  Qt::Alignment align = Qt::AlignCenter) {
    auto* label = new QLabel(text, parent);
    label->setFont(matrixFont(bold));
    label->setAlignment(align | Qt::AlignVCenter);
    label->setAutoFillBackground(true);
    QPalette colours = label->palette();
    colours.setColor(QPalette::Window, paper);
    colours.setColor(QPalette::WindowText, ink);
    label->setPalette(colours);
    label->setContentsMargins(4, 1, 4, 1);
    return label;
}

void paintWhite(QWidget* widget) {
    widget->setAutoFillBackground(true);
    QPalette white = widget->palette();
    white.setColor(QPalette::Window, Qt::white);
    widget->setPalette(white);
}

// Brings an open window to the front as the editor's buttons do: hidden and shown again.
void toFront(QMdiArea& area, QWidget* window) {
    // A window inside the MDI area is handled through its sub-window, while a window of its own is
    // activated directly.
    if (auto* child = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        child->hide();
        child->show();
        child->raise();
        area.setActiveSubWindow(child);
        return;
    }
    window->hide();
    window->show();
    window->raise();
    window->activateWindow();
}

QMdiSubWindow* addChild(QMdiArea& area, QWidget* window, bool sizable) {
    Qt::WindowFlags flags =
        Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    // Windows that are not meant to be resized get the fixed-size hint.
    if (!sizable) {
        flags |= Qt::MSWindowsFixedSizeDialogHint;
    }
    QMdiSubWindow* child = area.addSubWindow(window, flags);
    // Deleting the sub-window also deletes the window it holds, because that window is its child.
    child->setAttribute(Qt::WA_DeleteOnClose, true);
    child->setWindowIcon(artwork::programIcon());
    return child;
}

} // namespace

TruthTableWindow::TruthTableWindow(const MultiSpeedMatrix& matrix, QWidget* parent)
    : QWidget(parent), matrix_(matrix) {
    // showReferenceWindow searches for this object name.
    setObjectName(matrix_.windowName);
    setWindowTitle(matrix_.caption);
    setWindowIcon(artwork::programIcon());
    paintWhite(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setSpacing(6);
    auto* guide = new QLabel(matrix_.guide, this);
    guide->setObjectName(QStringLiteral("lblGuide"));
    guide->setWordWrap(true);
    guide->setFont(matrixFont(false));
    layout->addWidget(guide);

    // The cells sit one pixel apart on black, which rules the grid.
    auto* table = new QWidget(this);
    table->setObjectName(QStringLiteral("grdMatrix"));
    table->setAutoFillBackground(true);
    QPalette ruling = table->palette();
    ruling.setColor(QPalette::Window, Qt::black);
    table->setPalette(ruling);
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setHorizontalSpacing(1);
    grid->setVerticalSpacing(1);
    // Row 0 holds the bits header across all bit columns and the speed header, which spans two
    // rows in the last column. Row 1 holds the per-bit headers, so matrix row r lands in grid row
    // r + 2. With three bits the grid is four columns wide and ten rows tall.
    const auto bitCount = static_cast<int>(matrix_.bitHeaders.size());
    grid->addWidget(gridLabel(matrix_.bitsHeader, table, Qt::black, Qt::white, true), 0, 0, 1, bitCount);
    grid->addWidget(gridLabel(matrix_.speedHeader, table, Qt::black, Qt::white, true), 0, bitCount, 2, 1);
    for (int column = 0; column < bitCount; ++column) {
        grid->addWidget(gridLabel(matrix_.bitHeaders.at(column), table, Qt::black, Qt::white, true), 1,
                        column);
    }
    for (int row = 0; row < matrix_.rows.size(); ++row) {
        const MultiSpeedRow& line = matrix_.rows.at(row);
        // Each row's labels are kept bits first and speed last, which is the order cell() reads
        // them in.
        QList<QLabel*> labels;
        for (int column = 0; column < line.bits.size(); ++column) {
            const bool on = line.bits.at(column);
            labels << gridLabel(on ? QStringLiteral("On") : QStringLiteral("Off"), table,
                                on ? Qt::white : Qt::black, on ? Qt::black : Qt::white, true);
            grid->addWidget(labels.last(), row + 2, column);
        }
        labels << gridLabel(line.speed, table, Qt::black, Qt::white, false, Qt::AlignLeft);
        grid->addWidget(labels.last(), row + 2, bitCount);
        cells_ << labels;
    }
    // Only the speed column takes any extra width.
    grid->setColumnStretch(bitCount, 1);
    layout->addWidget(table);

    cmdClose_ = new QPushButton(QStringLiteral("Close"), this);
    cmdClose_->setObjectName(QStringLiteral("cmdClose"));
    connect(cmdClose_, &QPushButton::clicked, this, &TruthTableWindow::closeRequested);
    layout->addWidget(cmdClose_);
    // The guide wraps to the grid's width rather than widening the window.
    guide->setMinimumWidth(grid->sizeHint().width());
    guide->setMaximumWidth(grid->sizeHint().width());
}

QLabel* TruthTableWindow::cell(int row, int column) const {
    // Rows count matrix rows, not grid rows, so the header labels cannot be reached through
    // cell().
    if (row < 0 || row >= cells_.size() || column < 0 || column >= cells_.at(row).size()) {
        return nullptr;
    }
    return cells_.at(row).at(column);
}

LoopPicture::LoopPicture(QSvgRenderer& renderer, QWidget* parent) : QWidget(parent), renderer_(renderer) {
    setObjectName(QStringLiteral("picDiagram"));
    setMinimumSize(360, 130);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QRectF LoopPicture::drawingRect() const {
    // For example, a 720 by 260 view box in a 360 by 260 widget scales to 360 by 130 and starts 65
    // pixels down. An unreadable drawing falls back to a unit square, which only sizes an area
    // that nothing is painted into.
    const QSizeF drawing = renderer_.isValid() ? renderer_.viewBoxF().size() : QSizeF(1.0, 1.0);
    const QSizeF fitted = drawing.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return {QPointF((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0), fitted};
}

void LoopPicture::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // White is filled first, so an unreadable drawing leaves a blank picture.
    painter.fillRect(rect(), Qt::white);
    if (renderer_.isValid()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        renderer_.render(&painter, drawingRect());
    }
}

QString ClosedLoopDiagramWindow::defaultArtwork() {
    return QStringLiteral(":/reference/closed-loop.svg");
}

ClosedLoopDiagramWindow::ClosedLoopDiagramWindow(AppContext& ctx, const QString& artwork, QWidget* parent)
    : QWidget(parent), ctx_(ctx), renderer_(new QSvgRenderer(this)) {
    setObjectName(kDiagramName);
    paintWhite(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    picture_ = new LoopPicture(*renderer_, this);
    layout->addWidget(picture_, 1);
    cmdClose_ = new QPushButton(QStringLiteral("Close"), this);
    cmdClose_->setObjectName(QStringLiteral("cmdClose"));
    connect(cmdClose_, &QPushButton::clicked, this, &ClosedLoopDiagramWindow::closeRequested);
    layout->addWidget(cmdClose_);
    // The widgets are built before the artwork is read, so a failure still leaves a working window
    // with its Close button.
    try {
        setWindowTitle(QStringLiteral("  Closed Loop Tuning Diagram"));
        setWindowIcon(artwork::programIcon());
        // A missing file and an unreadable one are told apart by their error numbers.
        if (!QFile::exists(artwork)) {
            throw Failure(err::FileNotFound, QStringLiteral("File not found: ") + artwork);
        }
        if (!renderer_->load(artwork)) {
            throw Failure(err::InvalidProperty, QStringLiteral("Invalid picture: ") + artwork);
        }
    } catch (const Failure& failure) {
        // The failure is reported and swallowed here, so the constructor always completes;
        // drawingLoaded() then tells whether a picture was read.
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               kDiagramName + QStringLiteral(", Form_Load"));
    }
}

ClosedLoopDiagramWindow::~ClosedLoopDiagramWindow() = default;

bool ClosedLoopDiagramWindow::drawingLoaded() const {
    return renderer_->isValid();
}

QWidget* showReferenceWindow(AppContext& ctx, QMdiArea& area, const QString& name) {
    // Only these three names open anything; any other name returns nullptr without any search.
    const bool matrix = name == QLatin1String("frmTruthTable") || name == QLatin1String("frmTruthTable2");
    if (!matrix && name != kDiagramName) {
        return nullptr;
    }
    // The frame owns every reference window, child or not.
    QWidget* frame = area.window();
    // findChildren searches the whole tree under the frame, so it also reaches windows held inside
    // MDI sub-windows. The type check skips other widgets that share the name.
    for (QWidget* open : frame->findChildren<QWidget*>(name)) {
        if (qobject_cast<TruthTableWindow*>(open) != nullptr ||
            qobject_cast<ClosedLoopDiagramWindow*>(open)) {
            toFront(area, open);
            return open;
        }
    }
    if (name == kDiagramName) {
        auto* window = new ClosedLoopDiagramWindow(ctx);
        QMdiSubWindow* child = addChild(area, window, true);
        QObject::connect(window, &ClosedLoopDiagramWindow::closeRequested, child, &QMdiSubWindow::close);
        // The diagram is the only sizable window, and its picture rescales as the window is
        // resized.
        child->resize(760, 330);
        child->show();
        return window;
    }
    // The window is made without a parent; the branches below decide where it lives.
    auto* window = new TruthTableWindow(multiSpeedMatrix(name == QLatin1String("frmTruthTable2") ? 4 : 3));
    if (name == QLatin1String("frmTruthTable")) {
        QMdiSubWindow* child = addChild(area, window, false);
        QObject::connect(window, &TruthTableWindow::closeRequested, child, &QMdiSubWindow::close);
        // The sub-window is sized to its contents and then locked at that size.
        child->adjustSize();
        child->setFixedSize(child->size());
        child->show();
        return window;
    }
    // frmTruthTable2 is a window of its own, over the frame and out of the task bar.
    window->setParent(frame, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                 Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
    // As a dialog parented to the frame, it is found by the next search, and it is deleted once
    // closed.
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    // With no sub-window, Close closes the window itself.
    QObject::connect(window, &TruthTableWindow::closeRequested, window, &QWidget::close);
    window->adjustSize();
    window->setFixedSize(window->size());
    window->show();
    return window;
}

void installReferenceWindows(AppContext& ctx, TabConfigWindow& editor, QMdiArea& area) {
    // ctx and area are captured by reference, so both must outlive the editor's opener.
    editor.setWindowOpener([&ctx, &area](const QString& name) { showReferenceWindow(ctx, area, name); });
}

} // namespace velmont::reference
