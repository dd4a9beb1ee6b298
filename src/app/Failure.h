#pragma once

#include <QString>
#include <exception>

namespace velmont {

// A failure with the number and description that the error reporter logs. Thrown inside a
// procedure and caught by that procedure's own handler; it never crosses an event boundary.
struct Failure : std::exception {
    Failure(int number, QString description) : number(number), description(std::move(description)) {}
    const char* what() const noexcept override { return "velmont::Failure"; }

    int number;
    QString description;
};

// Failure numbers. Kept stable: they appear in users' logs.
namespace err {
inline constexpr int SubscriptOutOfRange = 9;
inline constexpr int TypeMismatch = 13;
inline constexpr int ObjectNotSet = 91; // a connection or record set that is not open
inline constexpr int FileNotFound = 53;
inline constexpr int FileAccess = 75;           // the file exists but cannot be opened or written
inline constexpr int PathNotFound = 76;         // the folder does not exist
inline constexpr int ControlArrayElement = 340; // no field for this slot
inline constexpr int InvalidProperty = 380;
inline constexpr int NoCurrentRecord = 3021;  // a field read on an empty record set
inline constexpr int Catalogue = -2147467259; // the catalogue database reported a failure
} // namespace err

} // namespace velmont
