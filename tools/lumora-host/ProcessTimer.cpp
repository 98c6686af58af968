#include "ProcessTimer.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst2.x/lumora_vst2.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>

// Why a hook at all: the time a host reads around AudioPluginInstance::processBlock includes JUCE's
// hosting code (for a VST3, a scan over every parameter's cached value on each block), which is not
// the plug-in's time. The hook times exactly the call JUCE makes into the plug-in.
//
// Both hooks rely on how this platform (Linux x86-64, the Itanium C++ ABI) lays out objects and
// calls functions: a method's `this` is passed as its first argument, and an object's vtable
// pointer points two entries into its vtable, after the offset to the top of the whole object and
// the type information.

namespace process_timer_detail
{
using Clock = std::chrono::steady_clock;

void addTime (PluginProcessTimer::Tally& tally, Clock::time_point start, Clock::time_point end) noexcept
{
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds> (end - start).count();
    tally.nanoseconds.fetch_add ((std::int64_t) nanoseconds, std::memory_order_relaxed);
}

//==============================================================================
// VST3: the IAudioProcessor subobject of the plug-in's object gets a vtable of its own.

using Steinberg::Vst::IAudioProcessor;
using ProcessEntry = Steinberg::tresult (*) (IAudioProcessor*, Steinberg::Vst::ProcessData*);

/** The entries before a vtable's address point: the offset to the top and the type information. */
constexpr int prefixSlots = 2;

/**
    The vtable entry of a virtual method, counted from the address point, as the compiler itself
    numbers it: a pointer to a virtual member function holds 1 plus the entry's byte offset, and no
    `this` adjustment for a method of the class itself. -1 when the representation is not that.
*/
template <typename Method> int vtableIndexOf (Method method) noexcept
{
    struct Representation
    {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    };

    static_assert (sizeof (Method) == sizeof (Representation));
    Representation representation;
    std::memcpy (&representation, &method, sizeof (representation));

    if ((representation.pointer & 1) == 0 || representation.adjustment != 0)
        return -1;

    return (int) ((representation.pointer - 1) / sizeof (void*));
}

/**
    The copy of the vtable that the plug-in object's IAudioProcessor subobject points at while the
    hook is in. The hook finds the rest of this record from the vtable pointer: the entries come
    first, so the record starts two entries before the address point.
*/
struct Vst3VtableCopy
{
    static constexpr int capacity = 32;

    std::array<void*, capacity> slots{};
    ProcessEntry originalProcess = nullptr;
    PluginProcessTimer::Tally* tally = nullptr;
};

static_assert (std::is_standard_layout_v<Vst3VtableCopy>);

Steinberg::tresult timedVst3Process (IAudioProcessor* self, Steinberg::Vst::ProcessData* data)
{
    auto* const vtable = *reinterpret_cast<void** const*> (self);
    auto* const copy = reinterpret_cast<Vst3VtableCopy*> (vtable - prefixSlots);

    const auto start = Clock::now();
    const auto result = copy->originalProcess (self, data);
    addTime (*copy->tally, start, Clock::now());
    return result;
}

class Vst3Hook : public PluginProcessTimer::Hook
{
public:
    /** Takes over the reference the caller got from queryInterface. */
    Vst3Hook (IAudioProcessor* p, void** originalVtable, int entries, int processIndex)
        : processor (p), original (originalVtable)
    {
        std::copy (original - prefixSlots, original + entries, copy.slots.begin());
        copy.originalProcess = reinterpret_cast<ProcessEntry> (original[processIndex]);
        copy.tally = &tally;
        copy.slots[(size_t) (prefixSlots + processIndex)] = reinterpret_cast<void*> (&timedVst3Process);
        vtablePointer() = copy.slots.data() + prefixSlots;
    }

    ~Vst3Hook() override
    {
        if (vtablePointer() == copy.slots.data() + prefixSlots)
            vtablePointer() = original;

        processor->release();
    }

private:
    void**& vtablePointer() noexcept { return *reinterpret_cast<void***> (processor); }

