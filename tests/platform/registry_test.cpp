// Block registry: registration order, refusals and block creation.
#include <gtest/gtest.h>

#include <stdexcept>

#include "lumenta/registry.h"

namespace {

// Checks the registry with two small block types, one that passes its name and configuration to
// the base and one that throws while being built. Tests register types by name, then create blocks
// from them, so each outcome shows which factory ran and what it received. Every test uses a
// registry of its own, so no registration carries over to another.
class NamedBlock : public Lumenta::Block {
public:
    NamedBlock(std::string name, const Lumenta::BlockConfiguration& config) : Block(std::move(name), config) {}
};

// Throws once the base part is built, so a create call that reaches this type is recognisable by
// its std::runtime_error.
class FailingBlock : public Lumenta::Block {
public:
    FailingBlock(std::string name, const Lumenta::BlockConfiguration& config) : Block(std::move(name), config) {
        throw std::runtime_error("refused configuration");
    }
};

TEST(Registry, KeepsTypesInRegistrationOrderAndRefusesARepeat) {
    Lumenta::Registry registry;
    EXPECT_TRUE(registry.register_block<NamedBlock>("Zeta"));
    EXPECT_TRUE(registry.register_block<NamedBlock>("Alpha"));
    // A throwing type is used for the repeat on purpose: had it replaced the first one, the create
    // call at the end would throw.
    EXPECT_FALSE(registry.register_block<FailingBlock>("Zeta"));
    EXPECT_FALSE(registry.register_factory("Empty", nullptr));
    // Zeta comes before Alpha, so a registry that sorted its names would fail here.
    EXPECT_EQ(registry.type_names(), (std::vector<std::string>{"Zeta", "Alpha"}));
    EXPECT_TRUE(registry.has_type("Alpha"));
    EXPECT_FALSE(registry.has_type("Empty"));
    // The first registration of "Zeta" still counts.
    EXPECT_NO_THROW(registry.create("Zeta", "z", {}));
}

TEST(Registry, CreatePassesNameAndConfigurationToTheFactory) {
    Lumenta::Registry registry;
    registry.register_block<NamedBlock>("Named");
    const auto block = registry.create("Named", "instance", Lumenta::BlockConfiguration{{"rate", 3.0}});
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->get_name(), "instance");
    EXPECT_EQ(block->get_configuration().getDouble("rate"), 3.0);
}

TEST(Registry, CreateRefusesAnUnknownTypeAndPassesFactoryErrorsOn) {
    Lumenta::Registry registry;
    registry.register_block<FailingBlock>("Failing");
    try {
        registry.create("Missing", "m", {});
        FAIL() << "unknown type created";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "unknown block type 'Missing'");
    }
    EXPECT_THROW(registry.create("Failing", "f", {}), std::runtime_error);
}

TEST(Registry, ClearDropsEveryType) {
    Lumenta::Registry registry;
    registry.register_block<NamedBlock>("Named");
    registry.clear();
    EXPECT_TRUE(registry.type_names().empty());
    EXPECT_THROW(registry.create("Named", "n", {}), std::invalid_argument);
    // The name counts as new again after clear, where a repeat would return false.
    EXPECT_TRUE(registry.register_block<NamedBlock>("Named"));
}

}  // namespace
