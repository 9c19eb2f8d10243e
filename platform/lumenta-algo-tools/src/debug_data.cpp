// Debug-data store of the current context: values by key, their text layout, and the changes the host collects.
#include "lumenta_algo_tools/debug_data.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "lumenta/block.h"
#include "lumenta/platform_context.h"

// Publishes, reads back and formats named debug values held in the current platform context.
// Blocks reach it through debug_data(), which returns the one DebugDataInternal; that object has
// no data of its own, so each call looks up the context's store again and follows a change of
// context. Writes pass the enabled switch, whereas reads and registrations here do not consult it.
// Typed reads go through find_value() and throw on a missing key, while format() prints a
// placeholder and otherwise hands the value to Formatter.
DebugData::Switch DebugData::enabled;

DebugData::Switch::operator bool() const { return Lumenta::PlatformContext::current().debug_store().enabled(); }

DebugData::Switch& DebugData::Switch::operator=(bool enabled) {
    Lumenta::PlatformContext::current().debug_store().set_enabled(enabled);
    return *this;
}

DebugData& debug_data() { return DebugDataInternal::get_instance(); }

namespace {

// Looked up on each call and not kept in a static, because a kept reference would tie all
// pipelines to the first context.
Lumenta::DebugStore& store() { return Lumenta::PlatformContext::current().debug_store(); }

// Keeps any precision or width a caller passes within what a text field can sensibly hold.
constexpr int max_precision = 20;
constexpr int max_width = 64;

std::string pad_left(const std::string& text, int width) {
    // A negative width counts as 0 and one above 64 as 64. Longer text is returned whole: "12.50"
    // gets three spaces at width 8 and none at width 3.
    const auto w = static_cast<std::size_t>(std::clamp(width, 0, max_width));
    return text.size() >= w ? text : std::string(w - text.size(), ' ') + text;
}

// The text of printf's "%*.*f" in the C locale; std::to_chars gives the same digits several
// times faster, and the overlay formats a dozen values a frame.
std::string format_float(float value, int precision, int width) {
    // The longest text: a sign, the 39 integer digits of the largest float, a point and
    // max_precision decimals.
    char digits[64];
    // The clamp bounds the text at 1 + 39 + 1 + 20 = 61 characters, which fits the 64-byte buffer.
    // With precision 2 and width 6, 3.14159 becomes "3.14" with two spaces before it.
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value),
                                            std::chars_format::fixed, std::clamp(precision, 0, max_precision));
    if (error != std::errc()) {
        throw std::logic_error("debug data: the text of a float exceeds its buffer");
    }
    return pad_left(std::string(digits, end), width);
}

// Visitor for std::visit, which needs a matching overload for every kind a DebugValue can hold; a
// new kind without one fails to compile.
struct Formatter {
    int precision;
    int width;

    std::string operator()(const std::string& value) const { return value; }
    std::string operator()(int value) const { return pad_left(std::to_string(value), width); }
    std::string operator()(float value) const { return format_float(value, precision, width); }
    std::string operator()(bool value) const { return pad_left(value ? "1" : "0", width); }
    template <typename T>
    std::string operator()(const std::vector<T>& values) const {
        std::string text = "[";
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Width applies to each element, not to the list: {1, 2} at width 3 gives "[  1,
            // 2]". An empty list gives "[]".
            text += (i == 0 ? "" : ", ") + (*this)(values[i]);
        }
        return text + "]";
    }
    std::string operator()(const DebugFormats::MultiPlot&) const { return "<plot>"; }
    std::string operator()(const DebugFormats::XYdata&) const { return "<plot>"; }
    std::string operator()(const DebugFormats::BWImage&) const { return "<image>"; }
    std::string operator()(const DebugFormats::RGBImage&) const { return "<image>"; }
};

// Returns the exception for the caller to throw, so each get() visibly ends in a throw and needs
// no dummy return.
std::invalid_argument wrong_kind(const std::string& key, const char* expected) {
    return std::invalid_argument("debug value '" + key + "' is not " + expected);
}

}  // namespace

DebugDataInternal& DebugDataInternal::get_instance() {
    static DebugDataInternal instance;
    return instance;
}

void DebugDataInternal::set_value(const std::string& key, DebugValue value) {
    // One reference serves both the check and the write, so they act on the same store.
    Lumenta::DebugStore& values = store();
    if (values.enabled()) {
        values.set(key, std::move(value));
    }
}

std::unique_ptr<RegisteredBlock> DebugDataInternal::add_block(Lumenta::Block& block, const Lumenta::BlockConfiguration&,
                                                              const Lumenta::BlockConfiguration&) {
    // Only the name is recorded; both configurations are ignored. The returned handle holds a copy
    // of the name, and dropping it does not undo the registration.
    store().add_registration(block.get_name());
    return std::make_unique<RegisteredBlock>(block.get_name());
}

bool DebugDataInternal::has(const std::string& key) const { return store().find(key) != nullptr; }

namespace {

// The reference points into the store, so the get() functions copy the value out before returning.
const DebugValue& find_value(const std::string& key) {
    const DebugValue* value = store().find(key);
    if (value == nullptr) {
        throw std::out_of_range("debug value '" + key + "' was never set");
    }
    return *value;
}

}  // namespace

template <>
bool DebugDataInternal::get<bool>(const std::string& key) const {
    const DebugValue& value = find_value(key);
    // No conversion here: an int 1 is refused as a bool.
    if (const bool* b = std::get_if<bool>(&value)) {
        return *b;
    }
    throw wrong_kind(key, "a bool");
}

template <>
int DebugDataInternal::get<int>(const std::string& key) const {
    const DebugValue& value = find_value(key);
    if (const int* i = std::get_if<int>(&value)) {
        return *i;
    }
    // A bool widens without loss, but a float is refused, not truncated.
    if (const bool* b = std::get_if<bool>(&value)) {
        return *b ? 1 : 0;
    }
    throw wrong_kind(key, "an int");
}

template <>
float DebugDataInternal::get<float>(const std::string& key) const {
    const DebugValue& value = find_value(key);
    if (const float* f = std::get_if<float>(&value)) {
        return *f;
    }
    // Ints beyond 2^24 may be rounded: 16777217 reads as 16777216. A bool is refused here,
    // although get<int> accepts it.
    if (const int* i = std::get_if<int>(&value)) {
        return static_cast<float>(*i);
    }
    throw wrong_kind(key, "a float");
}

std::string DebugDataInternal::format(const std::string& key, int precision, int width) const {
    const DebugValue* value = store().find(key);
    // A missing key is not an error here, so a text layout can name values that no block has set
    // yet.
    return value == nullptr ? pad_left("?", width) : format_val(*value, precision, width);
}

std::string DebugDataInternal::format_val(const DebugValue& value, int precision, int width) {
    return std::visit(Formatter{precision, width}, value);
}

std::vector<std::pair<std::string, DebugValue>> DebugDataInternal::take_changes() { return store().take_changes(); }

std::vector<std::string> DebugDataInternal::registered_blocks() const { return store().registered_blocks(); }

void DebugDataInternal::clear() { store().clear(); }
