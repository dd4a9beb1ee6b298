/*
 * Parses one-line fault commands for the simulated line and keeps the faults they switch on.
 * parseFaultCommand splits the text on whitespace, checks each word against the command's usage
 * and fills a FaultCommand; parseTargetedCommand first strips an optional "node <n>" prefix.
 * LineFaults::apply stores a parsed command in one Setting per fault kind. The port then calls
 * take once per request to the drive and echo for each frame, so counted faults run down and
 * switch themselves off. A failed parse reports its reason through the optional out parameter and
 * changes nothing.
 */
#include "LineFaults.h"

#include <QRegularExpression>
#include <QStringList>

namespace vqsim {

namespace {

constexpr int MaxLateMs = 600000; // ten minutes: longer than any master waits
constexpr int MaxNoise = 1024;    // the drive's own receive buffer holds no more
constexpr int MaxCount = 1000000;

// A plain decimal number within limits; no sign, no exponent, so "1e3" is not a thousand.
std::optional<int> number(const QString& word, int low, int high) {
    // One to nine digits always fit in an int, so toInt cannot overflow before the range check. A
    // sign, spaces or "1e3" fail the pattern.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(word).hasMatch()) {
        return std::nullopt;
    }
    const int value = word.toInt();
    if (value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> onOff(const QString& word) {
    if (word.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0) {
        return 1;
    }
    if (word.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) {
        return 0;
    }
    return std::nullopt;
}

// "ff", "0xFF" or "7": one byte in hex.
std::optional<quint8> hexByte(const QString& word) {
    // The 0x prefix is optional and at most two digits may follow, so "100" or a bare "0x" is
    // refused rather than cut short.
    static const QRegularExpression form(QStringLiteral("^(0[xX])?([0-9a-fA-F]{1,2})$"));
    const QRegularExpressionMatch match = form.match(word);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return static_cast<quint8>(match.captured(2).toUInt(nullptr, 16));
}

// Nothing, with the reason why.
std::nullopt_t refuse(QString* reason, const QString& text) {
    // reason may be null when the caller wants no text. Returning std::nullopt_t lets each parser
    // return the result as its own optional type.
    if (reason != nullptr) {
        *reason = text;
    }
    return std::nullopt;
}

} // namespace

std::optional<FaultCommand> parseFaultCommand(const QString& text, QString* reason) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // SkipEmptyParts drops leading, trailing and repeated spaces, so "  late   500 " gives two
    // words.
    const QStringList words = text.split(space, Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return refuse(reason, QStringLiteral("no command"));
    }
    const QString name = words[0].toLower();
    FaultCommand command;
    // A default FaultCommand is already of kind Clear, so the untouched command is the result.
    if (name == QLatin1String("clear")) {
        if (words.size() != 1) {
            return refuse(reason, QStringLiteral("clear takes nothing after it"));
        }
        return command;
    }

    // Each fault takes its setting, noise optionally its byte, then optionally the count.
    qsizetype settingWords = 1;
    // usage is kept so the later messages about a bad count or extra words can show this command's
    // own usage.
    QString usage;
    if (name == QLatin1String("silent") || name == QLatin1String("badcheck") ||
        name == QLatin1String("echo")) {
        command.kind = name == QLatin1String("silent")     ? FaultCommand::Kind::Silent
                       : name == QLatin1String("badcheck") ? FaultCommand::Kind::BadCheck
                                                           : FaultCommand::Kind::Echo;
        usage = QStringLiteral("%1 on|off [count]").arg(name);
        // A missing setting word, or any word other than on or off in any letter case, gives the
        // usage message.
        const std::optional<int> value = words.size() > 1 ? onOff(words[1]) : std::nullopt;
        if (!value) {
            return refuse(reason, QStringLiteral("usage: %1").arg(usage));
        }
        command.value = *value;
    } else if (name == QLatin1String("late")) {
        command.kind = FaultCommand::Kind::Late;
        usage = QStringLiteral("late <ms 0 to %1> [count]").arg(MaxLateMs);
        const std::optional<int> value = words.size() > 1 ? number(words[1], 0, MaxLateMs) : std::nullopt;
        if (!value) {
            return refuse(reason, QStringLiteral("usage: %1").arg(usage));
        }
        command.value = *value;
    } else if (name == QLatin1String("exception")) {
        command.kind = FaultCommand::Kind::Exception;
        usage = QStringLiteral("exception <code 1 to 255>|off [count]");
        std::optional<int> value;
        if (words.size() > 1) {
            // onOff yields 0 only for "off", which switches exceptions off. "on" is refused
            // because number rejects it, and codes start at 1 so that 0 keeps meaning off.
            value = onOff(words[1]) == 0 ? std::optional<int>(0) : number(words[1], 1, 255);
        }
        if (!value) {
            return refuse(reason, QStringLiteral("usage: %1").arg(usage));
        }
        command.value = *value;
    } else if (name == QLatin1String("noise")) {
        command.kind = FaultCommand::Kind::Noise;
        usage = QStringLiteral("noise <bytes 0 to %1> [hex byte [count]]").arg(MaxNoise);
        const std::optional<int> value = words.size() > 1 ? number(words[1], 0, MaxNoise) : std::nullopt;
        if (!value) {
            return refuse(reason, QStringLiteral("usage: %1").arg(usage));
        }
        command.value = *value;
        // A third word is always read as the byte, so a count after noise needs the byte first:
        // "noise 3 2" sets byte 0x02 and no count.
        if (words.size() > 2) {
            const std::optional<quint8> byte = hexByte(words[2]);
            if (!byte) {
                return refuse(reason,
                              QStringLiteral("\"%1\" is not a byte in hex; usage: %2").arg(words[2], usage));
            }
            command.noiseByte = *byte;
            settingWords = 2;
        }
    } else {
        return refuse(reason, QStringLiteral("unknown command \"%1\"").arg(words[0]));
    }

