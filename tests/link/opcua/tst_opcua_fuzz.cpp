// Mutated server answers through the same reading path the client uses: the transport reader, then
// the decoders of Acknowledge, Error and every response. Whatever the bytes, the path must end in
// Good or in a Bad status with a reason, never read outside its buffer and never crash (the
// sanitizer build runs this too).
#include "link/opcua/UaMessages.h"
#include "opcua/UaServerSide.h"

#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

using namespace velmont::opcua;

namespace {

struct Outcome {
    StatusCode status = Status::Good;
    QString error;
    int messages = 0;
};

// What the client does with each message, without a socket.
Outcome runStream(const QByteArray& stream, QRandomGenerator& random) {
    UaTransportReader reader;
    reader.setLimits(65536, 1 << 20, 64);
    Outcome o;
    qsizetype at = 0;
    while (at < stream.size() && o.status == Status::Good) {
        // Arbitrary TCP segment boundaries.
        const qsizetype n = qMin<qsizetype>(stream.size() - at, 1 + random.bounded(200));
        QList<Incoming> got;
        const StatusCode fed = reader.feed(QByteArrayView(stream).sliced(at, n), &got);
        at += n;
        for (const Incoming& in : got) {
            UaReader r{QByteArrayView()};
            ++o.messages;
            switch (in.kind) {
            case Incoming::Kind::Acknowledge: {
                TransportLimits limits;
                if (decodeAcknowledge(in.body, &limits, &r)) {
                    reader.setAcknowledged(true);
                }
                break;
            }
            case Incoming::Kind::Error: {
                StatusCode s = Status::Good;
                QString reason;
                if (decodeErrorBody(in.body, &s, &reason, &r)) {
                    o.status = s;
                    o.error = reason.isEmpty() ? QStringLiteral("server error") : reason;
                }
                break;
            }
            case Incoming::Kind::Abort:
                break;
            case Incoming::Kind::OpenChannel:
            case Incoming::Kind::Message: {
                Response resp;
                if (decodeResponse(in.body, &resp, &r)) {
                    if (const auto* c = std::get_if<OpenChannelResult>(&resp.payload)) {
                        reader.setChannel(c->channelId);
                        reader.acceptToken(c->tokenId);
                    }
                }
                break;
            }
            }
            if (!r.ok() && o.status == Status::Good) {
                o.status = r.status();
                o.error = r.error();
            }
        }
        if (fed != Status::Good && o.status == Status::Good) {
            o.status = fed;
            o.error = reader.error();
        }
    }
    return o;
}

// A whole conversation as a server would send it: Acknowledge, channel, session, a read answer in
// several chunks, a write, a browse with a continuation point, an abort, a fault, an error.
QByteArray validConversation() {
    using namespace velmont::opcua::test;
    const quint32 ch = 42;
    quint32 seq = 1;
    QByteArray s = acknowledge();
    s += openResponse(ch, 3, seq++, 1, 600000);
    s += messageChunks(ch, 3, &seq, 2, createSessionBody(2, QStringLiteral("0")));
    s += messageChunks(ch, 3, &seq, 3, activateSessionBody(3));
    QList<DataValue> values;
    for (int i = 0; i < 20; ++i) {
        values.append(
            wordValue(static_cast<quint16>(i * 1000), i == 7 ? Status::BadNodeIdUnknown : Status::Good));
    }
    s += messageChunks(ch, 3, &seq, 4, readResponseBody(4, values), 90);
    s += messageChunks(ch, 3, &seq, 5, writeResponseBody(5, {Status::Good, Status::BadOutOfRange}));
    s += messageChunks(
        ch, 3, &seq, 6,
        browseResponseBody(6,
                           {folderReference(QStringLiteral("Channel1"), QStringLiteral("Channel1")),
                            folderReference(QStringLiteral("_System"), QStringLiteral("_System"))},
                           QByteArray("cp1")),
        70);
    QByteArray abort =
        frameSymmetric("MSG", ch, 3, seq++, 7, errorMessage(Status::BadResponseTooLarge, "x").mid(8));
    abort[3] = 'A';
    s += abort;
    s += messageChunks(ch, 3, &seq, 8, serviceFaultBody(8, Status::BadSessionIdInvalid));
    s += errorMessage(Status::BadTcpInternalError, QStringLiteral("bye"));
    return s;
}

QByteArray mutate(QByteArray s, QRandomGenerator& random) {
    const int edits = 1 + random.bounded(4);
    for (int e = 0; e < edits && !s.isEmpty(); ++e) {
        const qsizetype at = random.bounded(s.size());
        switch (random.bounded(7)) {
        case 0: // flip bits
            s[at] = static_cast<char>(s[at] ^ (1 << random.bounded(8)));
            break;
        case 1: // a random byte
            s[at] = static_cast<char>(random.bounded(256));
            break;
        case 2: // insert bytes
            s.insert(at, QByteArray(1 + random.bounded(8), static_cast<char>(random.bounded(256))));
            break;
        case 3: // delete bytes
            s.remove(at, 1 + random.bounded(8));
            break;
        case 4: // cut the stream short
            s.truncate(at);
            break;
        case 5: { // a lie in a length or size field: a 32-bit value at a random place
            const quint32 lies[] = {0xFFFFFFFFU, 0x7FFFFFFFU, 0x80000000U, 0,          1,
                                    8,           65535,       65537,       0x01000000U};
            const quint32 lie = lies[random.bounded(int(std::size(lies)))];
            if (at + 4 <= s.size()) {
                qToLittleEndian(lie, s.data() + at);
            }
            break;
        }
        default: { // a chunk type letter changed
            const char kinds[] = {'C', 'F', 'A', 'X'};
            const qsizetype header = s.indexOf("MSG", at);
            if (header >= 0 && header + 3 < s.size()) {
                s[header + 3] = kinds[random.bounded(4)];
            }
            break;
        }
        }
    }
    return s;
}

} // namespace

