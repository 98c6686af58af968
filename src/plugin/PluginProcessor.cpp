#include "PluginProcessor.h"
#include "PluginEditor.h"

#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "editor/look/OrvixLookAndFeel.h"
#include "editor/fxpanels/FxLayerEditors.h"
#include "engine/clock/GlobalClock.h"
#include "engine/clock/HostInfo.h"
#include "engine/files/EmbeddedResources.h"
#include "engine/files/Files.h"
#include "engine/graph/AlgorithmText.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ADspParam.h"
#include "engine/params/StringParam.h"
#include "engine/presets/PresetControl.h"
#include "engine/presets/ShowManager.h"
#include "gui/Fonts.h"
#include "gui/FxRenderer.h"
#include "gui/JuceDialogService.h"
#include "gui/ProjectorWindow.h"
#include "gui/XErrors.h"
#include "platform/Folders.h"
#include "platform/GlobalStatics.h"
#include "platform/Locks.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "platform/XmlText.h"
#include "plugin/FactoryPresets.h"
#include "plugin/HostParameters.h"
#include "registry/ModuleRegistry.h"
#include "scripting/ScriptInterpreter.h"
#include "video/SpaceFx.h"

#include <cmath>

namespace
{
// Process-wide values of the plug-in shell. Construction and destruction run on the message thread
// or hold it, so plain values do; the engine pointers are atomic because the editor and video read
// them.
int instanceCount = 0;
std::atomic<CompoundModule*> liveEngine{nullptr};
std::atomic<CompoundModule*> createdEngine{nullptr};
std::atomic<ADspParam*> volumeParam{nullptr};
// The editor's look, made with the GUI colours read again for every new instance.
std::atomic<PluginAudioProcessor::LookAndFeelFactory> lookAndFeelFactory{&createLookAndFeel};
std::atomic<PluginAudioProcessor::PixelMapperFactory> pixelMapperFactory{&PluginAudioProcessor::createFxRenderer};

/** The default look-and-feel the last instance installed; each new instance replaces it. */
std::unique_ptr<juce::LookAndFeel>& installedLookAndFeel()
{
    static std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    return lookAndFeel;
}

constexpr const char* projectorWindowSetting = "fxProjectorWindow";

constexpr juce::uint32 monitorNote = 1;
constexpr juce::uint32 monitorController = 2;

/** The name an embedded text of the product goes by: blanks become "_", "-" are left out. */
juce::String resourceNameFor (const juce::String& productName, const char* suffix)
{
    return (productName + suffix).replaceCharacter (' ', '_').removeCharacters ("-");
}

juce::String embeddedText (const juce::String& name)
{
    int size = 0;
    const char* bytes = findEmbeddedResource (name.toRawUTF8(), size);
    return bytes != nullptr ? juce::String::fromUTF8 (bytes, size) : juce::String();
}

/** The names of the PARAM children (with a "name") of one child element of the design root. */
juce::StringArray designParamNames (const juce::XmlElement* root, const char* listTag)
{
    juce::StringArray names;

    if (root == nullptr)
        return names;

    if (auto* list = root->getChildByName (listTag))
        for (auto* param : list->getChildWithTagNameIterator ("PARAM"))
            if (param->hasAttribute ("name"))
                names.add (param->getStringAttribute ("name"));

    return names;
}

DmxUniverse* firstUniverseOf (const CompoundModule& compound)
{
    for (auto* child : compound.getChildren())
        if (auto* universe = dynamic_cast<DmxUniverse*> (child))
            return universe;

    return nullptr;
}

/** The MIDI settings the engine and its preset controller listen to (read once at start-up). */
void applyMidiSettings (CompoundModule& engine)
{
    MidiChannelSettings channels;
    channels.midiChannel = getSettingInt (Setting::midiCh);
    channels.bankChannel = getSettingInt (Setting::midiBankCh);
    channels.presetChannel = getSettingInt (Setting::midiPresetCh);
    engine.setMidiChannels (channels);

    if (auto* presetControl = dynamic_cast<PresetControl*> (engine.findPresetControl()))
    {
        PresetControl::MidiSwitchSettings settings;
        settings.bankChannel = channels.bankChannel;
        settings.bankLo = getSettingInt (Setting::midiBankLo);
        settings.bankHi = getSettingInt (Setting::midiBankHi);
        settings.presetChannel = channels.presetChannel;
        settings.presetLo = getSettingInt (Setting::midiPresetLo);
        settings.presetHi = getSettingInt (Setting::midiPresetHi);
        presetControl->setMidiSwitchSettings (settings);
    }
}
} // namespace

