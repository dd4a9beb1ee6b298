// velmont-cli as a script runs it: the real program in a process of its own, against the
// simulated drive on a pseudo-terminal and the independent pymodbus slave, with a catalogue and
// error log of the test's own. Exit codes, JSON output and what reached the drive's wire.
#include "link/PeerProcess.h"
#include "opcua/NodeServer.h"
#include "support/DriveImage.h"
#include "support/TestFolder.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace velmont;

namespace {

// Outcome of one run: exitCode stays -1 on a time-out or a crash, and json stays empty unless
// --json was passed.
struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
    QJsonObject json;
    // Wall time from start to finish, which silentDriveIsALinkFailureAtTheRealTimeOut uses to
    // check the real time-out.
    qint64 ms = 0;
};

// One run of velmont-cli with the test's data folder.
CliResult runCli(const test::TestFolder& folder, QStringList arguments, int timeoutMs = 120000) {
    // --data is added only when the first argument is a command, so "--help" alone and an empty
    // argument list run without it, while "upload --help" still gets it.
    if (arguments.size() > 0 && !arguments.constFirst().startsWith(QLatin1Char('-'))) {
        arguments << QStringLiteral("--data") << folder.path();
    }
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(VELMONT_CLI), arguments);
    CliResult result;
    // On a time-out the process is killed and waited for so that none is left behind; exitCode
    // stays -1 and ms stays 0.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("velmont-cli did not end in time");
        return result;
    }
    result.ms = clock.elapsed();
    // A crash counts as -1, so no exit code the program returns can be mistaken for it.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    // Output is parsed only when --json was asked for. A parse error is added to err so that
    // describe shows it, and json is then an empty object.
    if (arguments.contains(QStringLiteral("--json"))) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(result.out.toUtf8(), &error);
        result.json = doc.object();
        if (error.error != QJsonParseError::NoError) {
            result.err += QStringLiteral("\n(output is not JSON: ") + error.errorString() + QLatin1Char(')');
        }
    }
    return result;
}

// Gives the folder its own writable copy of the shipped catalogue, so that tests can change it
// without touching the shipped file.
bool copyShippedCatalogue(const test::TestFolder& folder) {
    const QString catalogue = folder.cataloguePath();
    return QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), catalogue) &&
           QFile::setPermissions(catalogue, QFile::ReadOwner | QFile::WriteOwner);
}

// Runs one statement on a test folder's catalogue: the rows it changed, or -1 when it failed.
int changeCatalogue(const test::TestFolder& folder, const QString& statement) {
    // A named connection leaves the default one alone. The inner block destroys the database and
    // query objects before removeDatabase, which Qt requires for a connection that is no longer in
    // use.
    const QString connection = QStringLiteral("change");
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(folder.cataloguePath());
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(statement)) {
                rows = query.numRowsAffected();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return rows;
}

// Message shown when a check fails: the exit code and both output streams.
QString describe(const CliResult& r) {
    return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(r.exitCode).arg(r.out, r.err);
}

// The functions of the requests a drive was sent, from the simulated drive's RTU trace.
QList<int> functionsIn(const QString& trace) {
    // Functions in the order the requests reached the drive, duplicates included.
    QList<int> functions;
    for (const test::WireRequest& request : test::rtuRequestsIn(trace)) {
        functions.append(request.function);
    }
    return functions;
}

// Reads the file as Latin-1 and splits it on CRLF. An unreadable file gives an empty list, so
// value(0) is then an empty string.
QStringList fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
}

// Replaces the value of one slot's line ("101" + value) in a configuration file.
bool setFileValue(const QString& from, const QString& to, const QString& slotCode, const QString& value) {
    // Changes only the first line that starts with slotCode, is longer than it and is not a
    // comment.
    QStringList lines = fileLines(from);
    bool found = false;
    for (QString& line : lines) {
        if (line.startsWith(slotCode) && line.size() > slotCode.size() &&
            !line.startsWith(QLatin1Char('#'))) {
            line = slotCode + value;
            found = true;
            break;
        }
    }
    // Nothing is written when the slot is not found. The whole file is read before this open, so
    // from and to may be the same path, as at 647.
    QFile file(to);
    return found && file.open(QIODevice::WriteOnly) &&
           file.write(lines.join(QStringLiteral("\r\n")).toLatin1()) > 0;
}

// Returns the first difference for that parameter, or an empty object when there is none, which
// isEmpty then tests.
QJsonObject differenceOf(const QJsonObject& json, const QString& parameter) {
    const QJsonArray differences = json.value(QStringLiteral("differences")).toArray();
    for (const auto& d : differences) {
        if (d.toObject().value(QStringLiteral("parameter")).toString() == parameter) {
            return d.toObject();
        }
    }
    return {};
}

} // namespace

// folder_ and its catalogue copy are shared by every slot. Slots that change the catalogue make a
// TestFolder of their own, and the error log of folder_ grows across tests.
class TstCli : public QObject {
    Q_OBJECT

    test::TestFolder folder_;
    QString vqsim_ = QStringLiteral(VQSIM_PROGRAM);

