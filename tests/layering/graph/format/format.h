#pragma once
// The pure format: it links base and includes base alone.
#include "base/base.h"
