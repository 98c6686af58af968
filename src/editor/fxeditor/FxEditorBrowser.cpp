/*
 * Turns button clicks into edits of the displayed scene and keeps the list, the hint and the
 * effects toggle in step with the engine. A click goes through perform(), whose own scene edits
 * pass false and so tell nobody; afterAction() then opens one edit that does tell the listeners,
 * and brings the list to the selection. "Delete", "Image" and "Video" leave perform() early and
 * reach afterAction() from their answers. Those answers hold the browser by a SafePointer, because
 * it may be deleted while a question is open.
 */
#include "editor/fxeditor/FxEditorBrowser.h"

#include "editor/fxeditor/FxBrowserListBox.h"
#include "editor/fxeditor/FxLayerEdits.h"
#include "editor/look/GuiColours.h"
#include "gui/media/MediaJobs.h"
#include "platform/DialogService.h"
#include "video/FxCompoundShape.h"
#include "video/FxDrawnLayers.h"
#include "video/SpaceFx.h"
#include "video/media/FxImage.h"
#include "video/media/FxText.h"
#include "video/media/FxVPX.h"

#include <array>
#include <cmath>

namespace
{
namespace fx_editor_browser_detail
{
// Returns a plain pointer because the parent, which deletes its children, owns the button from
// here on.
juce::TextButton* makeButton (juce::Component& parent, const juce::String& text, juce::Button::Listener& listener)
{
    auto* button = new juce::TextButton (text);
    button->addListener (&listener);
    parent.addAndMakeVisible (button);
    return button;
}

const char* const cannotDeleteText = "You cannot delete 'Projected Area'";
const char* const cannotCopyText = "You cannot duplicate 'Projected Area'";
const char* const cannotMoveText = "You cannot move 'Projected Area'";
const char* const reallyDeleteText = "Really delete the selected effect?";
} // namespace fx_editor_browser_detail
} // namespace

FxEditorBrowser::FxEditorBrowser() : ColouredBox (guiBaseColour()), spaceFx (SpaceFx::getInstance())
{
    setName ("FxEditorBrowser");

    list = new FxBrowserListBox();
    addAndMakeVisible (list);

    hint = new juce::Label ("Hint", hintText);
    hint->setJustificationType (juce::Justification::centred);
    hint->setFont (juce::Font (16.0f));
    hint->setColour (juce::Label::textColourId, guiTextColour());
    // Added without being shown: the row count decides on that at the end of the constructor.
    addChildComponent (hint);

    rectangleButton = fx_editor_browser_detail::makeButton (*this, "Rectangle", *this);
    circleButton = fx_editor_browser_detail::makeButton (*this, "Circle", *this);
    starButton = fx_editor_browser_detail::makeButton (*this, "Star", *this);
    textButton = fx_editor_browser_detail::makeButton (*this, "Text", *this);
    starFieldButton = fx_editor_browser_detail::makeButton (*this, "Star Field", *this);
    imageButton = fx_editor_browser_detail::makeButton (*this, "Image", *this);
    videoButton = fx_editor_browser_detail::makeButton (*this, "Video", *this);
    maskButton = fx_editor_browser_detail::makeButton (*this, "Mask", *this);
    deleteButton = fx_editor_browser_detail::makeButton (*this, "Delete", *this);
    copyButton = fx_editor_browser_detail::makeButton (*this, "Copy", *this);
    upButton = fx_editor_browser_detail::makeButton (*this, "Up", *this);
    downButton = fx_editor_browser_detail::makeButton (*this, "Down", *this);
    effectsToggle = fx_editor_browser_detail::makeButton (*this, "FX ON", *this);
    // The button now flips its own state before buttonClicked() runs, so perform() reads the state
    // the user has just asked for.
    effectsToggle->setClickingTogglesState (true);

    followEffectsFlag();
    hint->setVisible (list->getNumRows() == 0);
}

FxEditorBrowser::~FxEditorBrowser()
{
    // The buttons are children and outlive this body, so they must forget the browser before its
    // listener part is gone.
    for (auto* button : {rectangleButton, circleButton, starButton, textButton, starFieldButton, imageButton,
                         videoButton, maskButton, deleteButton, copyButton, upButton, downButton, effectsToggle})
        button->removeListener (this);
}

//==============================================================================
void FxEditorBrowser::refresh()
{
    list->refreshRows();
    hint->setVisible (list->getNumRows() == 0);
    followEffectsFlag();
}

void FxEditorBrowser::followEffectsFlag()
{
    const bool enabled = spaceFx->areEffectsEnabled();
    // With a notification the change would count as a click: buttonClicked() would switch the
    // engine, and afterAction() would lead back here through refresh().
    effectsToggle->setToggleState (enabled, juce::dontSendNotification);
    // The text changes with the state, so findButton() finds the toggle under "FX ON" only while
    // effects are on.
    effectsToggle->setButtonText (enabled ? "FX ON" : "FX OFF");
    setControlsEnabled (enabled);
}

