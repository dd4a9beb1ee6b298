#pragma once

#include "link/PeerProcess.h"

#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>

namespace velmont::test {

// One node-opcua server (tests/link/opcua/server/server.js) with its certificates in a private
// folder, on a free port of 127.0.0.1; stopped with the object.
class NodeServer {
public:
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
        QStringList args = {QStringLiteral(VELMONT_OPCUA_SERVER_DIR "/server.js"), QStringLiteral("--port"),
                            QStringLiteral("0"), QStringLiteral("--pki"), dir_.path()};
        args += more;
        if (!process_.start(node, args, reason)) {
            return false;
        }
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
    int port() const { return port_; }
    qint64 pid() const { return process_.pid(); }
    QString folder() const { return dir_.path(); }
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

} // namespace velmont::test
