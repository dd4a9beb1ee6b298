#pragma once

#include <QObject>
#include <QString>
#include <QVector>

namespace velmont::schematic {

// The symbols a technician chooses on the wiring schematic, each a one-character code. The
// drawing belongs to the open configuration: the view shows and changes it, the schematic file
// keeps it beside the configuration file.
enum class Symbol {
    // VQ1 and VQ2 (one page)
    Fuse,    // circuit protection: 0 breaker, 1 disconnect, 2 fused disconnect, 3 none
    Reactor, // line reactor: 0, 1
    DI1,     // input devices DI1 to DI11: 0 N.O., 3 N.C., 4 none
    DI2,
    DI3,
    DI4,
    DI5,
    DI6,
    DI7,
    DI8,
    DI9,
    DI10,
    DI11,
    BrakeResistor, // VQ1/VQ2: 0 absent, 1 present; VQ3: 0 to 3
    // VQ3 only (power wiring page and control wiring page)
    Feedback,      // encoder card: 1 and 2 fitted (two drawings), 0 none
    OpenCollector, // 0 OC, 1 TP
    EncoderVolts,  // 0 5 V, 1 12 V
    SinkSource,    // SW1: 1 sink, 0 source
};

// One place of the code line: the symbol and the codes it may hold.
struct CodePlace {
    Symbol symbol;
    QString codes;    // the allowed characters, e.g. "0123"
    QChar fixed = {}; // a place that always holds this character (the "X" of VQ1/VQ2)
};

// The code line of a series: 10 places below series 3, 18 from series 3 on.
QVector<CodePlace> codeLayout(int series);

class SchematicDrawing : public QObject {
    Q_OBJECT
public:
    explicit SchematicDrawing(QObject* parent = nullptr);

    // The symbols as a new drawing of that series starts them.
    void reset(int series);
    int series() const { return series_; }

    QChar code(Symbol symbol) const;
    // A code the symbol may not hold is refused (false, nothing changes).
    bool setCode(Symbol symbol, QChar code);

    // The code line as the schematic file keeps it.
    QString codeLine() const;
    // Applies a code line read from a file: each place takes its character when it is one of its
    // codes; places the line does not reach, or holds something else in, keep their code.
    void applyCodeLine(const QString& line);

signals:
    // A symbol's code changed (by the user or by a file).
    void changed(velmont::schematic::Symbol symbol);

private:
    int series_ = 2;
    QVector<QChar> codes_; // by Symbol
};

} // namespace velmont::schematic
