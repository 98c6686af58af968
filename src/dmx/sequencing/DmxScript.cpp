/*
 * Turns a macro script into timed parameter changes in two stages. prepareBlock() polls the script
 * text and the "Go" entry and calls load(), which resolves each command beforehand to the
 * parameters and values it sets. tick() then takes over the loaded program, rescales waits to the
 * host tempo, counts down the top macro's wait and passes due commands to execute(). Programs
 * travel out through `pending` and back through `retired`, while the serial number of a finished
 * run and the count of dropped "run" lines return through atomics of their own.
 */
#include "dmx/sequencing/DmxScript.h"

#include "dmx/modules/DmxChannelModule.h"
#include "engine/clock/GlobalClock.h"
#include "engine/clock/HostInfo.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/EnumParam.h"
#include "engine/params/StringParam.h"
#include "modules/processing/ModuleSupport.h"
#include "platform/Log.h"

#include <cmath>

namespace
{
namespace script_detail
{
const char* const goNames[] = {"OFF", "Once", "Loop"};

/** A host tempo below 1 bpm counts as 120. */
float usableTempo (double bpm) noexcept
{
    // The first test also fails for NaN and the second turns away infinity, so callers can divide
    // by the result: it is at least 1.
    return bpm >= 1.0 && std::isfinite (bpm) ? (float) bpm : 120.0f;
}

/** The function name a verb's command drives. */
const char* functionOf (int verb) noexcept
{
    switch (verb)
    {
        case DmxVerb::fade:
            return "fade";
        case DmxVerb::pan:
            return "pan";
        case DmxVerb::tilt:
            return "tilt";
        case DmxVerb::colour:
            return "colour";
        case DmxVerb::gobo:
            return "gobo";
        default:
            return "";
    }
}

/**
    The parameter each unit selects for a function: a unit contributes when, scanning its parameters
    in order, it meets both a "Function" text equal to the function and the selected parameter (for
    "Value" the one tagged as a channel's value, else the last one so named before the scan stops).
*/
std::vector<ADspParam*> findFunctionParams (const std::vector<CompoundModule*>& units, const juce::String& function,
                                            const juce::String& name)
{
    std::vector<ADspParam*> found;
    // "Value" is matched by tag because the channel's value parameter can carry any name;
    // findUnitParam() relies on that name to recognise a unit.
    const bool wantsValue = name == "Value";

    for (auto* unit : units)
    {
        bool functionMatches = false;
        ADspParam* selected = nullptr;

        for (auto* param : unit->getParams())
        {
            if (param->getNameRef() == "Function")
                if (auto* text = dynamic_cast<StringParam*> (param); text != nullptr && text->getRawText() == function)
                    functionMatches = true;

            if (wantsValue ? param->getTag() == DmxChannel::valueTag : param->getNameRef() == name)
                selected = param;

            // Stopping here makes the order of parameters matter: once the function has matched,
            // the next selected parameter wins, while before the match a later one replaces an
            // earlier one.
            if (functionMatches && selected != nullptr)
                break;
        }

        if (functionMatches && selected != nullptr)
            found.push_back (selected);
    }

    return found;
}

/** The parameter named `name` of the first unit whose channel value parameter is named `unitName`. */
ADspParam* findUnitParam (const std::vector<CompoundModule*>& units, const juce::String& name,
                          const juce::String& unitName)
{
    for (auto* unit : units)
    {
        bool unitMatches = false;
        ADspParam* selected = nullptr;

        for (auto* param : unit->getParams())
        {
            if (param->getTag() == DmxChannel::valueTag && param->getNameRef() == unitName)
                unitMatches = true;

            if (param->getNameRef() == name)
                selected = param;

            if (unitMatches && selected != nullptr)
                break;
        }

        // A unit that matches but lacks the wanted parameter does not end the search; the next
        // units are still tried.
        if (unitMatches && selected != nullptr)
            return selected;
    }

    return nullptr;
}

/** The wave entry a wave word selects. */
int waveIndexOf (const juce::String& word) noexcept
{
    if (word == "square")
        return 1;
    if (word == "triangle")
        return 2;
    if (word == "sawup")
        return 3;
    if (word == "sawdown")
        return 4;
    // Any other word, "off" and an empty one included, selects entry 0.
    return 0;
}
} // namespace script_detail
} // namespace