void FxEditorBrowser::setControlsEnabled (bool enabled)
{
    // The toggle is not in this list: it must stay clickable to turn the effects on again.
    for (auto* control : {static_cast<juce::Component*> (upButton), static_cast<juce::Component*> (downButton),
                          static_cast<juce::Component*> (copyButton), static_cast<juce::Component*> (deleteButton),
                          static_cast<juce::Component*> (rectangleButton), static_cast<juce::Component*> (circleButton),
                          static_cast<juce::Component*> (starButton), static_cast<juce::Component*> (textButton),
                          static_cast<juce::Component*> (starFieldButton), static_cast<juce::Component*> (imageButton),
                          static_cast<juce::Component*> (videoButton), static_cast<juce::Component*> (maskButton),
                          static_cast<juce::Component*> (list)})
        control->setEnabled (enabled);

    list->refreshRows();
    list->repaint();
}

juce::TextButton* FxEditorBrowser::findButton (const juce::String& text) const
{
    // Compares the text shown now, exactly and with case; the cast passes over children that are
    // not text buttons. The first match wins.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;

    return nullptr;
}

//==============================================================================
void FxEditorBrowser::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // At 133 the formula gives 27, one less than the full 28, so the buttons shrink without a
    // jump. A height of 110 gives 20, and 10 is the floor.
    const int b = height <= compactHeight ? juce::jmax (10, (height - 50) / 3) : buttonHeight;

    auto clamp = [] (int size) { return juce::jmax (0, size); };

    // The width right of the 70-pixel left column, and the four add-button columns across it.
    const int right = clamp (width - 10 - 70);
    // The 30 stands for the three gaps of 10 between four columns. A width of 400 gives right =
    // 320 and columns of 72 at x = 75, 157, 239 and 321.
    const int column = clamp ((int) std::floor ((right - 30) * 0.25));
    const int x0 = 75;

    const std::array<juce::TextButton*, 4> firstRow{videoButton, imageButton, rectangleButton, textButton};
    const std::array<juce::TextButton*, 4> secondRow{circleButton, starButton, starFieldButton, maskButton};

    // One index serves both rows, so the two arrays must keep the same length.
    for (size_t i = 0; i < firstRow.size(); ++i)
    {
        const int x = x0 + (int) i * (column + 10);
        firstRow[i]->setBounds (x, 10, column, b);
        secondRow[i]->setBounds (x, 10 + b + 10, column, b);
    }

    const int y = 10 + b + 10 + b + 10;
    upButton->setBounds (5, y, 60, b);
    downButton->setBounds (5, y + b + 10, 60, b);
    copyButton->setBounds (5, y + 2 * (b + 10), 60, b);
    deleteButton->setBounds (5, y + 3 * (b + 10), 60, b);
    effectsToggle->setBounds (5, clamp (height - b - 10), 60, b);

    // Since y is 30 + 2 * b, the list ends 10 pixels short of the right and bottom edges. At 400
    // by 300 with b = 28 it is 310 by 204 at (80, 86).
    const juce::Rectangle<int> listArea (80, y, clamp (right - 10), clamp (height - 40 - 2 * b));
    list->setBounds (listArea);
    list->updateContent();
    // The hint shares the list's area and, added after it, lies on top; it shows only while there
    // are no rows to cover.
    hint->setBounds (listArea);
}

void FxEditorBrowser::lookAndFeelChanged()
{
    // Both colours were fetched once in the constructor, so a change of look has to fetch them
    // again.
    fillColour = guiBaseColour();
    hint->setColour (juce::Label::textColourId, guiTextColour());
    repaint();
}

//==============================================================================
void FxEditorBrowser::buttonClicked (juce::Button* button)
{
    // After false there is nothing to announce yet: a refusal changed nothing, and a question runs
    // afterAction() itself once it is answered.
    if (perform (button))
        afterAction();
}

