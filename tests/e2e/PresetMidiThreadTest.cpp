// The preset controller reached as a VST3 host on Linux reaches it: the processor is built on a
// host thread of its own, JUCE's message loop (and with it the processor's 20 ms timer) runs on
// another thread, and a third thread plays audio with MIDI. MIDI program changes, preset-channel
// notes, controller 32, auto-play and host automation of the preset controller's parameters must
// each choose the preset they name.

#include "platform/Settings.h"
#include "plugin/PluginProcessor.h"

#include "engine/graph/CompoundModule.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/PresetControl.h"

#include "ShowFiles.h"
#include "TempFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's Linux message loop step, declared by JUCE's own plug-in client code in the same way.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** JUCE's message loop on a thread of its own: the first to ask for the message manager. */
class MessageLoopThread
{
public:
    MessageLoopThread()
    {
        thread = std::thread ([this] { run(); });
        started.wait();
    }

    ~MessageLoopThread()
    {
        stop = true;
        thread.join();
    }

    /** Runs the function on the message thread and waits until it has run. */
    void call (const std::function<void()>& function)
    {
        juce::WaitableEvent done;
        juce::MessageManager::callAsync (
            [&]
            {
                function();
                done.signal();
            });
        done.wait();
    }

private:
    void run()
    {
        const juce::ScopedJuceInitialiser_GUI juceRuntime;
        jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
        started.signal();

        while (!stop)
        {
            while (juce::dispatchNextMessageOnSystemQueue (true))
            {
            }

            juce::Thread::sleep (1);
        }

        // The settings' save timer belongs to this thread.
        releaseSettings();
    }

    std::thread thread;
    std::atomic<bool> stop{false};
    juce::WaitableEvent started;
};

/** A transport playing in 4/4 at a fixed tempo, moved on by the audio thread. */
class PlayingHead : public juce::AudioPlayHead
{
public:
    PlayingHead (double rate, double bpmToUse) : sampleRate (rate), bpm (bpmToUse) {}

    void advance (int samples) { position += samples; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const double ppq = (double) position / sampleRate * bpm / 60.0;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature{4, 4});
        info.setTimeInSamples (position);
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        info.setIsPlaying (true);
        return info;
    }

private:
    const double sampleRate, bpm;
    juce::int64 position = 0;
};

/**
    The host's audio thread: blocks of stereo audio at the pace of the clock. Work posted to it (MIDI
    events to send, host parameters to set as sample-accurate automation does) runs there before the
    next block.
*/
class AudioThread
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 480;

    using Job = std::function<void (juce::MidiBuffer&)>;

    AudioThread (PluginAudioProcessor& processorToPlay, double bpm)
        : processor (processorToPlay), head (sampleRate, bpm)
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.setPlayHead (&head);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
        processor.setPlayHead (nullptr);
        processor.releaseResources();
    }

    void post (Job job)
    {
        const std::scoped_lock lock (mutex);
        jobs.push_back (std::move (job));
    }

    void postMidi (const juce::MidiMessage& message)
    {
        post ([message] (juce::MidiBuffer& midi) { midi.addEvent (message, 0); });
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::vector<Job> due;
        auto next = std::chrono::steady_clock::now();

        while (!stop)
        {
            {
                const std::scoped_lock lock (mutex);
                due.swap (jobs);
            }

            midi.clear();
            for (auto& job : due)
                job (midi);
            due.clear();

            buffer.clear();
            processor.processBlock (buffer, midi);
            head.advance (blockSize);

            next += std::chrono::microseconds ((int) (1.0e6 * blockSize / sampleRate));
            std::this_thread::sleep_until (next);
        }
    }

    PluginAudioProcessor& processor;
    PlayingHead head;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<Job> jobs;
};

/** What the live engine has chosen, as read on the message thread. */
struct Choice
{
    juce::String bank;   // the preset controller's selected bank
    juce::String preset; // the compound's current (applied) preset, "bank/preset"
};

