// Debug-data store: named values that blocks publish for inspection (per platform context).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lumenta/debug_value.h"

namespace Lumenta {
class Block;
class BlockConfiguration;
}  // namespace Lumenta

// Handle of a block registration; the blocks of this library drop it at once.
class RegisteredBlock {
public:
    explicit RegisteredBlock(std::string block_name) : block_name_(std::move(block_name)) {}
    const std::string& block_name() const { return block_name_; }

private:
    std::string block_name_;
};

// The writing side of the store. Every call acts on the debug store of the current
// Lumenta::PlatformContext, so each pipeline has its own values and switch.
class DebugData {
public:
    // Reads and sets the enabled switch of the current context's store.
    class Switch {
    public:
        operator bool() const;
        Switch& operator=(bool enabled);
    };

    // False when the host has switched debug data off; read after a call to debug_data().
    static Switch enabled;

    virtual ~DebugData() = default;
    // Stores `value` under `key`, replacing an earlier value. Does nothing while disabled.
    virtual void set_value(const std::string& key, DebugValue value) = 0;
    // Registers a block with its configurations.
    virtual std::unique_ptr<RegisteredBlock> add_block(Lumenta::Block& block, const Lumenta::BlockConfiguration& config,
                                                       const Lumenta::BlockConfiguration& second_config) = 0;
};

DebugData& debug_data();

// The reading side of the store, and what the host uses to collect values.
//
// Text layout of format() and format_val(): numbers right-aligned in `width` with spaces;
// floats in fixed notation with `precision` decimals; ints in decimal; bools as "1"/"0";
// strings as they are; a list as "[" elements formatted alike joined by ", " "]"; the plot
// and image kinds as "<plot>" / "<image>". A key never set gives "?" right-aligned in the
// width.
class DebugDataInternal : public DebugData {
public:
    static DebugDataInternal& get_instance();

    void set_value(const std::string& key, DebugValue value) override;
    std::unique_ptr<RegisteredBlock> add_block(Lumenta::Block& block, const Lumenta::BlockConfiguration& config,
                                               const Lumenta::BlockConfiguration& second_config) override;

    bool has(const std::string& key) const;
    // get<bool>, get<int>, get<float>. Throws std::out_of_range naming the key when it was
    // never set, std::invalid_argument when the value is of another kind (an int reads as
    // float; a bool reads as int).
    template <typename T>
    T get(const std::string& key) const;
    std::string format(const std::string& key, int precision, int width) const;
    static std::string format_val(const DebugValue& value, int precision, int width);

    // Host side: values set since the last call (key, last value), in order of first set.
    std::vector<std::pair<std::string, DebugValue>> take_changes();
    // Names of the registered blocks, in registration order.
    std::vector<std::string> registered_blocks() const;
    // Forgets every value and registration (for tests and host restarts).
    void clear();

private:
    DebugDataInternal() = default;
};

template <> bool DebugDataInternal::get<bool>(const std::string& key) const;
template <> int DebugDataInternal::get<int>(const std::string& key) const;
template <> float DebugDataInternal::get<float>(const std::string& key) const;
