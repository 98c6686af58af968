#pragma once

#include "dmx/fixtures/DmxFixtures.h"
#include "dmx/modules/DmxChannelParam.h"
#include "dmx/output/DmxHandler.h"
#include "editor/devices/DeviceIcon.h"
#include "engine/core/ChangeCodes.h"
#include "platform/Locks.h"

#include "../../engine/CoreTestModules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace lumora::test
{
/**
    Fixture heads with real channel parameters (on a test root, channels from 101 on), their icons
    on a plain panel component of a chosen size, and an image to draw the lights into.
*/
class DeviceTestRig
{
public:
    explicit DeviceTestRig (int panelWidth = 400, int panelHeight = 400)
    {
        panel.setSize (panelWidth, panelHeight);
        clearInvertFlags();
    }

    ~DeviceTestRig()
    {
        icons.clear();
        heads.clear();
        clearInvertFlags();
    }

    /** A new channel parameter showing the byte. */
    DmxChannelParam* channel (int byte)
    {
        const int number = 101 + (int) params.size();
        params.push_back (std::make_unique<DmxChannelParam> (44100.0f, number, &root, "Ch " + juce::String (number),
                                                             DmxChannelParam::defaultValueNames()));
        setByte (*params.back(), byte);
        return params.back().get();
    }

    /** Sets the parameter so that it shows the byte (the middle of the byte's step). */
    static void setByte (DmxChannelParam& param, int byte)
    {
        param.setValue (((float) byte + 0.5f) / 255.0f, ChangeCode::valueChanged);
    }

    /** A head of the given fixture channel at the place and scale given. */
    DmxFixtureHead& addHead (float x, float y, float scale = 1.0f)
    {
        heads.push_back (std::make_unique<DmxFixtureHead> (1));
        auto& head = *heads.back();
        head.xpos = x;
        head.ypos = y;
        head.scale = scale;
        return head;
    }

    DeviceIcon& addIcon (DmxFixtureHead& head, const juce::String& label = "Par", int colourIndex = 2)
    {
        icons.push_back (std::make_unique<DeviceIcon> (&head, &panel, label, 1, colourIndex));
        return *icons.back();
    }

    /** An opaque black image of the panel's size. */
    juce::Image blackCanvas() const
    {
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        image.clear (image.getBounds(), juce::Colours::black);
        return image;
    }

    static void clearInvertFlags()
    {
        const juce::ScopedLock lock (platform::channelTableLock());
        DmxHandler::table().invertTable.fill (0);
    }

    TestRoot root;
    juce::Component panel;
    std::vector<std::unique_ptr<DmxChannelParam>> params;
    std::vector<std::unique_ptr<DmxFixtureHead>> heads;
    std::vector<std::unique_ptr<DeviceIcon>> icons;
};
} // namespace lumora::test
