// The pan/volume panel and the multiband display's meters: their layout, the parameters the
// controls set and follow, and the bars the meters draw.

#include "gui/GuiTest.h"

#include "editor/DynamicsPanels.h"
#include "editor/look/GuiColours.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/pins/OutputPinM.h"
#include "modules/dynamics/Meters.h"

#include "../engine/CoreTestModules.h"

#include <cmath>
#include <memory>
#include <vector>

namespace lumora::test
{
namespace
{
class DynamicsPanelsTest : public GuiTest
{
protected:
    template <typename Module> std::unique_ptr<Module> make (int typeId)
    {
        auto made = DspModuleFactory::getInstance().createModule (&root, typeId, 48000);
        auto* typed = dynamic_cast<Module*> (made.get());

        if (typed != nullptr)
            made.release();

        return std::unique_ptr<Module> (typed);
    }

    TestRoot root{false, false};
};

TEST_F (DynamicsPanelsTest, PanVolStripsFollowTheLayoutAndDriveTheParameters)
{
    auto module = make<PanVolGuiModule> (9000);
    ASSERT_NE (module, nullptr);
    PanVolPanel panel (*module);
    panel.setBounds (0, 0, 240, 220);

    const int w = 60, s = 40;

    for (int k = 0; k < PanVolPanel::numChannels; ++k)
    {
        EXPECT_EQ (panel.getPanKnob (k).getBounds(), juce::Rectangle<int> (k * w + (w - s) / 2, 20, s, s));
        EXPECT_EQ (panel.getVolumeFader (k).getBounds(),
                   juce::Rectangle<int> (k * w + 4, 24 + s, w - 8, 220 - 4 - 24 - s));
        EXPECT_DOUBLE_EQ (panel.getVolumeFader (k).getValue(), 0.75);
        EXPECT_DOUBLE_EQ (panel.getPanKnob (k).getValue(), 0.5);
    }

    // Dragging the second fader to its bottom sets "Vol 2" to 0, which the panel's output then carries.
    auto& fader = panel.getVolumeFader (1);
    const auto centre = fader.getLocalBounds().getCentre().toFloat();
    drag (fader, centre, {centre.x, (float) fader.getHeight() + 40.0f});
    EXPECT_FLOAT_EQ (module->volumeParams[1]->getValue(), 0.0f);
    module->tick (64);
    EXPECT_FLOAT_EQ (module->getVolumeLevel (1), 0.0f);

    // A change from elsewhere moves the control.
    module->panParams[3]->setValue (1.0f, ChangeCode::valueChanged);
    panel.followParameters();
    EXPECT_DOUBLE_EQ (panel.getPanKnob (3).getValue(), 1.0);

    savePng (snapshot (panel), "pan-vol-panel");
}

TEST_F (DynamicsPanelsTest, MeterBarsShowLevelsFromBelowAndGainFromAbove)
{
    auto display = make<MultibandDisplay> (9001);
    ASSERT_NE (display, nullptr);
    MultibandDisplayView view (*display);
    view.setBounds (0, 0, 300, 200);

    // c = 100, b = (100 - 18) / 2 = 41; bars from y = 6, 200 - 18 - 12 = 170 high.
    EXPECT_EQ (view.barBounds (0, false), juce::Rectangle<int> (6, 6, 41, 170));
    EXPECT_EQ (view.barBounds (0, true), juce::Rectangle<int> (53, 6, 41, 170));
    EXPECT_EQ (view.barBounds (2, true), juce::Rectangle<int> (253, 6, 41, 170));

    // The mid band: a level of -12 dB and a gain of -30 dB, each held (hold 0 reads decay at once,
    // so the meters are fed the same level again before each read).
    const float level = std::pow (10.0f, -12.0f / 20.0f), gain = std::pow (10.0f, -30.0f / 20.0f);
    auto* levelParam = display->levelMeters[1]->level;
    auto* gainParam = display->gainMeters[1]->level;
    levelParam->markModulated();
    gainParam->markModulated();
    std::vector<float> levelBlock (64, level), gainBlock (64, gain);
    levelParam->modulationInput (levelBlock.data(), 64, 0, false);
    gainParam->modulationInput (gainBlock.data(), 64, 0, false);
    display->paramClockTick (64);
    view.refresh();
    EXPECT_NEAR (view.getShown (1, false), 48.0f / 60.0f, 1e-4f);
    EXPECT_NEAR (view.getShown (1, true), 30.0f / 60.0f, 1e-4f);

    const auto image = snapshot (view);
    savePng (image, "multiband-display");
    const auto levelBar = view.barBounds (1, false);
    const auto gainBar = view.barBounds (1, true);
    const int levelTop = levelBar.getBottom() - juce::roundToInt (0.8f * 170.0f);
    const int gainBottom = gainBar.getY() + juce::roundToInt (0.5f * 170.0f);

    EXPECT_TRUE (pixelNear (image, levelBar.getCentreX(), levelTop + 2, MultibandDisplayView::levelColour()));
    EXPECT_TRUE (pixelNear (image, levelBar.getCentreX(), levelTop - 2, guiDarkColour()));
    EXPECT_TRUE (pixelNear (image, gainBar.getCentreX(), gainBottom - 2, MultibandDisplayView::gainColour()));
    EXPECT_TRUE (pixelNear (image, gainBar.getCentreX(), gainBottom + 2, guiDarkColour()));

    // The low band rests: its level bar is all but empty, its gain bar shows no reduction.
    const auto lowLevel = view.barBounds (0, false), lowGain = view.barBounds (0, true);
    EXPECT_TRUE (pixelNear (image, lowLevel.getCentreX(), lowLevel.getCentreY(), guiDarkColour()));
    EXPECT_TRUE (pixelNear (image, lowGain.getCentreX(), lowGain.getY() + 2, guiDarkColour()));
    EXPECT_TRUE (pixelNear (image, 2, 2, guiDarkerColour()));
}
} // namespace
} // namespace lumora::test
