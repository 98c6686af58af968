/*
 * Checks the factory's type table row by row against a second listing written out here, then how
 * ids, class names and creators turn into modules. expectedGroups and expectedShape hold the
 * expected rows in compact form, and the first test unfolds them per id. Most later tests make a
 * factory of their own, either with the default registrations or with Registrations::none, where
 * the test adds each creator itself. Modules are built under a TestRoot, in several tests as an
 * ArgsModule that records what its creator received. Refusals are checked by the returned null,
 * false or zero and by captured log text.
 */
#include "engine/graph/DspModuleFactory.h"

#include "engine/graph/ADspModule.h"
#include "engine/params/ADspParam.h"
#include "engine/pins/Terminator.h"
#include "platform/Log.h"

#include "CoreTestModules.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
using lumora::test::TestRoot;

/** One group of ids as the table lists them: names, classes, variants and extras per id, or one for all. */
struct Group
{
    // Position matters: in a list with more than one entry, entry i belongs to ids[i], while a
    // list with a single entry serves all ids of the group.
    std::vector<int> ids;
    std::vector<std::string> names;
    std::vector<std::string> classes;
    // A group that leaves this out expects variant 0 for all its ids, because the single entry is
    // shared. The same holds for the extras.
    std::vector<int> variants = {0};
    std::vector<int> extras = {0};
};

// Both ends are included, so range (102, 108) gives seven ids. A last below first gives an empty
// list.
std::vector<int> range (int first, int last)
{
    std::vector<int> ids;

    for (int id = first; id <= last; ++id)
        ids.push_back (id);

    return ids;
}

// Derives one value per id in the same order, to serve as the extras of a group: minus (range
// (168, 171), 159) gives 9, 10, 11 and 12.
std::vector<int> minus (const std::vector<int>& ids, int offset)
{
    std::vector<int> values;

    for (auto id : ids)
        values.push_back (id - offset);

    return values;
}

// The order must match both the id lists of the groups that use it and the order in mixers. In {4,
// 14, 15, 86, 16, 17} id 86 stands fourth, so it takes the fourth name, "Mixer 5x", and the fourth
// class, "Mixer5". There is no entry for seven.
const std::vector<std::string> mixerNames{"Mixer 2x", "Mixer 3x", "Mixer 4x", "Mixer 5x", "Mixer 6x", "Mixer 8x"};

// Suffix "SV" gives "Mixer2SV", "Mixer3SV" and so on up to "Mixer8SV", in step with mixerNames.
std::vector<std::string> mixers (const std::string& suffix)
{
    std::vector<std::string> names;

    for (auto ways : {"2", "3", "4", "5", "6", "8"})
        names.push_back ("Mixer" + std::string (ways) + suffix);

    return names;
}

