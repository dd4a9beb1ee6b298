/*
 * Turns a finished query into the in-memory record set and reads cells at its current row. A read
 * throws a Failure when no row is current, or when the field or column does not exist.
 */
#include "catalogue/Recordset.h"

#include "app/Failure.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace velmont {

// Copies the column names once, then the values of every row the query yields. The walk afterwards
// works on these copies alone.
Recordset Recordset::fromQuery(QSqlQuery& query) {
    Recordset set;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        set.fields_.append(record.fieldName(i));
    }
    while (query.next()) {
        QVector<QVariant> row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i) {
            row.append(query.value(i));
        }
        set.rows_.append(std::move(row));
    }
    return set;
}

void Recordset::requireCurrent() const {
    // Also throws on an empty set, since position 0 is not below a count of zero.
    if (position_ < 0 || position_ >= recordCount()) {
        throw Failure(err::NoCurrentRecord,
                      QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    }
}

QVariant Recordset::value(const QString& field) const {
    requireCurrent();
    for (int i = 0; i < fields_.size(); ++i) {
        if (fields_[i].compare(field, Qt::CaseInsensitive) == 0) {
            return rows_[position_][i];
        }
    }
    throw Failure(3265, QStringLiteral("Item cannot be found in the collection: ") + field);
}

QVariant Recordset::value(int column) const {
    requireCurrent();
    if (column < 0 || column >= fields_.size()) {
        throw Failure(3265, QStringLiteral("Item cannot be found in the collection: column ") +
                                QString::number(column));
    }
    return rows_[position_][column];
}

} // namespace velmont
