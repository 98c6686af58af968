// The built-in algorithm "Lumora_pub" and the preferences "Lumora_prefs" as the plug-ins embed them:
// loaded into a root named "Lumora" as engine start-up does, then checked module by module, and
// run on audio.

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/output/DmxHandler.h"
#include "engine/files/EmbeddedResources.h"
#include "engine/graph/AlgorithmText.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ADspParam.h"
#include "engine/params/ParamTweaks.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"
#include "engine/presets/CmPreset.h"
#include "platform/Settings.h"
#include "video/SpaceFx.h"

#include "../support/AllocationCounter.h"
#include "../support/TempFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// A name that findEmbeddedResource does not know gives an empty string instead of a null pointer,
// so a missing resource surfaces in the caller's load or comparison.
juce::String resourceText (const char* name)
{
    int size = 0;
    const auto* bytes = findEmbeddedResource (name, size);
    return bytes != nullptr ? juce::String::fromUTF8 (bytes, size) : juce::String();
}

// Keeps the order of the list, which lets callers check the order of parameters as well as their
// presence.
std::vector<juce::String> namesOf (const std::vector<ADspParam*>& params)
{
    std::vector<juce::String> names;

    for (const auto* param : params)
        names.push_back (param->getName());

    return names;
}

// Compares with the name the parameter carries after loading, not the one the module's code gave
// it. The first match wins, and nullptr is a normal answer that one test relies on to show that
// old names are gone.
ADspParam* findParam (const ADspModule& module, const juce::String& name)
{
    for (auto* param : module.getParams())
        if (param->getNameRef() == name)
            return param;

    return nullptr;
}

/** The position of the child that holds the module (a nested compound's pins belong to its terminators). */
int indexOf (const CompoundModule& compound, const ADspModule* module)
{
    // Climbs from a pin's owner to the direct child that contains it. The audio output inside the
    // nested maximiser, for instance, resolves to the maximiser itself, position 7 of the root. A
    // module outside the compound ends as nullptr.
    while (module != nullptr && module->getParent() != &compound)
        module = module->getParent();

    // nullptr is not among the children, so the search runs to the end and the result equals the
    // number of children. That value means "outside this compound" and is what connectionsOf tests
    // for.
    const auto& children = compound.getChildren();
    return (int) (std::find (children.begin(), children.end(), module) - children.begin());
}

/** Every pin-to-pin connection among the compound's children, as "src 'out' -> dest 'in'". */
std::vector<juce::String> connectionsOf (const CompoundModule& compound)
{
    std::vector<juce::String> connections;

    // Works for pins and parameters alike, since both arrive as ADspConnectable. An empty string
    // marks a connection to be dropped, and the erase further down depends on that marker.
    auto describe = [&compound] (const ADspConnectable& out, const ADspConnectable& in)
    {
        // A nested compound's output terminator also feeds the parent's modules: not its own connection.
        if (indexOf (compound, in.getOwner()) == (int) compound.getChildren().size())
            return juce::String();

        return juce::String (indexOf (compound, out.getOwner())) + " '" + out.getName() + "' -> " +
               juce::String (indexOf (compound, in.getOwner())) + " '" + in.getName() + "'";
    };

    for (const auto* child : compound.getChildren())
    {
        for (const auto* out : child->getOutputPinsS())
            for (const auto* in : out->getConnectedPins())
                connections.push_back (describe (*out, *in));

        // A mono output can drive parameters as well as mono inputs, so both kinds of target are
        // collected.
        for (const auto* out : child->getOutputPinsM())
        {
            for (const auto* in : out->getConnectedPins())
                connections.push_back (describe (*out, *in));

            for (const auto* param : out->getConnectedParams())
                connections.push_back (describe (*out, *param));
        }
    }

    // Drops the markers for connections that leave the compound, then sorts, so the expected lists
    // do not depend on the order in which pins were connected. The sort is by text: with more than
    // ten children, position 10 would come before position 2.
    connections.erase (std::remove (connections.begin(), connections.end(), juce::String()), connections.end());
    std::sort (connections.begin(), connections.end());
    return connections;
}

/** The names of a module's pins, "IS St In, OS St Out", in the order IM, IS, OM, OS. */
juce::String pinNamesOf (const ADspModule& module)
{
    juce::StringArray names;

    for (const auto* pin : module.getInputPinsM())
        names.add ("IM " + pin->getName());
    for (const auto* pin : module.getInputPinsS())
        names.add ("IS " + pin->getName());
    for (const auto* pin : module.getOutputPinsM())
        names.add ("OM " + pin->getName());
    for (const auto* pin : module.getOutputPinsS())
        names.add ("OS " + pin->getName());

    return names.joinIntoString (", ");
}

// One expected module. The row's place in its table is the module's position among the compound's
// children, so rows cannot be reordered freely.
struct ModuleRow
{
    int typeId;
    const char* name;
    int x, y;
    // In the format pinNamesOf produces; an empty string means the module has no pins at all.
    const char* pins;
    size_t paramsInText; ///< how many PARAM elements the text gives the module
};

// The positions here are the numbers used throughout the tests: child (4) is the DMX universe,
// child (7) the nested maximiser, and the connection strings count the same way. The universe's
// 518 parameters are its 512 channels followed by six others.
const std::vector<ModuleRow> rootModules = {
    {0, "Audio In", 89, 6410, "IS St In, OS St Out", 1},
    {1, "Audio Out", 293, 6404, "IS St In, OS St Out", 1},
    {11005, "X-Y Control", 168, 31, "", 2},
    {11001, "Preset Controller", 296, 30, "", 23},
    {11006, "DMX Univ", 447, 29, "IS In, OS Out", 518},
    {11002, "Global Fade", 37, 30, "", 17},
    {3, "Vol Stereo", 75, 6548, "IS In, OS Out", 1},
    {20002, "ZARN Classic Multiband", 221, 6539, "IS St In, OS St Out", 3},
};