// A row reads ids, names, classes, variants, extras. {{57, 58}, {"High shelf"}, {"EqFilter"}, {0,
// 1}, {5}} expects the same name, class and extra for both ids, but variant 0 for 57 and 1 for 58.
// An id may stand in one row only. A type added to the factory's table needs its id here too, and
// the totals in the first test raised.
const std::vector<Group>& expectedGroups()
{
    static const std::vector<Group> groups{
        {{0, 1}, {"Audio In", "Audio Out"}, {"TerminatorS"}, {1, 0}},
        {{25, 26}, {"Audio In", "Audio Out"}, {"Terminator"}, {1, 0}},
        {{2}, {"Vol Mono"}, {"Volume"}},
        {{3}, {"Vol Stereo"}, {"VolumeSt"}},
        {{4, 14, 15, 86, 16, 17}, mixerNames, mixers ("")},
        {{166, 164}, {"Mixer 16x", "Mixer 20x"}, {"Mixer16", "Mixer20"}},
        {{41, 30, 42, 87, 43, 44}, mixerNames, mixers ("S")},
        {{167, 165}, {"Mixer 16x", "Mixer 20x"}, {"Mixer16S", "Mixer20S"}},
        {{71, 72, 73, 88, 74, 75}, mixerNames, mixers ("V")},
        {{76, 77, 78, 89, 79, 80}, mixerNames, mixers ("SV")},
        {{5, 20, 84}, {"Delay"}, {"ModDelay"}, {0, 0, 1}},
        {{22, 45, 85}, {"Delay"}, {"ModDelayS"}, {0, 0, 1}},
        {{180}, {"Simple Delay"}, {"SimpleDelay"}},
        {{55, 56}, {"Tempo Delay"}, {"TempoDel"}, {0, 1}},
        {{6, 21}, {"Crossfader"}, {"CrossfaderM", "CrossfaderS"}},
        {{7, 33}, {"Low Pass"}, {"LpModule"}, {0, 1}},
        {{8, 34}, {"High Pass"}, {"HpModule"}, {0, 1}},
        {{23, 35}, {"Band Pass"}, {"BpModule"}, {0, 1}},
        {{24, 36}, {"Notch"}, {"BsModule"}, {0, 1}},
        {{186, 187}, {"Allpass RBJ"}, {"ApModule"}, {0, 1}},
        {{118, 119}, {"Multimode Filt"}, {"MultimodeModule"}, {0, 1}},
        {{175, 176}, {"Moog LP"}, {"MoogModule"}, {0, 1}},
        {{100, 101}, {"DC filter"}, {"DcFilter"}, {0, 1}},
        {{57, 58}, {"High shelf"}, {"EqFilter"}, {0, 1}, {5}},
        {{59, 60}, {"Low shelf"}, {"EqFilter"}, {0, 1}, {4}},
        {{61, 62}, {"Peak filter"}, {"EqFilter"}, {0, 1}, {6}},
        {{9, 39}, {"3-way Crossover"}, {"Crossover3Module"}, {0, 1}},
        {{10, 46}, {"Limiter"}, {"LimiterModule"}, {1, 0}},
        {{27, 37}, {"Compressor"}, {"CompressorModule"}, {0, 1}},
        {{92, 93}, {"S/C Compressor"}, {"CompressorScModule"}, {0, 1}},
        {{51, 52}, {"Expander"}, {"GateModule"}, {0, 1}},
        {{156, 157}, {"S/C Expander"}, {"GateScModule"}, {0, 1}},
        {{28, 40}, {"Saturation"}, {"Saturate"}, {0, 1}},
        {{134, 135}, {"Bit Crusher"}, {"BitCrusher"}, {0, 1}},
        {{11, 139}, {"Panner"}, {"Panner", "PannerS"}},
        {{13}, {"Dither"}, {"DitherModule"}},
        {{18, 116}, {"Allpass"}, {"AllPass"}, {0, 1}},
        {{19, 117}, {"Comb"}, {"Comb"}, {0, 1}},
        {{140, 141}, {"Allpass Bank"}, {"AllPassBank"}, {0, 1}, {4}},
        {{142, 143}, {"Comb Bank"}, {"CombBank"}, {0, 1}, {4}},
        {{31, 32, 47, 48}, {"Converter"}, {"StereoSplitter", "MonoCombiner", "StereoMono", "MonoStereo"}},
        {{98, 99}, {"M-S Encoder", "M-S Decoder"}, {"MSEncoder", "MSDecoder"}},
        {{49, 50}, {"Phase Invert"}, {"InvertPhase"}, {0, 1}},
        {{147, 148}, {"Sidechain"}, {"Sidechain"}, {0, 1}},
        {{12002, 12003}, {"Solo"}, {"Solo"}, {0, 1}},
        {{90, 91}, {"2-Way Switch"}, {"Switch2"}, {0, 1}},
        {range (102, 108), {"Switch"}, {"Switch1N"}, {0}, minus (range (102, 108), 100)},
        {range (109, 115), {"Switch"}, {"Switch1N"}, {1}, minus (range (109, 115), 107)},
        {range (120, 126), {"Switch"}, {"SwitchN1"}, {0}, minus (range (120, 126), 118)},
        {range (127, 133), {"Switch"}, {"SwitchN1"}, {1}, minus (range (127, 133), 125)},
        {range (168, 171), {"Switch"}, {"SwitchN1"}, {0}, minus (range (168, 171), 159)},
        {{65}, {"Sample & Hold"}, {"SampleAndHold"}},
        {{70, 81}, {"1-Op Math", "2-Op Math"}, {"MathModule1", "MathModule2"}},
        {{155}, {"Comparator"}, {"Comparator"}},
        {{145, 146}, {"Rectify"}, {"Rectify"}, {0, 1}},
        {{144}, {"Chaos"}, {"Chaos"}},
        {{94, 95, 96},
         {"Tempo Control", "Freq Control", "Note Control"},
         {"TempoControl", "FreqControl", "NoteControl"}},
        {{97, 9100}, {"Meter", "Meter Stereo"}, {"VuMeter", "VuMeter_S"}},
        {{158, 159}, {"FFT"}, {"FFTModule"}, {0, 1}},
        {{161}, {"FFT Collector"}, {"FFTCollector"}},
        {{160}, {"Scope module"}, {"OscilloscopeModule"}},
        {{162}, {"Range Display"}, {"RangeDisplay"}},
        {{189}, {"Pitch Detect"}, {"PitchDetector"}},
        {{136, 137, 138},
         {"8 Step Sequencer", "16 Step Sequencer", "32 Step Sequencer"},
         {"StepSeq"},
         {0},
         {8, 16, 32}},
        {{172, 173, 174, 181}, {"8 Step Melody", "16 Step Melody", "32 Step Melody", "Melody"}, {"MelodySeq"}},
        {{183}, {"Tape Stop"}, {"TapeStop"}},
        {{151, 152}, {"MIDI Controller", "MIDI Notes"}, {"MidiController", "MidiNote"}},
        {{9000}, {"Pan/Vol Panel"}, {"PanVolGuiModule"}},
        {{9001}, {"Multiband Display"}, {"MultibandDisplay"}},
        {{9002}, {"Frequency Number"}, {"UserControlFrequency"}},
        {{10000, 10007}, {"Oscillator"}, {"DspModulator", "DspModulator2"}},
        {{10003}, {"Oscillator"}, {"TempoModulator"}},
        {{10001}, {"Envelope Follower"}, {"EnvFollower"}},
        {{10002, 10004, 10005, 10006},
         {"Control", "Real Number", "Integer Number", "Decibel Number"},
         {"UserControl", "UserControlFloat", "UserControlInt", "UserControlDb"}},
        {{10008}, {"Noise Generator"}, {"NoiseGenerator"}},
        {{10009}, {"ADSR"}, {"ZARN::ADSR"}},
        {{11000}, {"DMX Channel"}, {"DmxChannel"}},
        {{163, 11001}, {"Preset Controller"}, {"PresetControl"}},
        {{11002}, {"Global Fade"}, {"GlobalDmx"}},
        {{11003}, {"8 Step Seq"}, {"DmxSequencer"}, {0}, {8}},
        {{11004}, {"Script Engine"}, {"DmxScript"}},
        {{11005}, {"X-Y Control"}, {"XYControl"}},
        {{11006}, {"DMX Univ"}, {"DmxUniverse"}},
        {{184}, {"KtSampler"}, {"KtSampler"}},
        {{12000, 12006}, {"Recorder"}, {"Recorder"}, {0, 1}},
        {{12001}, {"TkTransport"}, {"TkTransport"}},
        {{12004}, {"TK Multitracker"}, {"TkMultitracker"}},
        {{12005}, {"TK Labels"}, {"TkLabels"}},
        {{20002}, {"Compound module"}, {"CompoundModule"}},
    };

    return groups;
}

