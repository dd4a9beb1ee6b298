/*
 * Fixed-capacity rings of time-stamped samples, grouped into sets of channels that share one
 * capacity, plus a flat table snapshot and its CSV form. append fills a ring until it reaches
 * capacity and then overwrites the oldest sample. It counts every append, so absolute sample
 * numbers can be mapped back to positions. snapshot copies a set into columns, taking the time
 * stamps from channel 0. writeCsv and readCsv convert that table to and from a "Time" column
 * followed by one column per header.
 */
#include "tools/trend/SampleRing.h"

#include <QDateTime>
#include <QLocale>
#include <QTextStream>
#include <algorithm>
#include <cmath>

namespace velmont::trend {

// A capacity below 1 is raised to 1, so cap in append is never zero for the modulo.
SampleRing::SampleRing(int capacity)
    : stamps_(std::max(1, capacity), 0), values_(std::max(1, capacity), 0.0) {}

void SampleRing::append(qint64 stampMs, double value) {
    const int cap = capacity();
    int at = 0;
    // Until the ring is full, samples go after the existing ones. Once full, head_ marks the
    // oldest slot, which is overwritten and then advanced. E.g. with capacity 3, after 4 appends
    // head_ is 1.
    if (size_ < cap) {
        at = slot(size_);
        ++size_;
    } else {
        at = head_;
        head_ = (head_ + 1) % cap;
    }
    stamps_[at] = stampMs;
    values_[at] = value;
    // appended_ keeps counting past capacity; indexOfAppended relies on this.
    ++appended_;
}

void SampleRing::clear() {
    // The storage is not cleared; a size_ of 0 hides the old samples.
    head_ = 0;
    size_ = 0;
    appended_ = 0;
}

int SampleRing::indexOfAppended(qint64 n) const {
    const qint64 first = appended_ - size_; // the count of the oldest sample held
    // Maps an absolute append count to a position among the held samples, clamped to 0..size_.
    // With capacity 3 and 5 appends, first is 2, so n 4 gives 2 and n 1 gives 0.
    return static_cast<int>(std::clamp<qint64>(n - first, 0, size_));
}

SampleSet::SampleSet(int channels, int capacity) : rings_(channels, SampleRing(capacity)) {}

bool SampleSet::appendRow(qint64 stampMs, const QVector<double>& values) {
    // A row must have one value per channel. A mismatch appends to no ring, which keeps all rings
    // the same length.
    if (values.size() != rings_.size()) {
        return false;
    }
    for (int i = 0; i < rings_.size(); ++i) {
        rings_[i].append(stampMs, values[i]);
    }
    return true;
}

void SampleSet::clear() {
    for (SampleRing& ring : rings_) {
        ring.clear();
    }
}

SampleTable snapshot(const SampleSet& set, const QStringList& headers) {
    SampleTable table;
    table.headers = headers;
    const int rows = set.size();
    // Only channels that have a header become columns; extra channels are left out.
    const int columns = std::min<int>(set.channels(), static_cast<int>(headers.size()));
    table.stamps.reserve(rows);
    if (set.channels() > 0) {
        const SampleRing& first = set.channel(0);
        for (int r = 0; r < rows; ++r) {
            table.stamps.append(first.stamp(r));
        }
    }
    table.columns.resize(columns);
    for (int c = 0; c < columns; ++c) {
        const SampleRing& ring = set.channel(c);
        table.columns[c].reserve(rows);
        for (int r = 0; r < rows; ++r) {
            table.columns[c].append(ring.value(r));
        }
    }
    // Headers beyond the column count are dropped, so every header has a column.
    table.headers = headers.mid(0, columns);
    return table;
}

namespace {

const QString kStampFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");

QString csvField(const QString& text) {
    // Fields holding a comma, quote or newline are quoted, with inner quotes doubled: a"b becomes
    // "a""b".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n'))) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString number(double v) {
    // NaN and infinities are written as empty fields, and readCsv reads those back as NaN.
    if (!std::isfinite(v)) {
        return QString();
    }
    // The drive's values come in tenths and hundredths: six places keep every one exact enough
    // to read back as the same double after rounding, without a trail of binary noise.
    QString text = QString::number(v, 'f', 6);
    // Trailing zeros, then a bare point, are cut: 12.5 prints as "12.500000" and becomes "12.5",
    // and 3.0 becomes "3".
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    // Rounding can leave "-0" for a tiny negative: -0.0000001 prints as "-0.000000" and is trimmed
    // to "-0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// Splits one CSV line; quoted fields may hold commas and doubled quotes.
QStringList splitCsv(const QString& line, bool* ok) {
    QStringList fields;
    QString field;
    bool quoted = false;
    *ok = true;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // A line that ends inside quotes fails the parse, though the fields read so far are still
    // returned.
    if (quoted) {
        *ok = false;
    }
    fields << field;
    return fields;
}

} // namespace

bool writeCsv(const SampleTable& table, QIODevice& out) {
    QTextStream stream(&out);
    stream << "Time";
    for (const QString& header : table.headers) {
        stream << ',' << csvField(header);
    }
    stream << "\r\n";
    for (int r = 0; r < table.stamps.size(); ++r) {
        stream << QDateTime::fromMSecsSinceEpoch(table.stamps[r]).toString(kStampFormat);
        for (const QVector<double>& column : table.columns) {
            // A column shorter than the stamps gets an empty field for each missing row.
            stream << ',' << number(r < column.size() ? column[r] : NAN);
        }
        stream << "\r\n";
    }
    stream.flush();
    return stream.status() == QTextStream::Ok;
}

bool readCsv(QIODevice& in, SampleTable* table) {
    *table = SampleTable{};
    QTextStream stream(&in);
    QString line;
    if (!stream.readLineInto(&line)) {
        return false;
    }
    bool ok = true;
    QStringList header = splitCsv(line, &ok);
    if (!ok || header.isEmpty() || header.front() != QLatin1String("Time")) {
        return false;
    }
    header.removeFirst();
    table->headers = header;
    table->columns.resize(header.size());
    while (stream.readLineInto(&line)) {
        // Blank lines are skipped. Any other line must have exactly one field per header plus the
        // time, or the whole read fails.
        if (line.isEmpty()) {
            continue;
        }
        const QStringList fields = splitCsv(line, &ok);
        if (!ok || fields.size() != header.size() + 1) {
            return false;
        }
        const QDateTime at = QDateTime::fromString(fields.front(), kStampFormat);
        if (!at.isValid()) {
            return false;
        }
        table->stamps.append(at.toMSecsSinceEpoch());
        for (int c = 0; c < header.size(); ++c) {
            const QString& text = fields[c + 1];
            bool isNumber = false;
            // An empty field reads as NaN; any other field that does not parse as a number fails
            // the read.
            const double v = text.isEmpty() ? NAN : text.toDouble(&isNumber);
            if (!text.isEmpty() && !isNumber) {
                return false;
            }
            table->columns[c].append(v);
        }
    }
    return true;
}

} // namespace velmont::trend
