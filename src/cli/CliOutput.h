#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace velmont::cli {

// What a command prints. Results go to standard output: lines of text, or with --json one JSON
// object at the end. Failures go to standard error as one line each. The progress bar goes to
// standard error, and only when it is a terminal.
class Output {
public:
    explicit Output(bool json);

    bool json() const { return json_; }
    // A line of the text form; nothing in the JSON form.
    void line(const QString& text) const;
    // "velmont-cli: <message>" on standard error, in both forms.
    void failure(const QString& message) const;
    // A remark for the user on standard error (text form only): where a file went, what was skipped.
    void note(const QString& text) const;
    // "Uploading [########......] 120/235": redrawn in place, at most ten times a second.
    void progress(const QString& phase, int done, int total);
    // Ends a bar drawn in place with a line end.
    void endProgress();
    // Prints the JSON object of a command (JSON form only).
    void printJson(const QJsonObject& object) const;

private:
    bool json_;
    const bool progressShown_;
    bool barOpen_ = false;
    QElapsedTimer lastDraw_;
    QString lastPhase_;
};

} // namespace velmont::cli