// Four rows share the name "Limiter", so only the position tells them apart. By the connections
// checked later, 2 takes the middle band, 3 the high band, 4 the low band, and 5 limits the mixed
// signal.
const std::vector<ModuleRow> nestedModules = {
    {0, "Input", 23, 414, "IS St In, OS St Out", 1},
    {1, "Output", 685, 373, "IS St In, OS St Out", 1},
    {10, "Limiter", 330, 150, "IS In, OM Gain, OS Out", 4},
    {10, "Limiter", 330, 270, "IS In, OM Gain, OS Out", 4},
    {10, "Limiter", 330, 30, "IS In, OM Gain, OS Out", 4},
    {10, "Limiter", 528, 356, "IS In, OM Gain, OS Out", 4},
    {39, "3-way", 162, 174, "IS In, OS Out L, OS Out M, OS Out H", 2},
    {30, "Mixer", 497, 214, "IS In 1, IS In 2, IS In 3, OS Out", 0},
};

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this function, and
// the calling test carries on.
void expectModules (const CompoundModule& compound, const std::vector<ModuleRow>& rows)
{
    // Must come before the loop, which indexes the children by row number without a check of its
    // own.
    ASSERT_EQ (compound.getChildren().size(), rows.size());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE (juce::String ("module ") + juce::String ((int) i) + " " + rows[i].name);
        const auto& module = *compound.getChildren()[i];
        EXPECT_EQ (module.getTypeId(), rows[i].typeId);
        EXPECT_EQ (module.getModuleName(), rows[i].name);
        EXPECT_EQ (module.getPosX(), rows[i].x);
        EXPECT_EQ (module.getPosY(), rows[i].y);
        EXPECT_EQ (pinNamesOf (module), rows[i].pins);

        // Mono inputs have no loop here because neither table lists an "IM" pin; one that appeared
        // would already fail the comparison of pin names.
        for (const auto* pin : module.getInputPinsS())
            EXPECT_FALSE (compound.isPinVisible (pin));
        for (const auto* pin : module.getOutputPinsS())
            EXPECT_FALSE (compound.isPinVisible (pin));
        for (const auto* pin : module.getOutputPinsM())
            EXPECT_FALSE (compound.isPinVisible (pin));

        // What every PARAM of the text says: no smoothing, factor 1, chaos allowed, no NRPN.
        ASSERT_GE (module.getParams().size(), rows[i].paramsInText);

        // Stops at the count from the text because a module may own further parameters that the
        // text does not describe. For the mixer the count is 0 and nothing is checked.
        for (size_t p = 0; p < rows[i].paramsInText; ++p)
        {
            const auto& param = *module.getParams()[p];
            SCOPED_TRACE (param.getName());
            EXPECT_FALSE (param.isSmoothing());
            EXPECT_EQ (param.getSmoothFactor(), 1.0f);
            EXPECT_TRUE (param.isChaosEnabled());
            EXPECT_EQ (param.getNrpn(), -1);
        }
    }
}

// Both fixtures build their root here, so they test the same set-up. The 48000 is the rate by
// which the audio test divides when it computes its tones.
std::unique_ptr<CompoundModule> makeRoot()
{
    return std::make_unique<CompoundModule> (CompoundModule::typeId, "Lumora", 48000, nullptr, true);
}

// These services outlive a single root, so without this call their state would carry over into the
// next test. Both fixtures destroy the root first and call this afterwards.
void releaseProcessWideServices()
{
    DmxHandler::release();
    SpaceFx::deleteInstance();
    releaseSettings();
}

//==============================================================================
TEST (BuiltinResources, TheTwoTextsAreEmbeddedUnderTheNamesStartUpForms)
{
    EXPECT_EQ (resourceNameFromFileName ("Lumora.pub"), "Lumora_pub");
    // The 13 in this header is the number that getAlgorithmVersion reports after loading.
    EXPECT_TRUE (resourceText ("Lumora_pub").startsWith ("V|13\n"));

    const auto prefs = juce::parseXML (resourceText ("Lumora_prefs"));
    ASSERT_NE (prefs, nullptr);
    EXPECT_EQ (prefs->getTagName(), "ZARN4PREFS");

    // Starts at -1 so that the 0 expected below proves the lookup writes the size even when it
    // finds nothing. The name differs from the real one only in having a space for the underscore.
    int size = -1;
    EXPECT_EQ (findEmbeddedResource ("Lumora pub", size), nullptr);
    EXPECT_EQ (size, 0);
}

//==============================================================================
/**
    The built-in algorithm loaded once for the whole suite (the universe alone brings thousands of
    parameters), in fresh folders. The tests only read it.
*/
class BuiltinAlgorithmTest : public ::testing::Test
{
protected:
    // The order matters: the new folders are in place before the settings are released, so
    // settings created during the load do not come from an earlier test. The result of the load is
    // stored, not asserted, and SetUp checks it for every test.
    static void SetUpTestSuite()
    {
        folders = std::make_unique<lumora::test::TempFolders>();
        releaseSettings();
        root = makeRoot();
        loaded = loadAlgorithm (*root, resourceText ("Lumora_pub"), resourceText ("Lumora_prefs"));
    }