using namespace script_detail;

//==============================================================================
DmxScript::DmxScript (int moduleTypeId, const juce::String& name, double sampleRate, ADspModule* parentModule)
    : ADspModule (moduleTypeId, name, sampleRate, parentModule)
{
    setClassName ("DmxScript");

    addParam (scriptParam = new StringParam (this, "Script", {}, false));
    addParam (goParam = new EnumParam (this, "Go", goNames, 3));
    addParam (executingParam = new StringParam (this, "Executing", {}, false));

    // Without a compound at the root, hostInfo stays null: the tempo is then 120 and the song
    // position comes from the global clock.
    if (auto* root = dynamic_cast<CompoundModule*> (getRoot()))
        hostInfo = root->getHostInfo();

    stack.rate = (int) sampleRate;
}

DmxScript::~DmxScript()
{
    // A program is owned by whichever of the three pointers holds it, so each is freed once.
    // Neither prepareBlock() nor tick() may still be running here.
    delete pending.exchange (nullptr);
    delete retired.exchange (nullptr);
    delete running;
}

void DmxScript::sampleRateChanged()
{
    // Running macros keep the rate they started with; macros started from now on take the new one.
    stack.rate = (int) getSampleRate();
}

//==============================================================================
void DmxScript::collectChannelUnits (const CompoundModule& compound, std::vector<CompoundModule*>& units)
{
    for (auto* child : compound.getChildren())
    {
        auto* nested = dynamic_cast<CompoundModule*> (child);

        if (nested == nullptr)
            continue;

        // A compound taken as a unit is not searched inside, so units nested in it are not listed
        // separately.
        if (!nested->getParams().empty() && nested->findParam ("OscOn") != nullptr &&
            nested->findParam ("OscLevel") != nullptr)
            units.push_back (nested);
        else
            collectChannelUnits (*nested, units);
    }
}

// Resolves one command into its list of targets on the message thread, so that execute() needs no
// name lookup. A command that matches nothing ends up with an empty list and has no effect when it
// runs.
void DmxScript::findTargets (DmxCommand& command, const std::vector<CompoundModule*>& units) const
{
    using Kind = DmxCommandTarget::Kind;
    command.targets.clear();
    // For "osc" the second argument is the wave word instead, and this name goes unused.
    const auto& paramName = command.args[1].isEmpty() ? juce::String ("Value") : command.args[1];

    switch (command.verb)
    {
        case DmxVerb::fade:
        case DmxVerb::pan:
        case DmxVerb::tilt:
            // The factor is about 1/255, which scales a number from 0 to 255 into 0 to 1: 128
            // gives about 0.502.
            for (auto* param : findFunctionParams (units, functionOf (command.verb), paramName))
                command.targets.push_back ({param, nullptr, Kind::value, (float) command.number * 0.003921569f, 0});
            break;

        case DmxVerb::colour:
        case DmxVerb::gobo:
            for (auto* param : findFunctionParams (units, functionOf (command.verb), paramName))
            {
                auto* choice = dynamic_cast<EnumParam*> (param);

                if (choice == nullptr)
                    continue;

                const auto& items = choice->getItems();
                const int first = items.indexOf (command.args[0]);

                if (first < 0)
                    continue;

                int last = first;

                while (last + 1 < items.size() && items[last + 1] == command.args[0])
                    ++last;

                // Neighbouring entries may share one name. A colour takes the middle of such a
                // run, rounded down, and a gobo takes its first entry: for entries 3 to 6, colour
                // gives 3 + 3 / 2 = 4 and gobo gives 3.
                const int index = command.verb == DmxVerb::colour ? first + (last - first) / 2 : first;
                command.targets.push_back ({param, choice, Kind::choice, 0.0f, index});
            }
            break;

        case DmxVerb::osc:
        {
            const auto& unit = command.args[0];
            const auto& wave = command.args[1];

            // Each oscillator parameter is looked up separately, so one that the unit lacks is
            // skipped and the rest are still set. The word "off" only changes this target; the
            // others are listed all the same.
            if (auto* p = findUnitParam (units, "OscOn", unit))
                command.targets.push_back ({p, nullptr, Kind::value, wave == "off" ? 0.0f : 1.0f, 0});
            if (auto* p = findUnitParam (units, "OscTiming", unit))
                command.targets.push_back ({p, nullptr, Kind::value, 1.0f, 0});
            if (auto* p = findUnitParam (units, "OscLevel", unit))
                command.targets.push_back ({p, nullptr, Kind::value, command.level, 0});
            // The time depends on the tempo when the command runs, so no value is stored here;
            // execute() works it out.
            if (auto* p = findUnitParam (units, "Milliseconds", unit))
                command.targets.push_back ({p, nullptr, Kind::milliseconds, 0.0f, 0});
            if (auto* p = findUnitParam (units, "OscWave", unit))
                if (auto* choice = dynamic_cast<EnumParam*> (p))
                    command.targets.push_back ({p, choice, Kind::choice, 0.0f, waveIndexOf (wave)});
            if (auto* p = findUnitParam (units, "OscPhase", unit))
                command.targets.push_back ({p, nullptr, Kind::value, command.phase, 0});
            break;
        }

        default:
            break;
    }
}