//==============================================================================
/** One thing a host or a player does to the running plug-in. */
struct Action
{
    enum class Kind
    {
        midi,          // send the MIDI event in the next block
        hostParameter, // set the host parameter on the host's thread (its generic editor)
        automation     // set the host parameter on the audio thread before a block, as a
                       // VST3 host plays automation
    };

    Kind kind;
    juce::MidiMessage message;
    const char* parameter = nullptr;
    float value = 0.0f;
};

Action midi (const juce::MidiMessage& message)
{
    return {Action::Kind::midi, message};
}
Action hostParameter (const char* name, float value)
{
    return {Action::Kind::hostParameter, {}, name, value};
}
Action automation (const char* name, float value)
{
    return {Action::Kind::automation, {}, name, value};
}

/**
    The normalised value of entry `index` of "Bank" or "Preset": those lists have 100 steps, an entry
    sits a quarter step into its own.
*/
float listEntry (int index)
{
    return ((float) index + 0.25f) / 100.0f;
}

/** Actions, then what must be chosen within the timer's reach afterwards (empty: not checked). */
struct Step
{
    std::vector<Action> actions;
    const char* bank;
    const char* preset;
};

struct Case
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;
    std::vector<Step> steps;
};

void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.name;
}

//==============================================================================
class PresetMidiThreadTest : public lumora::test::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        folders.setVariable ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR);
        makeShow();
    }

    void TearDown() override
    {
        // The processor goes on the host's thread, as it was made, while the message loop still runs.
        audio.reset();
        processor.reset();
        messages.reset();
    }

    /**
        The factory show's bank "Factory" (Blackout, Warm, Full) and a second bank "Second" (Red,
        Blue), in the data folder's default show.
    */
    void makeShow()
    {
        const auto presets = folders.dataFolder().getChildFile ("Presets");
        ASSERT_TRUE (presets.createDirectory());
        ASSERT_TRUE (juce::File (LUMORA_FACTORY_SHOW_DIR)
                         .getChildFile ("Presets/Factory")
                         .copyDirectoryTo (presets.getChildFile ("Factory")));

        const auto second = presets.getChildFile ("Second");
        ASSERT_TRUE (second.createDirectory());

        for (auto name : {"Red", "Blue"})
        {
            auto text =
                juce::File (LUMORA_FACTORY_SHOW_DIR).getChildFile ("Presets/Factory/Warm.prt").loadFileAsString();
            ASSERT_TRUE (second.getChildFile (juce::String (name) + ".prt")
                             .replaceWithText (text.replace ("name=\"Warm\"", "name=\"" + juce::String (name) + "\"")));
        }

        ASSERT_TRUE (second.getChildFile ("bank.xml")
                         .replaceWithText ("<CmPresetBank><Order><Preset name=\"Red\"/><Preset name=\"Blue\"/></Order>"
                                           "<Tempo val=\"120\"/><BankOrder val=\"1\"/></CmPresetBank>"));
    }

    void writeSettings (const std::vector<std::pair<const char*, const char*>>& values)
    {
        if (!values.empty())
        {
            ASSERT_TRUE (lumora::test::writeSettingsFile (folders.configFolder(), values));
        }
    }

    /** Starts the message loop on its own thread, then builds the processor on this (the host's) thread. */
    void start (double bpm = 120.0)
    {
        messages = std::make_unique<MessageLoopThread>();
        ASSERT_FALSE (juce::MessageManager::getInstance()->isThisTheMessageThread());

        processor = std::make_unique<PluginAudioProcessor>();
        ASSERT_NE (processor->getEngine(), nullptr);

        presetControl = dynamic_cast<PresetControl*> (processor->getEngine()->findPresetControl());
        ASSERT_NE (presetControl, nullptr);

        audio = std::make_unique<AudioThread> (*processor, bpm);

        // Built holding the message thread, the plug-in has listed the show's banks before the
        // host gets it back: nothing waits for the first timer tick.
        bool listed = false;
        messages->call ([&] { listed = presetControl->getBankList().size() == 2; });
        ASSERT_TRUE (listed);
    }

    Choice choice()
    {
        Choice now;
        messages->call (
            [&]
            {
                CmPresetBank* bank = nullptr;
                int index = -1;

                if (presetControl->getSelectedBank (bank, index))
                    now.bank = bank->getName();

                if (auto* preset = processor->getEngine()->getCurrentPreset())
                    now.preset = preset->getBankName() + "/" + preset->getName();
            });
        return now;
    }

    /**
        Waits until the condition holds of the choice: the timer runs every 20 ms, and the bound is
        generous for loaded machines and sanitized builds (a passing wait ends at once).
    */
    bool waitFor (const std::function<bool (const Choice&)>& condition, Choice& last, int timeoutMs = 15000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            last = choice();

            if (condition (last))
                return true;

            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (10);
        }
    }

    juce::AudioProcessorParameter* hostParameterNamed (const juce::String& name)
    {
        for (auto* parameter : processor->getParameters())
            if (parameter->getName (256) == name)
                return parameter;

        return nullptr;
    }

    void perform (const Action& action)
    {
        switch (action.kind)
        {
            case Action::Kind::midi:
                audio->postMidi (action.message);
                break;

            case Action::Kind::hostParameter:
            case Action::Kind::automation:
            {
                auto* parameter = hostParameterNamed (action.parameter);
                ASSERT_NE (parameter, nullptr) << "no host parameter " << action.parameter;

                const float value = action.value;

                if (action.kind == Action::Kind::hostParameter)
                    parameter->setValue (value);
                else
                    audio->post ([parameter, value] (juce::MidiBuffer&) { parameter->setValue (value); });

                break;
            }
        }
    }

    std::unique_ptr<MessageLoopThread> messages;
    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<AudioThread> audio;
    PresetControl* presetControl = nullptr;
};

