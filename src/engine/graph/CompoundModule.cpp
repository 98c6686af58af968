/*
 * Builds, holds and runs a graph of audio modules. Modules come from the factory, directly or on
 * behalf of an algorithm reader; adopt() lists them, gives their parameters publishing records and
 * calls rebuildPins() to collect what the compound shows to the outside. Notifications come back
 * through update(), which can rebuild those lists again. Audio enters by the process methods,
 * which share runBlock(): it takes the busy flag, finds a terminator pair and lets the slice
 * runner drive GraphSlices, slice by slice. Teardown runs under the same busy flag, so no block
 * meets a half-deleted graph.
 */
#include "engine/graph/CompoundModule.h"

#include "engine/clock/GlobalClock.h"
#include "engine/clock/HostInfo.h"
#include "engine/core/ChangeCodes.h"
#include "engine/core/ListHelpers.h"
#include "engine/core/ZarnLock.h"
#include "engine/graph/AlgorithmText.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/graph/LegacyAlgorithmText.h"
#include "engine/params/ADspParam.h"
#include "engine/params/ParamTweaks.h"
#include "engine/params/StringParam.h"
#include "engine/pins/DestBus.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"
#include "engine/pins/SidechainInput.h"
#include "engine/pins/Terminator.h"
#include "platform/Log.h"

#include <algorithm>

// Both sizes are compile-time constants, so changing one alone stops the build here instead of
// letting a slice overrun or only partly fill a parameter's buffer.
static_assert (CompoundModule::sliceSize == ADspParam::sliceSize, "a slice fills the parameters' slice buffers");

namespace
{
// One hook serves all compounds of the process. A block copies it when its GraphSlices is built,
// so a hook set in the middle of a block takes effect with the next one.
std::atomic<CompoundModule::SliceHook> sliceHook{nullptr};

/** Guards the group edit of DMX channel parameters against its own notifications. */
std::atomic<bool> groupEditRunning{false};

// A missing parameter counts as an output terminator, and so does a value that is not exactly 1:
// 0.5 gives false.
bool isInputTerminator (const ADspParam* isInputParam) noexcept
{
    return isInputParam != nullptr && isInputParam->getValue() == 1.0f;
}

/**
    The first pin of the first terminator of the given class that faces the given way (input or
    output), taken from the given pin list; null when that terminator has no such pin or none faces
    that way.
*/
template <typename TerminatorClass, typename Pin>
Pin* firstTerminatorPin (const std::vector<TerminatorClass*>& terminators, bool wantInput,
                         const std::vector<Pin*>& (ADspModule::*pins)() const noexcept) noexcept
{
    for (auto* terminator : terminators)
        if (isInputTerminator (terminator->getIsInputParam()) == wantInput)
            return (terminator->*pins)().empty() ? nullptr : (terminator->*pins)().front();

    return nullptr;
}

/**
    What a compound holds in place of a module whose type id it cannot build: no pins, no
    parameters, no sound. It keeps the numbering of the modules after it.
*/
class PlaceholderModule : public ADspModule
{
public:
    // The unbuildable type id is kept as the module's own and shown in its name, so the gap can
    // still be identified in the loaded graph.
    PlaceholderModule (int typeId, double sampleRate, ADspModule* parent)
        : ADspModule (typeId, "Missing module " + juce::String (typeId), sampleRate, parent)
    {
        setClassName ("PlaceholderModule");
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}
};
} // namespace

//==============================================================================
CompoundModule::CompoundModule (int moduleTypeId, const juce::String& name, int rate, CompoundModule* parentCompound,
                                bool additiveModulation)
    : ADspModule (moduleTypeId, name, static_cast<double> (rate), parentCompound), EngineRoot (additiveModulation)
{
    setClassName ("CompoundModule");

    textView = std::make_unique<TextViewTweak>();
    message = new StringParam (this, "Error", {}, false);

    // Only the root drives host audio. A nested compound keeps hostInfo null, which the code below
    // tests for, and is ticked through its parent's tick list.
    if (parentCompound == nullptr)
    {
        hostInfo = new HostInfo (this);
        hostInfo->setObjectName ("HostInfo");
        hostInfo->setSampleRate (rate);
        // Gives the runner buffers of a default size before the host has announced its own;
        // prepareAudio() sizes them again.
        sliceRunner.prepare (SliceRunner::defaultBlockSize);

        // The sample clock is made on first use; that must not be a slice on the audio thread.
        GlobalClock::instance();
    }
}

