/*
 * Builds a scrolling six-strip control surface and ties its controls by name to parameters found
 * among the root's modules. refreshParams() first looks up meters and level outputs;
 * bindControls() then fills the target slots for the channels in view, copies range and value from
 * target to control, and lets observeSlots() adjust what is watched. From then on data runs the
 * other way: update() passes a control's new value to its target. A call that arrives off the
 * message thread leaves only a flag, which prepareBlock() picks up. The label module and the
 * factory registration are here too.
 */
#include "modules/recording/Multitracker.h"

#include "engine/core/ChangeCodes.h"
#include "engine/core/ZarnLock.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/IntegerParam.h"
#include "engine/pins/OutputPinM.h"
#include "modules/dynamics/Meters.h"
#include "modules/recording/RecordingSupport.h"
#include "platform/MessageThread.h"

#include <algorithm>

namespace
{
namespace multitrack_detail
{
/** The names of a kind: the strip's own control and its target, each followed by a number. */
struct KindNames
{
    // Followed by the strip number, 1 to 6, so the control belongs to a place on the surface and
    // not to a channel.
    const char* own;
    // Followed by the channel number. The spelling must match the target exactly, separator
    // included: channel 3 gives "Solo 3" with a space but "Mute-3" with a hyphen.
    const char* target;
};

// Indexed by TkMultitracker::Kind, so the rows must stay in the order of that enum; a row out of
// place would tie a control to another kind's target. No own name equals a target name ("Mute1"
// against "Mute-1"), so a search that meets this module's own controls does not match them.
constexpr KindNames kindNames[TkMultitracker::numKinds] = {
    {"Level", "L-"},   {"Pan", "P-"},     {"Mute", "Mute-"},   {"Solo", "Solo "},     {"Eq", "Eq-"},
    {"Lo", "Lo-"},     {"Mid", "Mid-"},   {"Freq", "Freq-"},   {"Hi", "Hi-"},         {"AuxSend", "AuxSend-"},
    {"Post", "Post-"}, {"Trim", "Trim-"}, {"phantom", "48V-"}, {"rec", "RecEnable-"}, {"Mix", "Mix-"},
    {"Suba", "1-2-"},  {"Subb", "3-4-"},  {"Subc", "5-6-"},    {"Subd", "7-8-"}};

/** The kinds whose controls a binding makes sure are active. */
constexpr TkMultitracker::Kind activatedKinds[] = {
    TkMultitracker::trim,  TkMultitracker::phantom, TkMultitracker::recordEnable, TkMultitracker::mix,
    TkMultitracker::sub12, TkMultitracker::sub34,   TkMultitracker::sub56,        TkMultitracker::sub78};

/** The root's modules, or none when the root is not a compound. */
std::vector<ADspModule*> rootModules (ADspModule& module)
{
    if (auto* root = dynamic_cast<CompoundModule*> (module.getRoot()))
        return root->getChildren();

    // An empty list lets callers loop without a test: nothing is found and nothing is bound.
    return {};
}
} // namespace multitrack_detail
} // namespace

TkLabel::TkLabel (ADspModule* ownerModule, const juce::String& paramName, const juce::String& initialText)
    : ADspParam (ownerModule, paramName, 0.0f, 1.0f, 0.0f, false, false), text (initialText)
{
    setClassName ("TkLabel");
    setHelpKey ("TimeParam");
}

// Both arguments are ignored, so a display that formats any value of this parameter gets the same
// text.
juce::String TkLabel::format (float value, bool raw)
{
    juce::ignoreUnused (value, raw);
    return text;
}

//==============================================================================
TkLabels::TkLabels (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("TkLabels");

    for (int i = 1; i <= 16; ++i)
        addParam (new TkLabel (this, "Top-" + juce::String (i), juce::String (i)));

    // The pairs follow the 16 channels: pair 0 gives "Top-17" with "Subgroup 1-2", pair 3 gives
    // "Top-20" with "Subgroup 7-8".
    for (int pair = 0; pair < 4; ++pair)
        addParam (new TkLabel (this, "Top-" + juce::String (17 + pair),
                               "Subgroup " + juce::String (2 * pair + 1) + "-" + juce::String (2 * pair + 2)));

    for (int i = 1; i <= 16; ++i)
        addParam (new TkLabel (this, "Bottom-" + juce::String (i), "Ch " + juce::String (i)));

    for (int pair = 0; pair < 4; ++pair)
        addParam (new TkLabel (this, "Bottom-" + juce::String (17 + pair),
                               juce::String (2 * pair + 1) + "-" + juce::String (2 * pair + 2)));
}

