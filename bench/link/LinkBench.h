#pragma once

// What the drive link benchmarks share: figures of a set of samples, a prompter and a shell that
// let a transfer run unattended, and the serial port that keeps the time the line takes.
#include "app/ErrorReporter.h"
#include "app/Prompter.h"
#include "link/QtSerialTransport.h"
#include "link/SerialTransport.h"

#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace velmont::bench {

struct Figures {
    double medianMs = 0.0;
    double p90Ms = 0.0;
    double maxMs = 0.0;
};

inline Figures summarise(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    Figures f;
    if (samples.empty()) {
        return f;
    }
    f.medianMs = samples[samples.size() / 2];
    f.p90Ms = samples[std::min(samples.size() - 1, samples.size() * 9 / 10)];
    f.maxMs = samples.back();
    return f;
}

// Answers as a technician who wants the transfer and nothing else would.
class TransferPrompter final : public Prompter {
public:
    QStringList titles;
    PromptAnswer ask(const Prompt& prompt) override {
        titles.append(prompt.title);
        if (prompt.title == QLatin1String("Upload Status")) {
            return PromptAnswer::No;
        }
        return prompt.buttons == PromptButtons::YesNo ? PromptAnswer::Yes : PromptAnswer::Ok;
    }
    std::optional<QString> openFileName(const FilePrompt&) override { return std::nullopt; }
    std::optional<QString> saveFileName(const FilePrompt&) override { return std::nullopt; }
};

class QuietShell final : public ShellControl {
public:
    void enableMainWindow() override {}
    void resetPointer() override {}
    void startPollTimer() override {}
    void stopPollTimer() override {}
};

// The program's serial port, with the time from each request written to its transaction's end
// kept: the time the line and the drive take, as opposed to the program.
class TimedTransport final : public link::SerialTransport {
public:
    TimedTransport() {
        connect(&inner_, &SerialTransport::readyRead, this, &SerialTransport::readyRead);
        connect(&inner_, &SerialTransport::transmitterEmpty, this, &SerialTransport::transmitterEmpty);
        connect(&inner_, &SerialTransport::readFailed, this, &SerialTransport::readFailed);
        connect(&inner_, &SerialTransport::writeFailed, this, &SerialTransport::writeFailed);
    }
    bool open(const QString& device, const link::LineSettings& settings, QString* reason) override {
        return inner_.open(device, settings, reason);
    }
    void close() override { inner_.close(); }
    bool isOpen() const override { return inner_.isOpen(); }
    bool applySettings(const link::LineSettings& settings) override { return inner_.applySettings(settings); }
    bool write(const QByteArray& bytes) override {
        sinceWrite_.start();
        return inner_.write(bytes);
    }
    QByteArray readAll() override { return inner_.readAll(); }
    void discardInput() override { inner_.discardInput(); }
    bool setRequestToSend(bool raised) override { return inner_.setRequestToSend(raised); }

    // Called when the transaction under way has ended.
    void transactionEnded() {
        if (sinceWrite_.isValid()) {
            lineNs += sinceWrite_.nsecsElapsed();
            ++transactions;
            sinceWrite_.invalidate();
        }
    }
    double lineSeconds() const { return static_cast<double>(lineNs) / 1e9; }
    qint64 lineNs = 0;
    int transactions = 0;

private:
    link::QtSerialTransport inner_;
    QElapsedTimer sinceWrite_;
};

} // namespace velmont::bench
