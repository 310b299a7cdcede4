#include <quorvel/DataSet.h>

namespace qvl {

DataMem::~DataMem() = default;

} // namespace qvl
