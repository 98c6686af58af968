#pragma once

#include "engine/core/Observable.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

class ADspParam;

/**
    How one parameter appears on the control surface: published or not, the control's place, its
    graphics, whether its name and value are shown, the kind of control, and on which of the two
    surface pages it is visible. The compound keeps one per parameter; the algorithm reader fills
    it and the control surface builds its controls from it and writes positions and control types
    back.

    Message thread only. Only a change of the published flag is announced
    (ChangeCode::publishedChanged), synchronously.
*/
class ParamTweaks : public Observable
{
public:
    /** The number of surface pages a record has a visibility bit for. */
    static constexpr int numPages = 2;

    /** A record for the parameter (not owned): unpublished, unplaced, name and value shown, page 0 only. */
    explicit ParamTweaks (ADspParam* parameter);

    /** An unpublished record announces nothing; a published one first unpublishes itself, so that
        observers drop the control before the record goes. */
    ~ParamTweaks() override;

    /**
        A compound makes one record per parameter, thousands with a lighting universe: they are made
        in bulk storage of their own rather than one by one on the heap (see BulkStorage). Plain new
        and delete use it; a derived class of another size takes the ordinary heap.
    */
    static void* operator new (std::size_t size);
    static void operator delete (void* block, std::size_t size) noexcept;

    ADspParam* getParam() const noexcept { return parameter; }

    bool isPublished() const noexcept { return published; }

    /** Stores the flag and announces ChangeCode::publishedChanged when it differs; otherwise nothing. */
    void setPublished (bool shouldBePublished);

    int getX() const noexcept { return x; }
    int getY() const noexcept { return y; }
    void setX (int newX) noexcept { x = newX; }
    void setY (int newY) noexcept { y = newY; }

    const juce::String& getGraphicsFile() const noexcept { return graphicsFile; }
    void setGraphicsFile (const juce::String& fileName) { graphicsFile = fileName; }

    /** Visibility on a surface page; pages outside 0..numPages - 1 read as hidden and are not changed. */
    bool isPageVisible (int page) const noexcept;
    void setPageVisible (int page, bool visible) noexcept;

    /** Written directly by the algorithm reader and the control surface. */
    bool showName = true;
    bool showValue = true;
    int controlType = 0;

protected:
    /** The text view's record: no parameter, graphics "empty", nothing shown, on no page. */
    struct TextViewDefaults
    {
    };
    explicit ParamTweaks (TextViewDefaults);

private:
    ADspParam* parameter;
    bool published = false;
    int x = -1;
    int y = -1;
    juce::String graphicsFile;
    bool pageBits[numPages]{true, false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamTweaks)
};

/**
    The compound's one text-view record: the parameters a text panel lists, in the order they were
    added (a parameter may appear more than once). Message thread only.
*/
class TextViewTweak : public ParamTweaks
{
public:
    TextViewTweak();
    ~TextViewTweak() override;

    /** Appends a parameter (not owned). */
    void addParam (ADspParam* parameter) { params.push_back (parameter); }

    /** Empties the list (the parameters are going with their modules). */
    void clearParams() noexcept { params.clear(); }

    const std::vector<ADspParam*>& getParams() const noexcept { return params; }

private:
    std::vector<ADspParam*> params;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextViewTweak)
};
