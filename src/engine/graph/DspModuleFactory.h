#pragma once

#include "engine/core/ZObject.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <span>

class ADspModule;

/**
    The argument list that a type id's class constructor takes after the type id and the display
    name. "rate" is the sample rate as a double, "floatRate" as a float, "intRate" as a 32-bit integer.
*/
enum class ConstructorShape
{
    rateParent,                         ///< rate, parent
    floatRateParent,                    ///< floatRate, parent
    rateVariantParent,                  ///< rate, variant, parent (the terminators' input flag as variant)
    floatRateVariantParent,             ///< floatRate, variant, parent
    floatRateVariantFilterTypeParent,   ///< floatRate, variant, filter type (extra), parent
    rateVariantParentWays,              ///< rate, variant, parent, ways (extra)
    rateParentVariant,                  ///< rate, parent, variant
    rateParentSteps,                    ///< rate, parent, steps (extra)
    rateParentVariantCount,             ///< rate, parent, variant, count (extra)
    rateParentScopeDefaults,            ///< rate, parent, 0.005f, 200
    variantRateParent,                  ///< variant, rate, parent
    intRateParent,                      ///< intRate, parent
    intRateParentVariant,               ///< intRate, parent, variant
    intRateParentNoProcessorNotAdditive ///< intRate, parent, no processor, additive modulation off
};

/**
    One row of the type-id table: the id, the module's default display name, its class and the
    extra constructor arguments. `variant` and `extra` are 0 where the shape does not take them;
    `extra` holds the filter type, the number of ways, the count or the number of steps.
*/
struct ModuleTypeInfo
{
    int typeId;
    const char* displayName;
    const char* className;
    ConstructorShape shape;
    int variant;
    int extra;
};

/** The two fixed extra arguments of the oscilloscope module's constructor. */
namespace ScopeDefaults
{
constexpr float first = 0.005f;
constexpr int second = 200;
} // namespace ScopeDefaults

/**
    What a creator receives: the row of the requested id, the type id as requested (ids sharing a
    row keep their own), the parent compound and the sample rate in whole Hz. The rate helpers give
    the forms the shapes name.
*/
struct ModuleCreateArgs
{
    const ModuleTypeInfo& type;
    ADspModule* parent;
    int sampleRate;

    int typeId() const noexcept { return type.typeId; }
    juce::String displayName() const { return juce::String (type.displayName); }
    double rate() const noexcept { return static_cast<double> (sampleRate); }
    float floatRate() const noexcept { return static_cast<float> (sampleRate); }
    int variant() const noexcept { return type.variant; }
    int extra() const noexcept { return type.extra; }
};

/**
    Turns a numeric type id of an algorithm text into a new module of that id's class.

    The table of all type ids (with display names, classes and constructor shapes) is fixed data and
    complete; the classes themselves are registered as creator functions, by class name or by id. A
    factory builds the engine's own classes (terminators, compound, preset controller) from the
    start; the module libraries above the engine register theirs through registerModuleClasses()
    (registry/ModuleRegistry.h). An id outside the table, or an id whose class has not been registered,
    makes no module.

    Thread rules: registration and creation happen on the message thread only, at start-up and while
    algorithms are loaded or modules added, never on the audio thread. Registration is expected to be
    done before audio starts. Nothing here locks.
*/
class DspModuleFactory : public ZObject
{
public:
    /**
        Builds one module for the row it is given. Returns the new module (ownership passes to the
        caller), or null when it cannot build one.
    */
    using Creator = std::function<std::unique_ptr<ADspModule> (const ModuleCreateArgs& args)>;

    /** Which creators a new factory starts with. */
    enum class Registrations
    {
        engineClasses, ///< the engine's own classes
        none           ///< none at all: the bare registry, for its own tests
    };

    /** A factory with the full table and the given creators. */
    explicit DspModuleFactory (Registrations registrations = Registrations::engineClasses);

    ~DspModuleFactory() override;

    /**
        The process-wide factory, created on the first call (thread-safe first initialisation) and
        deleted when the library unloads.
    */
    static DspModuleFactory& getInstance();

    /** Every row of the table, ordered by type id. */
    static std::span<const ModuleTypeInfo> getTypeTable() noexcept;

    /** The row of a type id, or null when the id makes no module. Any thread. */
    static const ModuleTypeInfo* findType (int typeId) noexcept;

    /**
        Registers a creator for every id whose class is the given name. Returns the number of ids it
        now serves; 0 (with a log line) when no row names the class or the creator is empty. An id
        that already has a creator keeps it (logged). Message thread, before audio starts.
    */
    int registerClass (const juce::String& className, Creator creator);

    /**
        Registers a creator for one id. Returns false (with a log line) when the id is not in the
        table, the creator is empty, or the id already has a creator. Message thread, before audio starts.
    */
    bool registerCreator (int typeId, Creator creator);

    /**
        Gives an id of the table a creator, replacing the one it has: for tests and tools that stand
        their own modules in for an id. False (with a log line) for an id outside the table or an
        empty creator. Message thread, before audio starts.
    */
    bool replaceCreator (int typeId, Creator creator);

    /** True when the id is in the table and has a creator. Message thread. */
    bool isRegistered (int typeId) const;

    /**
        A new module of the id's class, built with the requested id, the default display name, the
        sample rate in the form its class takes, the parent compound and the table's extra arguments.
        The module is not added to the compound; ownership passes to the caller. Null, with a log line
        naming the id, when the id is not in the table, its class is not registered yet, or the
        creator builds nothing. Message thread.
    */
    std::unique_ptr<ADspModule> createModule (ADspModule* parent, int typeId, int sampleRate) const;

private:
    void registerEngineClasses();

    std::map<int, Creator> creators;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspModuleFactory)
};
