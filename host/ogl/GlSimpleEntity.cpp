#include <quorvel/GlSimpleEntity.h>

namespace qvl {

GlSimpleEntity::~GlSimpleEntity() = default;

} // namespace qvl
