// SPDX-License-Identifier: Apache-2.0
// Every public header of the rendering library, quorvel-ogl: the glyph base,
// the rendering input data, the drawable entities, textures and images, and
// the offscreen OpenGL context. Link quorvel::ogl.
#ifndef QUORVEL_QUORVEL_OGL_H
#define QUORVEL_QUORVEL_OGL_H

#include "GlComplexPolygon.h"
#include "GlDrawBatch.h"
#include "GlDrawRecorder.h"
#include "GlGraphInputData.h"
#include "GlOffscreenContext.h"
#include "GlSimpleEntity.h"
#include "GlTextureManager.h"
#include "Glyph.h"
#include "OutlineBridges.h"
#include "PngImage.h"
#include "TextureFiles.h"

#endif
