#include <quorvel/memorypool.h>

#include <atomic>
#include <bit>
#include <cstdint>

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

// The calling thread's number, taken on first use and given back when the
// thread ends.
struct HeldNumber {
  const unsigned int value = takeNumber();
  ~HeldNumber() { giveBackNumber(value); }
};

thread_local HeldNumber heldNumber;

} // namespace

unsigned int MemoryPoolThreads::number() {
  return heldNumber.value;
}

unsigned int MemoryPoolThreads::numberOfHeldNumbers() {
  unsigned int count = 0;
  for (const std::atomic<uint64_t>& word : heldNumbers)
    count += static_cast<unsigned int>(std::popcount(word.load(std::memory_order_relaxed)));
  return count;
}

} // namespace qvl
