#include "engine/params/ParamTweaks.h"

#include "engine/core/ChangeCodes.h"

ParamTweaks::ParamTweaks (ADspParam* parameterToDescribe) : parameter (parameterToDescribe) {}

ParamTweaks::ParamTweaks (TextViewDefaults)
    : showName (false), showValue (false), parameter (nullptr), graphicsFile ("empty"), pageBits{false, false}
{
}

ParamTweaks::~ParamTweaks()
{
    setPublished (false);
}

void ParamTweaks::setPublished (bool shouldBePublished)
{
    if (published == shouldBePublished)
        return;

    published = shouldBePublished;
    notify (ChangeCode::publishedChanged);
}

bool ParamTweaks::isPageVisible (int page) const noexcept
{
    return page >= 0 && page < numPages && pageBits[page];
}

void ParamTweaks::setPageVisible (int page, bool visible) noexcept
{
    if (page >= 0 && page < numPages)
        pageBits[page] = visible;
}

//==============================================================================
TextViewTweak::TextViewTweak() : ParamTweaks (TextViewDefaults{}) {}

TextViewTweak::~TextViewTweak()
{
    params.clear();
}
