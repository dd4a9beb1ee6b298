#pragma once

#include "SimDrive.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace vqsim {

// Answers one request for the drive. body is the request without its check (node, function,
// data); the result is the reply body, or nullopt when nothing goes back: a request for another
// node, or a broadcast (node 0), whose writes are carried out all the same.
std::optional<QByteArray> answerRequest(SimDrive& drive, int node, QByteArrayView body);

} // namespace vqsim