    // Worked through: "noise 3 ff 2" has four words, settingWords 2 and countAt 3, so the count is
    // 2. "late 500 7 8" also has four words but countAt is 2, so it is refused as too many words.
    const qsizetype countAt = 1 + settingWords;
    if (words.size() > countAt + 1) {
        return refuse(reason, QStringLiteral("too many words; usage: %1").arg(usage));
    }
    if (words.size() == countAt + 1) {
        const std::optional<int> count = number(words[countAt], 1, MaxCount);
        if (!count) {
            return refuse(reason, QStringLiteral("the count is a number of requests from 1 to %1, not \"%2\"")
                                      .arg(MaxCount)
                                      .arg(words[countAt]));
        }
        // Without a count word the command keeps count -1 and lasts until changed.
        command.count = *count;
    }
    return command;
}

std::optional<TargetedCommand> parseTargetedCommand(const QString& text, QString* reason) {
    // Captures the node word and the rest of the line. "node 3" on its own leaves the rest empty,
    // which then fails as "no command".
    static const QRegularExpression prefix(QStringLiteral("^\\s*node\\s+(\\S+)(\\s+.*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = prefix.match(text);
    if (!match.hasMatch()) {
        const std::optional<FaultCommand> command = parseFaultCommand(text, reason);
        if (!command) {
            return std::nullopt;
        }
        // Without the prefix the command is for node 0, which means the line and every drive on
        // it.
        return TargetedCommand{0, *command};
    }
    // 1 to 247 is the Modbus range of individual slave addresses.
    const std::optional<int> node = number(match.captured(1), 1, 247);
    if (!node) {
        return refuse(reason, QStringLiteral("a node is 1 to 247, not \"%1\"").arg(match.captured(1)));
    }
    const std::optional<FaultCommand> command = parseFaultCommand(match.captured(2), reason);
    if (!command) {
        return std::nullopt;
    }
    // This check runs after parsing, so a malformed echo or noise command still reports its usage
    // error first.
    if (command->kind == FaultCommand::Kind::Echo || command->kind == FaultCommand::Kind::Noise) {
        return refuse(reason, QStringLiteral("echo and noise are faults of the line, not of one drive"));
    }
    return TargetedCommand{*node, *command};
}

void LineFaults::Setting::set(int to, int count) {
    value = to;
    // Switching off (0) always drops the count, so "late 0 5" is simply off. Otherwise left is -1
    // for no limit, or the number of uses.
    left = to == 0 ? -1 : count;
}

int LineFaults::Setting::use() {
    const int now = value;
    // Returns the value in force for this request and then counts the use. After set(1, 2), two
    // calls return 1 and the second one switches the setting off, so a third call returns 0. A
    // left of -1 never counts down.
    if (left > 0 && --left == 0) {
        value = 0;
        left = -1;
    }
    return now;
}

void LineFaults::apply(const FaultCommand& command) {
    switch (command.kind) {
    case FaultCommand::Kind::Silent:
        silent_.set(command.value, command.count);
        break;
    case FaultCommand::Kind::Late:
        late_.set(command.value, command.count);
        break;
    case FaultCommand::Kind::BadCheck:
        badCheck_.set(command.value, command.count);
        break;
    case FaultCommand::Kind::Echo:
        echo_.set(command.value, command.count);
        break;
    case FaultCommand::Kind::Noise:
        noise_.set(command.value, command.count);
        // The byte is replaced even when noise is switched off or no byte was given; in that case
        // it becomes the command's default 0x00.
        noiseByte_ = command.noiseByte;
        break;
    case FaultCommand::Kind::Exception:
        exception_.set(command.value, command.count);
        break;
    case FaultCommand::Kind::Clear:
        *this = LineFaults();
        break;
    }
}

bool LineFaults::apply(const QString& text, QString* reason) {
    const std::optional<FaultCommand> command = parseFaultCommand(text, reason);
    if (!command) {
        return false;
    }
    apply(*command);
    return true;
}

bool LineFaults::echo(bool forDrive) {
    // Frames that are not for the drive only read the value, so they neither use up a counted echo
    // nor end it.
    return (forDrive ? echo_.use() : echo_.value) != 0;
}

LineFaults::Plan LineFaults::take() {
    Plan plan;
    // Each use counts down only its own setting, so every counted fault lasts exactly its own
    // number of take calls.
    plan.silent = silent_.use() != 0;
    plan.lateMs = late_.use();
    plan.badCheck = badCheck_.use() != 0;
    plan.noiseByte = noiseByte_;
    plan.noise = noise_.use();
    plan.exception = exception_.use();
    return plan;
}

} // namespace vqsim