//==============================================================================
PluginAudioProcessor::PluginAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // A VST3 host on Linux makes the plug-in on its own thread while the plug-in's timers already
    // run on its message thread: hold that thread still until the engine is built and shared.
    const juce::MessageManagerLock messageThread;
    xErrors = std::make_unique<gui::ScopedTolerantXErrors>();

    createSettings();

    // The module classes above the engine, handed to the engine's factory once per process.
    registerModuleClasses();

    if (auto factory = lookAndFeelFactory.load())
    {
        auto lookAndFeel = factory();
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
        installedLookAndFeel() = std::move (lookAndFeel);
    }

    firstInstance = (instanceCount == 0);
    ++instanceCount;

    if (firstInstance)
        startLiveInstance();
}

void PluginAudioProcessor::startLiveInstance()
{
    // A new first instance starts from clean process-wide state, even after earlier ones in this
    // process were all destroyed.
    GlobalClock::resetInstance();
    liveEngine = nullptr;
    createdEngine = nullptr;
    volumeParam = nullptr;
    DmxUniverse::setFirstUniverse (nullptr);

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        platform::setDialogService (std::make_unique<gui::JuceDialogService>());

    initMediaFolder();
    // Scenes loaded from here on draw their text in faces installed on this machine.
    gui::installSceneTypefaceMapping();
    // Each layer's editor comes from the scene's panel registry.
    registerFxLayerPanels();
    useMidiClock = getSettingInt (Setting::useMidiClock) != 0;
    events.resize ((size_t) maxEventsPerDispatch);
    notReady = false;

    setBaseFolderPath (getProgramFilesFolder());

    // The start-up script runs before the engine exists.
    ScriptInterpreter::start (platform::dataFolder());

    auto* handler = DmxHandler::getInstance();
    DmxHandler::addReference();
    handler->usbOffline = true;
    handler->detectedSerial = 0;
    handler->setPaused (true);

    setProductName ("Lumora");

    if (createEngine())
    {
        copyFactoryPresets (juce::File (baseFolderPath()), platform::dataFolder());

        auto& shows = ShowManager::instance();
        shows.setCurrentShowName (getSettingText (Setting::currentShow));
        shows.setEngine (engine.get(), dynamic_cast<PresetControl*> (engine->findPresetControl()));

        const auto showName = shows.getCurrentShowName();
        const auto showFolder = showName == ShowManager::defaultShowName ? dataFolderPath() + "Presets"
                                                                         : dataFolderPath() + "Shows/" + showName;
        engine->loadBanksAndPresets (showFolder);

        auto* universe = firstUniverseOf (*engine);

        if (universe != nullptr)
        {
            handler->configureOutputs (universe->getConfig().getOutputs());

            if (auto factory = pixelMapperFactory.load())
                pixelMapper = factory (*universe);

            // The setting "fxProjectorWindow" 1 opens the projector window once start-up is done.
            if (getSettingInt (projectorWindowSetting, 0) == 1)
                juce::MessageManager::callAsync (
                    []
                    {
                        if (liveEngine.load() != nullptr)
                            VideoOutput::open();
                    });
        }

        engine->setProductName ("Lumora");
        engine->setVersion (2, 3, 2);
        applyMidiSettings (*engine);

        hostParameters = std::make_unique<HostParameters> (*this);
        hostParameters->setEngine (engine.get());
        hostParameters->setNameLists (orderNames, hiddenNames);
        hostParameters->build();

        liveEngine = engine.get();
        DmxUniverse::setFirstUniverse (universe);
    }

    startTimer (20);
    handler->setPaused (false);
}