    // A simulated drive on a pseudo-terminal of its own; its trace on stderr.
    QString startDrive(test::PeerProcess& drive, const QStringList& options) {
        // --verbose makes the simulator trace each request on stderr, which functionsIn parses. An
        // empty device name means it did not start.
        return drive.startDrive(vqsim_, QStringList{QStringLiteral("--verbose")} + options);
    }

private slots:
    void initTestCase() { QVERIFY(copyShippedCatalogue(folder_)); }

    void commandLine_data();
    void commandLine();
    void uploadVerifyDownloadDiffOnTheSimulatedDrive();
    void refusedDownloadWritesNothing_data();
    void refusedDownloadWritesNothing();
    void downloadTheDriveDoesNotTakeEndsWithItsDifferences();
    void silentDriveIsALinkFailureAtTheRealTimeOut();
    void uploadAndVerifyAgainstAnIndependentSlave();
    void reportAndPorts();
    void scanAndBackupOfALineWithASilentAndAnUnknownDrive();
    void uploadAndVerifyThroughTheOpcServer();
    void backupGoesOnPastADriveThatFailsItsUpload();
};

// Each row gives the arguments, the expected exit code, and a text that must appear on stdout or
// stderr. The rows expect 0 for help, 2 for usage errors and 4 for a missing file.
void TstCli::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("shows");
    const auto row = [](const char* name, const QStringList& args, int code, const char* text) {
        QTest::newRow(name) << args << code << QString::fromLatin1(text);
    };
    row("overview", {QStringLiteral("--help")}, 0, "Exit codes: 0 all good");
    row("nothing", {}, 2, "Commands:");
    row("unknown command", {QStringLiteral("frobnicate")}, 2, "unknown command \"frobnicate\"");
    // The help of every command must mention --json.
    for (const char* command :
         {"ports", "scan", "upload", "download", "verify", "diff", "backup", "report"}) {
        row(command, {QString::fromLatin1(command), QStringLiteral("--help")}, 0, "--json");
    }
    row("upload help names --fast", {QStringLiteral("upload"), QStringLiteral("--help")}, 0, "--fast");
    row("backup help names --nodes", {QStringLiteral("backup"), QStringLiteral("--help")}, 0, "--nodes");
    // x.vqc does not exist, yet the expected code is 2 and not the 4 of a missing file, so
    // argument checks come before any file is read.
    row("no port", {QStringLiteral("upload"), QStringLiteral("x.vqc")}, 2, "--port is required");
    row("bad protocol",
        {QStringLiteral("upload"), QStringLiteral("--port"), QStringLiteral("Com 1"),
         QStringLiteral("--protocol"), QStringLiteral("rtu-9x1"), QStringLiteral("x.vqc")},
        2, "--protocol takes one of");
    // 248 is one past the highest accepted node, 247.
    row("node out of range",
        {QStringLiteral("verify"), QStringLiteral("--port"), QStringLiteral("Com 1"),
         QStringLiteral("--node"), QStringLiteral("248"), QStringLiteral("x.vqc")},
        2, "--node takes 1 to 247");
    // 0 is outside the node range, so a list that includes it is refused.
    row("bad node list",
        {QStringLiteral("scan"), QStringLiteral("--port"), QStringLiteral("Com 1"), QStringLiteral("--nodes"),
         QStringLiteral("0-3")},
        2, "--nodes takes a list");
    row("diff needs two files", {QStringLiteral("diff"), QStringLiteral("a.vqc")}, 2, "diff takes two");
    row("unknown option", {QStringLiteral("report"), QStringLiteral("--frob"), QStringLiteral("a.vqc")}, 2,
        "frob");
    row("missing file", {QStringLiteral("report"), QStringLiteral("/nonexistent/a.vqc")}, 4, "no such file");
}

void TstCli::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, shows);
    // Text is looked for in stdout and stderr together, since a usage message may go to either.
    const CliResult r = runCli(folder_, arguments);
    QVERIFY2(r.exitCode == exitCode, qPrintable(describe(r)));
    QVERIFY2((r.out + r.err).contains(shows), qPrintable(describe(r)));
}

