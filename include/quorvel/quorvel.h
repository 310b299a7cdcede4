// SPDX-License-Identifier: Apache-2.0
// Every public header of the core library, quorvel-core, and of the property
// templates: one include for hosts and plug-ins that use the graph, the
// properties, their value containers and codecs, and the plug-in registry.
// The rendering headers come with <quorvel/quorvel-ogl.h>.
#ifndef QUORVEL_QUORVEL_H
#define QUORVEL_QUORVEL_H

#include "AbstractProperty.h"
#include "Array.h"
#include "BoundingBox.h"
#include "Color.h"
#include "ColorProperty.h"
#include "Coord.h"
#include "CoordVectorProperty.h"
#include "DataSet.h"
#include "Diagnostics.h"
#include "DoubleEndedVector.h"
#include "DoubleProperty.h"
#include "Edge.h"
#include "Export.h"
#include "Graph.h"
#include "GraphIterator.h"
#include "IdMap.h"
#include "Iterator.h"
#include "IteratorHash.h"
#include "IteratorValue.h"
#include "IteratorVect.h"
#include "LayoutProperty.h"
#include "MutableContainer.h"
#include "Node.h"
#include "Observable.h"
#include "Plugin.h"
#include "PluginCategories.h"
#include "PluginLister.h"
#include "PropertyInterface.h"
#include "PropertyTypes.h"
#include "SerializableType.h"
#include "SizeProperty.h"
#include "StoredType.h"
#include "StringProperty.h"
#include "TextCursor.h"
#include "Vector.h"
#include "memorypool.h"

#endif
