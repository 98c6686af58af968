/*
 * Drives the engine from short Python scripts and then inspects the result in C++: asserts inside
 * a script cover return values and error texts, and the expectations after it read the universe,
 * presets, console queue and recorded dialogs. The interpreter starts once for the suite, while
 * the engine and the script names D and raises are set up anew for each test. Fade time, settings,
 * dialog service, DmxHandler and SpaceFx are process-wide, so they are reset around a test.
 * Loading a preset by index takes effect inside the call; loading by name waits for
 * prepareBlock().
 */
#include "../engine/CoreTestModules.h"
#include "FileSizeLimit.h"
#include "TempFolders.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "engine/params/ParamTweaks.h"
#include "engine/params/StringParam.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/PresetControl.h"
#include "platform/ScriptedDialogService.h"
#include "platform/Settings.h"
#include "scripting/DmxApiNative.h"
#include "scripting/ScriptConsole.h"
#include "scripting/ScriptInterpreter.h"
#include "video/SpaceFx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

// Every function of _DmxApi is called from Python, through the real embedded interpreter, against a
// real universe inside a root compound with a preset controller and a show on disk.

namespace
{
using lumora::test::FileSizeLimit;
using lumora::test::RecordingObserver;

/** A borrowed type id for a module that records the fade time each preset apply sees. */
constexpr int fadeProbeId = 2;

// Makes the applying of presets observable. Its readState() runs when a preset is applied, so the
// length of fadeTimesSeen counts the applies and an entry shows the fade time in force during one.
class FadeProbe : public ADspModule
{
public:
    FadeProbe (int typeId, double rate, ADspModule* parent) : ADspModule (typeId, "Probe", rate, parent)
    {
        addParam (level = new ADspParam (this, "Level", 0.0f, 1.0f, 0.5f, true, false));
        addParam (new ADspParam (this, "MasterTempo", 0.0f, 300.0f, 120.0f, true, false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    // Ignores the XML and samples the global fade time at this moment; reading it after the load
    // would miss a temporary change.
    void readState (const juce::XmlElement&) override { fadeTimesSeen.push_back (DmxUniverse::fadeTime.load()); }

    ADspParam* level;
    std::vector<float> fadeTimesSeen;
};

// The factory is one object for the process and the replaced creator is not put back, so call_once
// is enough however many tests set up. It must run before makeEngine() asks for the probe.
void registerFadeProbe()
{
    static std::once_flag once;
    std::call_once (once,
                    []
                    {
                        DspModuleFactory::getInstance().replaceCreator (
                            fadeProbeId,
                            [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                            { return std::make_unique<FadeProbe> (a.typeId(), a.rate(), a.parent); });
                    });
}

/** Helpers every script may use: the module as D and checks of raised errors. */
const char* const prelude = R"(
import _DmxApi as D

def raises(kind, text, function, *args):
    try:
        function(*args)
    except kind as e:
        assert str(e) == text, '%s%r: %r' % (function.__name__, args, str(e))
        return
    except Exception as e:
        raise AssertionError('%s%r raised %r' % (function.__name__, args, e))
    raise AssertionError('%s%r raised nothing' % (function.__name__, args))
)";

/**
    A root compound "Lumora" with a fade probe and a preset controller, and a universe under it;
    the show ("Bank A" .. "Bank C" of presets "A1" .. "C4") is made on demand.
*/
class DmxApiTest : public lumora::test::TempFolderTest
{
protected:
    static void SetUpTestSuite() { ScriptInterpreter::start (juce::File()); }

    // Global state is reset before the engine is built, and the prelude runs last. Scripts of a
    // test share their names, so D and raises stay available to the run() calls that follow.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_TRUE (ScriptInterpreter::isAvailable());
        releaseSettings();
        registerFadeProbe();
        DmxUniverse::fadeTime = 0.0f;
        clearScriptConsoleQueue();
        // The service is handed to the platform layer on the next line; this raw pointer stays
        // usable until TearDown() replaces the service.
        dialogs = new platform::ScriptedDialogService();
        platform::setDialogService (std::unique_ptr<platform::DialogService> (dialogs));
        makeEngine (true);
        run (prelude);
    }

    // The engine goes first, while the dialog service and DmxHandler still exist. This also runs
    // when SetUp() stopped at a failed ASSERT, so it must cope with an engine that was never made.
    void TearDown() override
    {
        destroyEngine();
        platform::setDialogService (nullptr);
        clearScriptConsoleQueue();
        DmxHandler::release();
        SpaceFx::deleteInstance();
        releaseSettings();
        DmxUniverse::fadeTime = 0.0f;
    }

    // Builds the root, then its modules, then the universe that needs the root as parent. Without
    // a preset controller, control stays null. A failed ASSERT only leaves this function, and the
    // caller carries on.
    void makeEngine (bool withPresetControl)
    {
        root = std::make_unique<CompoundModule> (CompoundModule::typeId, "Lumora", 44100, nullptr, true);
        root->setPresetFileExtension ("prt");
        probe = dynamic_cast<FadeProbe*> (root->addModule (fadeProbeId, {}));
        ASSERT_NE (probe, nullptr);

        for (auto* param : probe->getParams())
            root->getParamTweaks (param)->setPublished (true);

        if (withPresetControl)
        {
            control = dynamic_cast<PresetControl*> (root->addModule (11001, {}));
            ASSERT_NE (control, nullptr);
        }

        // Takes the root as a raw parent pointer but is owned by the fixture, so it has to be
        // destroyed before the root.
        universe = std::make_unique<DmxUniverse> (DmxUniverse::typeId, "DMX Univ", 44100.0, root.get());
    }

    // May be called with nothing built, as when set-up failed early. The order matters: the
    // universe points at the root, and control and probe would dangle after root.reset(), so they
    // are cleared.
    void destroyEngine()
    {
        universe.reset();

        // The banks come from plain new in makeShow(), so they are deleted explicitly while the
        // root still lists them.
        if (root != nullptr)
            root->deleteAllBanks();

        root.reset();
        control = nullptr;
        probe = nullptr;
    }

    juce::File showFolder() const { return folders.root().getChildFile ("Show"); }

    // Creates bank folders on disk but no preset files, so a .prt file found later was written by
    // a save. The presets live in memory, with Level set to 0.1 times their number: A2 has 0.2 and
    // C4 has 0.4.
    void makeShow()
    {
        const char* letters[] = {"A", "B", "C"};

        for (int b = 0; b < 3; ++b)
        {
            const juce::String name = juce::String ("Bank ") + letters[b];
            const auto folder = showFolder().getChildFile (name);
            ASSERT_TRUE (folder.createDirectory());
            auto* bank = new CmPresetBank (name, folder.getFullPathName());
            bank->setOrder (b);

            for (int p = 1; p <= 4; ++p)
            {
                auto* preset = new CmPreset (juce::String (letters[b]) + juce::String (p));
                preset->setBankName (name);
                preset->addParam ("Level", 0.1f * (float) p, -1, -1, -1);
                preset->setStateXml ("<FenwoldPreset/>");
                bank->addPreset (preset);
                root->addPreset (preset);
            }

            root->getBanks().push_back (bank);
        }

        root->setShowFolder (showFolder().getFullPathName());
        // Ticked by hand after the banks and the show folder are in place, so that the
        // controller's tick sees the complete show.
        control->paramClockTick (0);
    }

    /** Runs a script that must succeed, reporting its error otherwise. */
    static void run (const juce::String& source)
    {
        juce::String error;
        EXPECT_TRUE (ScriptInterpreter::runSource (source, "<test>", &error)) << error;
    }

    juce::String currentPresetName() const
    {
        return root->getCurrentPreset() != nullptr ? root->getCurrentPreset()->getName() : juce::String ("-");
    }

    std::unique_ptr<CompoundModule> root;
    std::unique_ptr<DmxUniverse> universe;
    PresetControl* control = nullptr;
    FadeProbe* probe = nullptr;
    platform::ScriptedDialogService* dialogs = nullptr;
};

//==============================================================================
TEST_F (DmxApiTest, ModuleHoldsTheFunctionsInTableOrderWithoutDocs)
{
    // A module's dict keeps insertion order, so comparing lists checks the order of registration
    // as well as the names. Double-underscore entries, which Python adds itself, are left out.
    run (R"(
names = ['RepeatLastFixture', 'RemoveFixture', 'OrvixWrite', 'Message', 'GetMaxNumCh', 'GetNumSelCh',
         'GetSelCh', 'SelectCh', 'GetChName', 'SetChVal', 'GetChVal', 'SetChInvert', 'GetChInvert',
         'SetChEnabled', 'GetChEnabled', 'SetOscAmount', 'GetOscAmount', 'SetOscChase', 'GetOscChase',
         'SetOscSpeed', 'GetOscSpeed', 'SetOscShape', 'GetOscShape', 'SetOscType', 'GetOscType',
         'SetStLevel', 'GetStLevel', 'SetStBand', 'GetStBand', 'SetStAttack', 'GetStAttack',
         'SetStRelease', 'GetStRelease', 'SetStDir', 'GetStDir', 'GetNumBanks', 'GetBankName',
         'LoadBank', 'GetNumPresets', 'GetPresetName', 'LoadPreset', 'SaveCurrentPreset',
         'EnableEffects', 'DisableEffects']
assert len(names) == 44
found = [n for n in vars(D) if not n.startswith('__')]
assert found == names, found
assert D.__doc__ is None
assert all(getattr(D, n).__doc__ is None for n in names)
assert D.GetMaxNumCh() == 8192
)");
}

// Rows run from plain values to ones past a limit: 300 is stored as 255, -5 as 0, and for the
// on/off settings 7 and -3 become 1. The type is compared too because in Python 1 == 1.0 == True,
// so a getter returning the wrong type would otherwise pass.
TEST_F (DmxApiTest, ChannelSettersStoreInTheUniverseClampedAndGettersReadThemBack)
{
    RecordingObserver observer;
    universe->addObserver (&observer);

    // (setter, getter, channel, value given, value stored)
    run (R"(
cases = [
    ('SetChVal', 'GetChVal', 0, 300, 255),
    ('SetChVal', 'GetChVal', 1, 128, 128),
    ('SetChVal', 'GetChVal', 2, -5, 0),
    ('SetChVal', 'GetChVal', 8191, True, 1),
    ('SetChInvert', 'GetChInvert', 4, 7, 1),
    ('SetChEnabled', 'GetChEnabled', 5, 0, 0),
    ('SetChEnabled', 'GetChEnabled', 6, -3, 1),
    ('SetOscAmount', 'GetOscAmount', 7, 0.25, 0.25),
    ('SetOscAmount', 'GetOscAmount', 8, 1.5, 1.0),
    ('SetOscAmount', 'GetOscAmount', 9, -2, 0.0),
    ('SetOscChase', 'GetOscChase', 10, 0.75, 0.75),
    ('SetOscChase', 'GetOscChase', 11, 3.5, 1.0),
    ('SetOscSpeed', 'GetOscSpeed', 3, 99, 20),
    ('SetOscSpeed', 'GetOscSpeed', 12, -1, 0),
    ('SetOscSpeed', 'GetOscSpeed', 13, 9, 9),
    ('SetOscShape', 'GetOscShape', 14, 0.125, 0.125),
    ('SetOscShape', 'GetOscShape', 15, 4.0, 1.0),
    ('SetOscType', 'GetOscType', 16, 3, 3),
    ('SetOscType', 'GetOscType', 17, 20, 5),
    ('SetOscType', 'GetOscType', 18, -4, 0),
    ('SetStLevel', 'GetStLevel', 3, 7.5, 5.0),
    ('SetStLevel', 'GetStLevel', 19, 2.5, 2.5),
    ('SetStBand', 'GetStBand', 3, -2, 0),
    ('SetStBand', 'GetStBand', 20, 2, 2),
    ('SetStBand', 'GetStBand', 21, 9, 3),
    ('SetStAttack', 'GetStAttack', 22, 20, 10.0),
    ('SetStAttack', 'GetStAttack', 23, 0.5, 0.5),
    ('SetStRelease', 'GetStRelease', 24, 300.0, 250.0),
    ('SetStRelease', 'GetStRelease', 25, 80, 80.0),
    ('SetStDir', 'GetStDir', 26, 5, 1),
    ('SetStDir', 'GetStDir', 27, -1, 0),
]
for setter, getter, ch, given, stored in cases:
    assert getattr(D, setter)(ch, given) is None
    got = getattr(D, getter)(ch)
    assert got == stored and type(got) == type(stored), (setter, ch, given, got)
)");

    // The universe itself holds the values.
    EXPECT_EQ (getDmxValue (universe->getChannelParam (0)), 255);
    EXPECT_EQ (universe->getChannelParam (1)->getIndex (true, true), 128);
    EXPECT_EQ (universe->getInvert (4), 1);
    EXPECT_EQ (DmxHandler::table().invertTable[4], 1);
    EXPECT_EQ (universe->getChannelEnabled (5), 0);
    EXPECT_FLOAT_EQ (universe->getOscAmount (7), 0.25f);
    EXPECT_FLOAT_EQ (universe->getOscChase (10), 0.75f);
    EXPECT_EQ (universe->getOscSpeed (3), 20);
    EXPECT_EQ (universe->getOscType (17), 5);
    EXPECT_FLOAT_EQ (universe->getStLevel (3), 5.0f);
    EXPECT_EQ (universe->getStBand (21), 3);
    EXPECT_FLOAT_EQ (universe->getStAttack (22), 10.0f);
    EXPECT_FLOAT_EQ (universe->getStRelease (24), 250.0f);
    EXPECT_EQ (universe->getStDirection (26), 1);

    // Every setter but SetChVal tells the editor to refresh: code 19 on the universe.
    const auto codes = observer.codes();
    // The script has 31 rows and 4 of them use SetChVal, which leaves 27 notifications.
    EXPECT_EQ (std::count (codes.begin(), codes.end(), ChangeCode::displayChanged), 27);
    universe->removeObserver (&observer);
}

// Valid channels are 0 to 8191, so -1 and 8192 sit just outside and the other values reach to the
// ends of a 32-bit int. Setters do nothing, number getters return a zero of their own type, and
// the name is None.
TEST_F (DmxApiTest, ChannelIndexesOutsideTheUniverseChangeNothingAndReadNeutral)
{
    RecordingObserver observer;
    universe->addObserver (&observer);

    run (R"(
for ch in (-1, 8192, 9000, -2**31, 2**31 - 1):
    for name in ('SetChVal', 'SetChInvert', 'SetChEnabled', 'SetOscSpeed', 'SetOscType', 'SetStBand',
                 'SetStDir', 'SelectCh'):
        assert getattr(D, name)(ch, 1) is None
    for name in ('SetOscAmount', 'SetOscChase', 'SetOscShape', 'SetStLevel', 'SetStAttack', 'SetStRelease'):
        assert getattr(D, name)(ch, 0.5) is None
    for name in ('GetChVal', 'GetChInvert', 'GetChEnabled', 'GetOscSpeed', 'GetOscType', 'GetStBand', 'GetStDir'):
        got = getattr(D, name)(ch)
        assert got == 0 and type(got) is int, (name, ch, got)
    for name in ('GetOscAmount', 'GetOscChase', 'GetOscShape', 'GetStLevel', 'GetStAttack', 'GetStRelease'):
        got = getattr(D, name)(ch)
        assert got == 0.0 and type(got) is float, (name, ch, got)
    assert D.GetChName(ch) is None
assert D.GetNumSelCh() == 0
)");

    EXPECT_TRUE (observer.received.empty());
    // Clamping 8192 to the last channel, instead of rejecting it, would have set this entry.
    EXPECT_EQ (DmxHandler::table().invertTable[8191], 0);
    universe->removeObserver (&observer);
}

TEST_F (DmxApiTest, SelectionIsReadBackInChannelOrderAndNotifiedOnlyWhenItChanges)
{
    RecordingObserver observer;
    universe->getChannelParam (5)->addObserver (&observer);

    run (R"(
D.SelectCh(5, 1)
assert D.GetNumSelCh() == 1
assert D.GetSelCh(0) == 5
assert D.GetSelCh(1) == -1
D.SelectCh(5, 2)
)");
    // Two calls but one code: the second, SelectCh(5, 2), finds the channel selected already,
    // since 2 counts as selected just like 1.
    EXPECT_EQ (observer.codes(), std::vector<int> ({ChangeCode::selectionChanged}));
    EXPECT_TRUE (universe->getChannelParam (5)->isSelected());

    // Channels are selected in the order 5, 700, 2 and read back as 2, 5, 700. The argument of
    // GetSelCh is unsigned, so 4294967295 is merely a position past the end and gives -1, while -1
    // and 2**32 do not fit and raise OverflowError.
    run (R"(
D.SelectCh(700, 1)
D.SelectCh(2, True)
assert D.GetNumSelCh() == 3
assert [D.GetSelCh(i) for i in range(4)] == [2, 5, 700, -1]
D.SelectCh(5, 0)
assert D.GetNumSelCh() == 2
assert D.GetSelCh(4294967295) == -1
raises(OverflowError, "in method 'GetSelCh', argument 1 of type 'unsigned int'", D.GetSelCh, -1)
raises(OverflowError, "in method 'GetSelCh', argument 1 of type 'unsigned int'", D.GetSelCh, 2**32)
raises(TypeError, "in method 'GetSelCh', argument 1 of type 'unsigned int'", D.GetSelCh, 0.0)
)");
    EXPECT_FALSE (universe->getChannelParam (5)->isSelected());
    EXPECT_EQ (observer.codes(), std::vector<int> ({ChangeCode::selectionChanged, ChangeCode::selectionChanged}));

    // The native layer serves the editor's fixture menu the same list.
    EXPECT_EQ (dmxapi::GetNumSelCh(), 2);
    EXPECT_EQ (dmxapi::GetSelCh (1), 700);
    universe->getChannelParam (5)->removeObserver (&observer);
}

TEST_F (DmxApiTest, ChannelNamesAreTheFunctionTextsDecodedAsUtf8)
{
    universe->getChannelParam (7)->setLabel ("Dimmer");
    universe->getChannelParam (8)->setLabel (juce::String::fromUTF8 ("Gr\xc3\xbcn \xe2\x9c\x93"));

    run (R"(
assert D.GetChName(7) == 'Dimmer'
assert D.GetChName(8) == 'Gr\u00fcn \u2713', D.GetChName(8)
assert D.GetChName(8192) is None
assert D.GetChName(-1) is None
)");
}

TEST_F (DmxApiTest, WrongArgumentsRaiseTheirExactTextsAndChangeNothing)
{
    run (R"(
D.SetChVal(1, 10)
D.SetOscAmount(0, 0.25)
int_1 = "in method 'SetChVal', argument 1 of type 'int'"
raises(TypeError, int_1, D.SetChVal, "1", 2)
raises(OverflowError, int_1, D.SetChVal, 2**40, 1)
raises(OverflowError, int_1, D.SetChVal, -2**31 - 1, 1)
raises(TypeError, "in method 'SetChVal', argument 2 of type 'int'", D.SetChVal, 1, 2.0)
raises(TypeError, "in method 'SetChVal', argument 2 of type 'int'", D.SetChVal, 1, None)
raises(TypeError, "in method 'SetOscAmount', argument 2 of type 'float'", D.SetOscAmount, 0, "x")
raises(TypeError, "in method 'SetOscAmount', argument 2 of type 'float'", D.SetOscAmount, 0, 2**2000)
raises(OverflowError, "in method 'SetOscAmount', argument 2 of type 'float'", D.SetOscAmount, 0, 1e39)
raises(TypeError, "in method 'SetOscAmount', argument 1 of type 'int'", D.SetOscAmount, 0.0, 0.5)
raises(TypeError, "SelectCh expected 2 arguments, got 1", D.SelectCh, 1)
raises(TypeError, "SetOscShape expected 2 arguments, got 3", D.SetOscShape, 1, 0.5, 0.5)
raises(TypeError, "SetChVal expected 2 arguments, got 0", D.SetChVal)
raises(TypeError, "in method 'GetChVal', argument 1 of type 'int'", D.GetChVal, "0")
raises(TypeError, "in method 'GetBankName', argument 1 of type 'int'", D.GetBankName, 1.0)
raises(TypeError, "in method 'RemoveFixture', argument 1 of type 'int'", D.RemoveFixture, "x")
raises(TypeError, "in method 'OrvixWrite', argument 1 of type 'char *'", D.OrvixWrite, 5)
raises(TypeError, "in method 'OrvixWrite', argument 1 of type 'char *'", D.OrvixWrite, b'x')
raises(TypeError, "in method 'OrvixWrite', argument 1 of type 'char *'", D.OrvixWrite, '\udc80')
raises(TypeError, "in method 'Message', argument 1 of type 'char *'", D.Message, 1)
for name in ('GetMaxNumCh', 'GetNumBanks', 'SaveCurrentPreset', 'EnableEffects'):
    try:
        getattr(D, name)(1)
        raise AssertionError(name + ' took an argument')
    except TypeError:
        pass
try:
    D.GetChVal()
    raise AssertionError('GetChVal took no argument')
except TypeError:
    pass
assert D.GetChVal(1) == 10
assert D.GetOscAmount(0) == 0.25
)");
}

TEST_F (DmxApiTest, EveryShapeTakesItsNumberOfArgumentsAndReturnsItsType)
{
    // The longer delimiter is needed because the expected texts contain a closing bracket followed
    // by a quote, which would end a plain raw literal. Functions with no or one parameter report a
    // wrong count with the _DmxApi. prefix, those with two without it.
    run (R"script(
counts = [
    ("_DmxApi.GetMaxNumCh() takes no arguments (1 given)", D.GetMaxNumCh, 1),
    ("_DmxApi.RepeatLastFixture() takes no arguments (2 given)", D.RepeatLastFixture, 1, 2),
    ("_DmxApi.GetChVal() takes exactly one argument (0 given)", D.GetChVal),
    ("_DmxApi.GetOscAmount() takes exactly one argument (2 given)", D.GetOscAmount, 1, 2),
    ("_DmxApi.GetSelCh() takes exactly one argument (2 given)", D.GetSelCh, 0, 0),
    ("_DmxApi.GetChName() takes exactly one argument (0 given)", D.GetChName),
    ("_DmxApi.OrvixWrite() takes exactly one argument (2 given)", D.OrvixWrite, 'a', 'b'),
    ("_DmxApi.RemoveFixture() takes exactly one argument (0 given)", D.RemoveFixture),
    ("SetOscAmount expected 2 arguments, got 0", D.SetOscAmount),
    ("SetStDir expected 2 arguments, got 3", D.SetStDir, 1, 1, 1),
]
for text, function, *args in counts:
    raises(TypeError, text, function, *args)
raises(TypeError, "in method 'GetSelCh', argument 1 of type 'unsigned int'", D.GetSelCh, "0")
raises(TypeError, "in method 'SetStDir', argument 2 of type 'int'", D.SetStDir, 1, 0.5)
raises(TypeError, "in method 'SetStAttack', argument 1 of type 'int'", D.SetStAttack, None, 1.0)

D.SetChVal(3, 7)
results = [
    (None, D.SetChVal(3, 7)),
    (None, D.SetOscShape(3, 0.5)),
    (None, D.Message(None)),
    (0, D.OrvixWrite(None)),
    (7, D.GetChVal(3)),
    (0.5, D.GetOscShape(3)),
    (-1, D.GetSelCh(2**32 - 1)),
    (None, D.GetChName(-1)),
    (8192, D.GetMaxNumCh()),
]
for expected, got in results:
    assert type(got) is type(expected) and got == expected, (expected, got)
assert type(D.GetChName(3)) is str
)script");
}

TEST_F (DmxApiTest, NanAndInfinityAreRefusedByEveryFloatArgument)
{
    // Clamping would not be enough here: infinity would become a limit, and ordered comparisons
    // with NaN are false. The value 0.5 is within range for the six setters and exact in binary,
    // so reading it back unchanged shows that nothing was stored.
    run (R"(
inf = float('inf')
for name in ('SetOscAmount', 'SetOscChase', 'SetOscShape', 'SetStLevel', 'SetStAttack', 'SetStRelease'):
    setter = getattr(D, name)
    getter = getattr(D, 'G' + name[1:])
    setter(30, 0.5)
    for bad in (float('nan'), inf, -inf):
        raises(ValueError, "in method '%s', argument 2 of type 'float'" % name, setter, 30, bad)
    assert getter(30) == 0.5, name
)");
}

TEST_F (DmxApiTest, OverloadedBankAndPresetLoadsNameBothForms)
{
    // Arguments matching neither form share one message that lists both, even 2**40, which raises
    // OverflowError for the int parameter of SetChVal. Two arguments get a different first line
    // before that message. None is accepted as a null char * and the call returns None.
    run (R"(
def overloaded(name):
    return ("Wrong number or type of arguments for overloaded function '%s'.\n"
            "  Possible C/C++ prototypes are:\n"
            "    %s(int)\n"
            "    %s(char *)\n") % (name, name, name)
for name in ('LoadPreset', 'LoadBank'):
    f = getattr(D, name)
    raises(TypeError, overloaded(name), f, 2.0)
    raises(TypeError, overloaded(name), f, b'A1')
    raises(TypeError, overloaded(name), f, 2**40)
    raises(TypeError, overloaded(name), f)
    raises(TypeError, overloaded(name), f, '\udc80')
    raises(TypeError, name + " expected at most 1 arguments, got 2\nAdditional information:\n" + overloaded(name),
           f, 1, 2)
    assert f(None) is None
)");
}

TEST_F (DmxApiTest, ConsoleMessageAndWarningBoxes)
{
    run (R"(
assert D.OrvixWrite('x') == 0
assert D.OrvixWrite('Gr\u00fc\u00dfe \u2713\n') == 0
assert D.OrvixWrite(None) == 0
D.Message('Flash:Hello \u00e9')
D.Message(None)
D.RepeatLastFixture()
D.RemoveFixture(12)
)");

    const auto queued = getQueuedScriptConsoleTexts();
    ASSERT_GE (queued.size(), 2u);
    EXPECT_EQ (queued[0], "x");
    // The literal is split since a hex escape takes in following hex digits, and \x9f followed by
    // e would be read as one number.
    EXPECT_EQ (queued[1], "Gr\xc3\xbc\xc3\x9f"
                          "e \xe2\x9c\x93\n");

    EXPECT_EQ (root->getMessageParam()->getRawText(), juce::String::fromUTF8 ("Flash:Hello \xc3\xa9"));

    const auto& records = dialogs->getRecords();
    // One box for RepeatLastFixture() and one for RemoveFixture(12), in call order; the fixture
    // number does not appear in the text.
    ASSERT_EQ (records.size(), 2u);

    for (auto& record : records)
    {
        EXPECT_FALSE (record.isQuestion);
        EXPECT_EQ (record.request.icon, platform::DialogIcon::warning);
        EXPECT_EQ (record.request.title, juce::String ("Macro is no longer available"));
    }

    EXPECT_EQ (records[0].request.message, juce::String ("New fixtures can be created from the visualiser edit mode."));
    EXPECT_EQ (records[1].request.message, juce::String ("Fixtures can be deleted from the visualiser edit mode."));
}

TEST_F (DmxApiTest, BanksAreListedAndSelectedByIndexAndByName)
{
    makeShow();

    run (R"(
assert D.GetNumBanks() == 3
assert [D.GetBankName(i) for i in range(-1, 4)] == [None, 'Bank A', 'Bank B', 'Bank C', None]
D.LoadBank(1)
)");
    ASSERT_EQ (dmxapi::scriptSelectedBank(), root->getBanks()[1]);

    // A bank name has to match in full: 'Bank' is only a prefix and selects nothing. That miss and
    // the indexes 7 and -1 keep the earlier choice, so the presets still come from Bank C.
    run (R"(
assert D.GetNumPresets() == 4
assert [D.GetPresetName(i) for i in range(-1, 5)] == [None, 'B1', 'B2', 'B3', 'B4', None]
D.LoadBank('Bank C')
assert D.GetPresetName(0) == 'C1'
D.LoadBank('Bank')
D.LoadBank(7)
D.LoadBank(-1)
assert D.GetPresetName(0) == 'C1'
)");
    EXPECT_EQ (dmxapi::scriptSelectedBank(), root->getBanks()[2]);
}

TEST_F (DmxApiTest, LoadPresetByIndexCutsInAtOnceAndKeepsTheFadeTimeOfLaterChanges)
{
    makeShow();
    DmxUniverse::fadeTime = 2.5f;

    run ("D.LoadBank(0)\nD.LoadPreset(1)\n");

    // Applied during the call, with a cut.
    EXPECT_EQ (currentPresetName(), juce::String ("A2"));
    ASSERT_EQ (probe->fadeTimesSeen.size(), 1u);
    // The fade time is 0 only while the preset is applied; the 2.5 set above is back once the call
    // returns.
    EXPECT_EQ (probe->fadeTimesSeen[0], 0.0f);
    EXPECT_FLOAT_EQ (probe->level->getValue(), 0.2f);
    EXPECT_EQ (DmxUniverse::fadeTime.load(), 2.5f);

    // An index outside the presets selects nothing and leaves nothing to apply at once.
    run ("D.LoadPreset(4)\nD.LoadPreset(-1)\n");
    EXPECT_EQ (probe->fadeTimesSeen.size(), 1u);

    // By name: queued for the timer, with the current fade time.
    run ("D.LoadPreset('A3')\n");
    EXPECT_EQ (currentPresetName(), juce::String ("A2"));
    EXPECT_EQ (probe->fadeTimesSeen.size(), 1u);
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("A3"));
    ASSERT_EQ (probe->fadeTimesSeen.size(), 2u);
    EXPECT_EQ (probe->fadeTimesSeen[1], 2.5f);

    // Names that match nothing change nothing.
    run ("D.LoadPreset('B1')\nD.LoadPreset('')\n");
    // B1 exists, but in Bank B while Bank A is selected, so preset names are looked up in the
    // selected bank. The block is prepared again to let a load queued by mistake show itself.
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("A3"));
}

TEST_F (DmxApiTest, SaveCurrentPresetWritesTheLiveStateAndAFailedWriteKeepsTheOldFile)
{
    makeShow();
    const auto file = showFolder().getChildFile ("Bank A").getChildFile ("A2.prt");

    // Without a current preset nothing is written.
    run ("D.SaveCurrentPreset()\n");
    EXPECT_FALSE (file.exists());

    run ("D.LoadBank(0)\nD.LoadPreset(1)\n");
    // Differs from the 0.2 stored in A2, so finding 0.75 in the file proves that the live value
    // was saved.
    probe->level->setValue (0.75f, ChangeCode::valueChanged);
    run ("D.SaveCurrentPreset()\n");

    ASSERT_TRUE (file.existsAsFile());
    const auto saved = file.loadFileAsString();
    EXPECT_TRUE (saved.contains ("name=\"A2\"")) << saved;
    EXPECT_TRUE (saved.contains ("0.75")) << saved;
    // Fetched again after the save, since a pointer from before it may no longer be the current
    // preset. Bank, name and selection must have carried over.
    auto* preset = root->getCurrentPreset();
    ASSERT_NE (preset, nullptr);
    EXPECT_EQ (preset->getName(), juce::String ("A2"));
    EXPECT_EQ (preset->getBankName(), juce::String ("Bank A"));
    EXPECT_EQ (preset->getBank(), root->getBanks()[0]);
    EXPECT_TRUE (preset->isSelected());

    probe->level->setValue (0.25f, ChangeCode::valueChanged);
    {
        // Sixteen bytes is less than a preset needs, so the write cannot complete. The braces lift
        // the limit before the file is read and the test goes on.
        FileSizeLimit limit (16);
        run ("D.SaveCurrentPreset()\n");
    }

    EXPECT_TRUE (file.existsAsFile());
    // Unchanged text shows that the old file was not truncated by the failed attempt; it still
    // holds 0.75, not 0.25.
    EXPECT_EQ (file.loadFileAsString(), saved);
    EXPECT_EQ (root->getCurrentPreset()->getName(), juce::String ("A2"));
}

TEST_F (DmxApiTest, EffectsAreSwitchedOffAndOnAgain)
{
    run ("D.DisableEffects()\n");
    EXPECT_FALSE (SpaceFx::getInstance()->areEffectsEnabled());
    // Enabling twice must still leave the effects on, which a toggle would not.
    run ("D.EnableEffects()\nD.EnableEffects()\n");
    EXPECT_TRUE (SpaceFx::getInstance()->areEffectsEnabled());
}

TEST_F (DmxApiTest, WithoutUniverseOrPresetControllerEveryFunctionIsNeutral)
{
    // Holds with and without a universe, as banks and presets depend on the preset controller.
    const char* neutral = R"(
assert D.GetMaxNumCh() == 8192
assert D.GetNumBanks() == 0
assert D.LoadBank(0) is None and D.LoadBank('Bank A') is None
assert D.GetBankName(0) is None
assert D.GetNumPresets() == 0
assert D.GetPresetName(0) is None
assert D.LoadPreset(0) is None and D.LoadPreset('A1') is None
assert D.SaveCurrentPreset() is None
)";
    const char* noChannels = R"(
assert D.GetNumSelCh() == 0 and D.GetSelCh(0) == -1
D.SelectCh(0, 1); D.SetChVal(0, 9); D.SetOscAmount(0, 0.3); D.Message('x')
assert D.GetChVal(0) == 0 and D.GetOscAmount(0) == 0.0 and D.GetChName(0) is None
assert D.OrvixWrite('still here') == 0
)";

    // Before the engine exists, as in the start-up script.
    destroyEngine();
    // A value other than zero reveals a LoadPreset(0) that sets the cut but does not restore the
    // fade time when there is nothing to load.
    DmxUniverse::fadeTime = 1.5f;
    run (neutral);
    run (noChannels);
    EXPECT_EQ (DmxUniverse::fadeTime.load(), 1.5f);

    // A universe whose root has no preset controller.
    makeEngine (false);
    // The noChannels script is not repeated here because the channels exist again and would keep
    // what it sets.
    run (neutral);
    EXPECT_EQ (DmxUniverse::fadeTime.load(), 1.5f);
}