// The round trip a technician scripts: save a drive, check it, change it from a file, find the
// change, compare files. Every step's JSON is read as a script would.
void TstCli::uploadVerifyDownloadDiffOnTheSimulatedDrive() {
    // Series 02, model 05, revision 107 at node 3, as the upload's JSON and the file header then
    // report.
    test::PeerProcess drive;
    const QString device =
        startDrive(drive, {QStringLiteral("--series"), QStringLiteral("02"), QStringLiteral("--model"),
                           QStringLiteral("05"), QStringLiteral("--rev"), QStringLiteral("107"),
                           QStringLiteral("--node"), QStringLiteral("3")});
    QVERIFY(!device.isEmpty());
    const QStringList line{QStringLiteral("--port"), device,
                           QStringLiteral("--node"), QStringLiteral("3"),
                           QStringLiteral("--fast"), QStringLiteral("--json")};
    const QString saved = folder_.path(QStringLiteral("Configs/drive3.vqc"));

    CliResult r = runCli(folder_, QStringList{QStringLiteral("upload"), saved} + line);
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    // JSON gives series and model without a leading zero, while the file header keeps them as "02"
    // and "05": "#" + "02" + "05" + "107".
    QCOMPARE(r.json.value(QStringLiteral("series")).toString(), QStringLiteral("2"));
    QCOMPARE(r.json.value(QStringLiteral("model")).toString(), QStringLiteral("5"));
    QCOMPARE(r.json.value(QStringLiteral("revision")).toString(), QStringLiteral("107"));
    QVERIFY(r.json.value(QStringLiteral("modelName")).toString().startsWith(QLatin1String("VQ22T2P2")));
    QCOMPARE(r.json.value(QStringLiteral("file")).toString(), saved);
    const QStringList lines = fileLines(saved);
    QCOMPARE(lines.value(0), QStringLiteral("#0205107"));
    // The second header line is "#" followed by the path the file was saved under.
    QCOMPARE(lines.value(1), QStringLiteral("#") + saved);
    QVERIFY(lines.contains(QStringLiteral("10110"))); // P1.01 at its default, 10 s

    // A second upload onto the same file is refused unless asked for.
    r = runCli(folder_, QStringList{QStringLiteral("upload"), saved} + line);
    QVERIFY2(r.exitCode == 4, qPrintable(describe(r)));
    QVERIFY(r.json.value(QStringLiteral("message")).toString().contains(QLatin1String("--force")));

    // A file just uploaded must match its drive: exit 0 and no differences.
    r = runCli(folder_, QStringList{QStringLiteral("verify"), saved} + line);
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QVERIFY(r.json.value(QStringLiteral("differences")).toArray().isEmpty());

    const QString changed = folder_.path(QStringLiteral("Configs/drive3-ramp.vqc"));
    // Only slot 101 changes, to 12.5, and it goes into a new file, so saved keeps the original
    // value.
    QVERIFY(setFileValue(saved, changed, QStringLiteral("101"), QStringLiteral("12.5")));
    r = runCli(folder_, QStringList{QStringLiteral("download"), changed} + line);
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QTest::qWait(200); // the drive's trace reaches this process through the event loop
    const QList<int> functions = functionsIn(drive.errorOutput());
    QVERIFY2(functions.contains(0x03), "the download's trace was not read");
    // 0x03 reads and 0x10 writes multiple registers, the standard Modbus function codes.
    QVERIFY2(functions.contains(0x10), "the fast download writes with function 16");

    // The drive now holds 12.5 s: the first file no longer matches it, on exactly that parameter.
    r = runCli(folder_, QStringList{QStringLiteral("verify"), saved} + line);
    QVERIFY2(r.exitCode == 1, qPrintable(describe(r)));
    QCOMPARE(r.json.value(QStringLiteral("differences")).toArray().size(), 1);
    const QJsonObject ramp = differenceOf(r.json, QStringLiteral("P1.01"));
    // The file holds the old default of 10 while the drive now reports 12.5.
    QCOMPARE(ramp.value(QStringLiteral("file")).toString(), QStringLiteral("10"));
    QCOMPARE(ramp.value(QStringLiteral("drive")).toString(), QStringLiteral("12.5"));

    // Two files that differ only in slot 101: exit 1, and the second file's value is reported as
    // "second".
    r = runCli(folder_, {QStringLiteral("diff"), saved, changed, QStringLiteral("--json")});
    QVERIFY2(r.exitCode == 1, qPrintable(describe(r)));
    QCOMPARE(r.json.value(QStringLiteral("differences")).toArray().size(), 1);
    QCOMPARE(differenceOf(r.json, QStringLiteral("P1.01")).value(QStringLiteral("second")).toString(),
             QStringLiteral("12.5"));
    // Without --json, identical files exit 0 and print nothing.
    r = runCli(folder_, {QStringLiteral("diff"), saved, saved});
    QVERIFY2(r.exitCode == 0 && r.out.isEmpty(), qPrintable(describe(r)));

    // Against the catalogue defaults the changed file differs in P1.01 (and what the drive holds
    // apart from its defaults, such as its identity, in both).
    const CliResult before = runCli(
        folder_, {QStringLiteral("diff"), saved, QStringLiteral("--defaults"), QStringLiteral("--json")});
    r = runCli(folder_,
               {QStringLiteral("diff"), changed, QStringLiteral("--defaults"), QStringLiteral("--json")});
    QVERIFY2(before.exitCode == 0 || before.exitCode == 1, qPrintable(describe(before)));
    QVERIFY2(r.exitCode == 1, qPrintable(describe(r)));
    QVERIFY(differenceOf(before.json, QStringLiteral("P1.01")).isEmpty());
    QCOMPARE(differenceOf(r.json, QStringLiteral("P1.01")).value(QStringLiteral("value")).toString(),
             QStringLiteral("12.5"));
    QCOMPARE(differenceOf(r.json, QStringLiteral("P1.01")).value(QStringLiteral("default")).toString(),
             QStringLiteral("10"));
}

