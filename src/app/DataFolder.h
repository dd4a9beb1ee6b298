#pragma once

#include <QString>

namespace velmont {

// Where the catalogue (Data/VQ.vqd), the logs (Data/Error.Log, Data/Diags.Log) and the
// configurations (Configs) of this user live, for the windows and the command line alike:
// - the given folder, when one is given (the command line's --data); it must hold a catalogue;
// - else the program folder, when its Data folder can be written (a build, a program folder
//   unpacked by hand);
// - else the user's own folder (userFolder, ~/.local/share/velmont for an installed program),
//   prepared by prepareUserDataFolder.
// Empty, with a one-line reason, when none can be had.
QString chooseDataFolder(const QString& programFolder, const QString& given, const QString& userFolder,
                         QString* reason);

// The user's folder beside an installed, read-only program: Data and Configs made, and a copy of
// the installed catalogue, taken when there is none and taken again when the package has put
// another catalogue in place since. Between updates the copy is the user's own: what the program
// writes into it (the quick-start choice, an update applied from a file) stays. Empty, with a
// reason, on failure.
QString prepareUserDataFolder(const QString& installedCatalogue, const QString& userFolder, QString* reason);

// ~/.local/share/velmont, or the platform's equivalent.
QString defaultUserDataFolder();

} // namespace velmont
