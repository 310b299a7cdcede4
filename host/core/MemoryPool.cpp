// SPDX-License-Identifier: Apache-2.0
#include <quorvel/memorypool.h>

#include <atomic>
#include <bit>
#include <cassert>
#include <cstdint>

#include <pthread.h>

namespace qvl {

namespace {

constexpr unsigned int WORD_BITS = 64;
constexpr unsigned int WORDS = MemoryPoolThreads::MAXNBTHREADS / WORD_BITS;
static_assert(MemoryPoolThreads::MAXNBTHREADS % WORD_BITS == 0, "whole words of numbers");

// Bit n is set while a living thread holds list number n. Taking a number
// acquires and giving it back releases, so the next holder of a number sees
// every change the previous one made to the lists of that number.
std::atomic<uint64_t> heldNumbers[WORDS];

unsigned int takeNumber() {
  for (unsigned int word = 0; word < WORDS; ++word) {
    uint64_t held = heldNumbers[word].load(std::memory_order_relaxed);
    while (held != ~uint64_t(0)) {
      const unsigned int bit = static_cast<unsigned int>(std::countr_one(held));
      if (heldNumbers[word].compare_exchange_weak(held, held | uint64_t(1) << bit,
                                                  std::memory_order_acquire,
                                                  std::memory_order_relaxed))
        return word * WORD_BITS + bit;
    }
  }
  return MemoryPoolThreads::MAXNBTHREADS;
}

void giveBackNumber(unsigned int number) {
  if (number >= MemoryPoolThreads::MAXNBTHREADS)
    return;
  heldNumbers[number / WORD_BITS].fetch_and(~(uint64_t(1) << number % WORD_BITS),
                                            std::memory_order_release);
}

constexpr unsigned int NO_NUMBER = 0xFFFFFFFF;

// The calling thread's number once it has one. Constant-initialised and in
// the static TLS block, so that reading it is one memory access.
thread_local unsigned int heldNumber [[gnu::tls_model("initial-exec")]] = NO_NUMBER;

// Gives the ending thread's number back. Runs after the thread's C++
// thread_local destructors, which may still release pooled objects; anything
// released later still goes to the shared list.
void giveBackAtThreadEnd(void* number) {
  giveBackNumber(static_cast<unsigned int>(reinterpret_cast<uintptr_t>(number) - 1));
  heldNumber = MemoryPoolThreads::MAXNBTHREADS;
}

pthread_key_t makeThreadEndKey() {
  pthread_key_t key;
  [[maybe_unused]] const int failed = pthread_key_create(&key, giveBackAtThreadEnd);
  assert(failed == 0 && "one thread key is always available at load");
  return key;
}

const pthread_key_t threadEndKey = makeThreadEndKey();

unsigned int takeNumberForThisThread() {
  const unsigned int number = takeNumber();
  heldNumber = number;
  // The key's value is never null, so that its destructor runs.
  if (number < MemoryPoolThreads::MAXNBTHREADS)
    pthread_setspecific(threadEndKey, reinterpret_cast<void*>(uintptr_t(number) + 1));
  return number;
}

} // namespace

unsigned int MemoryPoolThreads::number() {
  const unsigned int number = heldNumber;
  if (number != NO_NUMBER)
    return number;
  return takeNumberForThisThread();
}

unsigned int MemoryPoolThreads::numberOfHeldNumbers() {
  unsigned int count = 0;
  for (const std::atomic<uint64_t>& word : heldNumbers)
    count += static_cast<unsigned int>(std::popcount(word.load(std::memory_order_relaxed)));
  return count;
}

} // namespace qvl
