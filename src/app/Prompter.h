#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace velmont {

// Every message box, question and file dialog of the program goes through a Prompter, so
// the core never touches widgets and tests can script the answers and read the transcript.
enum class PromptIcon { None, Information, Question, Exclamation, Critical };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No, Retry };

struct Prompt {
    QString title;
    QString text;
    PromptIcon icon = PromptIcon::None;
    PromptButtons buttons = PromptButtons::Ok;
    PromptAnswer defaultButton = PromptAnswer::Ok;
};

struct FilePrompt {
    QString title;
    QString folder;
    QString fileName;
    QStringList filters; // "Velmont Configuration (*.vqc)"
};

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual PromptAnswer ask(const Prompt& prompt) = 0;
    // A path, or nothing when the user cancelled.
    virtual std::optional<QString> openFileName(const FilePrompt& prompt) = 0;
    virtual std::optional<QString> saveFileName(const FilePrompt& prompt) = 0;
};

// Messages in this program separate lines with a single carriage return.
inline constexpr QChar kLineBreak = u'\r';

} // namespace velmont