CompoundModule::~CompoundModule()
{
    ZarnLock lock (busy);
    // Set before the teardown starts: update() returns at once from here on, so a notification
    // from a dying parameter cannot start rebuildPins() over children that are partly deleted.
    destroying = true;

    presetStore.deleteAllBanks();

    if (hostInfo != nullptr)
        hostInfo->release();

    hostInfo = nullptr;
    message->release();
    message = nullptr;
    textView.reset();

    // The own lists hold the children's pins and parameters, which the children delete.
    forgetPinLists();
    visiblePins.clear();
    deleteAllModules();
    sliceRunner.release();
    presetStore.deleteAllPresets();
    tweaks.clear();
}

//==============================================================================
ADspModule* CompoundModule::adopt (std::unique_ptr<ADspModule> module, bool callOnAdded)
{
    // Ownership moves from the pointer to the children list here; deleteAllModules() is what
    // deletes the module again.
    auto* added = module.release();
    // The position in this list is the module's number, which compoundLookup::moduleAt() uses: the
    // third module added is number 2. Inserting or reordering would change what those numbers
    // refer to.
    children.push_back (added);

    // The terminators in child order, typed once here: every block looks for them.
    if (auto* terminator = dynamic_cast<Terminator*> (added))
        monoTerminators.push_back (terminator);

    if (auto* terminator = dynamic_cast<TerminatorS*> (added))
        stereoTerminators.push_back (terminator);

    // Asked once, on adding. A module that changes its answer later is neither added to nor taken
    // off the tick list.
    if (added->needsTick())
        tickList.push_back (added);

    // The records must exist before rebuildPins() runs, because it asks them which parameters are
    // published. They cover the parameters the module has at this moment.
    addRecordsFor (added);

    if (callOnAdded)
        added->onAdded();

    // This rebuild does not look at pinRebuildHolds: a hold only delays the rebuilds that update()
    // would start.
    rebuildPins();
    return added;
}

void CompoundModule::addRecordsFor (ADspModule* module)
{
    for (auto* param : module->getParams())
    {
        // The compound observes its own records, so what a record reports arrives in update(). The
        // map owns the record, and erasing the entry deletes it.
        auto record = std::make_unique<ParamTweaks> (param);
        record->addObserver (this);
        tweaks[param] = std::move (record);
    }
}

ADspModule* CompoundModule::addModule (int moduleTypeId, const juce::String& name)
{
    juce::ignoreUnused (name);
    // The new module already has this compound as its parent but is not among the children until
    // adopt() is called.
    auto module = DspModuleFactory::getInstance().createModule (this, moduleTypeId, static_cast<int> (getSampleRate()));

    if (module == nullptr)
        return nullptr;

    return adopt (std::move (module), true);
}

ADspModule* CompoundModule::addModuleXml (int moduleTypeId, const juce::String& text, const juce::String& nestedName,
                                          AlgorithmReadContext& context)
{
    // The module stays in a unique_ptr until adopt(), so each early return below deletes it and
    // leaves this compound's lists as they were.
    auto module = DspModuleFactory::getInstance().createModule (this, moduleTypeId, static_cast<int> (getSampleRate()));

    if (module == nullptr)
        return nullptr;

    // Only a compound uses the text, the nested name and the context. It is filled before it is
    // adopted, so its pins and parameters exist when this compound gives out records and rebuilds
    // its own lists. Passing the same context down is what lets an algorithm that contains itself
    // be noticed at any depth.
    if (moduleTypeId == typeId)
    {
        auto* nested = dynamic_cast<CompoundModule*> (module.get());

        if (nested == nullptr || !readAlgorithmXml (*nested, text, nestedName, context))
            return nullptr;
    }

    return adopt (std::move (module), true);
}

