#pragma once

#include <QStringList>
#include <QVariant>
#include <QVector>

class QSqlQuery;

namespace velmont {

// A static, fully read record set: the row count is known before the walk, and moving
// past either end leaves no current record, as the catalogue readers expect.
class Recordset {
public:
    Recordset() = default;
    static Recordset fromQuery(QSqlQuery& query);

    int recordCount() const { return static_cast<int>(rows_.size()); }
    bool eof() const { return position_ >= recordCount(); }
    bool bof() const { return position_ < 0 || recordCount() == 0; }
    void moveFirst() { position_ = 0; }
    void moveNext() { ++position_; }
    void moveLast() { position_ = recordCount() - 1; }

    const QStringList& fieldNames() const { return fields_; }
    // Field names are matched without regard to case. Reading a field with no current
    // record, or a field the record set does not have, throws a Failure.
    QVariant value(const QString& field) const;
    QVariant value(int column) const;
    bool isNull(const QString& field) const { return value(field).isNull(); }

private:
    void requireCurrent() const;

    QStringList fields_;
    QVector<QVector<QVariant>> rows_;
    int position_ = 0;
};

} // namespace velmont