//==============================================================================
class PresetChoiceTest : public PresetMidiThreadTest, public ::testing::WithParamInterface<Case>
{
};

TEST_P (PresetChoiceTest, ChoosesThePresetItNames)
{
    const auto& c = GetParam();
    writeSettings (c.settings);
    start();

    for (std::size_t i = 0; i < c.steps.size(); ++i)
    {
        const auto& step = c.steps[i];
        SCOPED_TRACE ("step " + juce::String ((int) i + 1));

        for (auto& action : step.actions)
            perform (action);

        Choice last;
        const bool reached = waitFor (
            [&] (const Choice& now) {
                return (step.bank == nullptr || now.bank == step.bank) &&
                       (step.preset == nullptr || now.preset == step.preset);
            },
            last);

        ASSERT_TRUE (reached) << "bank \"" << last.bank << "\", preset \"" << last.preset << "\"; expected "
                              << (step.bank != nullptr ? step.bank : "any bank") << ", "
                              << (step.preset != nullptr ? step.preset : "any preset");
    }
}

const Case choiceCases[] = {
    {"ProgramChange",
     {},
     {
         {{midi (juce::MidiMessage::programChange (1, 2))}, "Factory", "Factory/Full"},
         {{midi (juce::MidiMessage::programChange (1, 1))}, "Factory", "Factory/Warm"},
         {{midi (juce::MidiMessage::programChange (16, 0))}, "Factory", "Factory/Blackout"},
     }},
    {"NoteOnThePresetChannel",
     {},
     {
         {{midi (juce::MidiMessage::noteOn (16, 2, (juce::uint8) 100)), midi (juce::MidiMessage::noteOff (16, 2))},
          "Factory",
          "Factory/Full"},
         {{midi (juce::MidiMessage::noteOn (16, 1, (juce::uint8) 1))}, "Factory", "Factory/Warm"},
     }},
    {"NoteOnASetPresetChannelAboveItsLowestNote",
     {{"midiPresetCh", "3"}, {"midiPresetLo", "60"}},
     {
         {{midi (juce::MidiMessage::noteOn (3, 62, (juce::uint8) 90))}, "Factory", "Factory/Full"},
         {{midi (juce::MidiMessage::noteOn (3, 61, (juce::uint8) 90))}, "Factory", "Factory/Warm"},
     }},
    {"Controller32ChoosesTheBank",
     {},
     {
         {{midi (juce::MidiMessage::controllerEvent (15, 32, 1))}, "Second", nullptr},
         {{midi (juce::MidiMessage::programChange (15, 1))}, "Second", "Second/Blue"},
         {{midi (juce::MidiMessage::controllerEvent (15, 32, 0)), midi (juce::MidiMessage::programChange (15, 2))},
          "Factory",
          "Factory/Full"},
     }},
    {"HostAutomationOfPreset",
     {},
     {
         {{hostParameter ("Preset", listEntry (2))}, "Factory", "Factory/Full"},
         {{automation ("Preset", listEntry (1))}, "Factory", "Factory/Warm"},
     }},
    {"HostAutomationOfPresetUpAndDown",
     {},
     {
         {{automation ("Preset", listEntry (0))}, "Factory", "Factory/Blackout"},
         {{automation ("PresetDown", 1.0f)}, "Factory", "Factory/Warm"},
         {{automation ("PresetDown", 0.0f), automation ("PresetUp", 1.0f)}, "Factory", "Factory/Blackout"},
         {{automation ("PresetUp", 0.0f)}, nullptr, nullptr},
         {{automation ("PresetUp", 1.0f)}, "Factory", "Factory/Full"},
     }},
    {"HostAutomationOfBank",
     {},
     {
         {{automation ("Bank", listEntry (1))}, "Second", nullptr},
         {{automation ("Preset", listEntry (1))}, "Second", "Second/Blue"},
         {{automation ("Bank", listEntry (0))}, "Factory", nullptr},
         {{hostParameter ("Preset", listEntry (2))}, "Factory", "Factory/Full"},
     }},
    {"HostAutomationOfBankUpAndDown",
     {},
     {
         {{automation ("BankDown", 1.0f)}, "Second", nullptr},
         {{automation ("PresetDown", 1.0f)}, "Second", "Second/Red"},
         {{automation ("BankDown", 0.0f), automation ("BankUp", 1.0f)}, "Factory", nullptr},
         {{automation ("PresetDown", 0.0f)}, nullptr, nullptr},
         {{automation ("PresetDown", 1.0f)}, "Factory", "Factory/Blackout"},
     }},
};

