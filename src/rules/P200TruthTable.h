#pragma once

#include <QStringList>
#include <QWidget>

class QMdiArea;

namespace velmont {

// The reference tables of the fixed voltage/frequency curves that P2.00 selects, per series.
struct P200Table {
    QString caption;
    QStringList header;      // P2.00, P2.04 ... P2.07
    QList<QStringList> rows; // one row per P2.00 choice
    QString footnote;        // what the cells mean, when they carry one value per base frequency
};

// The table of a series (1, 2 or 3); empty rows for any other series.
P200Table p200Table(int series);

// frmP200Series1TruthTable .. frmP200Series3TruthTable: the table drawn as a picture on white,
// the red note about 220 volt models and a Close button.
class P200TruthTableWindow final : public QWidget {
    Q_OBJECT
public:
    explicit P200TruthTableWindow(int series);

    int series() const { return series_; }
    const P200Table& table() const { return table_; }

signals:
    void closeRequested();

private:
    int series_;
    P200Table table_;
};

// Opens (or brings to the front) the window of the configuration's series in the frame's
// child area; nothing for a series other than 1, 2 or 3.
P200TruthTableWindow* showP200TruthTable(QMdiArea& area, const QString& seriesCode);

} // namespace velmont
