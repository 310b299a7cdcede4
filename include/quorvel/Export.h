// SPDX-License-Identifier: Apache-2.0
// Symbol visibility of the framework libraries.
//
// Every library and the plug-in module are built with hidden visibility; the
// classes and functions a host or a plug-in must reach carry one of these
// macros. Class templates carry them too, so that their type information is
// one and the same on both sides of a dlopen boundary.
#ifndef QUORVEL_EXPORT_H
#define QUORVEL_EXPORT_H

#define QVL_CORE_API __attribute__((visibility("default")))
#define QVL_OGL_API __attribute__((visibility("default")))

#endif
