// SPDX-License-Identifier: Apache-2.0
#include <quorvel/Observable.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// An observable that sends events on request.
class Subject : public qvl::Observable {
public:
  using qvl::Observable::sendEvent;
};

// An event that says which message it carries.
class Message : public qvl::Event {
public:
  // The sender goes to the base by reference, and tests later compare event.sender() with the
  // address of that same object.
  Message(const qvl::Observable& sender, int number) : Event(sender), number(number) {}
  int number;
};

// Records, in one log shared by every recorder of a test, "name:number" for
// each message it treats; an action may run inside treatEvent.
class Recorder : public qvl::Observable {
public:
  Recorder(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}

  void treatEvent(const qvl::Event& event) override {
    // The pointer form of the cast gives null for a plain Event instead of throwing, so such an
    // event is logged as "name:?".
    const auto* message = dynamic_cast<const Message*>(&event);
    log.push_back(name + ":" + (message != nullptr ? std::to_string(message->number) : "?"));
    senders.push_back(event.sender());
    // The action runs after the entry is logged, so a recorder that unregisters itself still shows
    // the current event. The test is needed because calling an empty std::function throws.
    if (action)
      action();
  }

  std::string name;
  // Held by reference, so the log must outlive the recorder.
  std::vector<std::string>& log;
  std::vector<qvl::Observable*> senders;
  std::function<void()> action;
};

// Members are destroyed in reverse order: second, first, log, subject. Both recorders therefore go
// before the log they refer to and before the subject, unless a test destroys something earlier.
class ObservableTest : public testing::Test {
protected:
  Subject subject;
  std::vector<std::string> log;
  Recorder first{"first", log};
  Recorder second{"second", log};
};

TEST_F(ObservableTest, EventsReachObserversSynchronouslyInRegistrationOrder) {
  // Registered against declaration order, so the expected log can only come from registration
  // order.
  subject.addObserver(&second);
  subject.addObserver(&first);
  subject.sendEvent(Message(subject, 1));
  // Read straight after sendEvent with nothing in between, so a queued delivery would leave the
  // log empty here.
  EXPECT_EQ(log, (std::vector<std::string>{"second:1", "first:1"}));
  subject.sendEvent(Message(subject, 2));
  EXPECT_EQ(log, (std::vector<std::string>{"second:1", "first:1", "second:2", "first:2"}));
  EXPECT_EQ(first.senders, (std::vector<qvl::Observable*>{&subject, &subject}));
}

TEST_F(ObservableTest, RegisteringTwiceDeliversOnce) {
  subject.addObserver(&first);
  subject.addObserver(&first);
  EXPECT_EQ(subject.countObservers(), 1u);
  subject.sendEvent(Message(subject, 1));
  EXPECT_EQ(log, (std::vector<std::string>{"first:1"}));
}

TEST_F(ObservableTest, RemovedObserverHearsNothing) {
  subject.addObserver(&first);
  subject.addObserver(&second);
  subject.removeObserver(&first);
  EXPECT_FALSE(subject.isObservedBy(&first));
  EXPECT_TRUE(subject.isObservedBy(&second));
  subject.sendEvent(Message(subject, 1));
  EXPECT_EQ(log, (std::vector<std::string>{"second:1"}));
  // Removing what is not registered changes nothing.
  subject.removeObserver(&first);
  EXPECT_EQ(subject.countObservers(), 1u);
}

TEST_F(ObservableTest, ObserverDestroyedFirstIsUnregistered) {
  auto doomed = std::make_unique<Recorder>("doomed", log);
  subject.addObserver(doomed.get());
  subject.addObserver(&first);
  // Destroyed while still registered; the count of 1 shows that its destruction took it off the
  // subject's list.
  doomed.reset();
  EXPECT_EQ(subject.countObservers(), 1u);
  subject.sendEvent(Message(subject, 1));
  EXPECT_EQ(log, (std::vector<std::string>{"first:1"}));
}

TEST_F(ObservableTest, SubjectDestroyedFirstLeavesItsObserversSound) {
  auto doomed = std::make_unique<Subject>();
  doomed->addObserver(&first);
  // first watches two subjects, so losing one must leave its registration with the other working.
  subject.addObserver(&first);
  doomed.reset();
  subject.sendEvent(Message(subject, 1));
  EXPECT_EQ(log, (std::vector<std::string>{"first:1"}));
  // first's destruction must not touch the destroyed subject (a sanitizer
  // build sees it if it does).
}

TEST_F(ObservableTest, ObserverMayUnregisterItselfWhileTold) {
  subject.addObserver(&first);
  subject.addObserver(&second);
  // Changes the observer list in the middle of a delivery: second must still get event 1, and
  // first must miss event 2.
  first.action = [&] { subject.removeObserver(&first); };
  subject.sendEvent(Message(subject, 1));
  subject.sendEvent(Message(subject, 2));
  EXPECT_EQ(log, (std::vector<std::string>{"first:1", "second:1", "second:2"}));
}

TEST_F(ObservableTest, ObserverRemovedOrDestroyedByAnotherIsSkipped) {
  auto doomed = std::make_unique<Recorder>("doomed", log);
  subject.addObserver(&first);
  subject.addObserver(doomed.get());
  subject.addObserver(&second);
  // Runs during first's turn, before the other two have theirs, so neither may be reached although
  // both were registered when sending began.
  first.action = [&] {
    doomed.reset();
    subject.removeObserver(&second);
  };
  subject.sendEvent(Message(subject, 1));
  EXPECT_EQ(log, (std::vector<std::string>{"first:1"}));
}

TEST_F(ObservableTest, ObserverRegisteredWhileSendingHearsTheNextEvent) {
  subject.addObserver(&first);
  // The action runs for both events, so the second run registers second again. A single "second:2"
  // thus also relies on repeated registration being ignored.
  first.action = [&] { subject.addObserver(&second); };
  subject.sendEvent(Message(subject, 1));
  subject.sendEvent(Message(subject, 2));
  EXPECT_EQ(log, (std::vector<std::string>{"first:1", "first:2", "second:2"}));
}

TEST_F(ObservableTest, TreatEventsHandsEachEventToTreatEventInOrder) {
  // The vector stores Event by value, which would slice a Message down to its base, so the two
  // events are told apart by sender instead.
  const std::vector<qvl::Event> batch{qvl::Event(subject), qvl::Event(first)};
  second.treatEvents(batch);
  EXPECT_EQ(second.senders, (std::vector<qvl::Observable*>{&subject, &first}));
}

} // namespace
