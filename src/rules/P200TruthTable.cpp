/*
 * Holds the fixed P2.00 dependency tables for series 1 to 3 and paints one of them in a private
 * widget. That widget is shown in an MDI subwindow with a red note and a Close button. p200Table
 * builds the data; the window keeps its own copy and hands the picture a reference to it.
 * showP200TruthTable brings forward an open window for the series, found by its object name, or
 * else creates one whose Close button closes, and so deletes, its subwindow.
 */
#include "rules/P200TruthTable.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmont {

namespace {

const QString kNote = QStringLiteral("Note: P2.04 and P2.06 above are the values for 440 volt models. For "
                                     "220 volt models, divide the value by 2.");

// Draws the table with a header band and ruled cells.
class TablePicture final : public QWidget {
public:
    // The table is held by reference, so it must outlive the picture; the window passes its own
    // member.
    explicit TablePicture(const P200Table& table, QWidget* parent) : QWidget(parent), table_(table) {
        // The height fits the header and each row at 34 pixels, plus 60 spare: four rows give 230.
        setMinimumSize(760, 60 + 34 * static_cast<int>(table_.rows.size() + 1));
        setAutoFillBackground(true);
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int columns = static_cast<int>(table_.header.size());
        const int firstWidth = 70;
        // Column 0 is 70 wide, and the rest share what remains inside 10-pixel margins: at width
        // 760 with five columns, each gets (760 - 20 - 70) / 4 = 167. The max keeps an empty
        // header from dividing by zero.
        const int cellWidth = (width() - 20 - firstWidth) / std::max(1, columns - 1);
        const int rowHeight = 34;
        auto cellRect = [&](int row, int column) {
            const int x = 10 + (column == 0 ? 0 : firstWidth + (column - 1) * cellWidth);
            return QRect(x, 10 + row * rowHeight, column == 0 ? firstWidth : cellWidth, rowHeight);
        };
        QFont bold = font();
        bold.setBold(true);
        for (int c = 0; c < columns; ++c) {
            const QRect r = cellRect(0, c);
            p.fillRect(r, QColor(0x1d, 0x4f, 0x7a));
            p.setPen(Qt::white);
            p.setFont(bold);
            p.drawText(r, Qt::AlignCenter, table_.header[c]);
        }
        p.setFont(font());
        for (int row = 0; row < table_.rows.size(); ++row) {
            // A row draws no more cells than the header has columns.
            for (int c = 0; c < columns && c < table_.rows[row].size(); ++c) {
                const QRect r = cellRect(row + 1, c);
                // Even rows get the light tint and odd rows stay white.
                p.fillRect(r, row % 2 == 0 ? QColor(0xf3, 0xf6, 0xfa) : Qt::white);
                p.setPen(QColor(0xb8, 0xc4, 0xd0));
                p.drawRect(r);
                p.setPen(Qt::black);
                p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignCenter | Qt::TextWordWrap, table_.rows[row][c]);
            }
        }
        if (!table_.footnote.isEmpty()) {
            p.setPen(Qt::darkGray);
            // The footnote sits 6 pixels below the last row, in a 40-pixel band.
            p.drawText(
                QRect(10, 10 + static_cast<int>(table_.rows.size() + 1) * rowHeight + 6, width() - 20, 40),
                Qt::AlignLeft | Qt::TextWordWrap, table_.footnote);
        }
    }

private:
    const P200Table& table_;
};

} // namespace

