#pragma once
// Declared as a folder of format, which does not link machine.
#include "machine/machine.h"
