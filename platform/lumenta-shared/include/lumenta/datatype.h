// Port data type, named by its data-type string.
#pragma once

#include <string>
#include <utility>

namespace Lumenta {

class Datatype {
public:
    explicit Datatype(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    bool operator==(const Datatype& other) const { return name_ == other.name_; }
    bool operator!=(const Datatype& other) const { return name_ != other.name_; }

private:
    std::string name_;
};

}  // namespace Lumenta
