/*
 * Start-up environment probes: the operating system's name and version numbers, the system drive,
 * the process word size, and checks on where the OPC support library is loaded from.
 * GetWindowsVersion stores its numbers in ctx.state. On Windows, DLLPrep builds its path from
 * ctx.state.SystemDrive, so GetSystemDrive's result must be stored there first. PurgeConfigDlls
 * clears library files out of the configuration folder and logs one event when it removed any.
 */
#include "app/Platform.h"

#include "app/AppContext.h"
#include "app/Failure.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QOperatingSystemVersion>
#include <QSysInfo>
#include <QTcpSocket>

#ifndef Q_OS_WIN
#include <dlfcn.h>
#endif

namespace velmont {

// Maps a platform id and version numbers to a name, e.g. (1, 4, 90) gives Windows Me and (2, 5, 1)
// gives Windows XP. An unlisted NT version falls back to Windows NT.
QString windowsVersionName(int platformId, int major, int minor) {
    switch (platformId) {
    case 0:
        return QStringLiteral("Win32s on Windows 3.1");
    case 1:
        if (minor == 0) {
            return QStringLiteral("Windows 95");
        }
        return minor == 90 ? QStringLiteral("Windows Me") : QStringLiteral("Windows 98");
    case 2:
        if (major == 3) {
            return QStringLiteral("Windows NT 3.5");
        }
        if (major == 4) {
            return QStringLiteral("Windows NT 4.0");
        }
        // The minor range checks here and below keep the index inside each names table.
        if (major == 5 && minor >= 0 && minor <= 2) {
            static const char* const names[] = {"Windows 2000", "Windows XP", "Windows Server 2003"};
            return QString::fromLatin1(names[minor]);
        }
        if (major == 6 && minor >= 0 && minor <= 3) {
            static const char* const names[] = {"Windows Vista/Server 2008", "Windows 7/Server 2008 R2",
                                                "Windows 8/Server 2012", "Windows Blue"};
            return QString::fromLatin1(names[minor]);
        }
        if (major == 10) {
            return QStringLiteral("Windows 10");
        }
        return QStringLiteral("Windows NT");
    default:
        return QString();
    }
}

QString GetWindowsVersion(AppContext& ctx) {
    QString name;
    try {
#ifdef Q_OS_WIN
        const QOperatingSystemVersion os = QOperatingSystemVersion::current();
        ctx.state.WindowsMajorVersion = os.majorVersion();
        ctx.state.WindowsMinorVersion = os.minorVersion();
        ctx.state.WindowsBuildNumber = os.microVersion();
        // The platform id is fixed at 2, so only the NT branch of windowsVersionName is used here.
        ctx.state.WindowsPlatformId = 2;
        name = windowsVersionName(2, os.majorVersion(), os.minorVersion());
#else
        // Elsewhere the version integers are the kernel's, and the name is the system's own.
        const QStringList parts = QSysInfo::kernelVersion().split(QLatin1Char('.'));
        // Reads the leading digits of part i, so 5.15.0-91-generic yields 5, 15 and 0. A missing
        // part, or one with no leading digits, gives 0.
        auto number = [&parts](int i) {
            if (i >= parts.size()) {
                return 0;
            }
            QString digits;
            for (QChar c : parts[i]) {
                if (!c.isDigit()) {
                    break;
                }
                digits += c;
            }
            return digits.toInt();
        };
        ctx.state.WindowsMajorVersion = number(0);
        ctx.state.WindowsMinorVersion = number(1);
        ctx.state.WindowsBuildNumber = number(2);
        ctx.state.WindowsPlatformId = 0;
        name = QSysInfo::prettyProductName();
        if (name.isEmpty()) {
            name = QStringLiteral("Unable to identify your version of Windows.");
        }
#endif
    } catch (const Failure& failure) {
        // After a Failure the name may still be empty, and the diagnostics line below is appended
        // anyway.
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("basFunctions, GetWindowsVersion()"));
    }
    ctx.diags.append(QStringLiteral("Windows Version ") + name);
    return name;
}

// On Windows this is the first two characters of SystemRoot, e.g. C:\WINDOWS gives C:. On other
// systems it is the root folder.
QString GetSystemDrive(AppContext& ctx) {
    Q_UNUSED(ctx)
#ifdef Q_OS_WIN
    return qEnvironmentVariable("SystemRoot").left(2);
#else
    return QStringLiteral("/");
#endif
}

// True only when the process is built 32-bit and the CPU architecture name contains 64, e.g. a
// 32-bit build running on x86_64.
bool IsHost64Bit(AppContext& ctx) {
    Q_UNUSED(ctx)
    return QSysInfo::WordSize == 32 && QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));
}

bool DLLPrep(AppContext& ctx) {
#ifdef Q_OS_WIN
    // SysWOW64 holds the 32-bit system libraries on 64-bit Windows, so a 32-bit process takes the
    // library from there.
    const QString folder =
        ctx.state.SystemDrive + (IsHost64Bit(ctx) ? QStringLiteral("\\WINDOWS\\SysWOW64\\")
                                                  : QStringLiteral("\\WINDOWS\\system32\\"));
    // Loaded by its full path and never unloaded, so no other copy can be picked up later.
    QLibrary library(folder + ctx.env.opcSupportLibrary);
    return library.load();
#else
    // The library search path cannot be narrowed at run time here. Instead the copy the
    // process actually runs (found through one of its symbols) must be the very file in the
    // trusted folder; then that file is loaded by its full path and kept loaded. Checking
    // first means an untrusted copy is never loaded into the process.
    const QString trusted = QDir(ctx.env.systemLibraryFolder).filePath(ctx.env.opcSupportLibrary);
    // canonicalFilePath resolves links and is empty for a missing file, so both sides of the later
    // comparison name the real file.
    const QString trustedPath = QFileInfo(trusted).canonicalFilePath();
    if (trustedPath.isEmpty()) {
        return false;
    }
    Dl_info info{};
    // Fails when no shared object can be named for the symbol.
    if (dladdr(static_cast<const void*>(&QTcpSocket::staticMetaObject), &info) == 0 ||
        info.dli_fname == nullptr) {
        return false;
    }
    if (QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath() != trustedPath) {
        return false;
    }
    // The handle is not kept; RTLD_NODELETE keeps the library loaded regardless.
    return dlopen(QFile::encodeName(trustedPath).constData(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE) !=
           nullptr;
#endif
}

bool CheckAppPath4Crap(AppContext& ctx) {
    // Only the file's presence is tested; Main refuses to start when this is true.
    return QFileInfo::exists(QDir(ctx.env.workingFolder).filePath(ctx.env.opcSupportLibrary));
}

void PurgeConfigDlls(AppContext& ctx) {
    QDir folder(ctx.configFolder());
    // The *.so.* pattern also catches versioned names such as libfoo.so.1.
    const QStringList patterns{QStringLiteral("*.dll"), QStringLiteral("*.so"), QStringLiteral("*.so.*")};
    int deleted = 0;
    // The Hidden and System flags include entries that a plain file listing would skip.
    for (const QFileInfo& file : folder.entryInfoList(patterns, QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(file.absoluteFilePath());
        // Forced: read-only files go as well.
        f.setPermissions(f.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
        if (f.remove()) {
            ++deleted;
        }
    }
    if (deleted > 0) {
        // Logs one event per purge however many files went. Nothing is logged when no removal
        // succeeded.
        ctx.errors.ErrorLog(QStringLiteral("Deleted unauthorized files from Config folder"),
                            QStringLiteral("Event"), 6, QStringLiteral(" "));
    }
}

} // namespace velmont
