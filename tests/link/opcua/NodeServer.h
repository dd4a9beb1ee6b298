/*
 * Starts the external processes the OPC tests talk to. NodeServer runs node on the server script
 * with port 0 and its certificates in its own temporary folder, then reads the real port from the
 * "ready " line the server prints. DriveGateway asks the shipped catalogue for a drive type's
 * register addresses and writes them to a file. It then starts vqsim on TCP port 0, reads that
 * port from the "tcp " line, and starts a NodeServer pointed at it. Each start reports failure
 * through a reason string, and stop() ends the processes.
 */
#pragma once

#include "link/PeerProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>

namespace velmont::test {

// One node-opcua server (tests/link/opcua/server/server.js) with its certificates in a private
// folder, on a free port of 127.0.0.1; stopped with the object.
class NodeServer {
public:
    // reason must be non-null, since each failure writes it; more appends extra server options
    // after the fixed ones.
    bool start(QString* reason, const QStringList& more = {}) {
        const QString node = QStringLiteral(VELMONT_NODE);
        if (!dir_.isValid()) {
            *reason = QStringLiteral("no temporary folder");
            return false;
        }
        if (!QFileInfo::exists(QStringLiteral(VELMONT_OPCUA_SERVER_DIR "/node_modules/node-opcua"))) {
            *reason = QStringLiteral("node-opcua is not installed in " VELMONT_OPCUA_SERVER_DIR
                                     " (scripts/install-deps.sh installs it)");
            return false;
        }
        // Port 0 leaves the choice of port to the server; the port actually used is learned from
        // its output below.
        QStringList args = {QStringLiteral(VELMONT_OPCUA_SERVER_DIR "/server.js"), QStringLiteral("--port"),
                            QStringLiteral("0"), QStringLiteral("--pki"), dir_.path()};
        args += more;
        if (!process_.start(node, args, reason)) {
            return false;
        }
        // Waits up to 30 s for a line starting "ready "; mid(6) skips that prefix, so "ready
        // 41231" gives 41231. An empty or non-numeric line gives 0, which counts as failure, stops
        // the process and reports its error output.
        const QString line = process_.waitForLine(QStringLiteral("ready "), 30000);
        port_ = line.mid(6).toInt();
        if (port_ <= 0) {
            *reason = QStringLiteral("the server did not come up: %1").arg(process_.errorOutput());
            process_.stop();
            return false;
        }
        return true;
    }
    QString url() const { return QStringLiteral("opc.tcp://127.0.0.1:%1").arg(port_); }
    // Starts a server that is expected to refuse to come up: its exit code and output.
    int refusal(const QStringList& more, QString* output) {
        // No --port is passed here. The result is the exit code from waitForExit within 30 s, or
        // -1 with the start failure as output when the process never started.
        QString reason;
        QStringList args = {QStringLiteral(VELMONT_OPCUA_SERVER_DIR "/server.js"), QStringLiteral("--pki"),
                            dir_.path()};
        if (!process_.start(QStringLiteral(VELMONT_NODE), args + more, &reason)) {
            *output = reason;
            return -1;
        }
        return process_.waitForExit(30000, output);
    }
    int port() const { return port_; }
    qint64 pid() const { return process_.pid(); }
    QString folder() const { return dir_.path(); }
    // Signals only a running process; SIGSTOP freezes the server while the kernel still accepts
    // connections on its port, and SIGCONT resumes it.
    void signal(int sig) const {
        if (process_.running()) {
            ::kill(static_cast<pid_t>(process_.pid()), sig);
        }
    }
    void stop() { process_.stop(); }

private:
    QTemporaryDir dir_;
    PeerProcess process_;
    int port_ = 0;
};

// The parameter registers of a drive type, as the shipped catalogue lists them.
inline QList<int> catalogueRegisters(const QString& series, const QString& model, const QString& rev,
                                     QString* reason) {
    // A connection name of its own lets removeDatabase below drop exactly this connection. The
    // inner block destroys db and query first, because a connection still referenced is in use
    // when removed.
    const QString name = QStringLiteral("test-catalogue-registers");
    QList<int> registers;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(VELMONT_SHIPPED_CATALOGUE));
        // Opened read-only, so the shipped catalogue is never changed by a test.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            *reason = db.lastError().text();
        } else {
            QSqlQuery query(db);
            query.prepare(
                QStringLiteral("SELECT Address FROM tblDriveParameters WHERE Series = ? AND Model = ? "
                               "AND Rev = ? ORDER BY Address"));
            query.addBindValue(series);
            query.addBindValue(model);
            query.addBindValue(rev);
            // After a failed exec, next() finds no rows, so the error text set here is what the
            // caller sees.
            if (!query.exec()) {
                *reason = query.lastError().text();
            }
            while (query.next()) {
                registers << query.value(0).toInt();
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    // reason must be non-null; an empty list with no database error still fails with its own text,
    // so callers can test the list alone.
    if (registers.isEmpty() && reason->isEmpty()) {
        *reason =
            QStringLiteral("the catalogue lists no registers for drive %1/%2/%3").arg(series, model, rev);
    }
    return registers;
}

// vqsim over TCP with the node-opcua server in front of it as the drive's Ethernet module: the
// parameters of the drive type as the catalogue lists them, its status block and the module's link
// flag, at node 1.
struct DriveGateway {
    // Holds registers.txt, which the server reads while it runs, so it lives as long as the
    // gateway.
    QTemporaryDir dir;
    PeerProcess drive;
    NodeServer server;
    QList<int> registers;

    bool start(const QString& series, const QString& model, const QString& rev, QString* reason,
               const QStringList& driveOptions = {}) {
        registers = catalogueRegisters(series, model, rev, reason);
        if (registers.isEmpty()) {
            return false;
        }
        // Both spellings the file allows.
        QFile file(dir.filePath(QStringLiteral("registers.txt")));
        if (!dir.isValid() || !file.open(QIODevice::WriteOnly)) {
            *reason = QStringLiteral("cannot write the register file");
            return false;
        }
        // Even positions are written in decimal and odd ones in upper-case hex: addresses 256 and
        // 257 become "256" and "0x101".
        for (int i = 0; i < registers.size(); ++i) {
            file.write(i % 2 == 0 ? QByteArray::number(registers[i])
                                  : "0x" + QByteArray::number(registers[i], 16).toUpper());
            file.write("\n");
        }
        file.close();
        if (!drive.start(QStringLiteral(VQSIM_PROGRAM),
                         QStringList{QStringLiteral("--series"), series, QStringLiteral("--model"), model,
                                     QStringLiteral("--rev"), rev, QStringLiteral("--tcp"),
                                     QStringLiteral("0")} +
                             driveOptions,
                         reason)) {
            return false;
        }
        const QString first = drive.waitForLine(QStringLiteral("tcp "), 10000);
        if (first.isEmpty()) {
            *reason = QStringLiteral("vqsim did not come up: %1").arg(drive.errorOutput());
            return false;
        }
        return server.start(reason, {QStringLiteral("--gateway"), QStringLiteral("127.0.0.1:") + first.mid(4),
                                     QStringLiteral("--node"), QStringLiteral("1"),
                                     QStringLiteral("--registers"), file.fileName()});
    }

    // Stops the server before the drive behind it.
    void stop() {
        server.stop();
        drive.stop();
    }
};

} // namespace velmont::test
