/*
 * Converts between the control's "baud,parity,data,stop" text and LineSettings. Any bad field
 * rejects the whole text. Formatting writes the fields back in the same order, so " 19200, e ,8,1"
 * parses and formats as "19200,E,8,1".
 */
#include "link/SerialTransport.h"

#include <QStringList>

namespace velmont::link {

std::optional<LineSettings> parseLineSettings(const QString& text) {
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4) {
        return std::nullopt;
    }
    LineSettings settings;
    bool ok = false;
    settings.baud = fields[0].trimmed().toInt(&ok);
    // Baud rates below 50 or above 4000000 are refused.
    if (!ok || settings.baud < 50 || settings.baud > 4000000) {
        return std::nullopt;
    }
    const QString parity = fields[1].trimmed().toUpper();
    // The size check is needed because contains would also accept substrings such as "NE".
    if (parity.size() != 1 || !QStringLiteral("NEOMS").contains(parity)) {
        return std::nullopt;
    }
    settings.parity = parity[0].toLatin1();
    settings.dataBits = fields[2].trimmed().toInt(&ok);
    if (!ok || (settings.dataBits != 7 && settings.dataBits != 8)) {
        return std::nullopt;
    }
    settings.stopBits = fields[3].trimmed().toInt(&ok);
    if (!ok || (settings.stopBits != 1 && settings.stopBits != 2)) {
        return std::nullopt;
    }
    return settings;
}

QString formatLineSettings(const LineSettings& settings) {
    return QStringLiteral("%1,%2,%3,%4")
        .arg(settings.baud)
        .arg(QLatin1Char(settings.parity))
        .arg(settings.dataBits)
        .arg(settings.stopBits);
}

} // namespace velmont::link
