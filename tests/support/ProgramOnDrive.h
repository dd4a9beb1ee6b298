#pragma once

// What the window tests that run the program against a drive share: the shipped catalogue in the
// test's folder, connecting through the connection window as a user does (a serial drive behind
// the first port, or an OPC device), and the writes a drive received, read from vqsim's trace.
#include "app/MainWindow.h"
#include "link/CommSettingsWindow.h"
#include "support/TestFolder.h"

#include <QByteArray>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace velmont::test {

// The shipped catalogue copied into the test's folder, writable as an installation's is.
inline bool copyShippedCatalogue(const TestFolder& folder) {
    const QString catalogue = folder.cataloguePath();
    return QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), catalogue) &&
           QFile::setPermissions(catalogue, QFile::ReadOwner | QFile::WriteOwner);
}

// Points the catalogue's entry of an OPC server at a test server's endpoint.
inline bool pointOpcServerAt(const QString& catalogue, const QString& server, const QString& endpoint) {
    const QString name = QStringLiteral("tst-opc-endpoint");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(catalogue);
        QSqlQuery update(db);
        ok = db.open() &&
             update.prepare(QStringLiteral("UPDATE tblOPCSevers SET EndpointUrl = ? WHERE ProgID = ?"));
        update.addBindValue(endpoint);
        update.addBindValue(server);
        ok = ok && update.exec();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The status panel shows a stopped drive within the time given.
inline bool driveShownStopped(MainWindow& main, int timeoutMs = 8000) {
    return QTest::qWaitFor(
        [&main] { return main.panel(2)->text().startsWith(QLatin1String("Drive Status - STOP")); },
        timeoutMs);
}

// Connects to the drive behind the first port of the port table: Modbus RTU, node 1.
inline bool connectSerialDrive(MainWindow& main) {
    main.runCommand(QStringLiteral("mnuConnect"));
    CommSettingsWindow* w = connectionWindow(main);
    if (w == nullptr) {
        return false;
    }
    w->cmbPort()->setCurrentIndex(0);
    emit w->cmbPort()->activated(0);
    w->cmbProtocol()->setCurrentIndex(3);
    emit w->cmbProtocol()->activated(3);
    w->txtAddress()->setText(QStringLiteral("1"));
    w->findChild<QPushButton*>(QStringLiteral("cmdConnect"))->click();
    w->cmdClose_Click();
    return driveShownStopped(main);
}

// Connects to a device of an OPC server the catalogue names.
inline bool connectOpcDevice(MainWindow& main, const QString& server, const QString& device) {
    main.runCommand(QStringLiteral("mnuConnect"));
    CommSettingsWindow* w = connectionWindow(main);
    if (w == nullptr) {
        return false;
    }
    w->cmbOPCVer()->setCurrentIndex(w->cmbOPCVer()->findText(server));
    emit w->cmbOPCVer()->activated(w->cmbOPCVer()->currentIndex());
    w->cmbPort()->setCurrentIndex(w->cmbPort()->findText(device));
    emit w->cmbPort()->activated(w->cmbPort()->currentIndex());
    w->findChild<QPushButton*>(QStringLiteral("cmdConnect"))->click();
    w->cmdClose_Click();
    return driveShownStopped(main);
}

// The values a register was written with, in order, from vqsim's trace of RTU requests (single
// writes and block writes starting at it).
inline QList<int> writesTo(const QString& trace, int reg) {
    QList<int> values;
    for (const QString& line : trace.split(QLatin1Char('\n'))) {
        const qsizetype arrow = line.indexOf(QLatin1String(" -> "));
        const QByteArray r = QByteArray::fromHex(line.left(arrow).toLatin1().replace(' ', ""));
        if (arrow < 0 || r.size() < 8 || (r.at(1) != 0x06 && r.at(1) != 0x10)) {
            continue;
        }
        const auto at = [&r](int i) {
            return static_cast<quint8>(r.at(i));
        };
        const int valueAt = r.at(1) == 0x06 ? 4 : 7;
        if ((at(2) << 8 | at(3)) + 1 == reg && r.size() >= valueAt + 2) {
            values << static_cast<qint16>(at(valueAt) << 8 | at(valueAt + 1));
        }
    }
    return values;
}

} // namespace velmont::test