    // Undoes the set-up in reverse: the root goes while the services still exist, and the folders
    // are removed last.
    static void TearDownTestSuite()
    {
        root.reset();
        releaseProcessWideServices();
        folders.reset();
    }

    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to
        // examine a half-loaded root.
        ASSERT_TRUE (loaded);
        // Makes the fixed positions 0 to 7 valid, since child() indexes without a range check.
        ASSERT_EQ (root->getChildren().size(), rootModules.size());
    }

    static ADspModule& child (size_t index) { return *root->getChildren()[index]; }

    // The cast is to a reference, so a child 7 of another type throws std::bad_cast and fails the
    // test instead of handing out a null pointer.
    static CompoundModule& nested() { return dynamic_cast<CompoundModule&> (child (7)); }

    // Searches the root's published parameters only. That settles a name used twice: "Autoplay
    // Bank" exists in the preset controller and in the fade module, but only the first is
    // published. Unpublished parameters have to be reached through findParam and the module.
    static ParamTweaks& tweaksOf (const juce::String& name)
    {
        for (auto* param : root->getParams())
            if (param->getNameRef() == name)
                return *root->getParamTweaks (param);

        ADD_FAILURE() << "no published parameter " << name;
        // Gives the function something valid to return after the failure is recorded, so the test
        // can go on and report its other mismatches.
        static ParamTweaks none (nullptr);
        return none;
    }

    // Static because googletest creates a new fixture object for each test, while the loaded
    // algorithm has to be shared by all of them.
    static inline std::unique_ptr<lumora::test::TempFolders> folders;
    static inline std::unique_ptr<CompoundModule> root;
    static inline bool loaded = false;
};

TEST_F (BuiltinAlgorithmTest, LoadsAsVersion13WithThePreferencesAsDesignText)
{
    EXPECT_EQ (root->getAlgorithmVersion(), 13);
    // The preferences must come back character for character, because a later test parses this
    // text instead of the resource.
    EXPECT_EQ (juce::String (getDesignText()), resourceText ("Lumora_prefs"));
    EXPECT_EQ (root->getDescription(), "");
    EXPECT_EQ (root->getBackgroundWidth(), 765);
    EXPECT_EQ (root->getBackgroundHeight(), 596);
    EXPECT_EQ (root->getMainPage(), "ORVIX\\bg.jpg");
    EXPECT_EQ (root->getPresetPage(), "ORVIX\\bg2.jpg");
    EXPECT_EQ (root->findPresetControl(), &child (3));
}

TEST_F (BuiltinAlgorithmTest, RootModulesInCreationOrder)
{
    expectModules (*root, rootModules);
}

TEST_F (BuiltinAlgorithmTest, RootInputAndOutputAreTheStereoTerminators)
{
    ASSERT_EQ (root->getInputPinsS().size(), 1u);
    ASSERT_EQ (root->getOutputPinsS().size(), 1u);
    // Compares addresses: the root has no input or output pin of its own but exposes the very pins
    // of its first two children. That is also why connectionsOf has to recognise targets outside a
    // compound.
    EXPECT_EQ (root->getInputPinsS()[0], child (0).getInputPinsS()[0]);
    EXPECT_EQ (root->getOutputPinsS()[0], child (1).getOutputPinsS()[0]);
    EXPECT_TRUE (root->getInputPinsM().empty());
    EXPECT_TRUE (root->getOutputPinsM().empty());
}

TEST_F (BuiltinAlgorithmTest, AudioRunsThroughVolumeAndMaximiserToTheOutputAndTheUniverse)
{
    // In sorted order, as connectionsOf returns it. Position 6 is the volume, 7 the maximiser, 1
    // the audio output and 4 the universe, which is therefore fed with the signal after limiting.
    const std::vector<juce::String> expected = {
        "0 'St Out' -> 6 'In'",
        "6 'Out' -> 7 'St In'",
        "7 'St Out' -> 1 'St In'",
        "7 'St Out' -> 4 'In'",
    };
    EXPECT_EQ (connectionsOf (*root), expected);
}

