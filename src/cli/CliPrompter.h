#pragma once

#include "app/Prompter.h"

#include <QList>
#include <QMap>
#include <QString>

namespace velmont::cli {

// The command line's prompter: nobody is there to answer. A command says beforehand how each
// question it expects is answered (by its title) and which files the dialogs pick; any other
// question gets the answer that changes nothing (No, Cancel), so an unforeseen question never
// lets a write go ahead. Every message and question is kept, for the command to judge the outcome
// by and to quote.
class CliPrompter final : public Prompter {
public:
    void answer(const QString& title, PromptAnswer reply) { answers_[title] = reply; }
    void setOpenPath(const QString& path) { openPath_ = path; }
    void setSavePath(const QString& path) { savePath_ = path; }

    PromptAnswer ask(const Prompt& prompt) override;
    std::optional<QString> openFileName(const FilePrompt& prompt) override;
    std::optional<QString> saveFileName(const FilePrompt& prompt) override;

    const QList<Prompt>& asked() const { return asked_; }
    // The last message with this title, if one was shown since the last clear().
    std::optional<Prompt> shown(const QString& title) const;
    void clear() { asked_.clear(); }

    // A message's text on one line: its line breaks become spaces.
    static QString oneLine(const QString& text);

private:
    QMap<QString, PromptAnswer> answers_;
    QString openPath_;
    QString savePath_;
    QList<Prompt> asked_;
};

} // namespace velmont::cli