// Builds a complete program before publishing it, so the audio thread never sees one half filled.
// The targets are bare pointers to parameters found at this moment; the units must outlive the
// program, and units added or renamed later are noticed only at the next load.
void DmxScript::load (const juce::String& scriptText, int go)
{
    auto program = std::make_unique<Program>();
    program->macros = DmxMacroSet::load (scriptText);
    program->go = go;
    // Incremented first, so serials start at 1 and 0 remains free to mean "no run ended" in
    // finishedSerial.
    program->serial = ++lastSerial;

    std::vector<CompoundModule*> units;

    if (auto* root = dynamic_cast<CompoundModule*> (getRoot()))
        collectChannelUnits (*root, units);

    for (auto& file : program->macros->getFiles())
        for (auto& command : file->commands)
            findTargets (command, units);

    // A program the audio thread has not taken yet is replaced; it never saw it, so it can go.
    delete pending.exchange (program.release(), std::memory_order_acq_rel);
}

void DmxScript::prepareBlock()
{
    // Emptying this slot comes first because takeOverProgram() refuses a new program while it is
    // full.
    delete retired.exchange (nullptr, std::memory_order_acq_rel);

    // Only the end of the script loaded last stops it: an older one may end after a newer was handed over.
    if (const int ended = finishedSerial.exchange (0, std::memory_order_acq_rel); ended != 0 && ended == lastSerial)
    {
        // This differs from the entry the script was loaded for, so the comparison below sees a
        // change and loads the script again for "OFF".
        goParam->setIndex (goOff, ChangeCode::valueChanged);
        executingParam->setText ("stopped", false);
    }

    // The exchange reads and clears the count in one step, so lines dropped meanwhile by the audio
    // thread are reported at the next call.
    if (const int refused = refusedRuns.exchange (0, std::memory_order_relaxed); refused > 0)
        platform::log ("DMX script " + scriptParam->getRawText() + ": " + juce::String (refused) +
                       " \"run\" line(s) dropped: more than " + juce::String (DmxMacroSet::maxRunDepth) +
                       " macros started at once");

    const auto text = scriptParam->getRawText();
    const int go = std::clamp (goParam->getIndex (false, false), 0, 2);

    // lastGo starts at -1, which no clamped entry equals, so the first call loads even with an
    // empty script. Later, a change of "Go" alone also reloads, which restarts the macro from its
    // beginning.
    if (text != lastScript || go != lastGo)
    {
        lastScript = text;
        lastGo = go;
        load (text, go);
    }
}

//==============================================================================
float DmxScript::hostTempo() const noexcept
{
    return usableTempo (hostInfo != nullptr ? hostInfo->getTempo() : 120.0);
}

double DmxScript::songPositionSamples() const noexcept
{
    if (hostInfo == nullptr)
        return (double) GlobalClock::instance().getSamplePosition();

    // Quarter notes times seconds per quarter note times the rate: position 8 at 120 bpm and 48000
    // Hz gives 8 * 0.5 * 48000 = 192000. The current tempo is applied to the whole song, as if it
    // had never changed.
    return hostInfo->getPpqPosition() * (60.0 / (double) usableTempo (hostInfo->getTempo())) *
           (double) hostInfo->getSampleRate();
}

