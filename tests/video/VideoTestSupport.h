#pragma once

// Helpers the video scene's tests share: the process-wide values the scene reads put back to
// their defaults around every test, and small scene builders.

#include "engine/clock/GlobalClock.h"
#include "engine/osc/OscillatorSync.h"
#include "video/FxCompoundShape.h"
#include "video/FxEnvironment.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace lumora::test
{
inline void resetVideoProcessValues()
{
    fx::renderRate.store (20);
    fx::hostTempo.store (120.0f);
    fx::projectedAreaReader.store (nullptr);
    fx::projectedAreaWriter.store (nullptr);
    fx::currentFxProperty.store (nullptr);
    masterSpeedFactor.store (1.0f);
    clockSync.store (true);
    GlobalClock::instance().setSamplePosition (0);
}

class VideoTest : public ::testing::Test
{
protected:
    void SetUp() override { resetVideoProcessValues(); }
    void TearDown() override { resetVideoProcessValues(); }
};

inline std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text)
{
    auto xml = juce::XmlDocument::parse (text);
    EXPECT_NE (xml, nullptr) << text;
    return xml;
}

/** A black image of the given size. */
inline juce::Image blackImage (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    return image;
}

/** True when every pixel of the image is opaque black. */
inline bool isAllBlack (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() != 0xFF000000)
                return false;

    return true;
}
} // namespace lumora::test
