/*
 * Keeps a module's pins and parameters in lists by kind, deletes them with the module, and reaches
 * the root's services by climbing the parent chain. The add methods take ownership and raise the
 * change count once the lists are updated. Parameters and mono input pins also share a combined
 * list, which owns nothing.
 */
#include "engine/graph/ADspModule.h"

#include "engine/graph/EngineRoot.h"
#include "engine/params/ADspParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

ADspModule::ADspModule (int moduleTypeId, const juce::String& name, double rate, ADspModule* parentCompound)
    : parent (parentCompound), sampleRate (rate), moduleName (name), typeId (moduleTypeId)
{
    setClassName ("ADspModule");
}

ADspModule::~ADspModule()
{
    for (auto* pin : inputPinsM)
        delete pin;

    for (auto* pin : inputPinsS)
        delete pin;

    for (auto* pin : outputPinsM)
        delete pin;

    for (auto* pin : outputPinsS)
        delete pin;

    // monoInputs gets no loop of its own: it repeats pointers held in inputPinsM and params, so
    // deleting through it would free them twice.
    for (auto* param : params)
        delete param;

    forgetPinLists();
}

// The destructor deletes only what the lists still hold, so a compound has to call this before the
// base destructor starts.
void ADspModule::forgetPinLists() noexcept
{
    inputPinsM.clear();
    inputPinsS.clear();
    outputPinsM.clear();
    outputPinsS.clear();
    params.clear();
    monoInputs.clear();
}

void ADspModule::setSampleRate (int newSampleRate)
{
    // Stored before the hook runs, so that an override of sampleRateChanged() reads the new rate
    // from getSampleRate().
    sampleRate = newSampleRate;
    sampleRateChanged();
}

void ADspModule::setInputActive (ADspConnectable* input, bool silent)
{
    juce::ignoreUnused (input);

    for (size_t i = 0; i < outputPinsM.size(); ++i)
        outputPinsM[i]->setActive (silent);

    for (size_t i = 0; i < outputPinsS.size(); ++i)
        outputPinsS[i]->setActive (silent);
}

void ADspModule::addParam (ADspParam* param)
{
    jassert (param != nullptr);
    params.push_back (param);
    // Adding pin A, parameter P, then pin B leaves monoInputs as A, P, B, but inputPinsM as A, B.
    monoInputs.push_back (param);
    incrementChangeCount();
}

void ADspModule::addInputPinM (InputPinM* pin)
{
    jassert (pin != nullptr);
    inputPinsM.push_back (pin);
    monoInputs.push_back (pin);
    incrementChangeCount();
}

void ADspModule::addInputPinS (InputPinS* pin)
{
    jassert (pin != nullptr);
    inputPinsS.push_back (pin);
    incrementChangeCount();
}

void ADspModule::addOutputPinM (OutputPinM* pin)
{
    jassert (pin != nullptr);
    outputPinsM.push_back (pin);
    incrementChangeCount();
}

void ADspModule::addOutputPinS (OutputPinS* pin)
{
    jassert (pin != nullptr);
    outputPinsS.push_back (pin);
    incrementChangeCount();
}

ADspParam* ADspModule::findParam (const juce::String& name) const noexcept
{
    for (auto* param : params)
        if (param->getNameRef() == name)
            return param;

    return nullptr;
}

ADspModule* ADspModule::getRoot() noexcept
{
    auto* module = this;

    while (module->parent != nullptr)
        module = module->parent;

    return module;
}

EngineRoot* ADspModule::getEngineRoot() noexcept
{
    // While the root is being destroyed its EngineRoot part is gone, and this gives null.
    return dynamic_cast<EngineRoot*> (getRoot());
}

ParamClock* ADspModule::getParamClock() noexcept
{
    auto* root = getEngineRoot();
    return root != nullptr ? &root->getRootParamClock() : nullptr;
}

void ADspModule::promoteToBlockList()
{
    // Without an engine root there is no clock, and the call does nothing.
    if (auto* clock = getParamClock())
        clock->promoteToBlockList (this);
}
