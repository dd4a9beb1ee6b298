#pragma once

#include <QStringList>

namespace velmont::cli {

// Runs velmont-cli with its arguments (the program name first) and returns the exit code.
int run(const QStringList& arguments);

} // namespace velmont::cli
