/*
 * Writes a command's results, failures and progress. Text lines go to standard output unless JSON
 * was asked. Failure lines always go to standard error. A single progress bar is redrawn in place
 * on standard error when that is a terminal. progress and endProgress share the bar state: the
 * open flag, the current phase and the redraw timer.
 */
#include "cli/CliOutput.h"

#include <QJsonDocument>
#include <cstdio>
#include <unistd.h>

namespace velmont::cli {

namespace {

void write(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    // Each write is flushed, so the two streams appear in the order written and a partial bar
    // shows at once.
    std::fflush(stream);
}

constexpr int kBarWidth = 30;
constexpr int kRedrawMs = 100;

} // namespace

// Whether the bar is shown is fixed here, from standard error alone. The JSON form does not turn
// it off.
Output::Output(bool json) : json_(json), progressShown_(isatty(STDERR_FILENO) == 1) {}

void Output::line(const QString& text) const {
    if (!json_) {
        write(stdout, text + QLatin1Char('\n'));
    }
}

void Output::failure(const QString& message) const {
    write(stderr, QStringLiteral("velmont-cli: ") + message + QLatin1Char('\n'));
}

void Output::note(const QString& text) const {
    if (!json_) {
        write(stderr, text + QLatin1Char('\n'));
    }
}

void Output::progress(const QString& phase, int done, int total) {
    // A total of zero would divide by zero in the fill computation below.
    if (!progressShown_ || total <= 0) {
        return;
    }
    const bool last = done >= total;
    // A redraw of the same phase within 100 ms is skipped. The final count and a new phase are
    // always drawn.
    if (phase == lastPhase_ && !last && lastDraw_.isValid() && lastDraw_.elapsed() < kRedrawMs) {
        return;
    }
    // A new phase first ends the previous bar with a line end, so that bar stays on screen.
    if (phase != lastPhase_ && barOpen_) {
        write(stderr, QStringLiteral("\n"));
    }
    lastPhase_ = phase;
    lastDraw_.start();
    // With done clamped to total, the fill never exceeds 30. For example, 120 of 235 gives
    // 30*120/235 = 15 '#' and 15 '.'.
    const int filled = kBarWidth * std::min(done, total) / total;
    // "\r" returns to the start of the line. The phase is padded to 26 characters so that bars of
    // different phases line up.
    write(stderr, QStringLiteral("\r%1 [%2%3] %4/%5")
                      .arg(phase.leftJustified(26), QString(filled, QLatin1Char('#')),
                           QString(kBarWidth - filled, QLatin1Char('.')))
                      .arg(done)
                      .arg(total));
    barOpen_ = true;
}

void Output::endProgress() {
    if (barOpen_) {
        write(stderr, QStringLiteral("\n"));
        barOpen_ = false;
        // With the phase cleared, the next progress call draws at once without throttling and
        // without an extra line end.
        lastPhase_.clear();
    }
}

void Output::printJson(const QJsonObject& object) const {
    if (json_) {
        write(stdout, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)));
    }
}

} // namespace velmont::cli
