#pragma once

#include <QList>
#include <QString>

namespace velmont {

class DriveLink;

// How a transfer's loop reads its parameters from the drive, row by row in the catalogue's order.
// Paced (fast transfers off, or the OPC route): each row is one UploadWhile of its register, as
// always. Fast: the row list is cut into runs of consecutive registers of at most kMaxBlock, and
// a row's value comes from the block read that starts at the first row of its run not yet read. A
// block the drive refuses (an exception) is read again one register at a time, so one register
// it will not give does not lose its neighbours.
class ParameterReads {
public:
    // The most registers one fast read asks for.
    static constexpr int kMaxBlock = 20;

    ParameterReads(DriveLink& link, QList<int> addresses);

    // The value of the row's register, read now or earlier with its block; DriveLink::kUploadError
    // when that read failed. Rows are asked for in order; code names the parameter to the OPC route.
    int value(int row, const QString& code = QString());
    // Of the transaction that brought the last value: its status, whether the line failed (no
    // answer, port gone: the transfer ends) and whether it brought no good answer at all.
    int status() const { return status_; }
    bool lineFailed() const { return lineFailed_; }
    bool failed() const { return failed_; }

private:
    bool fast() const;
    // The row's run, from the row on, as one block.
    void readBlock(int row);
    int readSingle(int row, const QString& code);
    void noteTransaction();

    DriveLink& link_;
    QList<int> addresses_;
    // Values held from a fast block read, for rows blockFirst_ .. blockFirst_ + values_.size() - 1.
    int blockFirst_ = -1;
    QList<int> values_;
    // Rows up to (not including) this one are read one at a time: their block was refused.
    int singlesUntil_ = -1;
    int status_ = 0;
    bool lineFailed_ = false;
    bool failed_ = false;
};

} // namespace velmont