TEST_F (BuiltinAlgorithmTest, TheTextsNamesAndSettingsReplaceTheModulesOwn)
{
    // One parameter as it should stand after loading.
    struct Row
    {
        // Position in rootModules. It is needed besides the name because names such as "Autoplay
        // Bank" occur in more than one module.
        size_t module;
        const char* name;
        float value, min, max;
        int curve;
        bool published;
        int channel; ///< the MIDI channel byte
    };

    // A sample of every module's parameters, renamed ones among them.
    const Row rows[] = {
        {0, "IsInput", 1.0f, 0.0f, 1.0f, 0, false, 205},
        {1, "IsInput", 0.0f, 0.0f, 1.0f, 0, false, 205},
        {2, "X Value", 0.0f, 0.0f, 1.0f, 0, true, 0},
        {2, "Y Value", 0.0f, 0.0f, 1.0f, 0, false, 205},
        {3, "PresetUp", 0.0f, 0.0f, 1.0f, 0, true, 0},
        {3, "PresetDown", 0.0f, 0.0f, 1.0f, 0, true, 0},
        {3, "AutoTimeSec", 1.0f, 1.0f, 1800.0f, 0, false, 205},
        {3, "SortMode", 0.0f, 0.0f, 1.0f, 0, false, 0},
        {3, "AutoTime", 0.0f, 0.0f, 60.0f, 0, false, 205},
        {3, "DeleteEnable", 0.0f, 0.0f, 1.0f, 0, false, 97},
        {4, "Page", 1.0f, 1.0f, 16.0f, 0, true, 205},
        {4, "DmxNextPage", 0.0f, 0.0f, 1.0f, 0, true, 0},
        {4, "DmxPrevPage", 0.0f, 0.0f, 1.0f, 0, true, 0},
        {4, "Master Speed", 1.04167f, 0.25f, 4.0f, 1, true, 0},
        {4, "MasterTempo", 120.0f, 60.0f, 300.0f, 0, true, 1},
        {4, "Macros", 0.0f, 0.0f, 1.0f, 0, true, 205},
        {5, "Grand Master", 1.0f, 0.0f, 1.0f, 0, true, 0},
        {5, "Fade In", 2.07f, 0.0f, 30.0f, 1, false, 205},
        {5, "Crossfade", 0.0f, 0.0f, 30.0f, 1, true, 205},
        {5, "Speed", 0.357143f, 0.0f, 1.0f, 0, true, 0},
        {5, "Level", 0.0f, 0.0f, 5.0f, 0, true, 0},
        {5, "Attack", 1.0f, 0.0f, 10.0f, 0, true, 0},
        {5, "Release", 49.9875f, 0.0f, 250.0f, 0, true, 0},
        {5, "Autoplay Bank", 0.227273f, 0.0f, 1.0f, 0, false, 205},
        {5, "ModTime", 0.0f, 0.0f, 60.0f, 0, false, 205},
        {5, "Enabled", 0.0f, 0.0f, 1.0f, 0, true, 205},
        {6, "Volume", 9.5367431640625e-07f, -30.0f, 30.0f, 0, false, 80},
        {7, "Ceiling", 0.0f, -12.0f, 0.0f, 0, false, 255},
        {7, "F1", 214.25f, 50.0f, 500.0f, 1, false, 255},
        {7, "F2", 2396.75f, 500.0f, 12000.0f, 1, false, 255},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto* param = findParam (child (row.module), row.name);
        ASSERT_NE (param, nullptr);
        // Values get the tolerance of EXPECT_FLOAT_EQ, four units in the last place, while the
        // limits must match exactly. The tolerance is relative, so the volume's 9.5e-07 cannot
        // pass as 0.
        EXPECT_FLOAT_EQ (param->getValue(), row.value);
        EXPECT_EQ (param->getMin(), row.min);
        EXPECT_EQ (param->getMax(), row.max);
        EXPECT_EQ (param->getCurve(), row.curve);
        // The published state belongs to the root's tweaks for the parameter, not to the
        // parameter, so the same check on a nested module's parameter has to ask the nested
        // compound.
        EXPECT_EQ (root->getParamTweaks (param)->isPublished(), row.published);
        // The casts make a failure print numbers, even if the getter returns a character-sized
        // type.
        EXPECT_EQ ((int) param->getMidiChannel(), row.channel);
        EXPECT_EQ ((int) param->getMidiCc(), 255);
    }

    // The module names are gone; start-up finds the volume by the text's name.
    EXPECT_EQ (findParam (child (3), "Up"), nullptr);
    EXPECT_EQ (findParam (child (4), "NextPage"), nullptr);
    // The search reaches parameters that are not published: "Volume" is marked unpublished in the
    // table above, so looking through the root's own list would miss it.
    EXPECT_EQ (root->findParamByName ("Volume"), child (6).getParams()[0]);
}

TEST_F (BuiltinAlgorithmTest, TheUniverseHas512PublishedChannelsWithTheirStartLevelsAndMidi)
{
    const auto& universe = child (4);

    // Channel numbers start at 1 and positions at 0, so channel n is parameter n - 1.
    for (int n = 1; n <= 512; ++n)
    {
        SCOPED_TRACE (n);
        const auto* param = universe.getParams()[(size_t) n - 1];
        EXPECT_EQ (param->getName(), juce::String (n));
        // Sixteen neighbouring channels start slightly above zero. In the fader layout checked
        // further on they fill one row: channel 81 has slot 80 % 32 = 16 and channel 96 has slot
        // 31, the lower row of the third page.
        EXPECT_FLOAT_EQ (param->getValue(), n >= 81 && n <= 96 ? 0.001953f : 0.0f);
        EXPECT_TRUE (root->getParamTweaks (param)->isPublished());
        EXPECT_EQ (param->getMidiChannel(), 0);

        // Four channels carry a controller number of their own: 4 has 180, 5 and 9 share 108, and
        // 17 has 5. The others hold 255.
        const int cc = n == 4 ? 180 : (n == 5 || n == 9) ? 108 : n == 17 ? 5 : 255;
        EXPECT_EQ ((int) param->getMidiCc(), cc);
    }

    // Goes beyond the channels to every parameter of the universe. The test of the root's
    // parameter order builds on this when it appends the universe's names without filtering.
    for (const auto* param : universe.getParams())
        EXPECT_TRUE (root->getParamTweaks (param)->isPublished()) << param->getName();

    // The engine knows the loaded channels as DMX channel parameters: a channel selection finds them.
    auto* fifth = universe.getParams()[4];
    auto* last = universe.getParams()[511];
    // Shows that the result depends on the selection: nothing is selected yet, so nothing is
    // collected.
    EXPECT_TRUE (root->collectDmxChannelParams().empty());
    fifth->setSelected (true);
    last->setSelected (true);
    EXPECT_EQ (root->collectDmxChannelParams(), (std::vector<ADspParam*>{fifth, last}));
    // The root is shared by the whole suite, so the selection must be put back or later tests
    // would start from a changed state.
    fifth->setSelected (false);
    last->setSelected (false);
}

TEST_F (BuiltinAlgorithmTest, TheRootPublishesTheMarkedParametersInModuleOrder)
{
    // The list follows the order of the root's children: "X Value" from position 2, then the
    // preset controller, the universe and the fade module. The maximiser's "Ceiling", "F1" and
    // "F2" are absent because they are published only inside the nested compound.
    std::vector<juce::String> expected = {"X Value",    "Bank",           "Preset",        "PresetUp",
                                          "PresetDown", "ShowPresetPage", "BankUp",        "BankDown",
                                          "NewPreset",  "DeletePreset",   "EditPreset",    "NewBank",
                                          "DeleteBank", "EditBank",       "Autoplay Bank", "OverwrtPst"};

    for (const auto& name : namesOf (child (4).getParams()))
        expected.push_back (name);

    // The fade module's published parameters. "Fade In", its own "Autoplay Bank" and "ModTime" are
    // left out because they are not marked as published.
    for (const auto* name : {"Grand Master", "Crossfade", "Type", "Amount", "Offset", "Speed", "Shape", "Band", "Level",
                             "Attack", "Release", "Dir", "Invert", "Enabled"})
        expected.push_back (name);

    EXPECT_EQ (namesOf (root->getParams()), expected);
}

