#include "link/ParameterReads.h"

#include "link/DriveLink.h"
#include "link/DriveRoute.h"
#include "link/TransferSupport.h"

namespace velmont {

ParameterReads::ParameterReads(DriveLink& link, QList<int> addresses)
    : link_(link), addresses_(std::move(addresses)) {}

bool ParameterReads::fast() const {
    return link_.fastTransfers() && !link_.route().isOpc();
}

void ParameterReads::noteTransaction() {
    const DriveRoute& route = link_.route();
    status_ = route.status();
    lineFailed_ = velmont::lineFailed(route);
    failed_ = transactionFailed(route);
}

int ParameterReads::value(int row, const QString& code) {
    if (row < 0 || row >= addresses_.size()) {
        status_ = 0;
        lineFailed_ = false;
        failed_ = true;
        return DriveLink::kUploadError;
    }
    const bool held = blockFirst_ >= 0 && row >= blockFirst_ && row < blockFirst_ + values_.size();
    if (fast() && !held && row >= singlesUntil_) {
        readBlock(row);
        if (failed_ && row >= singlesUntil_) {
            return DriveLink::kUploadError;
        }
    }
    if (!fast() || row < singlesUntil_) {
        return readSingle(row, code);
    }
    return values_.at(row - blockFirst_);
}

int ParameterReads::readSingle(int row, const QString& code) {
    blockFirst_ = -1;
    values_.clear();
    link_.waitWhileBusy();
    int raw = DriveLink::kUploadError;
    if (!fast()) {
        raw = link_.UploadWhile(addresses_.at(row), 1, code);
        noteTransaction();
        return raw;
    }
    const bool good = link_.readNow(addresses_.at(row), 1);
    noteTransaction();
    if (good) {
        raw = link_.route().value(0);
    }
    // A transaction that ended well but was not this read (another one took the line) brought
    // no value either.
    failed_ = failed_ || !good;
    return raw;
}

void ParameterReads::readBlock(int row) {
    blockFirst_ = -1;
    values_.clear();
    int end = row + 1;
    while (end < addresses_.size() && end - row < kMaxBlock &&
           addresses_.at(end) == addresses_.at(end - 1) + 1) {
        ++end;
    }
    const int quantity = end - row;
    const bool good = link_.readNow(addresses_.at(row), quantity);
    noteTransaction();
    failed_ = failed_ || !good;
    if (good) {
        blockFirst_ = row;
        for (int i = 0; i < quantity; ++i) {
            values_.append(link_.route().value(i));
        }
        return;
    }
    // Refused by the drive: some register of the block is one it will not give. Read one by one,
    // so that each parameter gets its own answer. A single register refused is already that.
    if (quantity > 1 && status_ > 0 && !lineFailed_) {
        singlesUntil_ = end;
    }
}

} // namespace velmont