ADspModule* CompoundModule::addModuleFromText (int moduleTypeId, const juce::String& text,
                                               const juce::String& nestedName, AlgorithmReadContext& context,
                                               LegacyAlgorithmForm form)
{
    auto module = DspModuleFactory::getInstance().createModule (this, moduleTypeId, static_cast<int> (getSampleRate()));

    if (module == nullptr)
        return nullptr;

    // The nested block is read in the same form as the text around it, again before adoption, so a
    // failed read leaves no trace in this compound.
    if (moduleTypeId == typeId)
    {
        auto* nested = dynamic_cast<CompoundModule*> (module.get());

        if (nested == nullptr || !readLegacyAlgorithmText (*nested, text, nestedName, form, context))
            return nullptr;
    }

    // The two oldest of these forms skip onAdded() for each module they add, plain modules as well
    // as nested compounds.
    const bool callOnAdded = form != LegacyAlgorithmForm::version3 && form != LegacyAlgorithmForm::versions4to7;
    return adopt (std::move (module), callOnAdded);
}

ADspModule* CompoundModule::addPlaceholderModule (int moduleTypeId)
{
    platform::log ("Algorithm: no module can be made for type id " + juce::String (moduleTypeId) +
                   "; a silent placeholder takes its place");
    return adopt (std::make_unique<PlaceholderModule> (moduleTypeId, getSampleRate(), this), false);
}

void CompoundModule::deleteAllModules()
{
    // The capture bus still points at the output terminator; let go of it before that goes.
    sliceRunner.disconnectCaptureBus();

    // Points at one of the children deleted below, so it is cleared before it can dangle.
    sidechainModule = nullptr;
    // Every child goes: the terminator lists are let go of first, before any child is deleted.
    monoTerminators.clear();
    stereoTerminators.clear();
    // The loop removes entries from children as it goes, which would invalidate iterators into
    // that list; it therefore walks a copy.
    auto copy = children;

    for (auto* module : copy)
    {
        // The module leaves the lists before it is deleted, so code that runs during its
        // destructor does not meet it there.
        removeFirst (children, module);
        removeFirst (tickList, module);

        // The records are keyed by parameter and refer to it, and the module must still be alive
        // to name its parameters, so they go before the delete.
        for (auto* param : module->getParams())
            tweaks.erase (param);

        delete module;
    }

    children.clear();
    tickList.clear();

    // Nothing of the old graph may stay listed: its pins and parameters are gone.
    forgetPinLists();
    visiblePins.clear();

    // Null when the destructor calls this, since it drops the text view first.
    if (textView != nullptr)
        textView->clearParams();
}

//==============================================================================
ADspParam* CompoundModule::findParamByName (const juce::String& name) const noexcept
{
    for (auto* child : children)
        if (auto* param = child->findParam (name))
            return param;

    return nullptr;
}

std::vector<ADspParam*> CompoundModule::collectDmxChannelParams() const
{
    std::vector<ADspParam*> result;

    // This is the list rebuildPins() collected, so a child's selected channel parameter is found
    // only if it is published here or exposed by a nested compound.
    for (auto* param : getParams())
        if (param->isOutputChannel() && param->isSelected())
            result.push_back (param);

    return result;
}

InputPinM* CompoundModule::findInputTerminatorM() const noexcept
{
    return firstTerminatorPin (monoTerminators, true, &ADspModule::getInputPinsM);
}

InputPinS* CompoundModule::findInputTerminatorS() const noexcept
{
    return firstTerminatorPin (stereoTerminators, true, &ADspModule::getInputPinsS);
}

OutputPinM* CompoundModule::findOutputTerminatorM() const noexcept
{
    return firstTerminatorPin (monoTerminators, false, &ADspModule::getOutputPinsM);
}

OutputPinS* CompoundModule::findOutputTerminatorS() const noexcept
{
    return firstTerminatorPin (stereoTerminators, false, &ADspModule::getOutputPinsS);
}

void CompoundModule::setPinVisible (ADspConnectable* pin, bool visible)
{
    if (visible)
    {
        // Only the list changes here. The pin appears among the compound's own, or disappears from
        // them, at the next rebuildPins().
        if (!isPinVisible (pin))
            visiblePins.push_back (pin);
    }
    else
    {
        removeFirst (visiblePins, pin);
    }
}

bool CompoundModule::isPinVisible (const ADspConnectable* pin) const noexcept
{
    return std::find (visiblePins.begin(), visiblePins.end(), pin) != visiblePins.end();
}

ADspModule* CompoundModule::findPresetControl() const noexcept
{
    ADspModule* found = nullptr;

    for (auto* child : children)
        if (child->isPresetController())
            found = child;

    return found;
}