    IAudioProcessor* const processor;
    void** const original;
    Vst3VtableCopy copy;
};

/** Installs the VST3 hook; null with the reason when it cannot be. */
std::unique_ptr<PluginProcessTimer::Hook> hookVst3 (Steinberg::Vst::IComponent* component, juce::String& reason)
{
    IAudioProcessor* processor = nullptr;

    if (component == nullptr ||
        component->queryInterface (IAudioProcessor::iid, reinterpret_cast<void**> (&processor)) !=
            Steinberg::kResultOk ||
        processor == nullptr)
    {
        reason = "the plug-in has no IAudioProcessor";
        return {};
    }

    const int processIndex = vtableIndexOf (&IAudioProcessor::process);
    const int lastIndex = vtableIndexOf (&IAudioProcessor::getTailSamples);
    auto* const vtable = *reinterpret_cast<void** const*> (processor);
    const auto offsetToTop = reinterpret_cast<std::ptrdiff_t> (vtable[-2]);

    if (processIndex >= 0 && vtable[processIndex] == reinterpret_cast<void*> (&timedVst3Process))
    {
        processor->release();
        reason = "the plug-in's process call is timed already";
        return {};
    }

    // A subobject that is not at the object's start has a vtable of its own holding just the
    // interface's entries. At the start, its vtable is the whole object's and goes on past them,
    // with entries this copy would not hold.
    if (processIndex < 0 || lastIndex < processIndex || prefixSlots + lastIndex + 1 > Vst3VtableCopy::capacity ||
        offsetToTop == 0)
    {
        processor->release();
        reason = "the plug-in's IAudioProcessor cannot be given a vtable of its own";
        return {};
    }

    return std::make_unique<Vst3Hook> (processor, vtable, lastIndex + 1, processIndex);
}

//==============================================================================
// VST2: the effect's process function pointers are replaced by timing wrappers. The wrappers
// find what they replaced by the effect, in a small table.

struct Vst2Original
{
    std::atomic<AEffect*> effect{nullptr};
    AEffectProcessProc process = nullptr;
    AEffectProcessProc processReplacing = nullptr;
    AEffectProcessDoubleProc processDoubleReplacing = nullptr;
    PluginProcessTimer::Tally* tally = nullptr;
};

std::array<Vst2Original, 8> vst2Originals;

Vst2Original& originalOf (AEffect* effect) noexcept
{
    for (auto& entry : vst2Originals)
        if (entry.effect.load (std::memory_order_acquire) == effect)
            return entry;

    std::abort(); // only the effects in the table point at the wrappers
}

template <typename Sample, typename Proc>
void timedCall (AEffect* effect, Sample** in, Sample** out, int frames, Proc Vst2Original::*entry)
{
    auto& original = originalOf (effect);
    const auto start = Clock::now();
    (original.*entry) (effect, in, out, frames);
    addTime (*original.tally, start, Clock::now());
}

void timedVst2Process (AEffect* e, float** in, float** out, int n)
{
    timedCall (e, in, out, n, &Vst2Original::process);
}

void timedVst2ProcessReplacing (AEffect* e, float** in, float** out, int n)
{
    timedCall (e, in, out, n, &Vst2Original::processReplacing);
}

void timedVst2ProcessDoubleReplacing (AEffect* e, double** in, double** out, int n)
{
    timedCall (e, in, out, n, &Vst2Original::processDoubleReplacing);
}

/** Puts a wrapper in place of a function pointer the plug-in set; a null one stays null. */
template <typename Proc> void wrap (Proc& pointer, Proc& original, Proc wrapper)
{
    original = pointer;

    if (pointer != nullptr)
        pointer = wrapper;
}

/** Puts the plug-in's own function back, unless the plug-in has set another since. */
template <typename Proc> void unwrap (Proc& pointer, Proc original, Proc wrapper)
{
    if (pointer == wrapper && original != nullptr)
        pointer = original;
}

class Vst2Hook : public PluginProcessTimer::Hook
{
public:
    Vst2Hook (AEffect* e, Vst2Original& o) : effect (e), original (o)
    {
        original.tally = &tally;
        original.effect.store (effect, std::memory_order_release);

        wrap (effect->process, original.process, &timedVst2Process);
        wrap (effect->processReplacing, original.processReplacing, &timedVst2ProcessReplacing);
        wrap (effect->processDoubleReplacing, original.processDoubleReplacing, &timedVst2ProcessDoubleReplacing);
    }

    ~Vst2Hook() override
    {
        unwrap (effect->process, original.process, &timedVst2Process);
        unwrap (effect->processReplacing, original.processReplacing, &timedVst2ProcessReplacing);
        unwrap (effect->processDoubleReplacing, original.processDoubleReplacing, &timedVst2ProcessDoubleReplacing);
        original.effect.store (nullptr, std::memory_order_release);
    }

private:
    AEffect* const effect;
    Vst2Original& original;
};

/** Installs the VST2 hook; null with the reason when it cannot be. */
std::unique_ptr<PluginProcessTimer::Hook> hookVst2 (AEffect* effect, juce::String& reason)
{
    if (effect == nullptr)
    {
        reason = "the plug-in has no effect record";
        return {};
    }

    for (auto& entry : vst2Originals)
        if (entry.effect.load (std::memory_order_relaxed) == effect)
        {
            reason = "the plug-in's process call is timed already";
            return {};
        }

    for (auto& entry : vst2Originals)
        if (entry.effect.load (std::memory_order_relaxed) == nullptr)
            return std::make_unique<Vst2Hook> (effect, entry);

    reason = "too many plug-ins are timed at once";
    return {};
}

/** Installs the hook that fits the plug-in's format. */
struct HookInstaller : public juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override { hook = hookVst3 (client.getIComponentPtr(), reason); }

    void visitVSTClient (const VSTClient& client) override { hook = hookVst2 (client.getAEffectPtr(), reason); }

    std::unique_ptr<PluginProcessTimer::Hook> hook;
    juce::String reason = "the plug-in is neither a VST3 nor a VST2";
};
} // namespace process_timer_detail

PluginProcessTimer::PluginProcessTimer (juce::AudioPluginInstance& plugin)
{
    process_timer_detail::HookInstaller installer;
    plugin.getExtensions (installer);
    hook = std::move (installer.hook);

    if (hook == nullptr)
        reason = installer.reason;
}

PluginProcessTimer::~PluginProcessTimer() = default;

void PluginProcessTimer::beginBlock() noexcept
{
    if (hook != nullptr)
        hook->tally.nanoseconds.store (0, std::memory_order_relaxed);
}

double PluginProcessTimer::blockMicroseconds() const noexcept
{
    return hook != nullptr ? 1.0e-3 * (double) hook->tally.nanoseconds.load (std::memory_order_relaxed) : 0.0;
}