TEST_F (BuiltinAlgorithmTest, PublishedParametersTakeTheirControlLook)
{
    struct Row
    {
        const char* name;
        int x, y;
        const char* graphics;
        bool showName, showValue;
        int controlType;
        // Expected visibility on pages 0 and 1 of isPageVisible, which counts from zero.
        bool page1, page2;
    };

    const Row rows[] = {
        {"X Value", 16, 473, "ORVIX\\xy-001.png", false, false, 0, true, false},
        {"Bank", 44, 146, "knob-075.png", true, true, 0, false, true},
        {"Preset", 375, 147, "knob-075.png", true, true, 0, false, true},
        {"PresetUp", 631, 108, "ORVIX\\button-up-002.png", false, false, 3, false, true},
        {"ShowPresetPage", 188, 26, "ORVIX\\button-preset-manager-002.png", false, false, 4, true, true},
        {"DeletePreset", 550, 526, "ORVIX\\button-delete-002.png", false, false, 7, false, true},
        {"EditBank", 95, 526, "ORVIX\\button-rename-002.png", false, false, 8, false, true},
        {"Autoplay Bank", 693, 463, "ORVIX\\knob-075.png", false, true, 0, false, true},
        {"OverwrtPst", 487, 526, "ORVIX\\button-overwrite-002.png", false, false, 7, false, true},
        {"DmxNextPage", 716, 26, "ORVIX\\button-right-002.png", false, false, 3, true, false},
        {"Master Speed", 661, 504, "ORVIX\\knob-075.png", false, true, 0, true, false},
        {"MasterTempo", 693, 374, "ORVIX\\knob-075.png", false, true, 0, false, true},
        {"Macros", 290, 26, "ORVIX\\button-macros-002.png", false, false, 3, true, true},
        {"Grand Master", 702, 504, "ORVIX\\knob-075.png", false, true, 0, true, false},
        {"Crossfade", 693, 176, "ORVIX\\knob-075.png", false, true, 0, false, true},
        {"Type", 441, 504, "ORVIX\\knob-075.png", false, true, 0, true, false},
        {"Dir", 388, 504, "ORVIX\\knob-075.png", false, true, 0, true, false},
        {"Invert", 171, 504, "ORVIX\\knob-075.png", false, true, 4, true, false},
        {"Enabled", 130, 504, "ORVIX\\knob-075.png", false, true, 4, true, false},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto& tweaks = tweaksOf (row.name);
        EXPECT_EQ (tweaks.getX(), row.x);
        EXPECT_EQ (tweaks.getY(), row.y);
        EXPECT_EQ (tweaks.getGraphicsFile(), row.graphics);
        EXPECT_EQ (tweaks.showName, row.showName);
        EXPECT_EQ (tweaks.showValue, row.showValue);
        EXPECT_EQ (tweaks.controlType, row.controlType);
        EXPECT_EQ (tweaks.isPageVisible (0), row.page1);
        EXPECT_EQ (tweaks.isPageVisible (1), row.page2);
    }

    // The channel faders: pages of 32 in two rows of 16.
    for (int n = 1; n <= 512; ++n)
    {
        SCOPED_TRACE (n);
        // Position on the fader page, 0 to 31. Channel 50 gives 49 % 32 = 17, so it stands in the
        // second column of the lower row at x = 22 + 46 * 1 = 68 and y = 286. The 512 channels
        // make 16 pages, which agrees with the maximum of the "Page" parameter.
        const int slot = (n - 1) % 32;
        const auto& tweaks = *root->getParamTweaks (child (4).getParams()[(size_t) n - 1]);
        EXPECT_EQ (tweaks.getX(), 22 + 46 * (slot % 16));
        EXPECT_EQ (tweaks.getY(), slot < 16 ? 92 : 286);
        EXPECT_EQ (tweaks.getGraphicsFile(), "ORVIX\\slider-091.png");
        EXPECT_TRUE (tweaks.showName && tweaks.showValue);
        EXPECT_TRUE (tweaks.isPageVisible (0));
        EXPECT_FALSE (tweaks.isPageVisible (1));
    }

    // "SortMode" is not published: its look is never applied.
    EXPECT_EQ (root->getParamTweaks (findParam (child (3), "SortMode"))->getX(), -1);
}

TEST_F (BuiltinAlgorithmTest, TheTextViewListsTheModulationControlsThenTheChannels)
{
    const auto& view = *root->getTextViewTweak();
    EXPECT_TRUE (view.isPublished());
    EXPECT_EQ (view.getX(), 357);
    EXPECT_EQ (view.getY(), 22);
    EXPECT_TRUE (view.isPageVisible (0));
    EXPECT_TRUE (view.isPageVisible (1));
    EXPECT_EQ (view.getGraphicsFile(), "ORVIX\\remote.png");

    // The named parameters, then every DMX channel the root publishes, "1" to "512" first.
    std::vector<ADspParam*> expected;

    // The order of these names is part of the expectation, since the view's list is compared
    // element by element.
    for (const auto* name :
         {"Bank", "Preset", "Type", "Amount", "Offset", "Speed", "Shape", "Band", "Level", "Attack", "Release", "Dir"})
        expected.push_back (tweaksOf (name).getParam());

    // The cast picks out the channels by type, which leaves out controls of the universe such as
    // "Page" or "Macros".
    for (auto* param : child (4).getParams())
        if (dynamic_cast<DmxChannelParam*> (param) != nullptr)
            expected.push_back (param);

    // At least, not exactly: the type filter may accept parameters beyond the 512 numbered ones.
    // The check also protects the two subscripts below.
    ASSERT_GE (expected.size(), 12u + 512u);
    // Twelve named parameters come first, so channel 1 stands at position 12 and channel 512 at 12
    // + 511.
    EXPECT_EQ (expected[12], child (4).getParams()[0]);
    EXPECT_EQ (expected[12 + 511], child (4).getParams()[511]);
    // Compared by name first because a mismatch then prints readable names. The next check
    // compares the pointers, which also catches a different parameter of the same name.
    EXPECT_EQ (namesOf (view.getParams()), namesOf (expected));
    EXPECT_TRUE (view.getParams() == expected);
}

