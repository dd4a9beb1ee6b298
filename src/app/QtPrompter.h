#pragma once

#include "app/Prompter.h"

namespace velmont {

// The production prompter: Qt message boxes and file dialogs.
class QtPrompter final : public Prompter {
public:
    PromptAnswer ask(const Prompt& prompt) override;
    std::optional<QString> openFileName(const FilePrompt& prompt) override;
    std::optional<QString> saveFileName(const FilePrompt& prompt) override;
};

} // namespace velmont
