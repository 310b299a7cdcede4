#include <quorvel/Diagnostics.h>

#include <iostream>

namespace qvl {
namespace {
std::ostream* errorStream = nullptr;
std::ostream* warningStream = nullptr;
} // namespace

std::ostream& error() { return errorStream != nullptr ? *errorStream : std::cerr; }
std::ostream& warning() { return warningStream != nullptr ? *warningStream : std::cerr; }
void setErrorStream(std::ostream* stream) { errorStream = stream; }
void setWarningStream(std::ostream* stream) { warningStream = stream; }

} // namespace qvl
