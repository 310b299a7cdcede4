// SPDX-License-Identifier: Apache-2.0
// The framework's diagnostic streams.
//
// error() and warning() are std::cerr until a host or a test redirects them;
// a redirected stream stays the caller's and must outlive its use here.
#ifndef QUORVEL_DIAGNOSTICS_H
#define QUORVEL_DIAGNOSTICS_H

#include "Export.h"

#include <ostream>

namespace qvl {

QVL_CORE_API std::ostream& error();
QVL_CORE_API std::ostream& warning();

// Redirects a stream; nullptr restores std::cerr.
QVL_CORE_API void setErrorStream(std::ostream* stream);
QVL_CORE_API void setWarningStream(std::ostream* stream);

namespace detail {
// Writes the line of a state that cannot arise to error(): signature, the
// reporting operation's own, directly followed by "unexpected state value
// (serious bug)" and std::endl.
QVL_CORE_API void reportUnexpectedState(const char* signature);
} // namespace detail

} // namespace qvl

#endif
