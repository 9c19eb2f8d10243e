// Typed ports for the blocks, each made with the data-type string of its value type.
#pragma once

#include <memory>
#include <string>

#include "lumenta/port.h"

namespace algos::common {

// clear_after_run: the host clears the trigger after each run (false only for "stat_in").
template <typename T>
std::unique_ptr<Lumenta::InPort<T>> make_inport(const std::string& name, bool clear_after_run = true) {
    return std::make_unique<Lumenta::InPort<T>>(name, Lumenta::Datatype(Lumenta::DatatypeOf<T>::value),
                                                clear_after_run);
}

template <typename T>
std::unique_ptr<Lumenta::OutPort<T>> make_outport(const std::string& name) {
    return std::make_unique<Lumenta::OutPort<T>>(name, Lumenta::Datatype(Lumenta::DatatypeOf<T>::value));
}

}  // namespace algos::common
