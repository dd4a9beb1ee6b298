/*
 * Turns the toolkit-neutral Prompt and FilePrompt records into Qt message boxes and file dialogs.
 * Small mapping functions translate icons, button sets and default answers into Qt values, and
 * translate the clicked button back into a PromptAnswer. Each dialog is parented to the active
 * window.
 */
#include "app/QtPrompter.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace velmont {

namespace {

// The trailing returns in these mappers cover values outside their enums.
QMessageBox::StandardButton standardButton(PromptAnswer answer) {
    switch (answer) {
    case PromptAnswer::Ok:
        return QMessageBox::Ok;
    case PromptAnswer::Cancel:
        return QMessageBox::Cancel;
    case PromptAnswer::Yes:
        return QMessageBox::Yes;
    case PromptAnswer::No:
        return QMessageBox::No;
    case PromptAnswer::Retry:
        return QMessageBox::Retry;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButtons standardButtons(PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::Ok:
        return QMessageBox::Ok;
    case PromptButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case PromptButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case PromptButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case PromptButtons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// Exclamation is shown with Qt's Warning icon.
QMessageBox::Icon messageIcon(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::None:
        return QMessageBox::NoIcon;
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::Exclamation:
        return QMessageBox::Warning;
    case PromptIcon::Critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// Any result not listed, including Ok itself, maps to Ok.
PromptAnswer answerOf(int button) {
    switch (button) {
    case QMessageBox::Cancel:
        return PromptAnswer::Cancel;
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    case QMessageBox::Retry:
        return PromptAnswer::Retry;
    default:
        return PromptAnswer::Ok;
    }
}

QString filterText(const QStringList& filters) {
    // Qt expects filter entries separated by ;; within a single string.
    return filters.join(QStringLiteral(";;"));
}

} // namespace

PromptAnswer QtPrompter::ask(const Prompt& prompt) {
    QMessageBox box(messageIcon(prompt.icon), prompt.title,
                    QString(prompt.text).replace(QLatin1Char('\r'), QLatin1Char('\n')),
                    standardButtons(prompt.buttons), QApplication::activeWindow());
    box.setDefaultButton(standardButton(prompt.defaultButton));
    const int result = box.exec();
    // Closing a message box by its close box answers with its escape button.
    return answerOf(result);
}

std::optional<QString> QtPrompter::openFileName(const FilePrompt& prompt) {
    // The start path joins the folder and the suggested file name.
    const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), prompt.title,
                                                      QDir(prompt.folder).filePath(prompt.fileName),
                                                      filterText(prompt.filters));
    // The static dialog returns an empty string on cancel, which becomes nothing here.
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QString> QtPrompter::saveFileName(const FilePrompt& prompt) {
    QFileDialog dialog(QApplication::activeWindow(), prompt.title, prompt.folder, filterText(prompt.filters));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(prompt.fileName);
    // "config files (*.vqc)": a name typed without the extension gets it, and the question
    // about replacing a file is asked for the name that will really be written.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    // Only the first filter is read, e.g. Velmont Configuration (*.vqc) gives vqc. With no
    // filters, value(0) is empty and no suffix is set. A *.* filter never matches because * is not
    // a word character.
    const QRegularExpressionMatch suffix = pattern.match(prompt.filters.value(0));
    if (suffix.hasMatch()) {
        dialog.setDefaultSuffix(suffix.captured(1));
    }
    // A rejected dialog and an accepted one with no selection both count as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first();
}

} // namespace velmont
