#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/DataFolder.h"
#include "app/Pacer.h"
#include "support/ScriptedPrompter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmont;

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool setModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

// An installed program folder (its catalogue a few bytes standing in for the real one) and an
// empty home for the user's folder.
struct Fixture {
    QTemporaryDir dir;
    QString program = dir.path() + QStringLiteral("/program");
    QString installed = program + QStringLiteral("/Data/VQ.vqd");
    QString user = dir.path() + QStringLiteral("/home/.local/share/velmont");
    QString copy = user + QStringLiteral("/Data/VQ.vqd");

    Fixture() {
        QDir().mkpath(program + QStringLiteral("/Data"));
        writeFile(installed, "catalogue as shipped");
        setModified(installed, QDateTime::currentDateTime().addDays(-30));
    }
    QString prepare(QString* reason) const { return prepareUserDataFolder(installed, user, reason); }
};

} // namespace

class TestDataFolder : public QObject {
    Q_OBJECT
private slots:
    // The first start of an installed program by a user: the folders made and the catalogue
    // copied, writable by its owner though the installed one is not.
    void firstStartCopiesTheCatalogue() {
        Fixture f;
        QFile::setPermissions(f.installed, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        QString reason;
        QCOMPARE(f.prepare(&reason), f.user);
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QCOMPARE(readFile(f.copy), QByteArray("catalogue as shipped"));
        QVERIFY(QFile::permissions(f.copy) & QFile::WriteOwner);
        QVERIFY(QFileInfo(f.user + QStringLiteral("/Configs")).isDir());
        QVERIFY(!QFile::exists(f.copy + QStringLiteral(".part")));
    }

    // What the program writes into its catalogue (the quick-start choice, an applied update)
    // survives the next start, and the one after an update of the package does not keep it:
    // the package's catalogue is taken again even though dpkg gives it the archive's older time.
    void theCopyIsKeptUntilThePackageChangesIt() {
        Fixture f;
        QString reason;
        QCOMPARE(f.prepare(&reason), f.user);
        QVERIFY(writeFile(f.copy, "catalogue with the user's choices"));
        QCOMPARE(f.prepare(&reason), f.user);
        QCOMPARE(readFile(f.copy), QByteArray("catalogue with the user's choices"));

        QVERIFY(writeFile(f.installed, "catalogue of the next release"));
        QVERIFY(setModified(f.installed, QDateTime::currentDateTime().addDays(-10)));
        QVERIFY(QFileInfo(f.installed).lastModified() < QFileInfo(f.copy).lastModified());
        QCOMPARE(f.prepare(&reason), f.user);
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QCOMPARE(readFile(f.copy), QByteArray("catalogue of the next release"));
    }

    void missingCatalogues_data() {
        QTest::addColumn<bool>("haveCopy");
        QTest::addColumn<bool>("usable");
        QTest::newRow("copy left when the program's is gone") << true << true;
        QTest::newRow("neither") << false << false;
    }
    void missingCatalogues() {
        QFETCH(bool, haveCopy);
        QFETCH(bool, usable);
        Fixture f;
        QString reason;
        if (haveCopy) {
            QCOMPARE(f.prepare(&reason), f.user);
        }
        QVERIFY(QFile::remove(f.installed));
        const QString folder = f.prepare(&reason);
        QCOMPARE(!folder.isEmpty(), usable);
        QCOMPARE(reason.isEmpty(), usable);
        if (!usable) {
            QCOMPARE(reason, QStringLiteral("there is no catalogue at ") + f.installed);
            QVERIFY(!QFile::exists(f.copy));
        }
    }

    // A user folder that cannot be made (a file stands in its way) is a reason, not a crash.
    void userFolderCannotBeMade() {
        Fixture f;
        QDir().mkpath(QFileInfo(f.user).path());
        QVERIFY(writeFile(f.user, "a file, not a folder"));
        QString reason;
        QVERIFY(f.prepare(&reason).isEmpty());
        QVERIFY2(reason.startsWith(QStringLiteral("cannot make the folder ")), qPrintable(reason));
    }

    void choice_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("programDataExists");
        QTest::addColumn<QString>("expected"); // "program", "user", "given" or "" (with a reason)
        QTest::addColumn<QString>("reasonStart");
        QTest::newRow("program folder with Data") << QString() << true << "program" << QString();
        QTest::newRow("program folder without Data: nothing to copy") << QString() << false << ""
                                                                      << "there is no catalogue at ";
        QTest::newRow("given folder with a catalogue") << "program" << true << "given" << QString();
        QTest::newRow("given folder without one") << "home" << true << ""
                                                  << "there is no catalogue at ";
    }
    void choice() {
        QFETCH(QString, given);
        QFETCH(bool, programDataExists);
        QFETCH(QString, expected);
        QFETCH(QString, reasonStart);
        Fixture f;
        if (!programDataExists) {
            QVERIFY(QDir(f.program + QStringLiteral("/Data")).removeRecursively());
        }
        const QString givenPath = given.isEmpty() ? QString() : f.dir.path() + QLatin1Char('/') + given;
        QString reason;
        const QString folder = chooseDataFolder(f.program, givenPath, f.user, &reason);
        if (expected.isEmpty()) {
            QVERIFY(folder.isEmpty());
            QVERIFY2(reason.startsWith(reasonStart), qPrintable(reason));
        } else {
            QVERIFY2(reason.isEmpty(), qPrintable(reason));
            QCOMPARE(folder, expected == QLatin1String("user")    ? f.user
                             : expected == QLatin1String("given") ? givenPath
                                                                  : f.program);
        }
    }

    // The windows keep the catalogue, logs and configurations in the data folder and read the
    // manual from beside the program.
    void contextUsesTheDataFolder() {
        Fixture f;
        test::ScriptedPrompter prompter;
        const FixedClock clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))};
        Pacer pacer{0.0};
        AppEnvironment env;
        env.programFolder = f.program;
        env.dataFolder = f.user;
        const AppContext ctx(env, prompter, clock, pacer);
        QCOMPARE(ctx.cataloguePath(), f.user + QStringLiteral("/Data/VQ.vqd"));
        QCOMPARE(ctx.errorLogPath(), f.user + QStringLiteral("/Data/Error.Log"));
        QCOMPARE(ctx.diagnosticsReportPath(), f.user + QStringLiteral("/Data/Diags.Log"));
        QCOMPARE(ctx.configFolder(), f.user + QStringLiteral("/Configs"));
        QCOMPARE(ctx.helpFilePath(), f.program + QStringLiteral("/Velmont_Help.md"));
    }
};

QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