void CompoundModule::rebuildPins()
{
    // The lists are rebuilt from nothing each time, in child order, so a pin or parameter that no
    // longer qualifies drops out without being searched for.
    forgetPinLists();
    incrementChangeCount();

    // A pin of a terminator of this compound becomes the compound's own when the terminator
    // faces the right way; any pin the algorithm marks visible does too.
    auto terminatorTakes = [this] (const ADspConnectable* pin, bool wantInput)
    {
        // Stops a nested compound's terminators from surfacing more than one level up. If A holds
        // B and B holds terminator T, A meets T's pin in B's list, but T's parent is B, so A takes
        // that pin only if it is marked visible.
        auto* owner = pin->getOwner();

        if (owner->getParent() != this)
            return false;

        const ADspParam* isInputParam = nullptr;

        if (auto* mono = dynamic_cast<const Terminator*> (owner))
            isInputParam = mono->getIsInputParam();
        else if (auto* stereo = dynamic_cast<const TerminatorS*> (owner))
            isInputParam = stereo->getIsInputParam();
        else
            return false;

        // Selects one side of each terminator. With IsInput at 1 its input pins are taken and its
        // output pins are refused; with another value it is the reverse. The refused side stays
        // internal to the graph.
        return isInputTerminator (isInputParam) == wantInput;
    };

    for (auto* child : children)
    {
        const bool nested = dynamic_cast<CompoundModule*> (child) != nullptr;

        for (auto* pin : child->getInputPinsM())
        {
            if (terminatorTakes (pin, true) || isPinVisible (pin))
                addInputPinM (pin);

            // Cleared for each pin a nested compound lists, whether or not it was taken above;
            // pins of plain modules keep their flag.
            if (nested)
                pin->setExposed (false);
        }

        for (auto* pin : child->getOutputPinsM())
        {
            if (terminatorTakes (pin, false) || isPinVisible (pin))
                addOutputPinM (pin);

            if (nested)
                pin->setExposed (false);
        }

        for (auto* pin : child->getInputPinsS())
        {
            if (terminatorTakes (pin, true) || isPinVisible (pin))
                addInputPinS (pin);

            if (nested)
                pin->setExposed (false);
        }

        for (auto* pin : child->getOutputPinsS())
        {
            if (terminatorTakes (pin, false) || isPinVisible (pin))
                addOutputPinS (pin);

            if (nested)
                pin->setExposed (false);
        }

        for (auto* param : child->getParams())
        {
            auto* record = getParamTweaks (param);
            const bool published = record != nullptr && record->isPublished();

            // A plain module's parameter needs a published record in this compound. A nested
            // compound's parameter also gets in when it is marked exposed, even if its record here
            // is unpublished.
            if (published || (nested && param->isExposed()))
                addParam (param);
        }
    }

    // Counted a second time because the first count came while the lists were empty: a reader that
    // looked in between sees another change once they are complete.
    incrementChangeCount();
}

//==============================================================================
ParamTweaks* CompoundModule::getParamTweaks (const ADspParam* param) const noexcept
{
    auto found = tweaks.find (param);
    return found != tweaks.end() ? found->second.get() : nullptr;
}

void CompoundModule::setParamPageVisible (ADspParam* param, int page, bool visible)
{
    // A parameter without a record is silently ignored, and the setters below follow the same
    // rule.
    if (auto* record = getParamTweaks (param))
        record->setPageVisible (page, visible);
}

void CompoundModule::setParamX (ADspParam* param, int x)
{
    if (auto* record = getParamTweaks (param))
        record->setX (x);
}

void CompoundModule::setParamY (ADspParam* param, int y)
{
    if (auto* record = getParamTweaks (param))
        record->setY (y);
}

void CompoundModule::setParamGraphicsFile (ADspParam* param, const juce::String& fileName)
{
    if (auto* record = getParamTweaks (param))
        record->setGraphicsFile (fileName);
}

void CompoundModule::setParamShowName (ADspParam* param, bool show)
{
    if (auto* record = getParamTweaks (param))
        record->showName = show;
}

void CompoundModule::setParamShowValue (ADspParam* param, bool show)
{
    if (auto* record = getParamTweaks (param))
        record->showValue = show;
}

void CompoundModule::setParamControlType (ADspParam* param, int controlType)
{
    if (auto* record = getParamTweaks (param))
        record->controlType = controlType;
}

