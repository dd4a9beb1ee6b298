/*
 * Keeps one code character per Symbol and converts them to and from the code line of the schematic
 * file. codeLayout fixes the order of places for each series, the characters each place may hold
 * and any fixed filler. setCode, codeLine and applyCodeLine all walk that layout, so a symbol with
 * no place in the current series can be neither set nor saved. The series comes from reset, so
 * reset should run before a line is applied.
 */
#include "schematic/drawing/SchematicDrawing.h"

namespace velmont::schematic {

namespace {

// Counts on SinkSource being the last Symbol, because codes_ is sized by it; a symbol added after
// SinkSource needs this changed.
constexpr int kSymbolCount = static_cast<int>(Symbol::SinkSource) + 1;

int index(Symbol s) {
    return static_cast<int>(s);
}

// n counts from 1: di(1) is DI1 and di(11) is DI11.
Symbol di(int n) {
    return static_cast<Symbol>(static_cast<int>(Symbol::DI1) + n - 1);
}

} // namespace

QVector<CodePlace> codeLayout(int series) {
    const QString device = QStringLiteral("034");
    QVector<CodePlace> places;
    // Below series 3 the line has 10 places, and a new series 2 drawing reads "21444444X1".
    if (series < 3) {
        places << CodePlace{Symbol::Fuse, QStringLiteral("0123")}
               << CodePlace{Symbol::Reactor, QStringLiteral("01")};
        for (int n = 1; n <= 6; ++n) {
            places << CodePlace{di(n), device};
        }
        places << CodePlace{Symbol::BrakeResistor, QString(), QLatin1Char('X')}
               << CodePlace{Symbol::BrakeResistor, QStringLiteral("01")};
        return places;
    }
    // From series 3 on the line has 18 places, and a new drawing reads "1211011" followed by
    // eleven 4s.
    places << CodePlace{Symbol::BrakeResistor, QStringLiteral("0123")}
           << CodePlace{Symbol::Fuse, QStringLiteral("0123")}
           << CodePlace{Symbol::Reactor, QStringLiteral("01")}
           << CodePlace{Symbol::Feedback, QStringLiteral("012")}
           << CodePlace{Symbol::OpenCollector, QStringLiteral("01")}
           << CodePlace{Symbol::EncoderVolts, QStringLiteral("01")}
           << CodePlace{Symbol::SinkSource, QStringLiteral("01")};
    for (int n = 1; n <= 11; ++n) {
        places << CodePlace{di(n), device};
    }
    return places;
}

SchematicDrawing::SchematicDrawing(QObject* parent)
    : QObject(parent), codes_(kSymbolCount, QLatin1Char('0')) {
    reset(2);
}

void SchematicDrawing::reset(int series) {
    series_ = series;
    // A new drawing: fused disconnect, reactor 1, no input devices, the brake resistor fitted.
    codes_.fill(QLatin1Char('0'));
    codes_[index(Symbol::Fuse)] = QLatin1Char('2');
    codes_[index(Symbol::Reactor)] = QLatin1Char('1');
    // All eleven inputs are set, even below series 3 where only DI1 to DI6 appear on the line.
    for (int n = 1; n <= 11; ++n) {
        codes_[index(di(n))] = QLatin1Char('4');
    }
    codes_[index(Symbol::BrakeResistor)] = QLatin1Char('1');
    if (series >= 3) {
        // The VQ3 pages start as they are drawn: the encoder card fitted with open-collector
        // outputs on a 12 V supply, SW1 at "Sink". Each code is the one its drawing shows, so a
        // new drawing saved untouched reads back the same.
        codes_[index(Symbol::Feedback)] = QLatin1Char('1');
        codes_[index(Symbol::OpenCollector)] = QLatin1Char('0');
        codes_[index(Symbol::EncoderVolts)] = QLatin1Char('1');
        codes_[index(Symbol::SinkSource)] = QLatin1Char('1');
    }
}

QChar SchematicDrawing::code(Symbol symbol) const {
    return codes_[index(symbol)];
}

bool SchematicDrawing::setCode(Symbol symbol, QChar code) {
    // A code is refused when the series has no place for the symbol, the place is fixed, or the
    // code is not allowed there. The result is true, with no signal, when the code is already
    // held.
    for (const CodePlace& place : codeLayout(series_)) {
        if (place.symbol == symbol && place.fixed.isNull() && place.codes.contains(code)) {
            if (codes_[index(symbol)] != code) {
                codes_[index(symbol)] = code;
                emit changed(symbol);
            }
            return true;
        }
    }
    return false;
}

QString SchematicDrawing::codeLine() const {
    QString line;
    for (const CodePlace& place : codeLayout(series_)) {
        line += place.fixed.isNull() ? codes_[index(place.symbol)] : place.fixed;
    }
    return line;
}

void SchematicDrawing::applyCodeLine(const QString& line) {
    const QVector<CodePlace> places = codeLayout(series_);
    // A short line leaves the later places as they are, and extra characters are ignored. Each
    // accepted character goes through setCode, so changed fires once for each symbol that actually
    // alters.
    for (int i = 0; i < places.size() && i < line.size(); ++i) {
        if (places[i].fixed.isNull() && places[i].codes.contains(line[i])) {
            setCode(places[i].symbol, line[i]);
        }
    }
}

} // namespace velmont::schematic