bool PluginAudioProcessor::createEngine()
{
    if (engine == nullptr)
        engine = std::make_unique<CompoundModule> (CompoundModule::typeId, "Lumora", 44100, nullptr, true);

    engine->setPresetMidi (false);
    engine->setProductName ("Lumora");
    engine->setVersion (2, 3, 2);
    createdEngine = engine.get();

    const auto algorithm = embeddedText (resourceNameFor ("Lumora", "_pub"));
    const auto prefs = embeddedText (resourceNameFor ("Lumora", "_prefs"));

    if (algorithm.isNotEmpty() && loadAlgorithm (*engine, algorithm, prefs))
    {
        // The host parameter lists of the design text the loader has just stored.
        const auto design = xmltext::parse (juce::String::fromUTF8 (getDesignText().c_str()));
        hiddenNames = designParamNames (design.get(), "HIDDENPARAMS");
        orderNames = designParamNames (design.get(), "PARAMORDER");

        volumeParam = engine->findParamByName ("Volume");
        return true;
    }

    platform::log ("Lumora: the built-in algorithm did not load; the plug-in passes audio through");
    createdEngine = nullptr;
    engine.reset();
    return false;
}

PluginAudioProcessor::~PluginAudioProcessor()
{
    // As at construction: no timer or message of the plug-in runs while its state goes.
    const juce::MessageManagerLock messageThread;

    if (firstInstance)
    {
        liveEngine = nullptr;
        DmxUniverse::setFirstUniverse (nullptr);
        stopTimer();

        // The projector window reads the renderer's images: it goes first, then the renderer.
        VideoOutput::close();
        pixelMapper.reset();

        // No host call reaches the engine once it is being deleted.
        if (hostParameters != nullptr)
            hostParameters->setEngine (nullptr);

        if (engine != nullptr)
        {
            ShowManager::instance().setEngine (nullptr, nullptr);
            volumeParam = nullptr;
            engine.reset();
        }

        createdEngine = nullptr;

        // The universe made the FX engine; the next first instance makes a new one.
        SpaceFx::deleteInstance();

        DmxHandler::getInstance();
        DmxHandler::release();
    }

    --instanceCount;
    pixelMapper.reset();
    stopTimer();

    // The look-and-feel goes with the last instance; the default must not point at it. With none
    // installed there is nothing to undo, and reaching the desktop would only create it (which on
    // Linux runs a settings query in a child process) while the plug-in is being unloaded.
    if (instanceCount == 0 && installedLookAndFeel() != nullptr)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        installedLookAndFeel().reset();
    }
}

//==============================================================================
CompoundModule* PluginAudioProcessor::getLiveEngine() noexcept
{
    return liveEngine.load();
}
CompoundModule* PluginAudioProcessor::getCreatedEngine() noexcept
{
    return createdEngine.load();
}
ADspParam* PluginAudioProcessor::getVolumeParam() noexcept
{
    return volumeParam.load();
}
int PluginAudioProcessor::getInstanceCount() noexcept
{
    return instanceCount;
}

void PluginAudioProcessor::setLookAndFeelFactory (LookAndFeelFactory factory) noexcept
{
    lookAndFeelFactory = factory;
}

void PluginAudioProcessor::setPixelMapperFactory (PixelMapperFactory factory) noexcept
{
    pixelMapperFactory = factory;
}

std::unique_ptr<PixelMapperHandle> PluginAudioProcessor::createFxRenderer (DmxUniverse& universe)
{
    struct Renderer : PixelMapperHandle
    {
        explicit Renderer (DmxUniverse& u) : renderer (gui::createFxRenderer (&u)) {}
        std::unique_ptr<gui::FxRenderer> renderer;
    };

    return std::make_unique<Renderer> (universe);
}

void PluginAudioProcessor::setProjectorWindowOpen (bool shouldBeOpen)
{
    if (shouldBeOpen)
        VideoOutput::open();
    else
        VideoOutput::close();
}

//==============================================================================
void PluginAudioProcessor::timerCallback()
{
    if (engine == nullptr)
        return;

    postMonitorText();
    engine->prepareBlock();
}

