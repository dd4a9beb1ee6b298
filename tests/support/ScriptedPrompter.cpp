/*
 * Records every prompt it is given and answers from queues filled by the test, each consumed front
 * first: message prompts take the next hook and the next answer, and file prompts take the next
 * queued path, so one script step is used per prompt.
 */
#include "support/ScriptedPrompter.h"

namespace velmont::test {

// The prompt is recorded before the hook runs, so a hook already finds it in prompts(); hooks and
// answers are separate queues, and an empty answer queue falls back to the prompt's default
// button.
PromptAnswer ScriptedPrompter::ask(const Prompt& prompt) {
    prompts_.append(prompt);
    if (!hooks_.isEmpty()) {
        hooks_.takeFirst()(prompt);
    }
    return answers_.isEmpty() ? prompt.defaultButton : answers_.takeFirst();
}

// File prompts are logged as ordinary prompts with placeholder text, so titles() lists them in
// order with message prompts; an empty queue, or a queued nullopt, reads as a cancelled dialog.
std::optional<QString> ScriptedPrompter::openFileName(const FilePrompt& prompt) {
    prompts_.append({prompt.title, QStringLiteral("<open file>"), PromptIcon::None, PromptButtons::OkCancel,
                     PromptAnswer::Ok});
    return files_.isEmpty() ? std::nullopt : files_.takeFirst();
}

std::optional<QString> ScriptedPrompter::saveFileName(const FilePrompt& prompt) {
    prompts_.append({prompt.title, QStringLiteral("<save file>"), PromptIcon::None, PromptButtons::OkCancel,
                     PromptAnswer::Ok});
    return files_.isEmpty() ? std::nullopt : files_.takeFirst();
}

QStringList ScriptedPrompter::titles() const {
    QStringList result;
    for (const Prompt& p : prompts_) {
        result.append(p.title);
    }
    return result;
}

} // namespace velmont::test