P200Table p200Table(int series) {
    const QStringList header{QStringLiteral("P2.00"), QStringLiteral("P2.04"), QStringLiteral("P2.05"),
                             QStringLiteral("P2.06"), QStringLiteral("P2.07")};
    // Some cells of series 2 and 3 give three values, so those tables carry this footnote; series
    // 1 has none.
    const QString perBase = QStringLiteral("Cells with three values give them for P0.02 = 50 / 60 / 400 Hz.");
    switch (series) {
    case 1:
        return {QStringLiteral("  P2.00 Parmeter Dependencies - VQ1"),
                header,
                {{"0", "1.5 Hz", "10.0 V", "1.5 Hz", "10.0 V"},
                 {"1", "3.0 Hz", "23.0 V", "1.5 Hz", "18.0 V"},
                 {"2", "30.0 Hz", "50.0 V", "1.5 Hz", "10.0 V"},
                 {"3", "by setting (default 1.5 Hz)", "by setting (default 10.0 V)",
                  "by setting (default 1.5 Hz)", "by setting (default 10.0 V)"}},
                QString()};
    case 2:
        return {QStringLiteral("  P2.00 Parmeter Dependencies - VQ2"),
                header,
                {{"0", "1.3 / 1.5 / 1.5 Hz", "24.0 / 20.0 / 20.0 V", "1.3 / 1.5 / 1.5 Hz",
                  "24.0 / 20.0 / 20.0 V"},
                 {"1", "2.2 / 3.0 / 1.5 Hz", "46.0 / 46.0 / 20.0 V", "1.3 / 1.5 / 1.5 Hz",
                  "28.0 / 36.0 / 20.0 V"},
                 {"2", "25.0 / 30.0 / 30.0 Hz", "100.0 V in all three", "1.3 / 1.5 / 1.5 Hz",
                  "20.0 V in all three"},
                 {"3", "by setting (default 1.5 Hz)", "by setting (default 20.0 V)",
                  "by setting (default 1.5 Hz)", "by setting (default 20.0 V)"}},
                perBase};
    case 3:
        return {QStringLiteral("  P2.00 Parmeter Dependencies - VQ3"),
                header,
                {{"0", "0.5 Hz in all three", "10.0 V in all three", "0.5 Hz in all three",
                  "10.0 V in all three"},
                 {"1", "2.2 / 3.0 / 3.0 Hz", "46.0 V in all three", "0.5 Hz in all three",
                  "22.0 / 26.0 / 26.0 V"},
                 {"2", "25.0 / 30.0 / 30.0 Hz", "100.0 V in all three", "0.5 Hz in all three",
                  "10.0 V in all three"},
                 {"3", "by setting (default 0.5 Hz)", "by setting (default 10.0 V)",
                  "by setting (default 0.5 Hz)", "by setting (default 10.0 V)"}},
                perBase};
    default:
        // Any other series gets an empty table with no caption, header or rows.
        return {};
    }
}

P200TruthTableWindow::P200TruthTableWindow(int series) : series_(series), table_(p200Table(series)) {
    // showP200TruthTable searches for this name to reuse an open window of the series.
    setObjectName(QStringLiteral("frmP200Series%1TruthTable").arg(series));
    setWindowTitle(table_.caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new TablePicture(table_, this));
    auto* note = new QLabel(kNote, this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);
    QFont noteFont(QStringLiteral("MS Sans Serif"));
    noteFont.setPointSizeF(9.75);
    note->setFont(noteFont);
    QPalette red = note->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    note->setPalette(red);
    layout->addWidget(note);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    // The button only emits closeRequested; the subwindow is closed by the connection made in
    // showP200TruthTable.
    connect(close, &QPushButton::clicked, this, &P200TruthTableWindow::closeRequested);
    layout->addWidget(close, 0, Qt::AlignRight);
}

P200TruthTableWindow* showP200TruthTable(QMdiArea& area, const QString& seriesCode) {
    // A code that is not a whole number reads as 0; like any value outside 1 to 3, it shows
    // nothing and returns null.
    const int series = seriesCode.trimmed().toInt();
    if (series < 1 || series > 3) {
        return nullptr;
    }
    const QString name = QStringLiteral("frmP200Series%1TruthTable").arg(series);
    for (QMdiSubWindow* child : area.subWindowList()) {
        if (child->widget() != nullptr && child->widget()->objectName() == name) {
            // An existing window is shown again, raised and activated instead of a second one
            // being opened.
            child->hide();
            child->show();
            child->raise();
            area.setActiveSubWindow(child);
            // A widget found by this name is taken to be a truth table window.
            return static_cast<P200TruthTableWindow*>(child->widget());
        }
    }
    auto* window = new P200TruthTableWindow(series);
    QMdiSubWindow* child =
        area.addSubWindow(window, Qt::SubWindow | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                      Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
    // With delete-on-close, closing the subwindow removes it together with its window, so the next
    // call builds a new one.
    child->setAttribute(Qt::WA_DeleteOnClose, true);
    QObject::connect(window, &P200TruthTableWindow::closeRequested, child, &QMdiSubWindow::close);
    // The subwindow is sized to its layout before it is shown.
    child->adjustSize();
    child->show();
    return window;
}

} // namespace velmont