void PluginAudioProcessor::postMonitorText()
{
    const auto packed = pendingMonitor.exchange (0);

    if (packed == 0 || engine->getMessageParam() == nullptr)
        return;

    const auto kind = packed >> 24;
    const auto data1 = juce::String ((packed >> 16) & 0xff);
    const auto data2 = juce::String ((packed >> 8) & 0xff);
    const auto channel = juce::String (packed & 0xff);
    const juce::String prefix = kind == monitorNote ? "Timeout:Note " : "Timeout:CC ";

    engine->getMessageParam()->setText (prefix + data1 + ":" + data2 + " (Ch " + channel + ")", false);
}

//==============================================================================
void PluginAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    if (engine == nullptr)
        return;

    engine->getHostInfo()->setBlockSize (maximumExpectedSamplesPerBlock);
    engine->prepareAudio (juce::jmax (1, maximumExpectedSamplesPerBlock));
    engine->setSampleRate ((int) sampleRate);

    const int latency = engine->computeLatency();

    if (latency != getLatencySamples())
        setLatencySamples (latency);

    engine->setSampleAccurateParams (true);
}

void PluginAudioProcessor::releaseResources()
{
    if (engine != nullptr)
        engine->setSampleAccurateParams (false);
}

void PluginAudioProcessor::reset()
{
    if (engine == nullptr)
        return;

    const juce::ScopedLock lock (platform::hostCallLock());
    engine->sampleRateChanged();
}

double PluginAudioProcessor::getTailLengthSeconds() const
{
    const juce::ScopedLock lock (platform::hostCallLock());
    return 0.0;
}

bool PluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (in != out)
        return false;

    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

//==============================================================================
void PluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (engine == nullptr)
        return;

    updateHostInfo();

    const int numSamples = buffer.getNumSamples();

    if (!notReady.load (std::memory_order_relaxed))
    {
        switch (buffer.getNumChannels())
        {
            case 1:
                engine->processMono (buffer.getReadPointer (0), buffer.getWritePointer (0), numSamples);
                break;

            case 2:
                engine->processStereo (buffer.getReadPointer (0), buffer.getReadPointer (1), buffer.getWritePointer (0),
                                       buffer.getWritePointer (1), numSamples);
                break;

            case 4:
                engine->processSidechainStereo (buffer.getReadPointer (0), buffer.getReadPointer (1),
                                                buffer.getReadPointer (2), buffer.getReadPointer (3),
                                                buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
                break;

            default:
                break;
        }
    }

    handleMidi (midi, numSamples);
    midi.clear();
}

void PluginAudioProcessor::updateHostInfo()
{
    auto* playHead = getPlayHead();

    if (playHead == nullptr)
        return;

    const auto position = playHead->getPosition();

    if (!position.hasValue())
        return;

    auto* info = engine->getHostInfo();

    if (const auto bpm = position->getBpm())
        info->setTempo (*bpm);

    if (position->getIsPlaying())
    {
        info->setBarStart (position->getPpqPositionOfLastBarStart().orFallback (0.0));
        info->setPpqPosition (position->getPpqPosition().orFallback (0.0));
    }
    else
    {
        info->setPpqPosition (-1.0);
    }

    info->setPlaying (position->getIsPlaying());

    if (const auto signature = position->getTimeSignature())
    {
        info->setTimeSignature (signature->numerator, signature->denominator);

        if (signature->denominator != 0)
            info->setBeatsPerBar ((float) signature->numerator / (float) signature->denominator * 4.0f);
    }
}

