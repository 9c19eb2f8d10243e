// In-ports and out-ports of blocks, carrying one typed value each.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "lumenta/datatype.h"
#include "lumenta/well_known_types.h"

namespace Lumenta {

// Returns `type` when it is the data type of T; throws std::invalid_argument otherwise.
template <typename T>
Datatype checked_datatype(Datatype type, const char* port_kind) {
    if (type.name() != DatatypeOf<T>::value) {
        throw std::invalid_argument(std::string(port_kind) + " data type " + type.name() +
                                    " does not match its value type " + DatatypeOf<T>::value);
    }
    return type;  // moved, not copied
}

class Port {
public:
    Port(std::string name, Datatype type);
    virtual ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    const std::string& get_name() const { return name_; }
    const Datatype& get_datatype() const { return type_; }

    // True while the port holds a value that arrived for the coming or current run.
    bool is_triggered() const { return triggered_; }
    // Clears the triggered state; the value stays readable.
    void reset(bool clear_trigger);

protected:
    void set_triggered(bool triggered) { triggered_ = triggered; }

private:
    std::string name_;
    Datatype type_;
    bool triggered_ = false;
};

// What the host sees of an in-port: it delivers values and clears triggers.
class InPortProvider : public Port {
public:
    // clear_after_run: true when the host clears the trigger after each run of the block;
    // false when the trigger stays until the block calls reset().
    InPortProvider(std::string name, Datatype type, bool clear_after_run);

    bool clears_trigger_after_run() const { return clear_after_run_; }
    // Makes `value` the current value and marks the port triggered. `type` must be the
    // port's data type (std::invalid_argument otherwise); `value` must not be null.
    void deliver(const Datatype& type, std::shared_ptr<const void> value);
    // Host side: clears the trigger when the port was created with the flag true.
    void clear_trigger_after_run();

    bool has_value() const { return value_ != nullptr; }
    const std::shared_ptr<const void>& current_value() const { return value_; }

private:
    bool clear_after_run_;
    std::shared_ptr<const void> value_;
};

class InPortInternal : public InPortProvider {
public:
    using InPortProvider::InPortProvider;
};

template <typename T>
class InPort : public InPortInternal {
public:
    // Throws std::invalid_argument when `type` is not the data type of T.
    InPort(std::string name, Datatype type, bool clear_after_run)
        : InPortInternal(std::move(name), checked_datatype<T>(std::move(type), "in-port"), clear_after_run) {}

    // The latest value, or null before the first one arrived.
    const T* get_data() const { return static_cast<const T*>(current_value().get()); }
};

class OutPortInternal : public Port {
public:
    using WriteListener = std::function<void(OutPortInternal&)>;

    OutPortInternal(std::string name, Datatype type, std::shared_ptr<const void> initial);

    // The data the port currently offers (its value slot; never null).
    const void* get_data() const { return data_.get(); }
    const std::shared_ptr<const void>& shared_data() const { return data_; }
    // True once a value has been written.
    bool has_data() const { return has_data_; }
    // Called after every write; the host uses it to pass values on at once.
    void set_write_listener(WriteListener listener) { listener_ = std::move(listener); }

protected:
    void publish(std::shared_ptr<const void> data);

private:
    std::shared_ptr<const void> data_;
    bool has_data_ = false;
    WriteListener listener_;
};

template <typename T>
class OutPort : public OutPortInternal {
public:
    // Throws std::invalid_argument when `type` is not the data type of T. The value slot
    // starts as a value-initialised T.
    OutPort(std::string name, Datatype type)
        : OutPortInternal(std::move(name), checked_datatype<T>(std::move(type), "out-port"),
                          std::make_shared<const T>()) {}

    // Copies `value` into the port and marks it as holding data.
    void write(const T& value) { publish(std::make_shared<const T>(value)); }
    // The value slot: the value last written, or the initial value.
    const T& value() const { return *static_cast<const T*>(get_data()); }
};

}  // namespace Lumenta
