#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVector>

namespace velmont::trend {

// One plotted channel's samples: time stamps (milliseconds since the epoch) and values in a
// ring of fixed capacity. Once full, every append drops the oldest sample. Index 0 is the oldest
// sample held.
class SampleRing {
public:
    explicit SampleRing(int capacity);

    void append(qint64 stampMs, double value);
    void clear();

    int capacity() const { return static_cast<int>(stamps_.size()); }
    int size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    // How many samples were ever appended since the last clear: a view that drew up to n knows
    // that the samples from n on (those still held) are new to it.
    qint64 appended() const { return appended_; }

    qint64 stamp(int index) const { return stamps_[slot(index)]; }
    double value(int index) const { return values_[slot(index)]; }
    qint64 newestStamp() const { return stamp(size_ - 1); }
    qint64 oldestStamp() const { return stamp(0); }
    // The index of the first sample appended as number n (0-based count), or 0 when it has
    // already dropped out.
    int indexOfAppended(qint64 n) const;

private:
    int slot(int index) const { return (head_ + index) % capacity(); }

    QVector<qint64> stamps_;
    QVector<double> values_;
    int head_ = 0; // slot of the oldest sample
    int size_ = 0;
    qint64 appended_ = 0;
};

// Channels sampled together, one row at a time: every channel holds the same stamps.
class SampleSet {
public:
    SampleSet(int channels, int capacity);

    int channels() const { return static_cast<int>(rings_.size()); }
    const SampleRing& channel(int index) const { return rings_[index]; }
    int size() const { return rings_.isEmpty() ? 0 : rings_.front().size(); }

    // One value per channel, all at the same stamp; a row of the wrong width is refused.
    bool appendRow(qint64 stampMs, const QVector<double>& values);
    void clear();

private:
    QVector<SampleRing> rings_;
};

// A copy of the rows of a sample set at one moment, for writing out while sampling goes on.
struct SampleTable {
    QStringList headers; // one per column after the time stamp
    QVector<qint64> stamps;
    QVector<QVector<double>> columns;
};
SampleTable snapshot(const SampleSet& set, const QStringList& headers);

// CSV with a header row: "Time" and the column headers, then one row per sample: the local time
// stamp "yyyy-MM-dd hh:mm:ss.zzz" and the values in plain decimal (up to 6 significant digits
// after the point as needed). Fields with a comma or a quote are quoted.
bool writeCsv(const SampleTable& table, QIODevice& out);
// The same rows read back (for checks and for whoever imports the file): false on a file that is
// not of that form.
bool readCsv(QIODevice& in, SampleTable* table);

} // namespace velmont::trend
