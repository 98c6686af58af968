/*
 * Keeps two tables of factories, one that builds layers by element tag and one that builds editors
 * by the layer's tree type. Registering replaces the entry under a name; creating looks the name
 * up, copies the factory under the table's lock and runs the copy after the lock is released. Both
 * tables are made on first use.
 */
#include "video/FxLayerRegistry.h"

#include "video/FxCompoundShape.h"
#include "video/FxDrawnLayers.h"

#include <map>

namespace
{
template <typename Factory> struct Table
{
    juce::CriticalSection lock;
    std::map<juce::String, Factory> entries;
};

// Wraps the constructor that takes an element, so a null element reaches the layer unchanged.
template <typename Layer> FxLayerTypes::Factory factoryOf()
{
    return
        [] (const juce::XmlElement* element) -> std::unique_ptr<FxShape> { return std::make_unique<Layer> (element); };
}

Table<FxLayerTypes::Factory>& layerTypes()
{
    // Function-local statics are initialised once, even when threads race, and before any caller
    // gets the table. A registration made during another file's static initialisation therefore
    // finds the built-in types already entered, and can replace them.
    static Table<FxLayerTypes::Factory> table;
    static const bool builtInTypes = []
    {
        table.entries["FxCircle"] = factoryOf<FxCircle>();
        table.entries["FxRect"] = factoryOf<FxRect>();
        table.entries["FxMask"] = factoryOf<FxMask>();
        table.entries["FxStar"] = factoryOf<FxStar>();
        table.entries["FxStarField"] = factoryOf<FxStarField>();
        table.entries["FxCompoundShape"] = factoryOf<FxCompoundShape>();

        for (auto& [tag, factory] : FxLayerTypes::mediaTypes())
            table.entries[tag] = std::move (factory);

        return true;
    }();
    juce::ignoreUnused (builtInTypes);
    return table;
}

Table<FxLayerPanels::Factory>& layerPanels()
{
    static Table<FxLayerPanels::Factory> table;
    return table;
}
} // namespace

namespace FxLayerTypes
{
void registerType (const juce::String& tag, Factory factory)
{
    auto& table = layerTypes();
    const juce::ScopedLock sl (table.lock);
    table.entries[tag] = std::move (factory);
}

std::unique_ptr<FxShape> create (const juce::XmlElement& element)
{
    // The copy lets the factory run unlocked: a slow layer does not hold up other threads, and
    // replacing the entry meanwhile cannot destroy the function being run.
    Factory factory;

    {
        auto& table = layerTypes();
        const juce::ScopedLock sl (table.lock);
        const auto found = table.entries.find (element.getTagName());

        // Calling an empty std::function throws, so an empty entry counts as no type.
        if (found == table.entries.end() || !found->second)
            return nullptr;

        factory = found->second;
    }

    return factory (&element);
}

bool isRegistered (const juce::String& tag)
{
    auto& table = layerTypes();
    const juce::ScopedLock sl (table.lock);
    return table.entries.count (tag) > 0;
}
} // namespace FxLayerTypes

namespace FxLayerPanels
{
void registerPanel (const juce::String& typeName, Factory factory)
{
    auto& table = layerPanels();
    const juce::ScopedLock sl (table.lock);
    table.entries[typeName] = std::move (factory);
}

juce::Component* createPanel (FxShape& layer)
{
    Factory factory;

    {
        auto& table = layerPanels();
        const juce::ScopedLock sl (table.lock);
        const auto found = table.entries.find (layer.tree.getType().toString());

        if (found == table.entries.end() || !found->second)
            return nullptr;

        factory = found->second;
    }

    return factory (layer);
}
} // namespace FxLayerPanels
