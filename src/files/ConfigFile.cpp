/*
 * Reads and writes configuration files as text: a few "#" header lines (series, model and
 * revision, the path, a time stamp, warnings), then one line per field, a zero-padded slot code
 * followed by the field's text. SaveFile builds the lines with configFileLines, writes them
 * through writeFileSafely, then paces a progress display in the status list. OpenFile checks the
 * header against the catalogue, loads that model's parameter data, then applies each line to the
 * document, replacing unreadable values with defaults and counting the damage. ValidateFile and
 * ValidateUpload compare a loaded value with the slot's min, max and default through
 * validateValue.
 */
#include "files/ConfigFile.h"

#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Failure.h"
#include "app/Pacer.h"
#include "app/Prompter.h"
#include "document/ConfigDocument.h"
#include "document/Loader.h"
#include "document/Slots.h"
#include "rules/Numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <cmath>

namespace velmont {

namespace {

// A configuration file is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxFileSize = qint64{4} * 1024 * 1024;

// May return nullptr; each use below checks before calling the shell.
ShellControl* shellOf(AppContext& ctx) {
    return ctx.errors.shell();
}

// A series of 3 or more means four-digit slot codes and slots up to kLastFieldSlot in
// configFileLines.
int seriesNumber(const ConfigDocument& doc) {
    return static_cast<int>(leadingNumber(doc.text(941)));
}

// Pads with zeros but never cuts: slot 7 gives "0007" with 4 digits and "007" with 3, while slot
// 1234 with 3 digits stays "1234".
QString slotCode(int slot, int digits) {
    return QStringLiteral("%1").arg(slot, digits, 10, QLatin1Char('0'));
}

// A null value gives an empty string; doubles and floats go through shortestNumber, so 0.5 prints
// as "0.5", and other types use toString.
QString variantText(const QVariant& v) {
    if (v.isNull()) {
        return QString();
    }
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        return shortestNumber(v.toDouble());
    }
    return v.toString();
}

double numberOf(const QVariant& v) {
    return v.typeId() == QMetaType::QString ? leadingNumber(v.toString()) : v.toDouble();
}

void logLine(AppContext& ctx, const QString& text) {
    ctx.statusList.append(text);
}

// File and Drive differ in two places in validateValue: a too-high drive value's log line leaves
// out the default sentence, though the default is still loaded, and slot 939 from the drive is
// never flagged as different from its default.
enum class ValueSource { File, Drive };

// Checks in order: below min, above max, then different from default. Out of range, the slot's
// text becomes its default (a single blank when there is none); in range but not the default, the
// caption turns red. Example with min 0, max 100, default 50: v = 120 logs "Value too high" and
// the text becomes "50"; v = 30 logs a difference and colours the caption.
void validateValue(AppContext& ctx, int slot, double v, ValueSource source) {
    ConfigDocument& doc = ctx.document;
    const auto i = static_cast<size_t>(slot);
    const QString code = displayCode(slot);
    const QVariant& def = doc.defaultValue.at(i);
    const QString prefix = ctx.clock.stamp() + QStringLiteral(" - ") + code;
    if (v < numberOf(doc.min.at(i))) {
        logLine(ctx, prefix + QStringLiteral(" - Value too low. Value = ") + shortestNumber(v) +
                         QStringLiteral(" Min = ") + variantText(doc.min.at(i)) +
                         QStringLiteral(" Parameter's default of ") + variantText(def) +
                         QStringLiteral(" was loaded."));
        doc.setText(slot, def.isNull() ? QStringLiteral(" ") : def.toString());
    } else if (v > numberOf(doc.max.at(i))) {
        QString line = prefix + QStringLiteral(" - Value too high. Value = ") + shortestNumber(v) +
                       QStringLiteral(" Max = ") + variantText(doc.max.at(i));
        if (source == ValueSource::File) {
            line += QStringLiteral(" Parameter's default of ") + variantText(def) +
                    QStringLiteral(" was loaded.");
        }
        logLine(ctx, line);
        doc.setText(slot, def.isNull() ? QStringLiteral(" ") : def.toString());
    } else if (v != numberOf(def) && !(source == ValueSource::Drive && slot == 939)) {
        logLine(ctx, prefix + QStringLiteral(" - Value different from default. Value = ") +
                         shortestNumber(v) + QStringLiteral(" Default = ") + variantText(def));
        doc.field(slot).captionColour = CaptionColour::Red;
    }
}

// What the program writes as a value: a plain decimal number. Anything else in a value (a
// blank, a control character, "-inf", two values run together) is damage, not a reading.
bool isFileNumber(const QString& value) {
    // Accepts "12", "-3.", ".5" and "+0.25"; rejects "1e3", " 5", "" and "5 6". The converted
    // value must also be finite.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    return number.match(value).hasMatch() && std::isfinite(value.toDouble());
}

// The text loaded in place of an unreadable or missing value; a single blank when the slot has no
// default.
QString defaultText(const ConfigDocument& doc, int slot) {
    const QVariant& def = doc.defaultValue.at(static_cast<size_t>(slot));
    return def.isNull() ? QStringLiteral(" ") : variantText(def);
}

// What a damaged file lacked or held; each is listed, and the whole told in one message.
struct FileDamage {
    int missing = 0;
    int notNumbers = 0;
    int repeated = 0;
    bool any() const { return missing + notNumbers + repeated > 0; }
};

// Hides the bar and blanks the status text; used after a save, after a failed save and on the end
// paths of OpenFile.
void endProgressDisplay(AppContext& ctx) {
    ctx.statusList.setBarVisible(false);
    ctx.statusList.setStatusText(QStringLiteral(" "));
}

} // namespace

