// SPDX-License-Identifier: Apache-2.0
// qvl::GlSimpleEntity: the base of the drawable entities of the rendering
// library.
//
// An entity draws itself in the current OpenGL model-view with draw(lod,
// camera); the camera may be null.
#ifndef QUORVEL_GLSIMPLEENTITY_H
#define QUORVEL_GLSIMPLEENTITY_H

#include <quorvel/BoundingBox.h>
#include <quorvel/Export.h>

namespace qvl {

class Camera;

class QVL_OGL_API GlSimpleEntity {
public:
  GlSimpleEntity() = default;
  GlSimpleEntity(const GlSimpleEntity&) = delete;
  GlSimpleEntity& operator=(const GlSimpleEntity&) = delete;
  virtual ~GlSimpleEntity();

  virtual void draw(float lod, Camera* camera) = 0;
  // The box the entity draws in, in its own coordinates.
  const BoundingBox& getBoundingBox() const { return boundingBox; }

protected:
  BoundingBox boundingBox;
};

} // namespace qvl

#endif