/** The constructor shape of every class, as the table of shapes lists them. */
ConstructorShape expectedShape (const std::string& className)
{
    using S = ConstructorShape;
    // Only classes whose shape differs from rateParent are listed. A class left out falls through
    // to the return at the end, so forgetting one here shows up as a shape mismatch on its rows.
    static const std::map<S, std::vector<std::string>> byShape{
        {S::floatRateParent,
         {"DitherModule", "MathModule1", "MathModule2", "VuMeter", "VuMeter_S", "PanVolGuiModule", "MultibandDisplay"}},
        {S::rateVariantParent,
         {"Terminator", "TerminatorS", "ModDelay", "ModDelayS", "TempoDel", "LimiterModule", "Saturate", "InvertPhase",
          "Sidechain", "Switch2", "Rectify", "FFTModule"}},
        {S::floatRateVariantParent,
         {"LpModule", "HpModule", "BpModule", "BsModule", "ApModule", "MultimodeModule", "MoogModule", "DcFilter",
          "Crossover3Module", "CompressorModule", "CompressorScModule", "GateModule", "GateScModule"}},
        {S::floatRateVariantFilterTypeParent, {"EqFilter"}},
        {S::rateVariantParentWays, {"Switch1N", "SwitchN1"}},
        {S::rateParentVariant, {"AllPass", "Comb", "Solo"}},
        {S::rateParentSteps, {"StepSeq", "DmxSequencer"}},
        {S::rateParentVariantCount, {"AllPassBank", "CombBank"}},
        {S::rateParentScopeDefaults, {"OscilloscopeModule"}},
        {S::variantRateParent, {"BitCrusher"}},
        {S::intRateParent, {"TkTransport", "TkMultitracker", "TkLabels"}},
        {S::intRateParentVariant, {"Recorder"}},
        {S::intRateParentNoProcessorNotAdditive, {"CompoundModule"}},
    };

    // The map is keyed by shape to keep the listing short, so finding a class means scanning the
    // lists, and the first match wins. A class should therefore stand under one shape only.
    for (const auto& [shape, classes] : byShape)
        for (const auto& name : classes)
            if (name == className)
                return shape;

    return S::rateParent; // every other class, the mixers included
}

