/*
 * Answers the application's dialogs without a user. Replies preset by title come first, then
 * preset file paths, and otherwise the choice that changes nothing. Every prompt is recorded in
 * asked_, so shown() can find the newest one with a given title. File dialogs are recorded too,
 * with no icon.
 */
#include "cli/CliPrompter.h"

#include <QRegularExpression>

namespace velmont::cli {

PromptAnswer CliPrompter::ask(const Prompt& prompt) {
    // The prompt is recorded before it is answered, even when its answer was preset.
    asked_.append(prompt);
    const auto it = answers_.constFind(prompt.title);
    if (it != answers_.constEnd()) {
        // A preset answer is returned whatever buttons the prompt offers.
        return *it;
    }
    switch (prompt.buttons) {
    case PromptButtons::Ok:
        return PromptAnswer::Ok;
    case PromptButtons::YesNo:
    case PromptButtons::YesNoCancel:
        // YesNoCancel gets No rather than Cancel.
        return PromptAnswer::No;
    case PromptButtons::OkCancel:
    case PromptButtons::RetryCancel:
        return PromptAnswer::Cancel;
    }
    // Reached only if buttons holds a value outside the listed cases.
    return PromptAnswer::Cancel;
}

std::optional<QString> CliPrompter::openFileName(const FilePrompt& prompt) {
    asked_.append({prompt.title, openPath_, PromptIcon::None, PromptButtons::Ok, PromptAnswer::Ok});
    if (openPath_.isEmpty()) {
        // An empty preset path behaves as a cancelled dialog.
        return std::nullopt;
    }
    return openPath_;
}

std::optional<QString> CliPrompter::saveFileName(const FilePrompt& prompt) {
    asked_.append({prompt.title, savePath_, PromptIcon::None, PromptButtons::Ok, PromptAnswer::Ok});
    if (savePath_.isEmpty()) {
        return std::nullopt;
    }
    return savePath_;
}

std::optional<Prompt> CliPrompter::shown(const QString& title) const {
    // The search runs from the newest entry, so a repeated title yields its latest showing.
    for (auto it = asked_.crbegin(); it != asked_.crend(); ++it) {
        if (it->title == title) {
            return *it;
        }
    }
    return std::nullopt;
}

QString CliPrompter::oneLine(const QString& text) {
    // For example, "Line one\r\n  line two" becomes "Line one line two".
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    return QString(text).replace(breaks, QStringLiteral(" ")).trimmed();
}

} // namespace velmont::cli
