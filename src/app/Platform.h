#pragma once

#include <QString>

namespace velmont {

class AppContext;

// The environment checks of start-up.

// Readable name of a Windows version record; empty for an unknown platform.
QString windowsVersionName(int platformId, int major, int minor);

// Fills the version integers of the context and returns the operating system's readable
// name; always adds "Windows Version " + name to the diagnostics list.
QString GetWindowsVersion(AppContext& ctx);
QString GetSystemDrive(AppContext& ctx);
// True for a 32-bit process on a 64-bit system.
bool IsHost64Bit(AppContext& ctx);
// Loads the OPC support library from the trusted system folder and makes sure the copy the
// process uses is that one; false when it cannot.
bool DLLPrep(AppContext& ctx);
// True when a copy of the OPC support library lies in the working folder.
bool CheckAppPath4Crap(AppContext& ctx);
// Deletes every library file from the configuration folder, read-only ones too.
void PurgeConfigDlls(AppContext& ctx);

} // namespace velmont
