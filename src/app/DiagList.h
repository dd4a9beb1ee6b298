#pragma once

#include <QObject>
#include <QStringList>

namespace velmont {

// The developer diagnostics list: trace lines kept in memory only, shown by frmDiags.
class DiagList : public QObject {
    Q_OBJECT
public:
    const QStringList& lines() const { return lines_; }
    void append(const QString& line) {
        lines_.append(line);
        emit lineAdded(line);
    }
    void clear() {
        lines_.clear();
        emit cleared();
    }

    bool enabled = false; // DiagnosticsEnabled

signals:
    void lineAdded(const QString& line);
    void cleared();

private:
    QStringList lines_;
};

} // namespace velmont
