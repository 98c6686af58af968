/*
 * Maps numeric type ids to creator functions and builds modules through them. The fixed type table
 * decides which ids exist, while the creators map holds what each can build, so an id may be known
 * yet have no creator. Registration by class name fans out into one registerCreator() call per
 * matching row. Creation looks up the row first, then the creator, and hands the row to the
 * creator as its arguments. Failures are logged and returned as null, false or 0, not thrown here.
 */
#include "engine/graph/DspModuleFactory.h"

#include "engine/graph/ADspModule.h"
#include "engine/graph/CompoundModule.h"
#include "engine/pins/Terminator.h"
#include "engine/presets/PresetControl.h"
#include "platform/Log.h"

#include <algorithm>

DspModuleFactory::DspModuleFactory (Registrations registrations)
{
    setClassName ("DspModuleFactory");

    if (registrations == Registrations::engineClasses)
        registerEngineClasses();
}

DspModuleFactory::~DspModuleFactory() = default;

DspModuleFactory& DspModuleFactory::getInstance()
{
    // A function-local static: its first initialisation is thread-safe and it is destroyed when the
    // library unloads.
    static DspModuleFactory instance;
    return instance;
}

const ModuleTypeInfo* DspModuleFactory::findType (int typeId) noexcept
{
    const auto table = getTypeTable();
    // Binary search, so the table must stay sorted by ascending type id. The result is the first
    // row not below the id: with rows 3 and 7, a search for 5 lands on 7, hence the equality check
    // that follows.
    const auto found = std::lower_bound (table.begin(), table.end(), typeId,
                                         [] (const ModuleTypeInfo& row, int id) { return row.typeId < id; });

    if (found == table.end() || found->typeId != typeId)
        return nullptr;

    return &*found;
}

int DspModuleFactory::registerClass (const juce::String& className, Creator creator)
{
    if (creator == nullptr)
    {
        platform::log ("DspModuleFactory: empty creator for class " + className);
        return 0;
    }

    int served = 0;
    bool named = false;

    for (const auto& row : getTypeTable())
    {
        if (className != row.className)
            continue;

        // Set before registering, so a class whose ids all have creators already returns 0 without
        // also being logged as unknown.
        named = true;

        // The creator is copied, not moved, because later rows of the same class need it too.
        if (registerCreator (row.typeId, creator))
            ++served;
    }

    if (!named)
        platform::log ("DspModuleFactory: no type id has the class " + className);

    return served;
}

bool DspModuleFactory::registerCreator (int typeId, Creator creator)
{
    if (findType (typeId) == nullptr)
    {
        platform::log ("DspModuleFactory: cannot register unknown type id " + juce::String (typeId));
        return false;
    }

    if (creator == nullptr)
    {
        platform::log ("DspModuleFactory: empty creator for type id " + juce::String (typeId));
        return false;
    }

    if (creators.contains (typeId))
    {
        platform::log ("DspModuleFactory: type id " + juce::String (typeId) + " already has a creator");
        return false;
    }

    creators.emplace (typeId, std::move (creator));
    return true;
}

bool DspModuleFactory::replaceCreator (int typeId, Creator creator)
{
    if (findType (typeId) == nullptr || creator == nullptr)
    {
        platform::log ("DspModuleFactory: cannot replace the creator of type id " + juce::String (typeId));
        return false;
    }

    // Inserts when the id has no creator yet, so a prior registration is not required.
    creators[typeId] = std::move (creator);
    return true;
}

bool DspModuleFactory::isRegistered (int typeId) const
{
    // Checking the map alone is enough: both functions that insert into it first reject ids
    // outside the table.
    return creators.contains (typeId);
}

std::unique_ptr<ADspModule> DspModuleFactory::createModule (ADspModule* parent, int typeId, int sampleRate) const
{
    const auto* type = findType (typeId);

    if (type == nullptr)
    {
        platform::log ("DspModuleFactory: unknown module type id " + juce::String (typeId));
        return nullptr;
    }

    const auto creator = creators.find (typeId);

    if (creator == creators.end())
    {
        platform::log ("DspModuleFactory: no class registered for module type id " + juce::String (typeId) + " (" +
                       type->className + ")");
        return nullptr;
    }

    // The argument struct is a temporary, so a creator must not keep a reference to it after
    // returning.
    auto module = creator->second (ModuleCreateArgs{*type, parent, sampleRate});

    if (module == nullptr)
        platform::log ("DspModuleFactory: the creator of type id " + juce::String (typeId) + " built nothing");

    return module;
}

void DspModuleFactory::registerEngineClasses()
{
    // The row's variant becomes a bool here: 0 gives false, any other value true.
    registerClass (
        "Terminator",
        [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
        { return std::make_unique<Terminator> (a.typeId(), a.displayName(), a.rate(), a.variant() != 0, a.parent); });

    registerClass (
        "TerminatorS",
        [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
        { return std::make_unique<TerminatorS> (a.typeId(), a.displayName(), a.rate(), a.variant() != 0, a.parent); });

    registerClass ("CompoundModule",
                   [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                   {
                       // The cast also yields null for a null parent, so a compound without a
                       // compound parent is refused and createModule() logs that nothing was
                       // built.
                       auto* parent = dynamic_cast<CompoundModule*> (a.parent);

                       if (parent == nullptr)
                           return nullptr;

                       return std::make_unique<CompoundModule> (a.typeId(), a.displayName(), a.sampleRate, parent,
                                                                false);
                   });

    registerClass ("PresetControl",
                   [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                   {
                       auto* parent = dynamic_cast<CompoundModule*> (a.parent);

                       if (parent == nullptr)
                           return nullptr;

                       return std::make_unique<PresetControl> (a.typeId(), a.displayName(), a.rate(), parent);
                   });
}
