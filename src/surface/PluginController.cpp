/*
 * Holds the two pointers a controller is given and its visibility flag, owning nothing.
 */
#include "surface/PluginController.h"

PluginController::PluginController (ADspParam* paramToUse, ADspParamListener* hookToUse)
    : param (paramToUse), hook (hookToUse)
{
}

PluginController::~PluginController() = default;

void PluginController::setVisible (bool shouldBeVisible)
{
    visible = shouldBeVisible;
}