void PluginAudioProcessor::handleMidi (juce::MidiBuffer& midi, int numSamples)
{
    {
        // Never waited for: while the hook is being changed, the block's events go to the engine.
        const juce::ScopedTryLock lock (platform::midiHandoverLock());
        hookTookBlock = lock.isLocked() && midiHookActive && midiHook;

        if (hookTookBlock)
            midiHook (midi);
    }

    numEvents = 0;
    bool firstClock = true;
    int lastClockPosition = 0;

    for (const auto metadata : midi)
    {
        const auto* bytes = metadata.data;
        const int size = metadata.numBytes;

        if (size <= 0)
            continue;

        const auto status = bytes[0];

        if (useMidiClock && status == 0xf8)
        {
            handleMidiClock (metadata.samplePosition, firstClock, lastClockPosition);
            continue;
        }

        // Bytes beyond the message's own length are never read.
        const std::uint8_t data1 = size > 1 ? bytes[1] : 0;
        const std::uint8_t data2 = size > 2 ? bytes[2] : 0;

        if (numEvents == (int) events.size())
            dispatchEvents();

        events[(size_t) numEvents++] = {status, data1, data2, metadata.samplePosition};

        const juce::uint32 channel = (juce::uint32) (status & 0x0f) + 1;

        if (status < 0xa0 && status >= 0x80 && data2 != 0)
            pendingMonitor = (monitorNote << 24) | ((juce::uint32) data1 << 16) | ((juce::uint32) data2 << 8) | channel;
        else if (status >= 0xb0 && status <= 0xbf)
            pendingMonitor =
                (monitorController << 24) | ((juce::uint32) data1 << 16) | ((juce::uint32) data2 << 8) | channel;
    }

    if (useMidiClock)
    {
        if (firstClock)
            samplesSinceMidiClock += numSamples;
        else
            samplesSinceMidiClock = numSamples - lastClockPosition;
    }

    dispatchEvents();
}

void PluginAudioProcessor::handleMidiClock (int position, bool& first, int& lastPosition)
{
    const double interval = first ? samplesSinceMidiClock + position : (double) (position - lastPosition);
    first = false;
    lastPosition = position;

    // Two clocks at the same position measure nothing.
    if (interval <= 0.0)
        return;

    const double rate = (double) (float) engine->getSampleRate();
    const double instant = 2.5 / (interval / rate);
    const double tempo = midiClockTempo != 0.0 ? 0.8 * midiClockTempo + 0.2 * instant : instant;

    midiClockTempo = juce::jlimit (minMidiClockTempo, maxMidiClockTempo, tempo);
    engine->getHostInfo()->setTempo (midiClockTempo);
}

void PluginAudioProcessor::dispatchEvents()
{
    if (numEvents == 0)
        return;

    if (!hookTookBlock && !notReady.load (std::memory_order_relaxed))
        engine->processMidi (std::span<const MidiEventRecord> (events.data(), (size_t) numEvents));

    numEvents = 0;
}

void PluginAudioProcessor::setMidiHook (std::function<void (juce::MidiBuffer&)> hook)
{
    // The hook it replaces is destroyed here, on this thread, once the lock is released.
    std::function<void (juce::MidiBuffer&)> old;

    {
        const juce::ScopedLock lock (platform::midiHandoverLock());
        old = std::move (midiHook);
        midiHook = std::move (hook);
        midiHookActive = static_cast<bool> (midiHook);
    }
}

void PluginAudioProcessor::clearMidiHook()
{
    setMidiHook (nullptr);
}

//==============================================================================
juce::AudioProcessorEditor* PluginAudioProcessor::createEditor()
{
    return new PluginAudioProcessorEditor (*this);
}

int PluginAudioProcessor::getNumPrograms()
{
    return hostParameters != nullptr ? hostParameters->getNumPrograms() : 1;
}

int PluginAudioProcessor::getCurrentProgram()
{
    return hostParameters != nullptr ? hostParameters->getCurrentProgram() : 0;
}

void PluginAudioProcessor::setCurrentProgram (int index)
{
    if (hostParameters != nullptr)
        hostParameters->setCurrentProgram (index);
}

const juce::String PluginAudioProcessor::getProgramName (int index)
{
    return hostParameters != nullptr ? hostParameters->getProgramName (index) : juce::String();
}

void PluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (hostParameters != nullptr)
        hostParameters->getStateInformation (destData);
    else
        destData.reset();
}

void PluginAudioProcessor::setStateInformation (const void*, int)
{
    // The show in use comes back from the settings at start-up; a state given back is not read.
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginAudioProcessor();
}