// Covers both directions. Walking the groups proves that each expected id has its row with the
// right contents. The totals and the ordering loop then prove that the table holds nothing else:
// 196 distinct ids, all found among 196 strictly ascending rows, leave no room for another.
TEST (DspModuleFactory, TableHoldsEveryRowWithItsNameClassShapeAndArguments)
{
    const auto table = DspModuleFactory::getTypeTable();
    std::set<int> seen;

    for (const auto& group : expectedGroups())
    {
        for (size_t i = 0; i < group.ids.size(); ++i)
        {
            const int id = group.ids[i];
            // Chooses the shared entry or the one at the id's position. For {5, 20, 84} the name
            // is "Delay" three times, while the variants {0, 0, 1} give 84 its 1. at throws if a
            // longer list has fewer entries than the group has ids, so a slip in the listing fails
            // loudly instead of reading past the end.
            auto pick = [i] (const auto& values) { return values.size() == 1 ? values[0] : values.at (i); };
            SCOPED_TRACE ("type id " + std::to_string (id));

            const auto* row = DspModuleFactory::findType (id);
            // An assertion rather than an expectation, because the lines below dereference the
            // row.
            ASSERT_NE (row, nullptr);
            EXPECT_EQ (row->typeId, id);
            EXPECT_EQ (std::string (row->displayName), pick (group.names));
            EXPECT_EQ (std::string (row->className), pick (group.classes));
            EXPECT_EQ (row->variant, pick (group.variants));
            EXPECT_EQ (row->extra, pick (group.extras));
            // The shape depends on the class alone, so it is looked up by the class name of the
            // row just found.
            EXPECT_EQ (row->shape, expectedShape (row->className));
            // insert reports false for an id seen before, which names the repeated id here instead
            // of leaving only a total that is too low.
            EXPECT_TRUE (seen.insert (id).second) << "listed twice in the expected table";
        }
    }

    EXPECT_EQ (seen.size(), 196u);
    EXPECT_EQ (table.size(), 196u);

    // Ordered strictly by id, so every id is unique and nothing beyond the expected rows is there.
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_LT (table[i - 1].typeId, table[i].typeId);
}

// The ids come from gaps between rows, from below zero and from the largest 32-bit int. The
// lookup, the creation and the registration must each refuse them.
TEST (DspModuleFactory, IdsOutsideTheTableMakeNothingAndAreLogged)
{
    DspModuleFactory factory;
    TestRoot root;
    std::vector<int> outside{12,  29,  38,  53,  54,  63,  64,  66,  67,  68,  69,   82,    83, 149,
                             150, 153, 154, 177, 178, 179, 182, 185, 188, 190, 8999, 20001, -1, 0x7fffffff};

    for (int id : outside)
    {
        SCOPED_TRACE ("type id " + std::to_string (id));
        // Made anew for each id, so that a message about an earlier id cannot satisfy the check.
        platform::ScopedLogCapture log;
        EXPECT_EQ (DspModuleFactory::findType (id), nullptr);
        EXPECT_EQ (factory.createModule (&root, id, 48000), nullptr);
        EXPECT_TRUE (log.contains (juce::String (id)));
        // A creator cannot bring a new id into being: only ids that have a row accept one.
        EXPECT_FALSE (factory.registerCreator (id, [] (const ModuleCreateArgs&) { return nullptr; }));
    }
}