// A column's empty value means no change of that kind: an empty value with a slot code removes the
// line, and reachesDrive tells whether the drive is read before the refusal.
void TstCli::refusedDownloadWritesNothing_data() {
    QTest::addColumn<QString>("slotCode");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("driveOptions");
    QTest::addColumn<bool>("reachesDrive");
    QTest::addColumn<QString>("message");
    // 99999 for slot 101 is caught from the file and the catalogue alone, so the drive is never
    // asked.
    QTest::newRow("value beyond its limit")
        << QStringLiteral("101") << QStringLiteral("99999") << QString() << QStringList() << false
        << QStringLiteral("outside their limits");
    // The header claims revision 106 for a drive that reports 107, so the drive has to be read
    // before the mismatch is known.
    QTest::newRow("file of another revision") << QString() << QString() << QStringLiteral("#0205106")
                                              << QStringList() << true << QStringLiteral("Drive Mismatch");
    // Slot 101's line is removed, which makes the file damaged.
    QTest::newRow("damaged file") << QStringLiteral("101") << QString() << QString() << QStringList() << false
                                  << QStringLiteral("damaged");
    // Run from the serial line's own run command, as a drive in service may be.
    QTest::newRow("running drive") << QString() << QString() << QString()
                                   << QStringList{QStringLiteral("--serial-control"), QStringLiteral("--set"),
                                                  QStringLiteral("P9.27=1")}
                                   << true << QStringLiteral("Drive Is Running!");
}

// A check that refuses: exit 4, one line on stderr, a line in the error log, and not one write
// request on the drive's wire.
void TstCli::refusedDownloadWritesNothing() {
    QFETCH(QString, slotCode);
    QFETCH(QString, value);
    QFETCH(QString, header);
    QFETCH(QStringList, driveOptions);
    QFETCH(bool, reachesDrive);
    QFETCH(QString, message);
    test::PeerProcess drive;
    const QString device = startDrive(drive, QStringList{QStringLiteral("--series"), QStringLiteral("02"),
                                                         QStringLiteral("--model"), QStringLiteral("05"),
                                                         QStringLiteral("--rev"), QStringLiteral("107")} +
                                                 driveOptions);
    QVERIFY(!device.isEmpty());
    const QStringList line{QStringLiteral("--port"), device, QStringLiteral("--fast")};
    const QString good = folder_.path(QStringLiteral("Configs/refused-base.vqc"));
    // Removed first because a second upload onto an existing file is refused without --force.
    QFile::remove(good);
    CliResult r = runCli(folder_, QStringList{QStringLiteral("upload"), good} + line);
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QTest::qWait(200);
    drive.errorOutput(); // the upload's trace is not this case's

    const QString bad = folder_.path(QStringLiteral("Configs/refused.vqc"));
    QStringList lines = fileLines(good);
    if (!header.isEmpty()) {
        lines[0] = header;
    }
    // Starts at 1 to skip the header and stops at the first matching line.
    for (qsizetype n = 1; n < lines.size(); ++n) {
        if (!slotCode.isEmpty() && lines[n].startsWith(slotCode) && !lines[n].startsWith(QLatin1Char('#'))) {
            if (value.isEmpty()) {
                lines.removeAt(n); // a line missing: the file is damaged
            } else {
                lines[n] = slotCode + value;
            }
            break;
        }
    }
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(lines.join(QStringLiteral("\r\n")).toLatin1());
    file.close();
    // Counts the lines already in the log so that only the ones this download adds are searched.
    const int logBefore = static_cast<int>(folder_.logLines().size());

    r = runCli(folder_, QStringList{QStringLiteral("download"), bad, QStringLiteral("--json")} + line);
    QVERIFY2(r.exitCode == 4, qPrintable(describe(r)));
    QVERIFY2(r.json.value(QStringLiteral("message")).toString().contains(message), qPrintable(describe(r)));
    // Exactly one newline, so the refusal is a single line on stderr.
    QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
    QVERIFY(r.err.startsWith(QLatin1String("velmont-cli: ")));
    const QStringList log = folder_.logLines().mid(logBefore);
    QVERIFY2(
        std::any_of(log.cbegin(), log.cend(),
                    [](const QString& l) { return l.contains(QLatin1String("velmont-cli download: ")); }),
        qPrintable(log.join(QLatin1Char('\n'))));
    QTest::qWait(200); // the drive's trace reaches this process through the event loop
    const QList<int> functions = functionsIn(drive.errorOutput());
    if (reachesDrive) {
        QVERIFY2(functions.contains(0x03), "the drive's trace was not read"); // identified, then refused
    } else {
        QVERIFY2(functions.isEmpty(), "the file was refused before the drive was reached");
    }
    // 0x06 and 0x10 are the single- and multiple-register writes; neither may appear in any case.
    QVERIFY2(!functions.contains(0x06) && !functions.contains(0x10), "a refused download wrote to the drive");
}