//==============================================================================
TEST_F (BuiltinAlgorithmTest, TheMaximiserIsAThreeBandLimiterOverACrossover)
{
    const auto& maximiser = nested();
    expectModules (maximiser, nestedModules);

    // Read as a path: the input goes to the crossover at 6, whose low, middle and high outputs
    // feed limiters 4, 2 and 3. The mixer at 7 joins them again, and limiter 5 works on the sum
    // before the output. The limiters' "Gain" outputs are connected to nothing.
    const std::vector<juce::String> expected = {
        "0 'St Out' -> 6 'In'", "2 'Out' -> 7 'In 2'",  "3 'Out' -> 7 'In 3'",
        "4 'Out' -> 7 'In 1'",  "5 'Out' -> 1 'St In'", "6 'Out H' -> 3 'In'",
        "6 'Out L' -> 4 'In'",  "6 'Out M' -> 2 'In'",  "7 'Out' -> 5 'In'",
    };
    EXPECT_EQ (connectionsOf (maximiser), expected);

    // Each limiter's threshold, release and look-ahead; only the last one's "Ceiling" is published.
    const std::vector<std::pair<const char*, float>> limiters = {
        {"Thresh-M", 150.0f}, {"Thresh-H", 100.0f}, {"Thresh-L", 200.0f}, {"Ceiling", 150.0f}};

    for (size_t i = 0; i < limiters.size(); ++i)
    {
        // The limiters are the children 2 to 5, so i = 3 is the final one, with its own lower
        // limit of -12 and the only published threshold.
        const auto& limiter = *maximiser.getChildren()[2 + i];
        SCOPED_TRACE (limiters[i].first);
        EXPECT_EQ (namesOf (limiter.getParams())[0], limiters[i].first);
        EXPECT_EQ (limiter.getParams()[0]->getValue(), 0.0f);
        EXPECT_EQ (limiter.getParams()[0]->getMin(), i == 3 ? -12.0f : -30.0f);
        EXPECT_FLOAT_EQ (findParam (limiter, "Release")->getValue(), limiters[i].second);
        EXPECT_FLOAT_EQ (findParam (limiter, "Lookahead")->getValue(), 3.0f);
        EXPECT_EQ (findParam (limiter, "AutoGain")->getValue(), 0.0f);
        EXPECT_EQ (maximiser.getParamTweaks (limiter.getParams()[0])->isPublished(), i == 3);
    }

    // Again in the order of the children: the final limiter at 5 comes before the crossover at 6,
    // which owns "F1" and "F2".
    EXPECT_EQ (namesOf (maximiser.getParams()), (std::vector<juce::String>{"Ceiling", "F1", "F2"}));
    EXPECT_FALSE (maximiser.getDescription().isEmpty());
    EXPECT_EQ (maximiser.getBackgroundWidth(), 272);
    EXPECT_EQ (maximiser.getBackgroundHeight(), 357);
    EXPECT_EQ (maximiser.getMainPage(), "Backgrounds\\bg-studio-v2.bmp");
    EXPECT_EQ (maximiser.getPresetPage(), "Backgrounds/bg-standard.png");
    EXPECT_FALSE (maximiser.getTextViewTweak()->isPublished());
    EXPECT_TRUE (maximiser.getTextViewTweak()->getParams().empty());

    // Only the first element spells out std::pair; it fixes the type from which the shorter ones
    // are built.
    for (const auto& [name, x] : {std::pair{"F1", 24}, {"F2", 64}, {"Ceiling", 209}})
    {
        SCOPED_TRACE (name);
        // Looks in the compound's own published list, so the parameter is found without knowing
        // which child holds it.
        const auto& tweaks = *maximiser.getParamTweaks (findParam (maximiser, name));
        EXPECT_EQ (tweaks.getX(), x);
        EXPECT_EQ (tweaks.getY(), 85);
        EXPECT_EQ (tweaks.getGraphicsFile(), "m-knob2LED-029.bmp");
        EXPECT_TRUE (tweaks.isPageVisible (0));
        EXPECT_FALSE (tweaks.isPageVisible (1));
    }
}

TEST_F (BuiltinAlgorithmTest, TheMaximisersFactoryPresetsKeepOnlyItsPublishedParameters)
{
    struct Row
    {
        const char* name;
        float ceiling, f1, f2;
    };

    // With just the published values kept, "Loudness" and "12dB boost" come out the same, so only
    // the name check tells these two rows apart.
    const Row rows[] = {
        {"Reset", 0.0f, 1000.0f, 5789.25f},     {"3dB boost", 0.0f, 214.25f, 4006.75f},
        {"Mid boost", 0.0f, 500.0f, 5789.25f},  {"Loudness", 0.0f, 500.0f, 3794.25f},
        {"12dB boost", 0.0f, 500.0f, 3794.25f},
    };

    const auto& presets = nested().getPresets();
    // Fatal on a mismatch, because the loop indexes rows by the number of presets.
    ASSERT_EQ (presets.size(), std::size (rows));

    for (size_t i = 0; i < presets.size(); ++i)
    {
        SCOPED_TRACE (rows[i].name);
        EXPECT_EQ (presets[i]->getName(), rows[i].name);

        const auto& params = presets[i]->getParams();
        // Exactly three, so a value kept for an unpublished parameter would fail here. It also
        // covers the subscripts that follow.
        ASSERT_EQ (params.size(), 3u);
        EXPECT_EQ (params[0].name, "Ceiling");
        EXPECT_EQ (params[1].name, "F1");
        EXPECT_EQ (params[2].name, "F2");
        EXPECT_FLOAT_EQ (params[0].value, rows[i].ceiling);
        EXPECT_FLOAT_EQ (params[1].value, rows[i].f1);
        EXPECT_FLOAT_EQ (params[2].value, rows[i].f2);
    }
}

