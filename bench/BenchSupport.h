#pragma once

#include "app/AppContext.h"
#include "app/Prompter.h"

#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <vector>

namespace velmont::bench {

// Answers every question with its default button, as a user in a hurry would.
class SilentPrompter final : public Prompter {
public:
    PromptAnswer ask(const Prompt& prompt) override { return prompt.defaultButton; }
    std::optional<QString> openFileName(const FilePrompt&) override { return std::nullopt; }
    std::optional<QString> saveFileName(const FilePrompt&) override { return std::nullopt; }
};

// A program folder of its own with a copy of the shipped catalogue.
class BenchFolder {
public:
    BenchFolder();
    AppEnvironment environment() const;
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

struct DriveType {
    QString series;
    QString model;
    QString rev;
    int rows = 0;
};

// The type with the most parameter rows in a catalogue, or in one series of it ("02").
DriveType largestModel(const QString& cataloguePath, const QString& series = QString());

double median(std::vector<double> values);

// Milliseconds since a timer started.
inline double msSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Seconds a piece of work takes.
inline double secondsOf(const std::function<void()>& run) {
    QElapsedTimer timer;
    timer.start();
    run();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace velmont::bench