TEST_F (DmxApiTest, ScriptsReachOnlyTheUniverseThatExists)
{
    // A universe made and destroyed, then a new one: scripts find no universe in between, and the
    // new one afterwards.
    run ("D.SetChVal(3, 40)\nassert D.GetChVal(3) == 40\n");
    destroyEngine();
    // With no universe the read gives 0 and the writes are dropped. The 0 read after makeEngine()
    // confirms that neither 40 nor 41 was kept anywhere for the new one.
    run ("assert D.GetChVal(3) == 0\nD.SetChVal(3, 41)\nD.SetStLevel(3, 1.0)\n");

    makeEngine (true);
    run ("assert D.GetChVal(3) == 0\nD.SetChVal(3, 42)\nassert D.GetChVal(3) == 42\n");
    EXPECT_EQ (universe->getChannelParam (3)->getIndex (true, true), 42);
}

TEST_F (DmxApiTest, AScriptThatRaisesLeavesTheModuleUsable)
{
    juce::String error;
    // Calls runSource() directly, since run() would count the expected failure as an error of the
    // test.
    EXPECT_FALSE (ScriptInterpreter::runSource ("D.SetChVal(1, 50)\nD.SelectCh(1)\n", "<test>", &error));
    EXPECT_TRUE (error.startsWith ("TypeError: SelectCh expected 2 arguments, got 1")) << error;
    // Statements before the one that raised keep their effect, and D is still defined.
    run ("assert D.GetChVal(1) == 50\n");
}
} // namespace
