// SPDX-License-Identifier: Apache-2.0
// qvl::Observable: synchronous notification between framework objects.
//
// An observable keeps the observers registered on it, in registration order,
// and hands each event to every one of them on the sending thread before
// sendEvent returns. Links are removed from both sides when either object is
// destroyed, so an observer may die before what it observes.
#ifndef QUORVEL_OBSERVABLE_H
#define QUORVEL_OBSERVABLE_H

#include "Export.h"

#include <vector>

namespace qvl {

class Observable;

// Something that happened to an observable; subclasses say what.
class QVL_CORE_API Event {
public:
  explicit Event(const Observable& sender) : _sender(const_cast<Observable*>(&sender)) {}
  virtual ~Event();
  // The observable that sent the event.
  Observable* sender() const { return _sender; }

private:
  Observable* _sender;
};

class QVL_CORE_API Observable {
public:
  Observable() = default;
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;
  virtual ~Observable();

  // Called for a batch of events; the default hands each to treatEvent.
  virtual void treatEvents(const std::vector<Event>& events);
  // Called for every event sent by an observable this object observes.
  virtual void treatEvent(const Event& event);

  // Registers observer on this object; registering twice has no effect.
  void addObserver(Observable* observer);
  // Unregisters observer; it hears nothing more, even of an event being sent.
  void removeObserver(Observable* observer);
  // Whether observer is registered on this object; linear in the observers.
  bool isObservedBy(const Observable* observer) const;
  // The number of registered observers.
  unsigned int countObservers() const { return static_cast<unsigned int>(observers.size()); }

protected:
  // Hands event to every registered observer, in registration order, and
  // returns when all have treated it. Observers registered meanwhile hear of
  // the next event only; those that left meanwhile are skipped. Costs one
  // look-up per observer in the list.
  void sendEvent(const Event& event);

private:
  std::vector<Observable*> observers;
  std::vector<Observable*> observed;
};

} // namespace qvl

#endif