class TstOpcUaFuzz : public QObject {
    Q_OBJECT

private slots:
    void theValidConversationReadsClean() {
        QRandomGenerator random(1);
        const Outcome o = runStream(validConversation(), random);
        // It ends with the server's Error message, and nothing before it failed.
        QCOMPARE(statusName(o.status), statusName(Status::BadTcpInternalError));
        QCOMPARE(o.error, QStringLiteral("bye"));
        QCOMPARE(o.messages, 10);
    }

    void mutatedConversations() {
        const QByteArray valid = validConversation();
        QRandomGenerator random(20240611);
        int rejected = 0;
        int reachedTheEnd = 0;
        const int runs = 20000;
        for (int i = 0; i < runs; ++i) {
            const QByteArray stream = mutate(valid, random);
            const Outcome o = runStream(stream, random);
            if (isBad(o.status)) {
                if (o.error.isEmpty()) {
                    QFAIL(qPrintable(
                        QStringLiteral("run %1: %2 without a reason").arg(i).arg(statusName(o.status))));
                }
                if (o.status != Status::BadTcpInternalError) {
                    ++rejected;
                }
            } else {
                ++reachedTheEnd;
            }
        }
        qInfo("%d of %d mutated conversations were refused with a status, %d read to a clean end", rejected,
              runs, reachedTheEnd);
        // Most edits hit framing, lengths or types; a reader that refused nothing would be guessing.
        QVERIFY(rejected > runs / 2);
    }

    void liesInLengthFieldsOfEveryString() {
        // Every 4-byte position of a read answer, set to each lie in turn, decoded directly.
        const QByteArray body = test::readResponseBody(4, {test::wordValue(1), test::wordValue(2)});
        int refused = 0;
        for (qsizetype at = 0; at + 4 <= body.size(); ++at) {
            for (quint32 lie : {0xFFFFFFFFU, 0x7FFFFFFFU, 0xFFFFFFFEU, 0x00100000U}) {
                QByteArray b = body;
                qToLittleEndian(lie, b.data() + at);
                Response resp;
                UaReader r{QByteArrayView()};
                if (!decodeResponse(b, &resp, &r)) {
                    QVERIFY(isBad(r.status()));
                    QVERIFY(!r.error().isEmpty());
                    ++refused;
                }
            }
        }
        QVERIFY(refused > 0);
    }
};

QTEST_GUILESS_MAIN(TstOpcUaFuzz)
#include "tst_opcua_fuzz.moc"