//==============================================================================
TkMultitracker::TkMultitracker (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("TkMultitracker");

    addParam (scrollLeft = new IntegerParam (this, "ScrollLeft", 0.0f, 1.0f, 0.0f, false));
    scrollLeft->addObserver (this);
    addParam (scrollRight = new IntegerParam (this, "ScrollRight", 0.0f, 1.0f, 0.0f, false));
    scrollRight->addObserver (this);

    for (size_t k = 0; k < (size_t) numKinds; ++k)
        for (size_t s = 0; s < (size_t) numStrips; ++s)
        {
            // The very wide range is provisional: bindControls() replaces it with the target's own
            // minimum and maximum.
            auto* control = new ADspParam (this, multitrack_detail::kindNames[k].own + juce::String ((int) s + 1),
                                           -1000000.0f, 1000000.0f, 0.0f, false, true);
            addParam (controls[k][s] = control);
            control->addObserver (this);
        }

    for (size_t s = 0; s < (size_t) numStrips; ++s)
    {
        // The text starts out as the parameter's own name, "Top1" for strip 1, and stays so until
        // a binding finds a label to copy.
        const auto label = "Top" + juce::String ((int) s + 1);
        addParam (tops[s] = new TkLabel (this, label, label));
    }

    for (size_t s = 0; s < (size_t) numStrips; ++s)
    {
        const auto label = "Bottom" + juce::String ((int) s + 1);
        addParam (bottoms[s] = new TkLabel (this, label, label));
    }
}

// After this body the object can no longer take a notification, so every registration has to end
// here. The entries of observed can still be called, because forget() has taken out those
// destroyed earlier.
TkMultitracker::~TkMultitracker()
{
    scrollLeft->removeObserver (this);
    scrollRight->removeObserver (this);

    for (auto& kind : controls)
        for (auto* control : kind)
            control->removeObserver (this);

    for (auto* param : observed)
        param->removeObserver (this);
}

//==============================================================================
void TkMultitracker::refreshParams()
{
    if (!platform::isMessageThread())
    {
        // The release store pairs with the acquire exchange in prepareBlock(), which then makes
        // the whole call again on its own thread.
        refreshRequested.store (true, std::memory_order_release);
        return;
    }

    const auto modules = multitrack_detail::rootModules (*this);

    // Only a meter's first parameter is compared, and an empty list is ruled out before front().
    // If two meters carry the same name, the later one in the list wins; a name that is not found
    // leaves its slot as it was.
    for (auto* module : modules)
        if (auto* meter = dynamic_cast<VuMeter*> (module); meter != nullptr && !meter->getParams().empty())
            for (int s = 1; s <= numStrips; ++s)
                if (meter->getParams().front()->getNameRef() == "VU-" + juce::String (s))
                    meters[(size_t) s - 1] = meter->getParams().front();

    for (auto* module : modules)
        for (auto* pin : module->getOutputPinsM())
            for (int c = 1; c <= numLevelOutputs; ++c)
                if (pin->getNameRef() == "VuOut" + juce::String (c))
                    levelOutputs[(size_t) c - 1] = pin;

    bindControls();
}

void TkMultitracker::prepareBlock()
{
    if (refreshRequested.exchange (false, std::memory_order_acquire))
    {
        // A refresh ends in a binding, so a waiting bind request is covered by it. The flag is
        // cleared before the work starts, so a scroll that comes in meanwhile sets it again and is
        // served at the next call.
        bindRequested.store (false, std::memory_order_relaxed);
        refreshParams();
    }
    else if (bindRequested.exchange (false, std::memory_order_acquire))
    {
        bindControls();
    }
}