// The drive refuses a value this installation's catalogue allows (a catalogue that says more than
// the drive's firmware): the rest is written, and the verification's difference is the result,
// exit 1, as the file and drive values of that parameter alone.
void TstCli::downloadTheDriveDoesNotTakeEndsWithItsDifferences() {
    // Uses a folder of its own because the catalogue change must not reach other tests. The UPDATE
    // is expected to change exactly one row.
    test::TestFolder folder;
    QVERIFY(copyShippedCatalogue(folder));
    QCOMPARE(changeCatalogue(folder,
                             QStringLiteral("UPDATE tblDriveParameters SET max = 3200 WHERE Series = "
                                            "'02' AND Model = '05' AND Rev = '107' AND Parameter = '101'")),
             1);
    test::PeerProcess drive;
    const QString device =
        startDrive(drive, {QStringLiteral("--series"), QStringLiteral("02"), QStringLiteral("--model"),
                           QStringLiteral("05"), QStringLiteral("--rev"), QStringLiteral("107")});
    QVERIFY(!device.isEmpty());
    const QStringList line{QStringLiteral("--port"), device, QStringLiteral("--fast"),
                           QStringLiteral("--json")};
    const QString saved = folder.path(QStringLiteral("Configs/drive.vqc"));
    CliResult r = runCli(folder, QStringList{QStringLiteral("upload"), saved} + line);
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    const QString changed = folder.path(QStringLiteral("Configs/drive-long-ramps.vqc"));
    // Slot 101 gets 3100, above what the drive takes but under the raised limit of 3200. Slot 102
    // gets 2000, rewritten in place by the second call.
    QVERIFY(setFileValue(saved, changed, QStringLiteral("101"), QStringLiteral("3100")));
    QVERIFY(setFileValue(changed, changed, QStringLiteral("102"), QStringLiteral("2000")));

    r = runCli(folder, QStringList{QStringLiteral("download"), changed} + line);
    // The download goes through but ends with exit 1, with one difference: the file says 3100 and
    // the drive kept 10.
    QVERIFY2(r.exitCode == 1, qPrintable(describe(r)));
    const QJsonArray differences = r.json.value(QStringLiteral("differences")).toArray();
    QCOMPARE(differences.size(), 1);
    const QJsonObject ramp = differenceOf(r.json, QStringLiteral("P1.01"));
    QCOMPARE(ramp.value(QStringLiteral("file")).toString(), QStringLiteral("3100"));
    QCOMPARE(ramp.value(QStringLiteral("drive")).toString(), QStringLiteral("10"));
    QVERIFY2(r.err.contains(QLatin1String("velmont-cli: the drive differs from the file after the download")),
             qPrintable(describe(r)));
    // Its neighbour in the same block reached the drive.
    r = runCli(folder, QStringList{QStringLiteral("verify"), saved} + line);
    QVERIFY2(r.exitCode == 1, qPrintable(describe(r)));
    QCOMPARE(r.json.value(QStringLiteral("differences")).toArray().size(), 1);
    QCOMPARE(differenceOf(r.json, QStringLiteral("P1.02")).value(QStringLiteral("drive")).toString(),
             QStringLiteral("2000"));
}

// Nobody answers at the node: the program's own 3 s time-out, not a shortened one, then exit 3,
// the reason on one line and in the log, and no file.
void TstCli::silentDriveIsALinkFailureAtTheRealTimeOut() {
    test::PeerProcess drive;
    // The simulator is given the "silent on" fault.
    const QString device = startDrive(drive, {QStringLiteral("--fault"), QStringLiteral("silent on")});
    QVERIFY(!device.isEmpty());
    const QString path = folder_.path(QStringLiteral("Configs/silent.vqc"));
    const CliResult r = runCli(folder_, {QStringLiteral("upload"), path, QStringLiteral("--port"), device,
                                         QStringLiteral("--json")});
    QVERIFY2(r.exitCode == 3, qPrintable(describe(r)));
    // At least the 3 s time-out but under 8 s, so a shortened or doubled wait fails the check.
    QVERIFY2(r.ms >= 3000 && r.ms < 8000, qPrintable(QString::number(r.ms)));
    QVERIFY(r.json.value(QStringLiteral("message"))
                .toString()
                .startsWith(QLatin1String("no drive answered at ")));
    // A failed upload leaves no file behind.
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(folder_.logLines().constLast().contains(QLatin1String("velmont-cli upload: no drive answered")));
}

