// SPDX-License-Identifier: Apache-2.0
// A check that holds in every build type: on failure it names the condition
// and aborts, so that libFuzzer keeps the input.
#ifndef QVL_FUZZ_FUZZCHECK_H
#define QVL_FUZZ_FUZZCHECK_H

#include <cstdio>
#include <cstdlib>

#define QVL_FUZZ_CHECK(condition)                                                                  \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);           \
      std::abort();                                                                                \
    }                                                                                              \
  } while (false)

#endif
