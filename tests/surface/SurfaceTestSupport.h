#pragma once

// What the control surface's tests share: real engine parameters in a small module, a listener
// that records what views report, and constructed mouse events.

#include "../engine/CoreTestModules.h"

#include "engine/files/EmbeddedResources.h"
#include "engine/params/EnumParam.h"
#include "surface/PluginObjectListener.h"
#include "surface/PluginObjectView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace lumora::test
{
/** A root and a module holding the parameters the views are tested with. */
struct SurfaceParams
{
    SurfaceParams()
    {
        static const char* const entries[] = {"Club.xml", "A/B.txt", "Plain", "Last"};
        module.addParam (level = new ADspParam (&module, "Level", 0.0f, 1.0f, 0.0f, false, false));
        module.addParam (choice = new EnumParam (&module, "Choice", entries, 4));
        module.addParam (deleteEnable = new ADspParam (&module, "DeleteEnable", 0.0f, 1.0f, 0.0f, false, false));
        module.addParam (deleteBank = new ADspParam (&module, "DeleteBank", 0.0f, 1.0f, 0.0f, false, false));
        level->addObserver (&observer);
    }

    ~SurfaceParams() { level->removeObserver (&observer); }

    TestRoot root;
    PassModule module{&root, "Controls"};
    ADspParam* level = nullptr;
    EnumParam* choice = nullptr;
    ADspParam* deleteEnable = nullptr;
    ADspParam* deleteBank = nullptr;
    RecordingObserver observer;
};

/** One call a view made on its listener, with the view's value at that moment. */
struct ViewCall
{
    std::string what;
    float value = 0.0f;
    const juce::Component* source = nullptr;
};

/** Records every call of a view on its listener. */
class RecordingListener : public PluginObjectListener
{
public:
    void gestureStarted (PluginObjectView* view) override { record ("start", view); }
    void valueChanged (juce::Component* source) override { record ("value", source); }
    void gestureEnded (PluginObjectView* view) override { record ("end", view); }
    void viewMoved (PluginObjectView* view, int, int) override { record ("moved", view); }
    void tagChanged (int tag) override { calls.push_back ({"tag", (float) tag, nullptr}); }

    void labelPressed (PluginObjectView* view, const juce::MouseEvent& event) override
    {
        record ("label", view);
        lastEvent = event.position;
        lastEventComponent = event.eventComponent;
    }

    /** The kinds of the calls, in order. */
    std::vector<std::string> kinds() const
    {
        std::vector<std::string> result;

        for (const auto& call : calls)
            result.push_back (call.what);

        return result;
    }

    std::vector<ViewCall> calls;
    juce::Point<float> lastEvent;
    juce::Component* lastEventComponent = nullptr;

private:
    void record (const char* what, const juce::Component* source)
    {
        const auto* object = dynamic_cast<const PluginObject*> (source);
        calls.push_back ({what, object != nullptr ? object->getValue() : 0.0f, source});
    }
};

inline const juce::ModifierKeys leftButton{juce::ModifierKeys::leftButtonModifier};
inline const juce::ModifierKeys rightButton{juce::ModifierKeys::rightButtonModifier};
inline const juce::ModifierKeys leftWithShift{juce::ModifierKeys::leftButtonModifier |
                                              juce::ModifierKeys::shiftModifier};

/** A mouse event on the component at (x, y) in its own coordinates. */
inline juce::MouseEvent mouseAt (juce::Component& component, float x, float y, juce::ModifierKeys mods = leftButton)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {x, y}, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             now, {x, y}, now, 1, false);
}

/** The built-in design text, as the plug-ins embed it. */
inline std::string builtInDesignText()
{
    int size = 0;
    const auto* bytes = findEmbeddedResource ("Lumora_prefs", size);
    return bytes != nullptr ? std::string (bytes, (size_t) size) : std::string();
}
} // namespace lumora::test
