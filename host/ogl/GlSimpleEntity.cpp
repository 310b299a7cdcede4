// SPDX-License-Identifier: Apache-2.0
#include <quorvel/GlSimpleEntity.h>

namespace qvl {

GlSimpleEntity::~GlSimpleEntity() = default;

} // namespace qvl
