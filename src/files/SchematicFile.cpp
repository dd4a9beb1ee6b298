#include "files/SchematicFile.h"

#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Failure.h"
#include "app/Platform.h"
#include "app/Prompter.h"
#include "document/ConfigDocument.h"
#include "files/ConfigFile.h"
#include "files/FileCommands.h"
#include "rules/Numbers.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace velmont {

namespace {

// A schematic file is a few hundred bytes: five short lines and a code line of 10 or 18
// characters. Anything far larger, or with a line far longer than a path, is not one.
constexpr qint64 kMaxFileSize = qint64{64} * 1024;
constexpr qsizetype kMaxLineLength = qsizetype{4} * 1024;

const QString kNoPath = QStringLiteral(" ");

int documentSeries(const AppContext& ctx) {
    return static_cast<int>(leadingNumber(ctx.document.CurrentSeries));
}

bool isCodeLine(const QString& line) {
    return !line.isEmpty() && line.at(0) >= QLatin1Char('0') && line.at(0) <= QLatin1Char('9');
}

// Bytes a text file never holds: the control characters other than tab and the line ends.
bool holdsBinary(const QByteArray& bytes) {
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t' && u != '\r' && u != '\n') || u == 0x7F) {
            return true;
        }
    }
    return false;
}

// The drawing of the open configuration takes the code lines in the order the file gives them.
// Reading a drawing is no change of the configuration, except that a VQ3 drawing whose brake
// resistor place is read counts as one (its pages are set up anew from the file).
void applyCodeLines(AppContext& ctx, const QStringList& codeLines) {
    ConfigDocument& doc = ctx.document;
    const int series = documentSeries(ctx);
    if (ctx.schematic.series() != series) {
        ctx.schematic.reset(series);
    }
    const bool wasChanged = doc.ConfigChanged;
    bool marks = false;
    for (const QString& line : codeLines) {
        ctx.schematic.applyCodeLine(line);
        marks = marks || (series >= 3 && QStringLiteral("0123").contains(line.at(0)));
    }
    doc.ConfigChanged = wasChanged || marks;
}

void tell(AppContext& ctx, const QString& title, const QString& text) {
    ctx.prompter.ask({title, text, PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
}

} // namespace

QString schematicPathOf(const QString& configPath) {
    return configPath.left(configPath.size() - 4) + QStringLiteral(".vqs");
}

QString configPathOf(const QString& schematicPath) {
    return schematicPath.left(schematicPath.size() - 4) + QStringLiteral(".vqc");
}

QStringList schematicFileLines(const AppContext& ctx) {
    return {
        QStringLiteral("#") + ctx.clock.stamp(),
        QStringLiteral(
            "#WARNING! Changing any contents of this file may result in the confirguration no longer being "
            "valid and could cause adverse effects if used."),
        QStringLiteral("#Only make changes when instructed to do so from Tech Support personnel."),
        QStringLiteral("#Schematic Configuration Follows."),
        QStringLiteral("@") + ctx.document.ConfigPath,
        ctx.schematic.codeLine(),
    };
}

bool SaveSchematic(AppContext& ctx, const QString& path) {
    try {
        writeFileSafely(path, schematicFileLines(ctx).join(QStringLiteral("\r\n")).toLocal8Bit());
        ctx.document.ConfigChanged = false;
        return true;
    } catch (const Failure& failure) {
        // The drawing is not on disk: the configuration still has something to save.
        ctx.document.ConfigChanged = true;
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("basFunctions, SaveSchematic()"), true);
        return false;
    }
}

SchematicFileRead readSchematicFile(const QString& path) {
    SchematicFileRead read;
    if (!QFileInfo(path).isFile()) {
        read.outcome = SchematicFileRead::Outcome::Missing;
        return read;
    }
    read.outcome = SchematicFileRead::Outcome::Refused;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.problem = QStringLiteral("It could not be read: ") + file.errorString() + QStringLiteral(".");
        return read;
    }
    if (file.size() > kMaxFileSize) {
        read.problem = QStringLiteral("It is %1 bytes long; a schematic file is never longer than %2 bytes.")
                           .arg(file.size())
                           .arg(kMaxFileSize);
        return read;
    }
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize) {
        read.problem = QStringLiteral("It is longer than %1 bytes; a schematic file is never that long.")
                           .arg(kMaxFileSize);
        return read;
    }
    if (holdsBinary(bytes)) {
        read.problem = QStringLiteral("It holds characters that no text file holds.");
        return read;
    }
    static const QRegularExpression lineEnd(QStringLiteral("\\r\\n|\\r|\\n"));
    const QStringList lines = QString::fromLocal8Bit(bytes).split(lineEnd);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (lines[n].size() > kMaxLineLength) {
            read.problem = QStringLiteral("Line %1 is %2 characters long; no line of a schematic file is "
                                          "longer than %3.")
                               .arg(n + 1)
                               .arg(lines[n].size())
                               .arg(kMaxLineLength);
            return read;
        }
        if (isCodeLine(lines[n])) {
            read.codeLines.append(lines[n]);
        }
    }
    if (read.codeLines.isEmpty()) {
        read.problem = QStringLiteral("It holds no line of symbol codes.");
        return read;
    }
    read.outcome = SchematicFileRead::Outcome::Read;
    return read;
}

