// velmont-cli: upload, download, verification, comparison and backup of VQ drives from a script.
#include "cli/CliCommands.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmont"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMONT_VERSION));
    return velmont::cli::run(QCoreApplication::arguments());
}