//==============================================================================
TEST_F (BuiltinAlgorithmTest, ThePreferencesHideOrderAndDrawExistingParameters)
{
    const auto prefs = juce::parseXML (juce::String (getDesignText()));
    ASSERT_NE (prefs, nullptr);

    // A missing list gives an empty result, so the comparison with the expected names fails
    // instead of following a null pointer.
    auto names = [&prefs] (const char* list)
    {
        std::vector<juce::String> result;

        if (auto* element = prefs->getChildByName (list))
            for (auto* param : element->getChildWithTagNameIterator ("PARAM"))
                result.push_back (param->getStringAttribute ("name"));

        return result;
    };

    const std::vector<juce::String> hidden = {"X Value", "ShowPresetPage", "NewPreset",  "DeletePreset", "EditPreset",
                                              "NewBank", "DeleteBank",     "EditBank",   "OverwrtPst",   "Crossfade",
                                              "Type",    "Amount",         "Offset",     "Speed",        "Shape",
                                              "Band",    "Level",          "Attack",     "Release",      "Dir",
                                              "Invert",  "Enabled",        "Page",       "DmxNextPage",  "DmxPrevPage",
                                              "Macros",  "MasterTempo",    "not used 8", "not used 9",   "not used 10"};
    const std::vector<juce::String> order = {"Grand Master",  "Bank",         "Preset",     "PresetUp",
                                             "PresetDown",    "Master Speed", "BankUp",     "BankDown",
                                             "Autoplay Bank", "not used 1",   "not used 2", "not used 3",
                                             "not used 4",    "not used 5",   "not used 6", "not used 7"};
    EXPECT_EQ (names ("HIDDENPARAMS"), hidden);
    EXPECT_EQ (names ("PARAMORDER"), order);

    // Every name the lists give is a parameter the root publishes (the universe's spare ones included).
    const auto published = namesOf (root->getParams());

    // A misspelt name in the preferences would match no parameter, so each entry of both lists is
    // looked up among those the root publishes.
    for (const auto& list : {hidden, order})
        for (const auto& name : list)
            EXPECT_NE (std::find (published.begin(), published.end(), name), published.end()) << name;

    const auto* gui = prefs->getChildByName ("GUIPREFS");
    ASSERT_NE (gui, nullptr);
    EXPECT_EQ (gui->getStringAttribute ("valueColour"), "FFFFFFFF");
    EXPECT_EQ (gui->getStringAttribute ("fontSize"), "14.0");
    // The default of -1 separates a missing attribute from one that is really 0.
    EXPECT_EQ (gui->getIntAttribute ("valOffsetX", -1), 0);
    EXPECT_EQ (gui->getIntAttribute ("valOffsetY", -1), 0);

    juce::StringArray controls;

    for (auto* control : gui->getChildWithTagNameIterator ("CONTROLPREFS"))
    {
        const auto name = control->getStringAttribute ("name");
        controls.add (name + "=" + control->getStringAttribute ("draw"));
        EXPECT_EQ (control->getIntAttribute ("w"), 60);
        EXPECT_EQ (control->getIntAttribute ("h"), 90);
        // Uses the wider search by name, not the published list, because "Fade In" has drawing
        // preferences although it is not published.
        EXPECT_NE (root->findParamByName (name), nullptr) << name;
    }

    // Joined in document order, so this one comparison covers the names, the draw modes, the
    // number of entries and their sequence.
    EXPECT_EQ (controls.joinIntoString (" "),
               "Enabled=4 Invert=4 Level=5 Band=5 Attack=5 Release=5 Dir=5 Type=5 Amount=5 Offset=5 Speed=5 "
               "Shape=5 Fade In=5 Crossfade=5 MasterTempo=5 Autoplay Bank=5 Master Speed=4 Grand Master=4");

    juce::StringArray lists;

    for (auto* list : gui->getChildWithTagNameIterator ("LISTPREFS"))
        lists.add (list->getStringAttribute ("name") + " " + list->getStringAttribute ("width") + "x" +
                   list->getStringAttribute ("height") + " " + list->getStringAttribute ("fontSize"));

    EXPECT_EQ (lists.joinIntoString (", "), "Bank 298x362 16, Preset 298x362 16");

    const auto* dialog = prefs->getChildByName ("DIALOGBOX");
    ASSERT_NE (dialog, nullptr);
    const std::pair<const char*, const char*> attributes[] = {
        {"w", "790"},           {"h", "250"},        {"hratio", "0.4"}, {"vratio", "0.75"}, {"bgcolour", "C0000000"},
        {"colour", "FF6070B0"}, {"bright", "0.3"},   {"corner", "30"},  {"fontSize", "14"}, {"bw", "50"},
        {"bh", "30"},           {"bcol", "FF5060A0"}};

    for (const auto& [name, value] : attributes)
        EXPECT_EQ (dialog->getStringAttribute (name), value) << name;

    // Exactly the four elements examined above: the hidden list, the order list, the interface
    // preferences and the dialogue box. A new top-level element needs a check of its own here.
    EXPECT_EQ (prefs->getNumChildElements(), 4);
}