// Unlike the ids of the previous test, these have a row but no creator. The last part uses
// replaceCreator instead of registerCreator, because 163 may already have a creator and
// registerCreator refuses a second one.
TEST (DspModuleFactory, KnownIdsWithoutARegisteredClassMakeNothingAndAreLogged)
{
    DspModuleFactory factory;
    TestRoot root;

    // Whichever ids have no class yet: the set shrinks as the subsystems register theirs.
    for (const auto& type : DspModuleFactory::getTypeTable())
    {
        // Once all ids have a creator the loop checks nothing, and the empty creator installed for
        // 163 below is then what still exercises the refusal.
        if (factory.isRegistered (type.typeId))
            continue;

        platform::ScopedLogCapture log;
        EXPECT_EQ (factory.createModule (&root, type.typeId, 48000), nullptr);
        EXPECT_TRUE (log.contains (juce::String (type.typeId))) << type.typeId;
    }

    // A creator that builds nothing makes nothing either.
    ASSERT_TRUE (factory.replaceCreator (163, [] (const ModuleCreateArgs&) { return std::unique_ptr<ADspModule>(); }));
    platform::ScopedLogCapture log;
    EXPECT_EQ (factory.createModule (&root, 163, 48000), nullptr);
    EXPECT_TRUE (log.contains ("163"));
}

// The variant of the row must arrive as the terminator's input flag. Row 0 has variant 1, so the
// parameter reads 1.0, and row 26 has variant 0, so it reads 0.0. One id is taken from each of the
// two terminator classes.
TEST (DspModuleFactory, TerminatorsAreBuiltWithTheirInputFlag)
{
    DspModuleFactory factory;
    TestRoot root;

    auto in = factory.createModule (&root, 0, 44100);
    auto* stereoIn = dynamic_cast<TerminatorS*> (in.get());
    ASSERT_NE (stereoIn, nullptr);
    EXPECT_EQ (stereoIn->getModuleName(), "Audio In");
    EXPECT_EQ (stereoIn->getTypeId(), 0);
    EXPECT_EQ (stereoIn->getIsInputParam()->getValue(), 1.0f);
    EXPECT_EQ (stereoIn->getSampleRate(), 44100.0);
    EXPECT_EQ (stereoIn->getParent(), &root);

    auto out = factory.createModule (&root, 26, 48000);
    auto* monoOut = dynamic_cast<Terminator*> (out.get());
    ASSERT_NE (monoOut, nullptr);
    EXPECT_EQ (monoOut->getModuleName(), "Audio Out");
    EXPECT_EQ (monoOut->getIsInputParam()->getValue(), 0.0f);

    // The module is not added to the compound by the factory.
    EXPECT_TRUE (root.getParams().empty());
}