int CompoundModule::getParamControlType (const ADspParam* param) const noexcept
{
    auto* record = getParamTweaks (param);
    return record != nullptr ? record->controlType : 0;
}

void CompoundModule::setPresetPage (const juce::String& graphicsFile)
{
    presetPage = graphicsFile;
    notify (ChangeCode::presetPageChanged);
}

//==============================================================================
void CompoundModule::writeState (juce::XmlElement& parentElement)
{
    // A nested compound adds no element of its own: its children write into the same parent
    // element, so the saved state is flat. readState() matches this by handing the same element to
    // each child.
    for (auto* child : children)
        child->writeState (parentElement);
}

void CompoundModule::readState (const juce::XmlElement& presetElement)
{
    for (auto* child : children)
        child->readState (presetElement);
}

void CompoundModule::setSampleRate (int newSampleRate)
{
    storeSampleRate (newSampleRate);

    if (hostInfo != nullptr)
        hostInfo->setSampleRate (newSampleRate);

    for (auto* child : children)
        child->setSampleRate (newSampleRate);
}

void CompoundModule::tick (int numSamples)
{
    // Runs in the order the modules were added. A nested compound is on this list too, so one tick
    // of the root reaches all levels.
    for (auto* module : tickList)
        module->tick (numSamples);
}

void CompoundModule::prepareBlock()
{
    for (auto* child : children)
        child->prepareBlock();

    // Despite its name this method runs on the message thread, outside the audio block, so that is
    // where queued presets are applied.
    presetStore.applyQueuedPresets();
}

void CompoundModule::refreshParams()
{
    for (auto* child : children)
        child->refreshParams();

    // Starts only after each child has been refreshed once, so the modules that ask for a second
    // pass can rely on the refreshed state of children that come after them.
    for (auto* child : children)
        if (child->needsSecondRefresh())
            child->refreshParams();
}

void CompoundModule::sampleRateChanged()
{
    for (auto* child : children)
        child->sampleRateChanged();
}

void CompoundModule::reset()
{
    for (auto* child : children)
        child->reset();
}

void CompoundModule::update (Observable* source, int code)
{
    // Records and parameters going away with the compound have nothing left to tell it.
    if (destroying)
        return;

    // Anything but a value change is passed on to the compound's own observers, which is how a
    // change deep in nested compounds travels upwards.
    if (code != ChangeCode::valueChanged)
    {
        notify (code);
        incrementChangeCount();

        // Holds are counted, not switched: after two holds and one release the count is 1 and the
        // rebuild still waits. Releasing the last hold does not rebuild by itself; the holder
        // calls rebuildPins().
        if (code == ChangeCode::publishedChanged && pinRebuildHolds <= 0)
            rebuildPins();

        return;
    }

    // The setValue() calls below notify this method again. Those inner calls find the flag set and
    // return, which prevents endless recursion. The flag is shared by all compounds, so value
    // changes elsewhere during a group edit are not spread either.
    if (groupEditRunning.exchange (true))
        return;

    auto* changed = dynamic_cast<ADspParam*> (source);

    // Only a marked output channel spreads its value. If it moves to 0.7, each other selected
    // parameter in the compound's own list is set to 0.7 as well.
    if (changed != nullptr && changed->isOutputChannel() && changed->getGroupEditMark())
    {
        const auto value = changed->getValueAt (0);

        for (auto* param : getParams())
            if (param != changed && param->isSelected())
                param->setValue (value, ChangeCode::valueChanged);
    }

    // Each path after the exchange must reach this line; a return added in between would leave
    // group editing off for the whole process.
    groupEditRunning.store (false);
}

//==============================================================================
/**
    What the slice runner drives in a compound's block: the per-slice work of the engine (the
    clocks, the tick list, the side chain) and one push into the input terminator of the pair the
    block found. Lives on the audio thread's stack for one block, under the busy flag.
*/
class CompoundModule::GraphSlices final : public SliceRunner::Client
{
public:
    // Relaxed order is enough because the function pointer is the only thing read; no other data
    // is handed over with it.
    GraphSlices (CompoundModule& owner, Pairs pairsOfBlock) noexcept
        : compound (owner), pairs (pairsOfBlock), hook (sliceHook.load (std::memory_order_relaxed))
    {
    }

    void queuePrimed (Form form) noexcept override
    {
        if (form != Form::mono)
            compound.primeInputPin (pairs);
    }