void DmxScript::takeOverProgram() noexcept
{
    // The replaced program goes to the retired slot, so a new one is taken only once that is empty.
    if (retired.load (std::memory_order_acquire) != nullptr)
        return;

    auto* program = pending.exchange (nullptr, std::memory_order_acq_rel);

    if (program == nullptr)
        return;

    // On the first takeover `running` is null, which leaves the slot empty. Afterwards the old
    // program belongs to the message thread, which may free it at any moment.
    retired.store (running, std::memory_order_release);
    running = program;
    runningGo = program->go;
    // The name points into a command of the replaced program, so it must not outlive it.
    zone = nullptr;

    const auto& root = program->macros->getRoot();
    stack.clear();
    stack.setMacroSet (program->macros.get());
    stack.tempo = std::trunc (hostTempo());
    DmxMacro macro (hostTempo(), (int) getSampleRate(), &root, true);
    // Looping is granted only to a macro with a wait: a turn runs commands up to the next wait,
    // and a loop without one would give it nothing to stop at.
    macro.loop = root.hasWait && runningGo == goLoop;
    stack.push (macro);
}

void DmxScript::followTempo (float tempo) noexcept
{
    // Tempos are compared as whole numbers, so a drift from 120.2 to 120.9 leaves the waits alone.
    // hostTempo() is at least 1, so the division below never meets zero.
    const float whole = std::trunc (tempo);
    stack.tempo = whole;

    for (int i = 0; i < stack.size(); ++i)
    {
        auto& m = stack.at (i);

        if (m.tempo == whole)
            continue;

        // Keeps the musical length of what is left of the wait: 24000 samples at 120 bpm become
        // 24000 * 120 / 100 = 28800 at 100 bpm.
        if (m.waitSamples > 0)
            m.waitSamples = saturateSamples ((double) m.waitSamples * (double) m.tempo / (double) whole);

        m.tempo = whole;
    }
}

// The takeover comes first so that a new program starts in this very block, and the tempo is
// followed before any wait is counted down.
void DmxScript::tick (int numSamples)
{
    takeOverProgram();
    followTempo (hostTempo());

    if (runningGo == goOff || stack.isEmpty())
        return;

    // Checked before commands run, so the end of a script is reported by a later tick than the one
    // that ran its last command. Clearing runningGo makes sure it is reported once.
    if (stack.isTopFinished())
    {
        runningGo = goOff;
        finishedSerial.store (running->serial, std::memory_order_release);
        return;
    }

    auto& m = stack.current();

    if (m.syncToBar)
    {
        // Start on the next bar line; a start exactly on one waits a whole bar.
        m.syncToBar = false;
        // A bar is counted as four beats. At 120 bpm and 48000 Hz it is 96000 samples: from
        // position 30000 the wait is 66000, and from 96000 it is 96000.
        const double bar = (60.0 / (double) m.tempo) * 4.0 * (double) m.rate;
        m.waitSamples = saturateSamples ((double) m.waitSamples + bar - std::fmod (songPositionSamples(), bar));
    }

    m.waitSamples = saturateSamples ((double) m.waitSamples - (double) numSamples);

    stack.beginTurn();

    while (const auto* command = stack.runCommand())
        execute (*command);

    // The count carries no other data with it, so relaxed ordering is enough; the logging is left
    // to prepareBlock().
    if (const int refused = stack.takeRefusedRuns(); refused > 0)
        refusedRuns.fetch_add (refused, std::memory_order_relaxed);
}

void DmxScript::execute (const DmxCommand& command) noexcept
{
    if (command.verb == DmxVerb::zone)
    {
        // Only the address is kept, which spares the audio thread a string copy. The name lives in
        // the running program.
        zone = &command.args[0];
        return;
    }

    const double rateNow = getSampleRate();

    for (const auto& target : command.targets)
    {
        switch (target.kind)
        {
            case DmxCommandTarget::Kind::value:
                target.param->setValue (target.value, ChangeCode::valueChanged);
                break;

            case DmxCommandTarget::Kind::choice:
                target.choice->setIndex (target.index, ChangeCode::valueChanged);
                break;

            case DmxCommandTarget::Kind::milliseconds:
            {
                // Worked out at each run, so the time follows the present tempo: 24000 samples at
                // 48000 Hz give 500 ms.
                const int samples = command.time.samples (hostTempo(), (int) rateNow);
                target.param->setValue ((float) ((double) samples * 1000.0 / rateNow), ChangeCode::valueChanged);
                break;
            }
        }
    }
}
