// SPDX-License-Identifier: Apache-2.0
#include "support/AllocationTracker.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Keeps a running total of the bytes requested through new, headers not counted, and its highest
// level. allocate stores the size in front of each block and release reads it back, so every
// operator below must go through that pair. Both counters are atomic because threads may allocate
// at once.
std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};

// Each block carries its size in a header that keeps the default alignment.
constexpr std::size_t HEADER = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

void* allocate(std::size_t size) noexcept {
  auto* block = static_cast<unsigned char*>(std::malloc(size + HEADER));
  if (block == nullptr)
    return nullptr;
  *reinterpret_cast<std::size_t*>(block) = size;
  const std::size_t now = held.fetch_add(size) + size;
  std::size_t highest = peak.load();
  // A failed exchange reloads highest, so the loop ends once this thread stores its total or
  // another has stored one at least as high.
  while (now > highest && !peak.compare_exchange_weak(highest, now)) {
  }
  return block + HEADER;
}

void release(void* pointer) noexcept {
  if (pointer == nullptr)
    return;
  auto* block = static_cast<unsigned char*>(pointer) - HEADER;
  held.fetch_sub(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

void* allocateOrThrow(std::size_t size) {
  void* pointer = allocate(size);
  if (pointer == nullptr)
    throw std::bad_alloc();
  return pointer;
}

} // namespace

void* operator new(std::size_t size) {
  return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
  return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void operator delete(void* pointer) noexcept {
  release(pointer);
}
void operator delete[](void* pointer) noexcept {
  release(pointer);
}
// The size argument is ignored, as the header already holds it.
void operator delete(void* pointer, std::size_t) noexcept {
  release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  release(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  release(pointer);
}

namespace qvl::test {

std::size_t heldBytes() {
  return held.load();
}

PeakMemoryScope::PeakMemoryScope() : start(held.load()) {
  // Restarts the shared peak at the current level: from 100 bytes held, a climb to 350 reads as
  // 250.
  peak.store(start);
}

std::size_t PeakMemoryScope::peakBytes() const {
  // A later scope may reset peak below start; min then gives 0 instead of an unsigned wrap.
  return peak.load() - std::min(start, peak.load());
}

} // namespace qvl::test
