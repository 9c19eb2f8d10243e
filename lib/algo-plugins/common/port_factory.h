// Typed ports for the blocks, each made with the data-type string of its value type. The name
// is taken by value and moved into the port, so a long name is copied once.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "lumenta/port.h"

namespace algos::common {

// clear_after_run: the host clears the trigger after each run (false only for "stat_in").
template <typename T>
std::unique_ptr<Lumenta::InPort<T>> make_inport(std::string name, bool clear_after_run = true) {
    return std::make_unique<Lumenta::InPort<T>>(std::move(name), Lumenta::Datatype(Lumenta::DatatypeOf<T>::value),
                                                clear_after_run);
}

template <typename T>
std::unique_ptr<Lumenta::OutPort<T>> make_outport(std::string name) {
    return std::make_unique<Lumenta::OutPort<T>>(std::move(name), Lumenta::Datatype(Lumenta::DatatypeOf<T>::value));
}

}  // namespace algos::common