// Upload and verify against a slave nobody here wrote: pymodbus serving a VQ2 drive's register
// image built from the catalogue's defaults with some values changed.
void TstCli::uploadAndVerifyAgainstAnIndependentSlave() {
    // Maps register to value from the catalogue's defaults for series 02, model 05, revision 107.
    QMap<int, int> image = test::factoryImage(folder_.cataloguePath(), QStringLiteral("02"),
                                              QStringLiteral("05"), QStringLiteral("107"));
    QCOMPARE(image.value(0x092A), 2);
    QCOMPARE(image.value(0x092B), 5);
    image.insert(0x0102, 125); // P1.01 = 12.5 s
    image.insert(0x0802, 25);  // P8.01 = 2.5
    const QString imagePath = folder_.path(QStringLiteral("image.txt"));
    QVERIFY(test::writeImage(image, 107, imagePath)); // ST00.16: the firmware revision
    test::ModbusPeer peer;
    QString reason;
    // pymodbus serves the image over RTU as node 7; reason explains why it failed to start.
    QVERIFY2(peer.start(QStringLiteral("rtu"), 7, &reason, {QStringLiteral("--image"), imagePath}),
             qPrintable(reason));

    for (const bool fast : {false, true}) {
        QStringList line{QStringLiteral("--port"), peer.masterDevice(), QStringLiteral("--node"),
                         QStringLiteral("7"), QStringLiteral("--json")};
        if (fast) {
            line << QStringLiteral("--fast");
        }
        const QString path =
            folder_.path(fast ? QStringLiteral("Configs/peer-fast.vqc") : QStringLiteral("Configs/peer.vqc"));
        // Each upload and verify is given up to 300 s instead of the default 120 s.
        CliResult r = runCli(folder_, QStringList{QStringLiteral("upload"), path} + line, 300000);
        QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
        const QStringList lines = fileLines(path);
        // Each line is the slot code followed by the value: "101" + "12.5" and "801" + "2.5".
        QVERIFY(lines.contains(QStringLiteral("10112.5")));
        QVERIFY(lines.contains(QStringLiteral("8012.5")));
        r = runCli(folder_, QStringList{QStringLiteral("verify"), path} + line, 300000);
        QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
        // The differing-file check runs only on the fast pass.
        if (!fast) {
            continue;
        }
        // A file with another ramp is found different, on that parameter alone.
        const QString other = folder_.path(QStringLiteral("Configs/peer-other.vqc"));
        QVERIFY(setFileValue(path, other, QStringLiteral("101"), QStringLiteral("20")));
        r = runCli(folder_, QStringList{QStringLiteral("verify"), other} + line);
        QVERIFY2(r.exitCode == 1, qPrintable(describe(r)));
        QCOMPARE(r.json.value(QStringLiteral("differences")).toArray().size(), 1);
        QCOMPARE(differenceOf(r.json, QStringLiteral("P1.01")).value(QStringLiteral("drive")).toString(),
                 QStringLiteral("12.5"));
    }
    // Stops the slave once both passes are done.
    peer.stop();
}

void TstCli::reportAndPorts() {
    test::PeerProcess drive;
    const QString device = startDrive(drive, {});
    QVERIFY(!device.isEmpty());
    const QString path = folder_.path(QStringLiteral("Configs/report.vqc"));
    QFile::remove(path);
    // The upload's file feeds both the report and the verify over "Com 9" below.
    CliResult r = runCli(folder_, {QStringLiteral("upload"), path, QStringLiteral("--port"), device,
                                   QStringLiteral("--fast")});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));

    r = runCli(folder_, {QStringLiteral("report"), path});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    QVERIFY(lines.contains(QStringLiteral("Orlenda VQ Drives Configuration Report")));
    QVERIFY(lines.contains(QStringLiteral("Config Name: report.vqc")));
    QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const QString& l) {
        // The header row of the parameter table has "Value" starting at character 59.
        return l.startsWith(QLatin1String("Parameter")) && l.mid(59).startsWith(QLatin1String("Value"));
    }));
    r = runCli(folder_, {QStringLiteral("report"), path, QStringLiteral("--json")});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    // The JSON has one line fewer than the split text; the split leaves an empty element after the
    // output's final newline.
    QCOMPARE(r.json.value(QStringLiteral("lines")).toArray().size(), lines.size() - 1);

    // A device behind "Com 9" of the installation's port table is listed under that name.
    {
        // Maps "Com 9" to the simulator's device with a bound value. INSERT OR REPLACE allows for
        // a row already present for port 9.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ports"));
        db.setDatabaseName(folder_.cataloguePath());
        QVERIFY(db.open());
        QSqlQuery insert(db);
        QVERIFY(insert.prepare(
            QStringLiteral("INSERT OR REPLACE INTO tblComPorts (Port, Device) VALUES (9, ?)")));
        insert.addBindValue(device);
        QVERIFY(insert.exec());
        db.close();
    }
    // Removed after the block has destroyed the database object, as at 339.
    QSqlDatabase::removeDatabase(QStringLiteral("ports"));
    r = runCli(folder_, {QStringLiteral("ports"), QStringLiteral("--json")});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    const QJsonArray ports = r.json.value(QStringLiteral("ports")).toArray();
    // The port must be listed by its table name and device, and reported present.
    QVERIFY(std::any_of(ports.cbegin(), ports.cend(), [&device](const QJsonValue& p) {
        const QJsonObject o = p.toObject();
        return o.value(QStringLiteral("port")).toString() == QLatin1String("Com 9") &&
               o.value(QStringLiteral("device")).toString() == device &&
               o.value(QStringLiteral("present")).toBool();
    }));
    // "Com 9" then reaches the drive.
    r = runCli(folder_, {QStringLiteral("verify"), path, QStringLiteral("--port"), QStringLiteral("Com 9"),
                         QStringLiteral("--fast")});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
}

