// SPDX-License-Identifier: Apache-2.0
#include <quorvel/Observable.h>

#include <algorithm>
#include <cassert>

namespace qvl {

namespace {
void unlink(std::vector<Observable*>& list, Observable* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
} // namespace

Event::~Event() = default;

Observable::~Observable() {
  for (Observable* observer : observers)
    unlink(observer->observed, this);
  for (Observable* subject : observed)
    unlink(subject->observers, this);
}

void Observable::treatEvents(const std::vector<Event>& events) {
  for (const Event& event : events)
    treatEvent(event);
}

void Observable::treatEvent(const Event&) {}

void Observable::addObserver(Observable* observer) {
  assert(observer != nullptr && "an observer is an object");
  if (isObservedBy(observer))
    return;
  observers.push_back(observer);
  observer->observed.push_back(this);
}

void Observable::removeObserver(Observable* observer) {
  unlink(observers, observer);
  unlink(observer->observed, this);
}

void Observable::sendEvent(const Event& event) {
  // Walks a copy, so that an observer may unregister itself, or another, while
  // being told; one that left meanwhile (unregistered or destroyed) is skipped.
  const std::vector<Observable*> receivers = observers;
  for (Observable* observer : receivers) {
    if (isObservedBy(observer))
      observer->treatEvent(event);
  }
}

bool Observable::isObservedBy(const Observable* observer) const {
  return std::find(observers.begin(), observers.end(), observer) != observers.end();
}

} // namespace qvl
