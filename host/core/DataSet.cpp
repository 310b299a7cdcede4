// SPDX-License-Identifier: Apache-2.0
#include <quorvel/DataSet.h>

namespace qvl {

DataMem::~DataMem() = default;

} // namespace qvl