void TkMultitracker::bindControls()
{
    using namespace multitrack_detail;

    if (!platform::isMessageThread())
    {
        bindRequested.store (true, std::memory_order_release);
        return;
    }

    // While this is set, update() ignores value changes. Without it, each value copied into a
    // control below would come back as a change and be written to the target again.
    binding.store (true, std::memory_order_relaxed);
    auto* root = dynamic_cast<CompoundModule*> (getRoot());
    // Read once, so that all six strips show one window even if another thread scrolls during the
    // loop.
    const int first = getFirstChannel();

    for (int p = first; p < first + numStrips; ++p)
    {
        // Strip index, channel index and channel number differ: with first = 2, p = 4 is strip
        // index 2 and channel number 5, so the third strip looks for "L-5".
        const auto s = (size_t) (p - first);
        const int c = p + 1;

        // The meter follows the channel's level output; a strip without both gets no connection.
        auto* meter = meters[s];
        auto* output = levelOutputs[(size_t) c - 1];

        if (meter != nullptr && output != nullptr && meter->getConnectedOutput() != output)
        {
            if (root != nullptr)
            {
                // The flag is held for this one connection only and is free again before any
                // notification below goes out.
                ZarnLock lock (root->getBusyFlag());
                output->connectParam (meter);
            }
            else
            {
                output->connectParam (meter);
            }
        }

        for (auto kind : activatedKinds)
            if (auto* control = controls[(size_t) kind][s]; !control->isActive())
            {
                control->setActive (true);
                control->notify (ChangeCode::activeChanged);
            }

        const auto number = juce::String (c);
        const auto topName = "Top-" + number;
        const auto bottomName = "Bottom-" + number;
        std::array<juce::String, numKinds> targetNames;

        for (size_t k = 0; k < (size_t) numKinds; ++k)
            targetNames[k] = kindNames[k].target + number;

        for (auto* module : rootModules (*this))
        {
            const auto params = module->getParams();

            for (auto* param : params)
            {
                const auto& name = param->getNameRef();

                if (name == topName || name == bottomName)
                {
                    // A parameter of a label's name that is not a label is skipped.
                    if (auto* label = dynamic_cast<TkLabel*> (param))
                    {
                        // The found label is kept as a target and its text copied into the strip's
                        // own label, which is then announced because setText() does not do so.
                        const bool top = name == topName;
                        (top ? topTargets : bottomTargets)[s] = label;
                        auto* own = (top ? tops : bottoms)[s];
                        own->setText (label->getText());
                        own->notify (ChangeCode::displayChanged);
                    }

                    continue;
                }

                const auto found = std::find (targetNames.begin(), targetNames.end(), name);

                if (found == targetNames.end())
                    continue;

                const auto k = (size_t) std::distance (targetNames.begin(), found);
                auto* own = controls[k][s];
                // From here update() can reach the target. The range is set before the value, so
                // the value meets the limits it belongs to and not those of the channel shown
                // before.
                targets[k][s].store (param, std::memory_order_relaxed);
                own->setMin (param->getMin());
                own->setMax (param->getMax());
                own->setValue (param->getValue(), ChangeCode::valueChanged);

                // Those who watch the EQ switch see it change.
                if (k == (size_t) eqOn)
                {
                    const float v = param->getValue();
                    // Off and back again: 1 goes to 0 and then 1, 0 goes to 1 and then 0, so the
                    // switch ends where it began.
                    param->setValue (1.0f - v, ChangeCode::valueChanged);
                    param->setValue (v, ChangeCode::valueChanged);
                }
            }
        }
    }

    binding.store (false, std::memory_order_relaxed);
    bound.store (true, std::memory_order_relaxed);
    observeSlots();
}