/** A module that keeps the arguments its creator was given. */
class ArgsModule : public ADspModule
{
public:
    // Copies the values out of the arguments, so that a test can compare them after the creator
    // has returned and the arguments are gone.
    explicit ArgsModule (const ModuleCreateArgs& args)
        : ADspModule (args.typeId(), args.displayName(), args.rate(), args.parent), className (args.type.className),
          variant (args.variant()), extra (args.extra())
    {
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    std::string className;
    int variant;
    int extra;
};

// One creator serves any class name or id in these tests. What differs between the modules it
// makes is only the row that the factory hands over.
std::unique_ptr<ADspModule> makeArgsModule (const ModuleCreateArgs& args)
{
    return std::make_unique<ArgsModule> (args);
}

// Shows that a creator registered by class name covers all rows of that class, while one
// registered by id covers just that id, and that in both cases the creator sees the row of the id
// asked for.
TEST (DspModuleFactory, RegisteredClassesAreBuiltWithTheRowOfTheRequestedId)
{
    // Starting without registrations matters for the counts below, since ids that already have a
    // creator are not counted.
    DspModuleFactory factory (DspModuleFactory::Registrations::none);
    TestRoot root;

    EXPECT_EQ (factory.registerClass ("PresetControl", makeArgsModule), 2);
    // registerClass returns how many ids took the creator: two ranges of seven for Switch1N make
    // 14, and SwitchN1 has four more, 168 to 171, which makes 18.
    EXPECT_EQ (factory.registerClass ("Switch1N", makeArgsModule), 14);
    EXPECT_EQ (factory.registerClass ("SwitchN1", makeArgsModule), 18);
    EXPECT_TRUE (factory.registerCreator (139, makeArgsModule));
    EXPECT_FALSE (factory.isRegistered (11)); // only the id that was registered

    struct Case
    {
        int id;
        std::string name;
        std::string className;
        int variant;
        int extra;
    };

    // The extras follow from the ranges in expectedGroups: 105 - 100 and 112 - 107 both give 5,
    // told apart by variant 0 and 1, and 171 - 159 gives 12. The two PresetControl ids share a
    // row's contents, so only the type id distinguishes them.
    const Case cases[] = {
        {163, "Preset Controller", "PresetControl", 0, 0},
        {11001, "Preset Controller", "PresetControl", 0, 0},
        {105, "Switch", "Switch1N", 0, 5},
        {112, "Switch", "Switch1N", 1, 5},
        {171, "Switch", "SwitchN1", 0, 12},
        {139, "Panner", "PannerS", 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("type id " + std::to_string (c.id));
        auto module = factory.createModule (&root, c.id, 96000);
        auto* built = dynamic_cast<ArgsModule*> (module.get());
        ASSERT_NE (built, nullptr);
        EXPECT_EQ (built->getTypeId(), c.id);
        EXPECT_EQ (built->getModuleName(), juce::String (c.name));
        EXPECT_EQ (built->className, c.className);
        EXPECT_EQ (built->variant, c.variant);
        EXPECT_EQ (built->extra, c.extra);
        EXPECT_EQ (built->getSampleRate(), 96000.0);
        EXPECT_EQ (built->getParent(), &root);
    }
}

TEST (DspModuleFactory, RefusesBadRegistrationsAndKeepsTheFirstCreator)
{
    DspModuleFactory factory (DspModuleFactory::Registrations::none);
    TestRoot root;
    // Stays open for the whole test. The name of the unknown class is looked for at the very end.
    platform::ScopedLogCapture log;

    // An unknown class name and a null creator both count as zero ids registered, and the null
    // creator must leave id 2 free for the real registration that follows.
    EXPECT_EQ (factory.registerClass ("NoSuchClass", makeArgsModule), 0);
    EXPECT_EQ (factory.registerClass ("Volume", nullptr), 0);
    EXPECT_FALSE (factory.registerCreator (2, nullptr));
    EXPECT_FALSE (factory.isRegistered (2));

    EXPECT_TRUE (factory.registerCreator (2, makeArgsModule));
    // The second creator is refused, and the next line proves that the first is still in place,
    // since this one would have built nothing.
    EXPECT_FALSE (factory.registerCreator (2, [] (const ModuleCreateArgs&) { return nullptr; }));
    // The temporary owner lives until the end of the full expression, so the raw pointer is still
    // valid while it is compared. It must not be kept beyond this line.
    EXPECT_NE (dynamic_cast<ArgsModule*> (factory.createModule (&root, 2, 48000).get()), nullptr);

    // A class's registration leaves the ids that already have a creator as they are.
    EXPECT_TRUE (factory.registerCreator (25,
                                          [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule> {
                                              return std::make_unique<Terminator> (a.typeId(), a.displayName(),
                                                                                   a.rate(), true, a.parent);
                                          }));
    // The class has the rows 25 and 26. Id 25 keeps its own creator, so only 26 is taken and the
    // result is 1. The two casts below confirm which creator serves which id.
    EXPECT_EQ (factory.registerClass ("Terminator", makeArgsModule), 1);
    EXPECT_NE (dynamic_cast<Terminator*> (factory.createModule (&root, 25, 48000).get()), nullptr);
    EXPECT_NE (dynamic_cast<ArgsModule*> (factory.createModule (&root, 26, 48000).get()), nullptr);

    // A creator that builds nothing gives nothing.
    EXPECT_TRUE (factory.registerCreator (3, [] (const ModuleCreateArgs&) { return nullptr; }));
    // Id 3 is registered and still gives null, so callers must test the result even when
    // isRegistered says true.
    EXPECT_EQ (factory.createModule (&root, 3, 48000), nullptr);
    EXPECT_TRUE (log.contains ("NoSuchClass"));
}

// Needs no factory object, since the lookup is static. It asks only that the rows exist, not that
// a creator is registered for them.
TEST (DspModuleFactory, TheBuiltInAlgorithmsIdsAreAllKnown)
{
    for (int id : {0, 1, 3, 10, 30, 39, 11001, 11002, 11005, 11006, 20002})
        EXPECT_NE (DspModuleFactory::findType (id), nullptr) << id;
}

TEST (DspModuleFactory, OneProcessWideInstance)
{
    auto& factory = DspModuleFactory::getInstance();
    EXPECT_EQ (&factory, &DspModuleFactory::getInstance());
    EXPECT_EQ (factory.getClassName(), "DspModuleFactory");
    // Nothing in this test registers a creator, so the shared instance must come with its
    // registrations already made.
    EXPECT_TRUE (factory.isRegistered (0));
}
} // namespace
