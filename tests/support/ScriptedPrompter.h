#pragma once

#include "app/Prompter.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace velmont::test {

// A prompter for tests: every prompt is recorded, and answers come from a script. A prompt
// with nothing scripted is answered with its default button, so a test sees exactly which
// prompts appeared and in what order.
class ScriptedPrompter final : public Prompter {
public:
    PromptAnswer ask(const Prompt& prompt) override;
    std::optional<QString> openFileName(const FilePrompt& prompt) override;
    std::optional<QString> saveFileName(const FilePrompt& prompt) override;

    void answer(PromptAnswer a) { answers_.append(a); }
    void chooseFile(std::optional<QString> path) { files_.append(std::move(path)); }
    // Runs during the next prompt, before it is answered (for example to look at windows).
    void onNextPrompt(std::function<void(const Prompt&)> hook) { hooks_.append(std::move(hook)); }

    const QList<Prompt>& prompts() const { return prompts_; }
    QStringList titles() const;
    void clear() { prompts_.clear(); }

private:
    QList<Prompt> prompts_;
    QList<PromptAnswer> answers_;
    QList<std::optional<QString>> files_;
    QList<std::function<void(const Prompt&)>> hooks_;
};

} // namespace velmont::test
