/*
 * Carries register traffic over OPC UA one transaction at a time, and polls subscribed items for
 * four data controls. open connects, browses from Objects to the named channel and device, proves
 * the link with one read of ST00.18, and starts a probe that reports serverLost. Each start turns
 * registers or item spellings into node ids under the device, takes a transaction id in begin and
 * sends a read or write. Its callback drops replies whose id is no longer current; otherwise
 * complete or end set result, status and quality and emit finished. close stops all of this and
 * ends any open transaction.
 */
#include "link/OpcUaRoute.h"

#include "app/Failure.h"
#include "app/Pacer.h"
#include "link/OpcItemName.h"
#include "link/opcua/OpcUaSync.h"

namespace velmont {

using opcua::NodeId;
using opcua::StatusCode;
namespace Status = opcua::Status;

namespace {

// A subscription read may take this long: a gateway answers for a silent drive only after its
// own time-out for each item, one after another.
int subscriptionTimeOut(int rate) {
    // At least 15 s, more for slow groups: a 5000 ms rate allows 20000 ms, while a 1000 ms rate
    // still gets 15000 ms.
    return qMax(15000, 4 * rate);
}

// Whether the server itself answers is asked of its own clock, which no drive stands behind.
constexpr int kProbeIntervalMs = 1500;
// Longer than the probe interval; probeServer skips while a probe is pending, so a slow answer
// makes it skip ticks instead of piling up requests.
constexpr int kProbeTimeOutMs = 3000;
const NodeId kServerCurrentTime = NodeId::numericId(0, 2258);

QVariant toQVariant(const opcua::Variant& v) {
    // Arrays and empty values are shown as text. Anything else that reads as a signed word becomes
    // an int before its own type is looked at, so word items always compare as ints in last_.
    if (v.isArray || v.values.isEmpty()) {
        return v.toDisplayString();
    }
    qint16 word = 0;
    if (v.toSignedWord(&word)) {
        return static_cast<int>(word);
    }
    const opcua::Scalar& s = v.values.first();
    if (const auto* b = std::get_if<bool>(&s)) {
        return *b;
    }
    if (const auto* t = std::get_if<QString>(&s)) {
        return *t;
    }
    if (const auto* i = std::get_if<qint64>(&s)) {
        return *i;
    }
    if (const auto* u = std::get_if<quint64>(&s)) {
        return *u;
    }
    if (const auto* d = std::get_if<double>(&s)) {
        return *d;
    }
    // Scalar types not listed above also fall back to their display text.
    return v.toDisplayString();
}

int qualityOf(StatusCode code) {
    // Good maps to good, Bad to bad, and every other code to uncertain.
    if (opcua::isGood(code)) {
        return OpcUaRoute::QualityGood;
    }
    return opcua::isBad(code) ? OpcUaRoute::QualityBad : OpcUaRoute::QualityUncertain;
}

// The reference among a browse's answer whose browse name is the given one.
std::optional<NodeId> childNamed(const opcua::BrowseReply& reply, const QString& name) {
    // The first reference with the name wins; references on other servers (serverIndex not 0)
    // never match.
    for (const opcua::ReferenceDescription& r : reply.browse.references) {
        if (r.browseName.name == name && r.nodeId.serverIndex == 0) {
            return r.nodeId.nodeId;
        }
    }
    return std::nullopt;
}

QString reasonOf(StatusCode code, const QString& why) {
    // Gives "Name: why", or the bare status name when no reason is given.
    return why.isEmpty() ? opcua::statusName(code) : opcua::statusName(code) + QStringLiteral(": ") + why;
}

} // namespace

int routeStatusOf(StatusCode code, bool serviceLevel) {
    // Good and uncertain codes both count as success, status 0.
    if (!opcua::isBad(code)) {
        return 0;
    }
    // This is a whole-service failure. The three codes for an undecodable, unknown or oversized
    // answer give StatusReadFailure; every other bad code gives StatusTimeOut.
    if (serviceLevel) {
        switch (code) {
        case Status::BadDecodingError:
        case Status::BadUnknownResponse:
        case Status::BadEncodingLimitsExceeded:
            return DriveRoute::StatusReadFailure;
        default:
            return DriveRoute::StatusTimeOut;
        }
    }
    // Per-item codes are compared with their low 16 bits cleared, so a code carrying info bits
    // still matches its base; the service case above compares codes whole.
    switch (code & 0xFFFF0000U) {
    case Status::BadNodeIdUnknown:
    case Status::BadNotWritable:
    case Status::BadNotReadable:
    case Status::BadUserAccessDenied:
        return 2;
    case Status::BadOutOfRange:
    case Status::BadTypeMismatch:
        return 3;
    default:
        return 4;
    }
}

// ---- OpcDataControl ----

OpcDataControl::OpcDataControl(OpcUaRoute& route, QString name) : route_(route), name_(std::move(name)) {}

void OpcDataControl::reset() {
    // Same as release: pending reads are cancelled, and all groups and remembered values are
    // dropped.
    release();
}

void OpcDataControl::release() {
    // Erasing the groups afterwards means any reply still arriving finds no group and returns.
    for (auto& [rate, group] : groups_) {
        if (group.pending != 0) {
            route_.client().cancel(group.pending);
        }
    }
    groups_.clear();
    // With last_ empty, the next read after a new subscribe reports every value as changed.
    last_.clear();
}

QStringList OpcDataControl::items() const {
    // One list of every group's items; an item subscribed at two rates appears twice.
    QStringList all;
    for (const auto& [rate, group] : groups_) {
        all += group.items;
    }
    return all;
}

void OpcDataControl::subscribe(const QList<OpcItemRow>& table) {
    // Every row is checked before groups_ is touched, so a bad row throws and leaves the
    // subscription as it was.
    std::map<int, QStringList> adding;
    for (const OpcItemRow& row : table) {
        if (row.item.trimmed().isEmpty()) {
            continue;
        }
        bool rateOk = false;
        bool bandOk = false;
        const int rate = row.rate.trimmed().toInt(&rateOk);
        row.deadband.trimmed().toDouble(&bandOk);
        // The tag must be exactly "tag", the rate a positive whole number of milliseconds, and the
        // dead band a number; blank item rows were skipped above.
        if (row.tag != QLatin1String("tag") || !rateOk || rate <= 0 || !bandOk) {
            throw Failure(err::TypeMismatch, QStringLiteral("The item table's row for %1 is not tag, rate, "
                                                            "dead band")
                                                 .arg(row.item));
        }
        adding[rate].append(row.item.trimmed());
    }
    for (auto& [rate, items] : adding) {
        Group& group = groups_[rate];
        for (const QString& item : items) {
            // An item already in the group at this rate is not added twice.
            if (!group.items.contains(item)) {
                group.items.append(item);
            }
        }
        // A group's timer is made once; later subscriptions at the same rate only extend its list.
        if (!group.timer) {
            group.timer = std::make_unique<QTimer>();
            group.timer->setInterval(rate);
            // A plain int copy for the lambda to capture.
            const int r = rate;
            connect(group.timer.get(), &QTimer::timeout, this, [this, r] { readGroup(r); });
            group.timer->start();
        }
    }
    // The first values come at once, not one period later.
    for (const auto& [rate, items] : adding) {
        // readGroup returns at once for a group whose read is still pending, so that group's new
        // items wait for the next tick.
        readGroup(rate);
    }
}

void OpcDataControl::readGroup(int rate) {
    auto it = groups_.find(rate);
    // At most one read per group is outstanding; timer ticks during a slow read are dropped, not
    // queued.
    if (it == groups_.end() || it->second.pending != 0) {
        return;
    }
    // The list is copied, so the reply is matched against the items as sent, even if subscribe
    // extends the group in the meantime.
    const QStringList items = it->second.items;
    QList<NodeId> nodes;
    nodes.reserve(items.size());
    for (const QString& item : items) {
        nodes.append(route_.nodeOf(item));
    }
    it->second.pending = route_.client().read(
        nodes,
        [this, rate, items](const opcua::ReadReply& reply) {
            auto group = groups_.find(rate);
            // Also catches a group erased and made again at the same rate, whose pending id no
            // longer equals this reply's.
            if (group == groups_.end() || group->second.pending != reply.id) {
                return; // released or reset since
            }
            group->second.pending = 0;
            // Counted for failed reads too.
            ++readsDone_;
            if (opcua::isBad(reply.result)) {
                // A service failure is reported once and leaves every remembered value as it was.
                emit readFailed(reply.result, reply.error);
                return;
            }
            std::vector<std::pair<QString, QVariant>> changes;
            // Bounded by both lists, so a short reply leaves the remaining items unreported.
            for (qsizetype i = 0; i < items.size() && i < reply.values.size(); ++i) {
                const opcua::DataValue& d = reply.values[i];
                // A bad or empty value is skipped, not reported; the last good one stays in last_.
                if (opcua::isBad(d.status) || d.value.isNull()) {
                    continue;
                }
                const QVariant v = toQVariant(d.value);
                auto known = last_.find(items[i]);
                // An item's first value is always reported; after that, only a different value is.
                if (known == last_.end() || known->second != v) {
                    last_[items[i]] = v;
                    changes.emplace_back(items[i], v);
                }
            }
            // A handler may release this control; what it released is not reported any more.
            for (const auto& [item, v] : changes) {
                if (groups_.find(rate) == groups_.end()) {
                    break;
                }
                emit valueChanged(item, v);
            }
        },
        subscriptionTimeOut(rate));
}

// ---- OpcUaRoute ----

OpcUaRoute::OpcUaRoute(const Pacer& pacer, QObject* parent)
    : DriveRoute(parent), pacer_(pacer), client_(std::make_unique<opcua::OpcUaClient>()) {
    // Controls OPCData1 to OPCData4 live in slots 0..3; data(n) counts n from 1.
    for (int n = 0; n < 4; ++n) {
        data_.at(static_cast<size_t>(n)) =
            std::make_unique<OpcDataControl>(*this, QStringLiteral("OPCData%1").arg(n + 1));
    }
    probe_.setInterval(kProbeIntervalMs);
    connect(&probe_, &QTimer::timeout, this, &OpcUaRoute::probeServer);
    connect(client_.get(), &opcua::OpcUaClient::disconnected, this,
            [this](StatusCode status, const QString& why) {
                // close clears open_ before disconnecting, so a disconnect it causes is not
                // reported as a loss.
                if (open_) {
                    emit serverLost(reasonOf(status, why));
                }
            });
}

OpcUaRoute::~OpcUaRoute() {
    // Releasing asks the client to cancel the controls' pending reads before the route and its
    // client go.
    for (auto& control : data_) {
        control->release();
    }
}

void OpcUaRoute::setServer(const QString& progId, const QString& endpointUrl) {
    progId_ = progId;
    endpointUrl_ = endpointUrl;
}

OpcDataControl& OpcUaRoute::data(int n) {
    // Controls are numbered from 1; 0 or 5 throws SubscriptOutOfRange.
    if (n < 1 || n > 4) {
        throw Failure(err::SubscriptOutOfRange, QStringLiteral("There is no OPC data control %1").arg(n));
    }
    return *data_.at(static_cast<size_t>(n - 1));
}

NodeId OpcUaRoute::nodeOf(const QString& fullItem) const {
    // A string-id device gets the item appended to its own id. With prefix "Ch.Dev." and item
    // "Ch.Dev.P09.41@WORD", the node is the device's id text plus ".P09.41@WORD" in its namespace.
    // Otherwise the full text is used as the id.
    if (device_.kind == NodeId::Kind::String && fullItem.startsWith(prefix_)) {
        return NodeId::stringId(device_.namespaceIndex,
                                device_.text + QLatin1Char('.') + fullItem.mid(prefix_.size()));
    }
    return NodeId::stringId(device_.namespaceIndex, fullItem);
}

QString OpcUaRoute::open(const QString& device, double connectSeconds) {
    // Returns an empty string on success and the reason text otherwise.
    if (open_) {
        return QStringLiteral("the OPC route is already open");
    }
    // "Ch.Dev.Sub" splits into channel "Ch" and device "Dev.Sub"; a name without a dot has no
    // device and is refused below.
    const QString channelName = device.section(QLatin1Char('.'), 0, 0);
    const QString deviceName = device.section(QLatin1Char('.'), 1);
    if (endpointUrl_.trimmed().isEmpty()) {
        return QStringLiteral("no address is known for the OPC server %1").arg(progId_);
    }
    if (channelName.isEmpty() || deviceName.isEmpty()) {
        return QStringLiteral("\"%1\" is no channel.device name").arg(device);
    }
    opcua::OpcUaSync sync(*client_, pacer_);
    // The last connection may still be saying goodbye to the server.
    sync.disconnect(2.0);
    const StatusCode connected = sync.connectToEndpoint(endpointUrl_, connectSeconds);
    if (opcua::isBad(connected)) {
        return reasonOf(connected, client_->lastError());
    }
    constexpr double kStepSeconds = 3.0;
    const opcua::BrowseReply objects =
        sync.browse(NodeId::numericId(0, opcua::Nodes::ObjectsFolder), kStepSeconds);
    std::optional<NodeId> channel = childNamed(objects, channelName);
    std::optional<NodeId> found;
    if (channel) {
        // Devices are looked for only in the channel found; with no channel, found stays empty.
        found = childNamed(sync.browse(*channel, kStepSeconds), deviceName);
    }
    if (!found) {
        sync.disconnect(1.0);
        // The Objects browse's own failure is reported when there is one; a missing channel or
        // device, or a failed channel browse, reports BadNodeIdUnknown.
        const StatusCode why = opcua::isBad(objects.result) ? objects.result : Status::BadNodeIdUnknown;
        return reasonOf(why, QStringLiteral("the server has no device %1").arg(device));
    }
    // Set before the link read, because nodeOf builds the item's node from them.
    device_ = *found;
    prefix_ = device + QLatin1Char('.');
    // The server may accept a connection and still not reach the module: one read proves it.
    const opcua::WordRead link =
        sync.readWord(nodeOf(prefix_ + QStringLiteral("ST00.18@WORD")), kStepSeconds);
    // Neither the read nor the quality of its value may be bad; on failure the prefix is cleared
    // and the route stays closed.
    if (opcua::isBad(link.result) || opcua::isBad(link.quality)) {
        sync.disconnect(1.0);
        prefix_.clear();
        return reasonOf(opcua::isBad(link.result) ? link.result : link.quality,
                        QStringLiteral("the server does not answer for %1").arg(device));
    }
    // open_ turns true only after the link read, so the disconnect handler and the probe stay
    // silent while opening.
    open_ = true;
    probe_.start();
    return {};
}

void OpcUaRoute::probeServer() {
    // At most one probe runs at a time, and none while closed.
    if (!open_ || probePending_ != 0) {
        return;
    }
    probePending_ = client_->read(
        {kServerCurrentTime},
        [this](const opcua::ReadReply& reply) {
            // A reply for a probe that is no longer pending, as after close, is dropped.
            if (reply.id != probePending_) {
                return;
            }
            probePending_ = 0;
            // This is only reported; the route stays open.
            if (open_ && opcua::isBad(reply.result)) {
                emit serverLost(reasonOf(reply.result, reply.error));
            }
        },
        kProbeTimeOutMs);
}

void OpcUaRoute::close() {
    // open_ is cleared first, so the disconnected handler and a late probe reply report no loss.
    const bool wasOpen = open_;
    open_ = false;
    probe_.stop();
    if (probePending_ != 0) {
        client_->cancel(probePending_);
        probePending_ = 0;
    }
    for (auto& control : data_) {
        control->release();
    }
    // An unfinished transaction is ended with BadConnectionClosed, which maps to StatusTimeOut, so
    // its caller still gets finished.
    if (transaction_ != 0) {
        end(Status::BadConnectionClosed, QStringLiteral("the route was closed"));
    }
    // A client still connecting is disconnected even though open never completed.
    if (wasOpen || client_->state() != opcua::OpcUaClient::State::Disconnected) {
        client_->disconnectFromServer();
    }
    prefix_.clear();
}

void OpcUaRoute::markUnanswered() {
    // Acts only when idle. It makes a transaction for register 0 and ends it at once with
    // BadNoCommunication, so finished carries StatusTimeOut and quality turns bad.
    if (busy()) {
        return;
    }
    begin(0);
    end(Status::BadNoCommunication, QStringLiteral("the module has no link to the drive"));
}

qint16 OpcUaRoute::value(int index) const {
    // Out-of-range indices, including any before a reply arrives, read 0.
    return index >= 0 && index < values_.size() ? values_[index] : qint16{0};
}

void OpcUaRoute::begin(int reg) {
    // From here on, replies carrying an earlier id are ignored; values_ starts empty for the new
    // transaction.
    transaction_ = nextTransaction();
    register_ = reg;
    values_.clear();
}

void OpcUaRoute::end(StatusCode result, const QString& why) {
    // Handles whole-service outcomes; the reason text is not kept.
    Q_UNUSED(why)
    result_ = result;
    status_ = routeStatusOf(result, true);
    // Quality drops to bad on failure and is otherwise left as it was.
    if (status_ != 0) {
        quality_ = QualityBad;
    }
    transaction_ = 0;
    emit finished(status_);
}

void OpcUaRoute::complete(const QList<StatusCode>& itemStatuses, int quality) {
    // The first bad item decides: Good, BadNotWritable, BadOutOfRange gives result BadNotWritable
    // and status 2.
    StatusCode firstBad = Status::Good;
    for (StatusCode s : itemStatuses) {
        if (opcua::isBad(s)) {
            firstBad = s;
            break;
        }
    }
    result_ = firstBad;
    // A negative quality asks for it to be derived. Writes pass −1, so their quality is bad when
    // any item failed and good otherwise.
    quality_ = quality >= 0 ? quality : qualityOf(firstBad);
    status_ = routeStatusOf(firstBad, false);
    transaction_ = 0;
    emit finished(status_);
}

void OpcUaRoute::startRead(int first, int quantity) {
    QStringList items;
    // Registers first to first + quantity − 1; a quantity of 0 or less gives an empty list, which
    // starts nothing and emits no finished.
    for (int reg = first; reg < first + quantity; ++reg) {
        items.append(opcItemName(reg));
    }
    startReadItems(items, 0);
}

void OpcUaRoute::startReadItems(const QStringList& items, int timeoutMs) {
    // Ignored calls emit no finished signal.
    if (!open_ || busy() || items.isEmpty()) {
        return;
    }
    QList<NodeId> nodes;
    for (const QString& item : items) {
        nodes.append(nodeOf(prefix_ + canonicalOpcItemName(item)));
    }
    // The transaction's register is that of the first item.
    begin(opcItemRegister(items.first()));
    const int id = transaction_;
    client_->read(
        nodes,
        [this, id](const opcua::ReadReply& reply) {
            if (id != transaction_) {
                return;
            }
            if (opcua::isBad(reply.result)) {
                end(reply.result, reply.error);
                return;
            }
            QList<StatusCode> statuses;
            for (const opcua::DataValue& d : reply.values) {
                qint16 word = 0;
                // A bad item keeps its own status with value 0; a good one that is not a signed
                // word becomes BadTypeMismatch, which maps to status 3. values_ gains one entry
                // per returned value, so value(i) lines up with item i.
                const bool isWord = opcua::isBad(d.status) || d.value.toSignedWord(&word);
                statuses.append(isWord ? d.status : Status::BadTypeMismatch);
                values_.append(word);
            }
            // Quality follows the first item alone; a reply with no values counts as bad.
            complete(statuses, reply.values.isEmpty() ? QualityBad : qualityOf(reply.values.first().status));
        },
        timeoutMs > 0 ? timeoutMs : kDefaultTimeOutMs);
}

void OpcUaRoute::startWriteItem(const QString& item, int value, int timeoutMs) {
    // The value becomes a qint16 modulo 65536, so 40000 is written as −25536.
    writeItems({canonicalOpcItemName(item)}, {static_cast<qint16>(value)}, timeoutMs);
}

void OpcUaRoute::startWriteSingle(int reg, int value) {
    writeItems({opcItemName(reg)}, {static_cast<qint16>(value)}, 0);
}

void OpcUaRoute::startWriteBlock(int first, const QVector<qint16>& values) {
    // An empty block gives no items and starts nothing.
    QStringList items;
    for (qsizetype i = 0; i < values.size(); ++i) {
        items.append(opcItemName(first + static_cast<int>(i)));
    }
    writeItems(items, values, 0);
}

void OpcUaRoute::writeItems(const QStringList& items, const QVector<qint16>& values, int timeoutMs) {
    // Nothing starts, and no finished is emitted, when the route is closed, busy or given no
    // items, or when names and values differ in count.
    if (!open_ || busy() || items.isEmpty() || items.size() != values.size()) {
        return;
    }
    QList<std::pair<NodeId, opcua::Variant>> writes;
    for (qsizetype i = 0; i < items.size(); ++i) {
        writes.append({nodeOf(prefix_ + items[i]), opcua::Variant::signedWord(values[i])});
    }
    begin(opcItemRegister(items.first()));
    // value(i) returns the written values after the write.
    values_ = values;
    const int id = transaction_;
    client_->write(
        writes,
        [this, id](const opcua::WriteReply& reply) {
            if (id != transaction_) {
                return;
            }
            if (opcua::isBad(reply.result)) {
                end(reply.result, reply.error);
                return;
            }
            // −1 lets complete derive quality from the item results.
            complete(reply.results, -1);
        },
        timeoutMs > 0 ? timeoutMs : kDefaultTimeOutMs);
}

} // namespace velmont
