// The serial route: the one place that speaks the Modbus control's property protocol. Its
// requests on the wire, the status and values of each transaction, and its watched groups.
#include "link/DriveRoute.h"
#include "link/ModbusControl.h"
#include "link/ModbusFrame.h"
#include "link/ModbusRoute.h"
#include "link/ScriptedLink.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmont;
using test::ScriptedLink;

namespace {

// Turns spaced hex into bytes and frames them as RTU, so expected requests and scripted answers
// are written as bare address, function and data.
QByteArray rtu(const char* body) {
    return modbus::frameRtu(QByteArray::fromHex(QByteArray(body).replace(' ', "")));
}

// Builds a control on a scripted line plus a route over it. The route is declared last, so it is
// destroyed before the control it refers to.
struct Fixture {
    ScriptedLink* line = nullptr;
    std::unique_ptr<link::ModbusControl> control;
    std::unique_ptr<ModbusRoute> route;

    Fixture() {
        auto owned = std::make_unique<ScriptedLink>();
        // The raw pointer is taken before ownership moves into the control; it stays valid as long
        // as the control lives.
        line = owned.get();
        control = std::make_unique<link::ModbusControl>(std::move(owned), link::PortMap{});
        // A 300 ms reply timeout lets the silent-drive case end well inside finish's 2000 ms wait.
        control->setMsgTimeOut(300);
        control->setPortOpen(true);
        route = std::make_unique<ModbusRoute>(*control);
    }
    int finish() {
        QSignalSpy done(route.get(), &DriveRoute::finished);
        // Waits for the route's finished signal and returns its status argument; -99 marks that no
        // transaction ended in time.
        return done.wait(2000) ? done.first().first().toInt() : -99;
    }
};

} // namespace

class TstRoute : public QObject {
    Q_OBJECT
private slots:
    void transactionsOnTheWire() {
        Fixture f;
        f.line->answers << ScriptedLink::Answer{{5, rtu("01 03 04 00 02 00 05")}};
        f.route->startRead(0x092A, 2);
        QVERIFY(f.route->busy());
        QCOMPARE(f.finish(), 0);
        // Register 0x092A goes out as address 0x0929: the wire address is the register number
        // minus one.
        QCOMPARE(f.line->written.last(), rtu("01 03 09 29 00 02"));
        QCOMPARE(f.route->transactionRegister(), 0x092A);
        QCOMPARE(f.route->value(0), qint16(2));
        QCOMPARE(f.route->value(1), qint16(5));

        f.line->answers << ScriptedLink::Answer{{5, rtu("01 06 09 1a 01 2c")}};
        // 300 is sent big-endian as 01 2c, with function 6 and address 0x091A.
        f.route->startWriteSingle(0x091B, 300);
        QCOMPARE(f.finish(), 0);
        QCOMPARE(f.line->written.last(), rtu("01 06 09 1a 01 2c"));

        // 0x90 is function 16 with the exception bit set; the code after it, 2, becomes the
        // finished status.
        f.line->answers << ScriptedLink::Answer{{5, rtu("01 90 02")}};
        // A block write uses function 16; -5 is sent as the two's complement word ff fb.
        f.route->startWriteBlock(0x0002, {-5});
        QCOMPARE(f.finish(), 2); // the drive's exception code
        QCOMPARE(f.line->written.last(), rtu("01 10 00 01 00 01 02 ff fb"));

        f.route->startRead(0x2101, 1); // no answer scripted: the drive is silent
        QCOMPARE(f.finish(), DriveRoute::StatusTimeOut);
        QCOMPARE(f.route->status(), DriveRoute::StatusTimeOut);

        f.route->close();
        QVERIFY(!f.route->isOpen());
        QVERIFY(!f.control->PortOpen());
        f.route->startRead(1, 1); // nothing starts on a closed route
        QVERIFY(!f.route->busy());
    }

    void watchedGroups() {
        Fixture f;
        // A group that was never watched reads back as an empty list.
        QVERIFY(f.route->watched(QStringLiteral("status")).isEmpty());
        const QList<RegisterBlock> blocks{{0x2101, 1}, {0x2102, 16}};
        f.route->watch(QStringLiteral("status"), blocks);
        f.route->watch(QStringLiteral("trend"), {{0x2103, 4}});
        QCOMPARE(f.route->watched(QStringLiteral("status")), blocks);
        f.route->unwatch(QStringLiteral("trend"));
        QVERIFY(f.route->watched(QStringLiteral("trend")).isEmpty());
        QCOMPARE(f.route->watched(QStringLiteral("status")), blocks);
    }
};

QTEST_GUILESS_MAIN(TstRoute)
#include "tst_route.moc"