// QSaveFile writes a temporary file and renames it over the target only on commit, so the old file
// survives any failure. An open failure reports FileAccess when the directory exists and
// PathNotFound otherwise.
void writeFileSafely(const QString& path, const QByteArray& bytes) {
    // Unbuffered, so that a short write (a full disk) shows in write()'s result; a buffered
    // flush may lose it and the rename would then replace a good file with a cut one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        throw Failure(QFileInfo(path).absoluteDir().exists() ? err::FileAccess : err::PathNotFound,
                      QStringLiteral("The file ") + path + QStringLiteral(" could not be written: ") +
                          file.errorString());
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        // Drops the partly written temporary file so that the target is left as it was.
        file.cancelWriting();
        throw Failure(err::FileAccess, QStringLiteral("The file ") + path +
                                           QStringLiteral(" could not be written: ") + reason);
    }
}

// The C locale always writes '.' as the decimal point whatever the user's locale, and the shortest
// form round-trips: 2.5 gives "2.5", 3.0 gives "3".
QString shortestNumber(double value) {
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

// The first header line is the series, padded to two characters ("3" becomes "03"), then the model
// (slot 942) and the revision; OpenFile reads them back with mid(1, 2), mid(3, 2) and mid(5).
QStringList configFileLines(const AppContext& ctx, const QString& path) {
    const ConfigDocument& doc = ctx.document;
    QString series = doc.text(941);
    if (series.size() < 2) {
        series.prepend(QLatin1Char('0'));
    }
    QStringList lines{
        QStringLiteral("#") + series + doc.text(942) + doc.CurrentRev,
        QStringLiteral("#") + path,
        QStringLiteral("#") + ctx.clock.stamp(),
        QStringLiteral(
            "#WARNING! Changing any contents of this file may result in the confirguration no longer being "
            "valid and could cause adverse effects if used."),
        QStringLiteral("#Only make changes when instructed to do so from Tech Support personnel."),
    };
    // Older series write slots up to 942 only, with three-digit codes: slot 42 is "042" there and
    // "0042" from series 3 on.
    const bool fourDigits = seriesNumber(doc) >= 3;
    const int last = fourDigits ? kLastFieldSlot : 942;
    for (int slot = 0; slot <= last; ++slot) {
        // Slots without a field write no line, so the codes in the file can have gaps.
        if (doc.hasField(slot)) {
            lines.append(slotCode(slot, fourDigits ? 4 : 3) + doc.text(slot));
        }
    }
    return lines;
}

// Returns false after reporting a Failure to the error handler; ConfigChanged is cleared only once
// the write has succeeded.
bool SaveFile(AppContext& ctx, const QString& path) {
    ShellControl* shell = shellOf(ctx);
    try {
        if (shell != nullptr) {
            shell->showPassingCaption(QStringLiteral("  Velmont - Saving Configuration File"));
            shell->setBusyPointer();
        }
        QByteArray bytes;
        for (const QString& line : configFileLines(ctx, path)) {
            // Each line is written in the local 8-bit encoding and ended with CR LF; OpenFile
            // strips the CR again.
            bytes += line.toLocal8Bit() + "\r\n";
        }
        writeFileSafely(path, bytes);
        ctx.document.ConfigChanged = false;
    } catch (const Failure& failure) {
        endProgressDisplay(ctx);
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("basFunctions, SaveFile()"));
        if (shell != nullptr) {
            shell->showDocumentCaption();
        }
        return false;
    }
    StatusList& list = ctx.statusList;
    list.bringToFront();
    list.setStatusText(QStringLiteral("Saving Configuration"));
    list.append(QStringLiteral("File Save operation started ") + ctx.clock.stamp() + QStringLiteral("."));
    list.setProgress(0);
    list.setBarVisible(true);
    // The file is already on disk; these four one-second pauses only pace the bar from 200 to 800.
    for (int step : {200, 300, 500, 800}) {
        ctx.pacer.pause(1.0);
        list.setProgress(step);
    }
    endProgressDisplay(ctx);
    list.append(QStringLiteral("File Save operation completed ") + ctx.clock.stamp() + QStringLiteral("."));
    if (shell != nullptr) {
        shell->showDocumentCaption();
        shell->resetPointer();
    }
    return true;
}