// A plant's line: two drives the catalogue knows, one that does not answer, and one whose model
// and firmware this installation's catalogue does not have (a newer drive than the program).
void TstCli::scanAndBackupOfALineWithASilentAndAnUnknownDrive() {
    // Gives node 6's type, 01:06:109, no models and no parameters in this folder's catalogue, so
    // that drive is unknown.
    test::TestFolder folder;
    QVERIFY(copyShippedCatalogue(folder));
    QVERIFY(changeCatalogue(folder, QStringLiteral("DELETE FROM tblDriveParameters WHERE Series = '01' AND "
                                                   "Model = '06' AND Rev = '109'")) > 0);
    QVERIFY(changeCatalogue(folder, QStringLiteral("DELETE FROM tblDriveModels WHERE SeriesCode = '01' AND "
                                                   "ModelCode = '06' AND Rev = '109'")) > 0);

    test::PeerProcess line;
    // Each --drive is node:series:model:revision; node 4 is made silent.
    const QString device = startDrive(line, {QStringLiteral("--drive"), QStringLiteral("1:02:05:107"),
                                             QStringLiteral("--drive"), QStringLiteral("2:03:08:104"),
                                             QStringLiteral("--drive"), QStringLiteral("4:02:05:107"),
                                             QStringLiteral("--drive"), QStringLiteral("6:01:06:109"),
                                             QStringLiteral("--fault"), QStringLiteral("node 4 silent on")});
    QVERIFY(!device.isEmpty());
    const QStringList options{QStringLiteral("--port"), device, QStringLiteral("--nodes"),
                              QStringLiteral("1-7"), QStringLiteral("--json")};

    CliResult r = runCli(folder, QStringList{QStringLiteral("scan")} + options);
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    const QJsonArray drives = r.json.value(QStringLiteral("drives")).toArray();
    QStringList seen;
    for (const auto& d : drives) {
        const QJsonObject o = d.toObject();
        seen.append(QStringLiteral("%1:%2:%3:%4")
                        .arg(o.value(QStringLiteral("node")).toInt())
                        .arg(o.value(QStringLiteral("series")).toString(),
                             o.value(QStringLiteral("model")).toString(),
                             o.value(QStringLiteral("revision")).toString()));
    }
    // The silent node 4 is absent. The unknown node 6 is still listed, with an empty model name,
    // as checked at 819.
    QCOMPARE(seen, (QStringList{QStringLiteral("1:2:5:107"), QStringLiteral("2:3:8:104"),
                                QStringLiteral("6:1:6:109")}));
    QVERIFY(drives.at(0)
                .toObject()
                .value(QStringLiteral("modelName"))
                .toString()
                .startsWith(QLatin1String("VQ22T2P2")));
    QCOMPARE(drives.at(2).toObject().value(QStringLiteral("modelName")).toString(), QString());

    const QString target = folder.path(QStringLiteral("backup/nightly"));
    r = runCli(folder, QStringList{QStringLiteral("backup"), target, QStringLiteral("--fast")} + options);
    // Exit 5 here, where one drive found by the scan failed its backup.
    QVERIFY2(r.exitCode == 5, qPrintable(describe(r)));
    const QJsonArray saved = r.json.value(QStringLiteral("drives")).toArray();
    // Three entries, one for each drive the scan found; node 4 was never found, so it gets none.
    QCOMPARE(saved.size(), 3);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    for (const auto& d : saved) {
        const QJsonObject o = d.toObject();
        const int node = o.value(QStringLiteral("node")).toInt();
        if (node == 6) {
            QCOMPARE(o.value(QStringLiteral("exitCode")).toInt(), 4);
            QVERIFY(o.value(QStringLiteral("message"))
                        .toString()
                        .contains(QLatin1String("catalogue has no parameters")));
            QVERIFY(!o.contains(QStringLiteral("file")));
            continue;
        }
        QCOMPARE(o.value(QStringLiteral("exitCode")).toInt(), 0);
        const QString file = o.value(QStringLiteral("file")).toString();
        // The node is padded to two digits, so node 1 gives "node01_VQ".
        QVERIFY2(QFileInfo(file).fileName().startsWith(
                     QStringLiteral("node%1_VQ").arg(node, 2, 10, QLatin1Char('0'))),
                 qPrintable(file));
        QVERIFY2(file.endsWith(QLatin1Char('_') + today + QStringLiteral(".vqc")), qPrintable(file));
        QCOMPARE(fileLines(file).value(0),
                 node == 1 ? QStringLiteral("#0205107") : QStringLiteral("#0308104"));
    }
    // Only nodes 1 and 2 produced files.
    QCOMPARE(QDir(target).entryList(QDir::Files).size(), 2);
    QVERIFY(folder.logLines().constLast().contains(QLatin1String("velmont-cli backup: ")));

    // The backup's file of node 2 matches its drive.
    const QString node2 = saved.at(1).toObject().value(QStringLiteral("file")).toString();
    r = runCli(folder, {QStringLiteral("verify"), node2, QStringLiteral("--port"), device,
                        QStringLiteral("--node"), QStringLiteral("2"), QStringLiteral("--fast")});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
}