bool FxEditorBrowser::perform (juce::Button* button)
{
    // The caller has made the layer before the lock is taken here, so the render thread waits only
    // while the scene takes it over.
    auto add = [this] (std::unique_ptr<FxShape> layer)
    {
        const SpaceFx::ScopedSceneEdit edit (*spaceFx, false);
        edit.displayed().addShape (std::move (layer));
    };

    if (button == rectangleButton)
        add (std::make_unique<FxRect>());
    else if (button == circleButton)
        add (std::make_unique<FxCircle>());
    else if (button == textButton)
        add (std::make_unique<FxText>());
    else if (button == maskButton)
        add (std::make_unique<FxMask>());
    else if (button == imageButton || button == videoButton)
    {
        // The answer adds the layer (or not) and does what follows an action, when it comes.
        addMediaLayerWhenReady (button == videoButton);
        return false;
    }
    else if (button == starButton || button == starFieldButton)
    {
        // The lambda above does not fit these two: addStar() and addStarField() take no ready-made
        // layer.
        const SpaceFx::ScopedSceneEdit edit (*spaceFx, false);

        if (button == starButton)
            edit.displayed().addStar();
        else
            edit.displayed().addStarField();
    }
    else if (button == deleteButton)
    {
        // Tested before asking, so the question does not come up for the projected area.
        // deleteLayer() tests the layer's type again when the answer arrives.
        if (refuseProjectedArea (fx_editor_browser_detail::cannotDeleteText))
            return false;

        // The answer does what follows an action, when it comes.
        askToDelete();
        return false;
    }
    else if (button == copyButton)
    {
        if (refuseProjectedArea (fx_editor_browser_detail::cannotCopyText))
            return false;

        const SpaceFx::ScopedSceneEdit edit (*spaceFx, false);
        edit.displayed().duplicateSelected();
    }
    else if (button == upButton || button == downButton)
    {
        if (refuseProjectedArea (fx_editor_browser_detail::cannotMoveText))
            return false;

        const SpaceFx::ScopedSceneEdit edit (*spaceFx, false);
        auto& scene = edit.displayed();

        // With 5 layers the projected area sits at 4, so only 0 to 2 may move down; 3 would change
        // places with it. An index of -1 fails the first test. A "Down" that moves nothing still
        // returns true and runs afterAction().
        if (button == upButton)
            scene.moveSelectedUp();
        else if (scene.selectedIndex >= 0 && scene.selectedIndex < scene.getNumLayers() - 2)
            scene.moveSelectedDown(); // never below the projected area
    }
    else if (button == effectsToggle)
    {
        if (effectsToggle->getToggleState())
            spaceFx->enableEffects();
        else
            spaceFx->disableEffects();

        // Reads the flag back from the engine, so the text and the enabled controls show what the
        // engine holds and not just what was clicked.
        followEffectsFlag();
    }

    return true;
}

bool FxEditorBrowser::refuseProjectedArea (const char* text)
{
    if (!spaceFx->isProjectedAreaSelected())
        return false;

    platform::showMessageBox (platform::DialogIcon::warning, {}, text, {}, &dialogs);
    return true;
}

void FxEditorBrowser::askToDelete()
{
    // The answer deletes the layer selected now, wherever it sits by then, or nothing.
    const auto asked = fxedit::selectedLayer (*spaceFx);
    // Becomes null when the browser is deleted, which a plain this in the callback would not
    // reveal.
    juce::Component::SafePointer<FxEditorBrowser> self (this);

    platform::getDialogService().askQuestion (
        {platform::DialogIcon::question, {}, fx_editor_browser_detail::reallyDeleteText, {"Yes", "No"}, &dialogs},
        [self, asked] (int answer)
        {
            if (self == nullptr)
                return;

            // Answer 0 is "Yes", the first of the two buttons. When nothing was selected at the
            // time of asking, the reference is empty and even a "Yes" deletes nothing.
            if (answer == 0 && !asked.isEmpty())
                fxedit::deleteLayer (*self->spaceFx, asked);

            // Runs after a "No" too. After a successful "Yes" the listeners hear of the change
            // twice, as deleteLayer() has already told them.
            self->afterAction();
        });
}

void FxEditorBrowser::addMediaLayerWhenReady (bool video)
{
    juce::Component::SafePointer<FxEditorBrowser> self (this);

    gui::ensureShowMediaLibrary (&dialogs,
                                 [self, video] (bool ready)
                                 {
                                     if (self == nullptr)
                                         return;

                                     if (ready)
                                     {
                                         // This edit ends with the if block, so its lock is
                                         // released before afterAction() opens an edit of its own.
                                         const SpaceFx::ScopedSceneEdit edit (*self->spaceFx, false);

                                         if (video)
                                             edit.displayed().addShape (std::make_unique<FxVPX>());
                                         else
                                             edit.displayed().addShape (std::make_unique<FxImage>());
                                     }

                                     self->afterAction();
                                 });
}

// Announces what perform() changed quietly. The edit inside is empty on purpose: its end is what
// tells the listeners, and the braces make that happen before the list is touched.
void FxEditorBrowser::afterAction()
{
    {
        // Tells the listeners (the browser among them refreshes) as it ends.
        const SpaceFx::ScopedSceneEdit edit (*spaceFx);
    }

    // The row count has to be current before followSelection(), which may need to go to a row that
    // was only just added.
    list->updateContent();
    list->followSelection();
    resized();
}