// Brings the registrations in line with the slots by difference. With all targets present, a
// scroll from channels 1-6 to 2-7 drops those of channel 1, adds those of channel 7 and leaves the
// rest alone. A parameter held in several slots is listed once, so it is registered once.
void TkMultitracker::observeSlots()
{
    std::vector<ADspParam*> wanted;

    auto want = [&wanted] (ADspParam* param)
    {
        if (param != nullptr && std::find (wanted.begin(), wanted.end(), param) == wanted.end())
            wanted.push_back (param);
    };

    for (auto& kind : targets)
        for (auto& target : kind)
            want (target.load (std::memory_order_relaxed));

    for (size_t s = 0; s < (size_t) numStrips; ++s)
    {
        want (topTargets[s]);
        want (bottomTargets[s]);
        want (meters[s]);
    }

    for (auto* param : observed)
        if (std::find (wanted.begin(), wanted.end(), param) == wanted.end())
            param->removeObserver (this);

    for (auto* param : wanted)
        if (std::find (observed.begin(), observed.end(), param) == observed.end())
            param->addObserver (this);

    observed = std::move (wanted);
}

// Compares addresses only and never calls the destroyed object. The search does not stop at the
// first hit, since one parameter may sit in several slots.
void TkMultitracker::forget (const Observable* destroyed)
{
    auto is = [destroyed] (const ADspParam* param) { return static_cast<const Observable*> (param) == destroyed; };

    for (auto& kind : targets)
        for (auto& target : kind)
            if (is (target.load (std::memory_order_relaxed)))
                target.store (nullptr, std::memory_order_relaxed);

    for (size_t s = 0; s < (size_t) numStrips; ++s)
    {
        if (is (topTargets[s]))
            topTargets[s] = nullptr;

        if (is (bottomTargets[s]))
            bottomTargets[s] = nullptr;

        if (is (meters[s]))
            meters[s] = nullptr;
    }

    // Its own notification is under way: nothing to remove, only to forget.
    observed.erase (std::remove_if (observed.begin(), observed.end(), is), observed.end());
}

void TkMultitracker::scroll (int step)
{
    // At first = 10 a step of +1 gives 11, which is held at 10. The new value is stored before
    // binding because bindControls() reads it, perhaps later from prepareBlock(); several scrolls
    // waiting there end in one binding of the last window.
    const int first = std::clamp (getFirstChannel() + step, 0, maxFirstChannel);
    firstChannel.store (first, std::memory_order_relaxed);

    // A scroll at either end still binds again.
    bindControls();
}

void TkMultitracker::update (Observable* source, int code)
{
    // Comes before the test of binding, so that a parameter destroyed during a binding is still
    // dropped.
    if (code == ChangeCode::paramDestroyed)
    {
        forget (source);
        return;
    }

    if (binding.load (std::memory_order_relaxed) || code != ChangeCode::valueChanged)
        return;

    if (source == static_cast<Observable*> (scrollLeft) || source == static_cast<Observable*> (scrollRight))
    {
        auto* button = source == static_cast<Observable*> (scrollLeft) ? scrollLeft : scrollRight;

        // Only a press (1) scrolls; the return to 0 does nothing.
        if (recording_support::wholeValue (*button) == 1)
            scroll (button == scrollLeft ? -1 : 1);

        return;
    }

    // Before the first binding the controls hold only their initial values, which must not reach a
    // target.
    if (!bound.load (std::memory_order_relaxed))
        return;

    // Targets are observed too, but their value changes match no control here and end without
    // effect: values travel from strip to target, and back only in a binding.
    for (size_t k = 0; k < (size_t) numKinds; ++k)
        for (size_t s = 0; s < (size_t) numStrips; ++s)
            if (source == static_cast<Observable*> (controls[k][s]))
            {
                if (auto* target = targets[k][s].load (std::memory_order_relaxed))
                    target->setValue (controls[k][s]->getValue(), ChangeCode::valueChanged);

                return;
            }
}

//==============================================================================
void registerMultitrackerModules (DspModuleFactory& factory)
{
    // The class name is the key the factory knows the module by. Each call makes a new module and
    // hands its ownership to the caller.
    factory.registerClass (
        "TkMultitracker",
        [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
        { return std::make_unique<TkMultitracker> (args.typeId(), args.displayName(), args.rate(), args.parent); });
    factory.registerClass (
        "TkLabels",
        [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
        { return std::make_unique<TkLabels> (args.typeId(), args.displayName(), args.rate(), args.parent); });
}