// The value is read by its leading number, so "12abc" is checked as 12. A Failure is reported here
// and never reaches the caller.
void ValidateFile(AppContext& ctx, int slot, const QString& value) {
    try {
        validateValue(ctx, slot, leadingNumber(value), ValueSource::File);
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("basFunctions, ValidateFile()"));
    }
}

// Drive values may arrive as strings or numbers; numberOf reads both.
void ValidateUpload(AppContext& ctx, int slot, const QVariant& value) {
    try {
        validateValue(ctx, slot, numberOf(value), ValueSource::Drive);
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("basFunctions, ValidateUpload()"));
    }
}

// Returns true once the file's lines have been applied, false for a missing file or an unsupported
// drive, and throws a Failure for an oversized file or a line that names no field or no choice.
// *damaged is false unless a load finishes with damage counted.
bool OpenFile(AppContext& ctx, const QString& path, bool* damaged) {
    if (damaged != nullptr) {
        *damaged = false;
    }
    ShellControl* shell = shellOf(ctx);
    StatusList& list = ctx.statusList;
    ConfigDocument& doc = ctx.document;
    list.setCaption(QStringLiteral("  Status List - Opening Configuration File"));
    list.append(QStringLiteral("Open File operation started ") + ctx.clock.stamp() + QStringLiteral("."));
    list.setBarVisible(true);
    if (shell != nullptr) {
        shell->setBusyPointer();
    }
    bool result = false;
    QFile file(path);
    // A missing or unreadable file gets the same prompt; result stays false and control falls
    // through to the completion lines, which still reset the document's views.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        ctx.prompter.ask({QStringLiteral("File missing"),
                          QStringLiteral("Error loading file.") + kLineBreak +
                              QStringLiteral("Could not find ") + path + QStringLiteral("."),
                          PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
    } else {
        // Thrown before the document is touched.
        if (file.size() > kMaxFileSize) {
            throw Failure(err::FileAccess, QStringLiteral("The file ") + path +
                                               QStringLiteral(" is too large to be a configuration file."));
        }
        // Splitting on LF and chopping a trailing CR reads both CR LF and LF files.
        QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
        file.close();
        for (QString& line : lines) {
            if (line.endsWith(QLatin1Char('\r'))) {
                line.chop(1);
            }
        }
        // Header layout "#SSMMrev": for example "#03AB12" gives series "03", model "AB" and
        // revision "12".
        const QString header = lines.value(0);
        const QString series = header.mid(1, 2);
        const QString model = header.mid(3, 2);
        const QString rev = header.mid(5);
        // The catalogue is connected before the model lookup and released straight after it.
        ctx.ConnectDB();
        const bool supported = ctx.catalogue().driveModel(series, model, rev).recordCount() > 0;
        ctx.releaseCatalogue();
        if (!supported) {
            list.append(ctx.clock.stamp() +
                        QStringLiteral("File contains information for unsupported drive."));
            list.append(QStringLiteral("File open operation stopped ") + ctx.clock.stamp() +
                        QStringLiteral("."));
            list.setCaption(StatusList::defaultCaption());
            endProgressDisplay(ctx);
            ctx.prompter.ask(
                {QStringLiteral("Non-Supported Drive Model"),
                 QStringLiteral("The file you are opening is configured for a drive model that is not "
                                "curently supported."),
                 PromptIcon::Information, PromptButtons::Ok, PromptAnswer::Ok});
            if (shell != nullptr) {
                shell->resetPointer();
            }
            return false;
        }
        list.setStatusText(QStringLiteral("Loading Configuration From File"));
        getParamData(ctx, QStringLiteral("qryTabParams"), series, model, rev);
        // Read from the document after getParamData, not from the header text.
        const bool fourDigits = leadingNumber(doc.CurrentSeries) >= 3;
        FileDamage damage;
        QSet<int> seen;
        try {
            for (qsizetype n = 1; n < lines.size(); ++n) {
                const QString& line = lines[n];
                bool numeric = false;
                line.left(3).toInt(&numeric);
                // Skipped unless the first three characters parse as an integer, the first is a
                // digit and the line has at least four characters: "#path" and a bare "042" are
                // both skipped.
                if (!numeric || line.size() < 4 || !line.at(0).isDigit()) {
                    continue;
                }
                const int codeLength = fourDigits ? 4 : 3;
                const QString code = line.left(codeLength);
                bool codeOk = false;
                const int slot = code.toInt(&codeOk);
                // A code shorter than the width, not a number or naming no field stops the whole
                // load; the lines before it stay applied.
                if (!codeOk || code.size() < codeLength || !doc.hasField(slot)) {
                    throw Failure(
                        err::ControlArrayElement,
                        QStringLiteral(
                            "Line %1 of the file names the slot \"%2\", which has no parameter field; the "
                            "lines before it were loaded.")
                            .arg(n + 1)
                            .arg(code.left(8)));
                }
                SlotField& f = doc.field(slot);
                // Fields the loaded model does not use stay hidden and untouched.
                if (!f.textVisible) {
                    continue;
                }
                const auto i = static_cast<size_t>(slot);
                QString value = line.mid(codeLength);
                const QString prefix = ctx.clock.stamp() + QStringLiteral(" - ") + displayCode(slot);
                // A repeated slot is counted and logged, and the later value is still loaded, so
                // the last line wins.
                if (seen.contains(slot)) {
                    ++damage.repeated;
                    list.append(prefix +
                                QStringLiteral(" - Parameter given more than once in the file. Value = ") +
                                value.left(20) + QStringLiteral(" was loaded."));
                }
                seen.insert(slot);
                // Slots 0 and 2 with the extra flag hold the list line's text itself, which must
                // match a line exactly; every other slot must be a plain decimal number. A failing
                // value is replaced by the default text before it is loaded.
                const bool listOfValues = doc.extra[i] && (slot == 0 || slot == 2);
                if (listOfValues ? !f.listLines.contains(value) : !isFileNumber(value)) {
                    ++damage.notNumbers;
                    const QString fallback = defaultText(doc, slot);
                    list.append(prefix + QStringLiteral(" - Value is not a number. Value = \"") +
                                value.left(20) + QStringLiteral("\" Parameter's default of ") + fallback +
                                QStringLiteral(" was loaded."));
                    value = fallback;
                }
                doc.setText(slot, value);
                // The bar's value is the slot number.
                list.setProgress(slot);
                if (doc.extra[i]) {
                    if (slot == 0 || slot == 2) {
                        f.listText = value;
                        f.listIndex = static_cast<int>(f.listLines.indexOf(value));
                    } else if (slot >= 302 && slot <= 310 && leadingNumber(value) == kLastLineValue &&
                               !f.listLines.isEmpty()) {
                        f.listIndex = static_cast<int>(f.listLines.size() - 1);
                        f.listText = f.listLines.last();
                    } else {
                        // The last line of an input list is 99, never its position: a file that
                        // gives the position names no choice.
                        const double position = leadingNumber(value);
                        const bool whole = position == static_cast<double>(static_cast<int>(position));
                        if (!whole || position < 0 || position >= static_cast<double>(f.listLines.size()) ||
                            listLineOf(slot, static_cast<int>(position), f.listLines.size()) < 0) {
                            throw Failure(
                                err::InvalidProperty,
                                QStringLiteral(
                                    "Line %1 of the file gives %2 the value \"%3\", which is not one of "
                                    "its choices; the lines before it were loaded.")
                                    .arg(n + 1)
                                    .arg(displayCode(slot), value.left(20)));
                        }
                        f.listIndex = static_cast<int>(position);
                        f.listText = f.listLines[f.listIndex];
                        doc.setText(slot, f.listText.left(2));
                    }
                }
                // Recomputed after every line, so the last line decides: curve slots 204 to 207
                // are enabled only while slot 200's leading number is 3.
                const bool custom = leadingNumber(doc.text(200)) == 3;
                for (int curve = 204; curve <= 207; ++curve) {
                    doc.field(curve).textEnabled = custom;
                }
                // ValidateFile may swap the text for the default, so varLastChance takes the text
                // after validation.
                ValidateFile(ctx, slot, value);
                doc.varLastChance[i] = doc.text(slot);
            }
        } catch (const Failure&) {
            // The editor holds another model and only part of this file: it is no longer the
            // configuration of the file open before, nor all of this one.
            doc.ConfigPath = QStringLiteral(" ");
            doc.ConfigFileName = QStringLiteral(" ");
            doc.ConfigMode = QStringLiteral("1");
            doc.ConfigChanged = true;
            doc.announceReset();
            throw;
        }
        // After the last line, each visible field the file never named counts as missing.
        const int last = fourDigits ? kLastFieldSlot : 942;
        for (int slot = 0; slot <= last; ++slot) {
            if (doc.hasField(slot) && doc.field(slot).textVisible && !seen.contains(slot)) {
                ++damage.missing;
                list.append(ctx.clock.stamp() + QStringLiteral(" - ") + displayCode(slot) +
                            QStringLiteral(" - Parameter missing from the file. Parameter's default of ") +
                            defaultText(doc, slot) + QStringLiteral(" was loaded."));
            }
        }
        // All damage is told once: one summary line and one prompt.
        if (damage.any()) {
            list.append(ctx.clock.stamp() + QStringLiteral(" - The file is damaged: ") +
                        QString::number(damage.missing) + QStringLiteral(" missing, ") +
                        QString::number(damage.notNumbers) + QStringLiteral(" not numbers, ") +
                        QString::number(damage.repeated) + QStringLiteral(" repeated."));
            ctx.prompter.ask(
                {QStringLiteral("Damaged Configuration File"),
                 QStringLiteral("The file ") + path + QStringLiteral(" is damaged:") + kLineBreak +
                     QString::number(damage.missing) + QStringLiteral(" parameter(s) missing, ") +
                     QString::number(damage.notNumbers) + QStringLiteral(" value(s) that are not numbers, ") +
                     QString::number(damage.repeated) +
                     QStringLiteral(" parameter(s) given more than once.") + kLineBreak +
                     QStringLiteral("Defaults were loaded where values were missing or unreadable. Check the "
                                    "parameters listed in the Status List before saving or downloading."),
                 PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
        }
        if (damaged != nullptr) {
            *damaged = damage.any();
        }
        result = true;
    }
    // Reached after a successful load and after a missing file; an unsupported drive has already
    // returned.
    list.append(QStringLiteral("Open File operation completed ") + ctx.clock.stamp() + QStringLiteral("."));
    list.setCaption(StatusList::defaultCaption());
    list.setProgress(0);
    endProgressDisplay(ctx);
    doc.ConfigMode = QStringLiteral("1");
    list.bringToFront();
    if (shell != nullptr) {
        shell->resetPointer();
    }
    doc.announceReset();
    return result;
}

} // namespace velmont