    void connectCapture (DestBus&, Form form) noexcept override { compound.connectCapture (pairs, form); }

    void runSlice (Form form, const SliceRunner::Inputs& inputs) noexcept override
    {
        const float* left = inputs[0];
        const float* right = inputs[1];

        // The order within a slice matters. The push further down sends the audio through the
        // graph, so the parameter clock, the hook, the module ticks and the side chain come before
        // it and the modules process the slice with up-to-date state.
        compound.getRootParamClock().tick (sliceSize);

        if (hook != nullptr)
            hook();

        compound.tick (sliceSize);

        auto* sidechain = compound.sidechainModule;

        // Only this form carries host side-chain samples, in inputs 2 and 3. They go in before the
        // main push, so modules that listen to the side chain have the samples of the same slice.
        if (form == Form::sidechain && sidechain != nullptr && sidechain->isDirectSidechain())
        {
            if (sidechain->isStereo())
                sidechain->processStereo (inputs[2], inputs[3], sliceSize, 0, false);
            else
                sidechain->processMono (inputs[2], sliceSize, 0, false);

            sidechain->setHostFed();
        }

        // The mono pair wins when the graph has both. It receives the left channel only, even in a
        // stereo block, while a mono block into a stereo pair sends the left channel to both
        // sides.
        if (pairs.hasMono())
            pairs.inM->push (left, sliceSize);
        else
            pairs.inS->push (left, form == Form::mono ? left : right, sliceSize);

        // Advanced after the push, so while the graph works on a slice the clock still shows the
        // position before it.
        GlobalClock::instance().advance (sliceSize);

        if (compound.hostInfo != nullptr)
            compound.hostInfo->advanceSlice();
    }

private:
    CompoundModule& compound;
    const Pairs pairs;
    const SliceHook hook; // read once per block
};

//==============================================================================
void CompoundModule::setSliceHook (SliceHook hook) noexcept
{
    sliceHook.store (hook);
}

void CompoundModule::setSampleAccurateParams (bool shouldBeSampleAccurate)
{
    // The modules start again from a clean state here, where they may allocate, rather than in
    // the first block after the prime.
    ZarnLock lock (busy);
    EngineRoot::setSampleAccurateParams (shouldBeSampleAccurate);
    sampleRateChanged();
    // Requested while the busy flag is still held, so no block can run between the rebuilt module
    // state and the prime.
    sliceRunner.requestPrime();
}

CompoundModule::Pairs CompoundModule::findPairs() const noexcept
{
    // Looked up again for each block, so a terminator whose IsInput value changes is picked up by
    // the next one. The four searches are independent: an input may be found without its output,
    // which hasMono() and hasStereo() then reject.
    return {findInputTerminatorM(), findInputTerminatorS(), findOutputTerminatorM(), findOutputTerminatorS()};
}

void CompoundModule::connectCapture (const Pairs& pairs, Form form) noexcept
{
    // Callers must have created the capture bus and checked that a mono or stereo pair exists,
    // because the pins are used below without a test. An input that is already connected to the
    // right output is left alone, which makes repeated calls cheap.
    auto* captureBus = sliceRunner.getCaptureBus();

    if (pairs.hasMono())
    {
        if (auto* left = captureBus->getLeftInput(); left != nullptr && left->getConnectedOutput() != pairs.outM)
            pairs.outM->connect (left);

        // A mono output feeds both capture inputs in the stereo and side-chain forms, so both
        // output channels carry it. The mono form needs only the left input and leaves an existing
        // right connection in place.
        if (form != Form::mono)
            if (auto* right = captureBus->getRightInput();
                right != nullptr && right->getConnectedOutput() != pairs.outM)
                pairs.outM->connect (right);
    }
    else if (auto* in = captureBus->getStereoInput(); in != nullptr && in->getConnectedOutput() != pairs.outS)
    {
        pairs.outS->connect (in);
    }
}

void CompoundModule::prepareAudio (int maximumBlockSize)
{
    ZarnLock lock (busy);
    sliceRunner.prepare (maximumBlockSize);

    const auto pairs = findPairs();

    if (pairs.hasMono() || pairs.hasStereo())
    {
        sliceRunner.ensureCaptureBus (!pairs.hasMono());
        // The stereo form connects the most inputs, so a later block of any form finds its
        // connections made and need not connect on the audio thread, as long as the pair stays the
        // same.
        connectCapture (pairs, Form::stereo);
    }
}