void tellSchematicRefused(AppContext& ctx, const QString& path, const QString& problem) {
    tell(ctx, QStringLiteral("Schematic File Not Valid"),
         QStringLiteral("The schematic file ") + path + QStringLiteral(" is not valid:") + kLineBreak +
             problem + kLineBreak + QStringLiteral("Nothing was read from it; the drawing is as it was."));
}

bool OpenSchematic(AppContext& ctx, const QString& path) {
    try {
        const SchematicFileRead read = readSchematicFile(path);
        if (read.outcome == SchematicFileRead::Outcome::Missing) {
            return false;
        }
        if (read.outcome == SchematicFileRead::Outcome::Refused) {
            tellSchematicRefused(ctx, path, read.problem);
            return false;
        }
        applyCodeLines(ctx, read.codeLines);
        ctx.document.ConfigMode = QStringLiteral("3");
        return true;
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("basFunctions, OpenSchematic()"));
        return false;
    }
}

void mnuSchematic_Click(AppContext& ctx, const std::function<void()>& showDrawing) {
    try {
        ConfigDocument& doc = ctx.document;
        // In schematic mode the drawing in memory is the configuration's, with whatever was
        // changed since the last save: it is shown as it is, never read again over those changes.
        if (doc.ConfigMode.trimmed().toInt() != 3) {
            if (ctx.schematic.series() != documentSeries(ctx)) {
                ctx.schematic.reset(documentSeries(ctx));
            }
            if (doc.ConfigPath != kNoPath) {
                const QString path = schematicPathOf(doc.ConfigPath);
                // A damaged file is told and left alone: drawing over it would lose what it held.
                if (QFileInfo(path).isFile() && !OpenSchematic(ctx, path)) {
                    return;
                }
            }
        }
        doc.ConfigMode = QStringLiteral("3");
        showDrawing();
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("frmMain, mnuSchematic_Click"));
    }
}

void mnuOpenSchematic_Click(AppContext& ctx, const std::function<void()>& showDrawing) {
    ShellControl* shell = ctx.errors.shell();
    try {
        PurgeConfigDlls(ctx);
        askToSaveChanges(ctx);
        const std::optional<QString> chosen =
            ctx.prompter.openFileName({QStringLiteral("Open Schematic Configuration"),
                                       configDialogFolder(ctx),
                                       QString(),
                                       {QStringLiteral("schematic config files (*.vqs)")}});
        if (!chosen) {
            return;
        }
        const QString& path = *chosen;
        if (!path.endsWith(QLatin1String(".vqs"), Qt::CaseInsensitive)) {
            ctx.prompter.ask({QStringLiteral("Non-Supported File Type"),
                              QStringLiteral("The file you selected is not supported."), PromptIcon::Critical,
                              PromptButtons::Ok, PromptAnswer::Ok});
            return;
        }
        // The whole file is checked before anything of the open configuration changes.
        const SchematicFileRead read = readSchematicFile(path);
        if (read.outcome != SchematicFileRead::Outcome::Read) {
            tellSchematicRefused(ctx, path,
                                 read.outcome == SchematicFileRead::Outcome::Missing
                                     ? QStringLiteral("It could not be found.")
                                     : read.problem);
            return;
        }
        // The drawing belongs to its configuration file: without it there is nothing to draw on,
        // and Save would write the open configuration under that file's name.
        const QString configPath = configPathOf(path);
        if (!QFileInfo(configPath).isFile()) {
            tell(ctx, QStringLiteral("Configuration File Missing"),
                 QStringLiteral("The schematic file ") + path +
                     QStringLiteral(" belongs to the configuration file ") + configPath +
                     QStringLiteral(", which could not be found.") + kLineBreak +
                     QStringLiteral("Nothing was opened."));
            return;
        }
        if (shell != nullptr) {
            shell->setBusyPointer();
            shell->closeDrawingWindows();
        }
        bool damaged = false;
        if (OpenFile(ctx, configPath, &damaged)) {
            ConfigDocument& doc = ctx.document;
            doc.ConfigPath = configPath;
            doc.ConfigFileName = QFileInfo(configPath).fileName();
            ctx.schematic.reset(documentSeries(ctx));
            // A configuration file repaired with defaults differs from what is on disk.
            doc.ConfigChanged = damaged;
            applyCodeLines(ctx, read.codeLines);
            doc.ConfigMode = QStringLiteral("3");
            if (shell != nullptr) {
                shell->showDocumentCaption();
                shell->showStatusList();
            }
            showDrawing();
        }
        if (shell != nullptr) {
            shell->resetPointer();
        }
    } catch (const Failure& failure) {
        ctx.statusList.setCaption(StatusList::defaultCaption());
        ctx.statusList.setBarVisible(false);
        ctx.statusList.setStatusText(QStringLiteral(" "));
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("frmMain, mnuOpenSchematic_Click"), true);
        if (shell != nullptr) {
            shell->showDocumentCaption();
        }
    }
}

} // namespace velmont