// The OPC route: the node-opcua test server in front of the simulated drive, named in the
// catalogue's server list. Item by item and paced, as the windows do it over OPC.
void TstCli::uploadAndVerifyThroughTheOpcServer() {
    // The gateway serves series 01, model 01, revision 104 with P1.01 at 12.5 behind an OPC UA
    // server.
    test::DriveGateway gateway;
    QString reason;
    QVERIFY2(gateway.start(QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("104"), &reason,
                           {QStringLiteral("--set"), QStringLiteral("P1.01=12.5")}),
             qPrintable(reason));
    test::TestFolder folder;
    QVERIFY(copyShippedCatalogue(folder));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("opc"));
        db.setDatabaseName(folder.cataloguePath());
        QVERIFY(db.open());
        QSqlQuery update(db);
        // Points the server entry that --opc-server names at the gateway's URL.
        QVERIFY(update.prepare(QStringLiteral("UPDATE tblOPCSevers SET EndpointUrl = ? WHERE ProgID = ?")));
        update.addBindValue(gateway.server.url());
        update.addBindValue(QStringLiteral("Orlenda.PelorumServer"));
        QVERIFY(update.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("opc"));
    const QStringList route{QStringLiteral("--opc-server"), QStringLiteral("Orlenda.PelorumServer"),
                            QStringLiteral("--opc-device"), QStringLiteral("Channel1.Device1"),
                            QStringLiteral("--json")};
    const QString path = folder.path(QStringLiteral("Configs/opc.vqc"));

    CliResult r = runCli(folder, QStringList{QStringLiteral("upload"), path} + route, 300000);
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QCOMPARE(r.json.value(QStringLiteral("series")).toString(), QStringLiteral("1"));
    const QStringList lines = fileLines(path);
    // The header follows the series, model and revision: "#" + "01" + "01" + "104".
    QCOMPARE(lines.value(0), QStringLiteral("#0101104"));
    QVERIFY(lines.contains(QStringLiteral("10112.5")));
    r = runCli(folder, QStringList{QStringLiteral("verify"), path} + route, 300000);
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));

    // A device the server does not have: a link failure, said in one line.
    r = runCli(folder, {QStringLiteral("verify"), path, QStringLiteral("--opc-device"),
                        QStringLiteral("Channel9.Device9"), QStringLiteral("--json")});
    QVERIFY2(r.exitCode == 3, qPrintable(describe(r)));
    QVERIFY(r.json.value(QStringLiteral("message")).toString().contains(QLatin1String("Channel9.Device9")));
}

// A slow drive between two good ones: found by the scan's patient first reads, it misses the
// transfers' shorter time-out, is reported, and the next drive is still saved (its late answers
// do not spoil the line for the one after it).
void TstCli::backupGoesOnPastADriveThatFailsItsUpload() {
    test::PeerProcess line;
    const QString device = startDrive(line, {QStringLiteral("--drive"), QStringLiteral("1:02:05:107"),
                                             QStringLiteral("--drive"), QStringLiteral("2:02:05:107"),
                                             QStringLiteral("--drive"), QStringLiteral("3:01:06:109"),
                                             QStringLiteral("--fault"), QStringLiteral("node 2 late 400")});
    QVERIFY(!device.isEmpty());
    const QString target = folder_.path(QStringLiteral("backup/slow"));
    const CliResult r =
        runCli(folder_, {QStringLiteral("backup"), target, QStringLiteral("--port"), device,
                         QStringLiteral("--nodes"), QStringLiteral("1-3"), QStringLiteral("--scan-timeout"),
                         QStringLiteral("1000"), QStringLiteral("--timeout"), QStringLiteral("300"),
                         QStringLiteral("--fast"), QStringLiteral("--json")});
    QVERIFY2(r.exitCode == 5, qPrintable(describe(r)));
    const QJsonArray drives = r.json.value(QStringLiteral("drives")).toArray();
    QCOMPARE(drives.size(), 3);
    QList<int> codes;
    for (const auto& d : drives) {
        codes.append(d.toObject().value(QStringLiteral("exitCode")).toInt());
    }
    // In node order: node 2 fails with 3, and node 3 after it is still saved with 0.
    QCOMPARE(codes, (QList<int>{0, 3, 0}));
    QVERIFY(drives.at(1)
                .toObject()
                .value(QStringLiteral("message"))
                .toString()
                .startsWith(QLatin1String("no drive answered at ")));
    QCOMPARE(QDir(target).entryList(QDir::Files).size(), 2);
    // This folder's catalogue still holds 01:06:109, so node 3's backup works here, unlike in the
    // scan test's own folder.
    QCOMPARE(fileLines(drives.at(2).toObject().value(QStringLiteral("file")).toString()).value(0),
             QStringLiteral("#0106109"));
}

// Provides main with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