//==============================================================================
/** A fresh load of the built-in algorithm, prepared as the processor prepares it, that runs audio. */
class BuiltinAlgorithmAudioTest : public lumora::test::TempFolderTest
{
protected:
    // Loads anew for every test, unlike the fixture above, because running audio changes the state
    // inside the modules.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        releaseSettings();
        root = makeRoot();
        ASSERT_TRUE (loadAlgorithm (*root, resourceText ("Lumora_pub"), resourceText ("Lumora_prefs")));
        root->prepareAudio (blockSize);
        latency = root->computeLatency();

        // As the processor's prepareToPlay does: the first block primes the engine's queue.
        root->setSampleAccurateParams (true);
    }

    void TearDown() override
    {
        // The same order as in the other fixture: root, services, then the folders that the base
        // class looks after.
        root.reset();
        releaseProcessWideServices();
        TempFolderTest::TearDown();
    }

    /** Runs the whole signal through in blocks; returns the left and right outputs. */
    std::pair<std::vector<float>, std::vector<float>> run (const std::vector<float>& left,
                                                           const std::vector<float>& right)
    {
        // The loop is driven by the left channel's length, so the right channel must be at least
        // as long.
        std::vector<float> outLeft (left.size()), outRight (right.size());

        for (size_t start = 0; start < left.size(); start += blockSize)
        {
            // The last block may be short: 48000 samples make 93 full blocks of 512 and one of
            // 384.
            const auto n = (int) std::min<size_t> (blockSize, left.size() - start);
            EXPECT_TRUE (root->processStereo (left.data() + start, right.data() + start, outLeft.data() + start,
                                              outRight.data() + start, n));
        }

        return {outLeft, outRight};
    }

    static constexpr int blockSize = 512;
    std::unique_ptr<CompoundModule> root;
    int latency = 0;
};

TEST_F (BuiltinAlgorithmAudioTest, AnImpulseComesOutAtTheReportedLatency)
{
    // A latency of zero would let the position checks below pass without showing any delay.
    ASSERT_GT (latency, 0);

    // The channels get impulses of different place, size and sign, so swapped or mixed channels
    // would be noticed. The 8192 samples are 16 full blocks, with the impulses in the second and
    // the sixth.
    std::vector<float> left (8192, 0.0f), right (8192, 0.0f);
    left[1000] = 0.5f;
    right[3000] = -0.25f;

    const auto [outLeft, outRight] = run (left, right);

    // Finds the largest sample by magnitude, so the negative impulse on the right counts too. The
    // first one wins on a tie.
    const auto peak = [] (const std::vector<float>& samples)
    {
        return (int) (std::max_element (samples.begin(), samples.end(),
                                        [] (float a, float b) { return std::abs (a) < std::abs (b); }) -
                      samples.begin());
    };

    EXPECT_EQ (peak (outLeft), 1000 + latency);
    EXPECT_EQ (peak (outRight), 3000 + latency);
    // The height is checked as well as the place: the three bands have to add up to the original
    // impulse again, not just arrive at the same time.
    EXPECT_NEAR (outLeft[(size_t) (1000 + latency)], 0.5f, 1e-5f);
    EXPECT_NEAR (outRight[(size_t) (3000 + latency)], -0.25f, 1e-5f);
}

TEST_F (BuiltinAlgorithmAudioTest, AudioBelowTheCeilingPassesUnchangedButDelayed)
{
    constexpr int length = 48000;
    std::vector<float> left (length), right (length);

    // Tones in each of the three bands, and noise, well below 0 dBFS.
    juce::Random random (42);

    // The fixed seed above makes the noise the same on every run, so a failure can be repeated.
    for (int i = 0; i < length; ++i)
    {
        const auto t = (double) i / 48000.0;
        // With the loaded crossover points of 214.25 and 2396.75, the tones at 80, 1000 and 9000
        // Hz each fall into a different band. Their amplitudes add up to at most 0.4.
        left[(size_t) i] = (float) (0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 80.0 * t) +
                                    0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * t) +
                                    0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 9000.0 * t));
        // nextFloat gives 0 up to but not including 1, which becomes noise between -0.3 and 0.3.
        right[(size_t) i] = 0.3f * (random.nextFloat() * 2.0f - 1.0f);
    }

    const auto [outLeft, outRight] = run (left, right);

    float worst = 0.0f;

    // Starts at the latency because output sample i belongs to input sample i - latency, which
    // would be negative before that.
    for (int i = latency; i < length; ++i)
    {
        worst = std::max (worst, std::abs (outLeft[(size_t) i] - left[(size_t) (i - latency)]));
        worst = std::max (worst, std::abs (outRight[(size_t) i] - right[(size_t) (i - latency)]));
    }

    // One limit for the largest deviation of both channels, so a failure gives a single number
    // instead of thousands of messages.
    EXPECT_LT (worst, 1e-5f);

    // Before the delayed signal arrives the left output must be exactly zero. The fatal check
    // stops at the first sample that is not.
    for (int i = 0; i < latency; ++i)
        ASSERT_EQ (outLeft[(size_t) i], 0.0f) << i;
}

TEST_F (BuiltinAlgorithmAudioTest, RunningABlockAllocatesNothing)
{
    // The buffers are created before the counted section so that their own memory does not count.
    std::vector<float> in (blockSize, 0.25f), outLeft (blockSize), outRight (blockSize);

    // Eight blocks run first, so whatever the engine sets up during its first blocks happens
    // before counting starts.
    for (int i = 0; i < 8; ++i)
        root->processStereo (in.data(), in.data(), outLeft.data(), outRight.data(), blockSize);

    // The size changes from block to block, which shows that this needs no new memory either. None
    // of the sizes exceeds the 512 samples for which the root was prepared.
    LUMORA_EXPECT_NO_ALLOCATIONS ({
        for (int n : {blockSize, 64, 17, 300})
            root->processStereo (in.data(), in.data(), outLeft.data(), outRight.data(), n);
    });
}
} // namespace
