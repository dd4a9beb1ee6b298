/*
 * Maps command-line protocol names onto the connection window's table of mode and character
 * framing, builds the serial settings string from a baud rate and a protocol, and parses number
 * lists such as node ranges. protocolNamed is the lookup that settings() relies on, and an unknown
 * name there falls back to ",N,8,2" framing.
 */
#include "cli/CliOptions.h"

#include <QRegularExpression>
#include <array>

namespace velmont::cli {

namespace {

// The connection window's six protocols, in its order.
const std::array<LineProtocol, 6> kProtocols{{
    {"ascii-7n2", 1, ",N,7,2"},
    {"ascii-7e1", 1, ",E,7,1"},
    {"ascii-7o1", 1, ",O,7,1"},
    {"rtu-8n2", 0, ",N,8,2"},
    {"rtu-8e1", 0, ",E,8,1"},
    {"rtu-8o1", 0, ",O,8,1"},
}};

} // namespace

const LineProtocol* protocolNamed(const QString& name) {
    for (const LineProtocol& protocol : kProtocols) {
        // The match ignores case, so "RTU-8N2" finds "rtu-8n2".
        if (name.compare(QLatin1String(protocol.name), Qt::CaseInsensitive) == 0) {
            return &protocol;
        }
    }
    return nullptr;
}

QStringList protocolNames() {
    QStringList names;
    for (const LineProtocol& protocol : kProtocols) {
        names.append(QLatin1String(protocol.name));
    }
    return names;
}

QString LineOptions::settings() const {
    const LineProtocol* chosen = protocolNamed(protocol);
    // For example, baud 9600 with "ascii-7e1" gives "9600,E,7,1". An unknown protocol still gives
    // "9600,N,8,2".
    return QString::number(baud) + QLatin1String(chosen != nullptr ? chosen->settingsSuffix : ",N,8,2");
}

std::optional<QList<int>> parseNumberList(const QString& text, int low, int high) {
    // Each comma-separated part is one number or a range, with spaces allowed around them. At most
    // nine digits keeps toInt within int range.
    static const QRegularExpression range(QStringLiteral("^\\s*(\\d{1,9})\\s*(?:-\\s*(\\d{1,9})\\s*)?$"));
    QList<int> numbers;
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString& part : parts) {
        const QRegularExpressionMatch match = range.match(part);
        if (!match.hasMatch()) {
            // A malformed part rejects the whole list. This includes the empty part in "1,,3" and
            // an empty text.
            return std::nullopt;
        }
        const int first = match.captured(1).toInt();
        const int last = match.captured(2).isEmpty() ? first : match.captured(2).toInt();
        // For example, "5-3" is rejected, and so is "0" when low is 1.
        if (first < low || last > high || last < first) {
            return std::nullopt;
        }
        for (int n = first; n <= last; ++n) {
            // A repeat keeps the number's first position, so "3,1-3" gives 3, 1, 2.
            if (!numbers.contains(n)) {
                numbers.append(n);
            }
        }
    }
    return numbers;
}

} // namespace velmont::cli