INSTANTIATE_TEST_SUITE_P (Threads, PresetChoiceTest, ::testing::ValuesIn (choiceCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (PresetMidiThreadTest, AutoPlayStepsThroughTheBankAtThePlayHeadsTempo)
{
    // 150 BPM from the play head: "1/8 bar" is a half beat, 0.2 s.
    start (150.0);
    auto* autoplay = hostParameterNamed ("Autoplay Bank");
    ASSERT_NE (autoplay, nullptr);

    // The entry "1/8 bar" (index 1 of 12) sits in the middle of its step.
    autoplay->setValue (1.5f / 12.0f);

    juce::StringArray seen;
    Choice last;
    const bool visitedAll = waitFor (
        [&] (const Choice& now)
        {
            if (now.preset.isNotEmpty() && (seen.isEmpty() || seen[seen.size() - 1] != now.preset))
                seen.add (now.preset);

            return seen.size() >= 4 && seen.contains ("Factory/Blackout") && seen.contains ("Factory/Warm") &&
                   seen.contains ("Factory/Full");
        },
        last, 30000);

    EXPECT_TRUE (visitedAll) << seen.joinIntoString (", ");
    EXPECT_EQ (presetControl->getAutoplayMode(), 1);
    EXPECT_EQ (presetControl->getAutoplayPeriod(), (int) (AudioThread::sampleRate * 60.0 / 150.0 / 2.0));
}
} // namespace