int CompoundModule::computeLatency()
{
    ZarnLock lock (busy);
    const auto pairs = findPairs();

    if (!pairs.hasMono() && !pairs.hasStereo())
        return 0;

    sliceRunner.ensureCaptureBus (!pairs.hasMono());
    // The probe starts from a reset graph, then ticks the clock and the modules by one sample so
    // that they are set up before the push.
    reset();
    connectCapture (pairs, Form::stereo);
    getRootParamClock().tick (1);
    tick (1);

    // A push of no samples moves no audio, so null buffers will do; its return value is the
    // latency of the path behind the pin. A graph that answers 32 gives a stored total of 96.
    const int graphLatency = pairs.hasMono() ? pairs.inM->push (nullptr, 0) : pairs.inS->push (nullptr, nullptr, 0);
    return sliceRunner.setGraphLatency (graphLatency);
}

//==============================================================================
bool CompoundModule::processMono (const float* input, float* output, int numSamples) noexcept
{
    // The four slots are main left, main right, side-chain left and side-chain right; a form that
    // lacks an input passes null for it.
    return runBlock (Form::mono, {input, nullptr, nullptr, nullptr}, output, nullptr, numSamples);
}

bool CompoundModule::processStereo (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                    int numSamples) noexcept
{
    return runBlock (Form::stereo, {inLeft, inRight, nullptr, nullptr}, outLeft, outRight, numSamples);
}

bool CompoundModule::processSidechainStereo (const float* inLeft, const float* inRight, const float* scLeft,
                                             const float* scRight, float* outLeft, float* outRight,
                                             int numSamples) noexcept
{
    return runBlock (Form::sidechain, {inLeft, inRight, scLeft, scRight}, outLeft, outRight, numSamples);
}

bool CompoundModule::runBlock (Form form, const SliceRunner::Inputs& inputs, float* outLeft, float* outRight,
                               int numSamples) noexcept
{
    // A negative count becomes 0 before it reaches the fills, the side chain and the runner.
    numSamples = std::max (numSamples, 0);
    ZarnLock lock (busy, std::try_to_lock);

    if (!lock.isHeld())
    {
        // Another block, a latency probe or the destructor has the graph: this block stays silent.
        std::fill_n (outLeft, numSamples, 0.0f);

        if (outRight != nullptr && form != Form::mono)
            std::fill_n (outRight, numSamples, 0.0f);

        return false;
    }

    // Also told about plain stereo blocks, in which the host supplies no side-chain samples. This
    // happens before the search for a pair, so it takes place even when the block then returns
    // false.
    if (form != Form::mono && sidechainModule != nullptr)
        sidechainModule->startHostBlock (numSamples);

    const auto pairs = findPairs();

    if (!pairs.hasMono() && !pairs.hasStereo())
        return false;

    // Only without a prepareAudio() does this allocate, on the first block.
    sliceRunner.ensureCaptureBus (!pairs.hasMono());

    GraphSlices slices (*this, pairs);
    sliceRunner.run (slices, form, inputs, outLeft, outRight, numSamples);
    return true;
}

void CompoundModule::primeInputPin (const Pairs& pairs) noexcept
{
    // Prefers the mono pair, as runSlice() does, so the pin restarted is the one that will be
    // pushed.
    ADspConnectable* pin =
        pairs.hasMono() ? static_cast<ADspConnectable*> (pairs.inM) : static_cast<ADspConnectable*> (pairs.inS);
    auto* owner = pin->getOwner();

    // A restart of the input: everything downstream hears it stop and start again.
    pin->setInputActive (true);
    // The pin goes active, inactive, active, and after each step its owner is called with the
    // opposite value. The pin's own flag is set first each time, and the sequence leaves it
    // active.
    owner->setInputActive (pin, false);
    pin->setInputActive (false);
    owner->setInputActive (pin, true);
    pin->setInputActive (true);
    owner->setInputActive (pin, false);
}

//==============================================================================
void CompoundModule::processMidi (std::span<const MidiEventRecord> events) noexcept
{
    // The events go to the lists of the engine's root but are filtered by this compound's own
    // channel settings. Without a root they are dropped.
    if (auto* root = getEngineRoot())
        midiDispatcher.dispatch (*root, events, midiChannels);
}
