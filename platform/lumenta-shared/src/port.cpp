// Ports: triggered state, value delivery into in-ports, publication from out-ports.
#include "lumenta/port.h"

#include <utility>

namespace Lumenta {

// Holds values as type-erased shared pointers on both kinds of port. An in-port takes a value only
// after checking its data type and that it is not null, then raises its trigger; a later call
// lowers the trigger where the port was built for that. An out-port starts from a required initial
// value and, on publication, swaps its pointer and calls the listener directly.
Port::Port(std::string name, Datatype type) : name_(std::move(name)), type_(std::move(type)) {}

Port::~Port() = default;

void Port::reset(bool clear_trigger) {
    if (clear_trigger) {
        triggered_ = false;
    }
}

InPortProvider::InPortProvider(std::string name, Datatype type, bool clear_after_run)
    : Port(std::move(name), std::move(type)), clear_after_run_(clear_after_run) {}

void InPortProvider::deliver(const Datatype& type, std::shared_ptr<const void> value) {
    // Both checks come before any assignment, so a refused value leaves the old value and the
    // trigger as they were.
    if (type != get_datatype()) {
        throw std::invalid_argument("in-port " + get_name() + " of data type " + get_datatype().name() +
                                    " refuses a value of data type " + type.name());
    }
    if (value == nullptr) {
        throw std::invalid_argument("in-port " + get_name() + " refuses a null value");
    }
    value_ = std::move(value);
    set_triggered(true);
}

void InPortProvider::clear_trigger_after_run() {
    if (clear_after_run_) {
        set_triggered(false);
    }
}

OutPortInternal::OutPortInternal(std::string name, Datatype type, std::shared_ptr<const void> initial)
    : Port(std::move(name), std::move(type)), data_(std::move(initial)) {
    // Tests the member, since initial has been moved from by now.
    if (data_ == nullptr) {
        throw std::invalid_argument("out-port " + get_name() + " needs an initial value");
    }
}

void OutPortInternal::publish(std::shared_ptr<const void> data) {
    // Data and flag are set first, so the listener already finds the new state in the port it is
    // given.
    data_ = std::move(data);
    has_data_ = true;
    if (listener_) {
        listener_(*this);
    }
}

}  // namespace Lumenta
