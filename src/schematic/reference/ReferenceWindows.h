#pragma once

#include "schematic/reference/MultiSpeedMatrix.h"

#include <QWidget>

class QLabel;
class QMdiArea;
class QPushButton;
class QSvgRenderer;

namespace velmont {

class AppContext;
class TabConfigWindow;

namespace reference {

// frmTruthTable / frmTruthTable2: the guide text, the grid of multi-speed bits ("On" white on
// black, "Off" black on white) beside the speed each combination selects, and Close.
class TruthTableWindow final : public QWidget {
    Q_OBJECT
public:
    explicit TruthTableWindow(const MultiSpeedMatrix& matrix, QWidget* parent = nullptr);

    const MultiSpeedMatrix& matrix() const { return matrix_; }
    // The label of a bit cell (column 0 is the highest bit) or, for column == bit count, of the
    // speed; nullptr outside the grid.
    QLabel* cell(int row, int column) const;
    QPushButton* cmdClose() const { return cmdClose_; }

signals:
    void closeRequested();

private:
    MultiSpeedMatrix matrix_;
    QList<QList<QLabel*>> cells_;
    QPushButton* cmdClose_ = nullptr;
};

// The closed-loop drawing, scaled to the widget with its proportions kept and centred.
class LoopPicture final : public QWidget {
    Q_OBJECT
public:
    LoopPicture(QSvgRenderer& renderer, QWidget* parent);
    // Where the drawing lands in the widget.
    QRectF drawingRect() const;
    QSize sizeHint() const override { return {720, 260}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer& renderer_;
};

// frmClosedLoopDiagram: the PID loop of the drive drawn from our artwork above a Close button.
class ClosedLoopDiagramWindow final : public QWidget {
    Q_OBJECT
public:
    static QString defaultArtwork();
    // A drawing that cannot be read is reported at load; the window then shows an empty picture.
    explicit ClosedLoopDiagramWindow(AppContext& ctx, const QString& artwork = defaultArtwork(),
                                     QWidget* parent = nullptr);
    ~ClosedLoopDiagramWindow() override;

    LoopPicture* picture() const { return picture_; }
    QPushButton* cmdClose() const { return cmdClose_; }
    bool drawingLoaded() const;

signals:
    void closeRequested();

private:
    AppContext& ctx_;
    QSvgRenderer* renderer_ = nullptr;
    LoopPicture* picture_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
};

// Shows the reference window of that name ("frmTruthTable", "frmTruthTable2",
// "frmClosedLoopDiagram"): an open one is hidden and shown again so that it comes to the front,
// otherwise a new one opens. frmTruthTable and the diagram are child windows in the frame's area,
// frmTruthTable2 a window of its own over the frame. nullptr for another name.
QWidget* showReferenceWindow(AppContext& ctx, QMdiArea& area, const QString& name);

// The editor's multi-speed and diagram buttons open their windows through this.
void installReferenceWindows(AppContext& ctx, TabConfigWindow& editor, QMdiArea& area);

} // namespace reference
} // namespace velmont
