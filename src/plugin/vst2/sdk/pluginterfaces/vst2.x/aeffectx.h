#pragma once
#include "lumora_vst2.h"
